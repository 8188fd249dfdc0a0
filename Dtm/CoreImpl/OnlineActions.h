// COnlineActions: the controls' online actions against the connected device
// as far as the requests need them (IDeviceIdentity): the device's identity
// check and the consistent online data set built after it; and the close of
// the device connection.
//
// Rules:
// - An online action runs only with a device model, an online kind and the
//   communication set (MayRun); it runs against the expected device only:
//   the identity is checked first (EnsureIdentity), once until the
//   communication is set again or a failed check was reported.
// - A failed identity check tells the user and closes the connection; the
//   consistent data set is built once after the first confirmed check, and
//   a failed build asks for a new check.
//
// Lock: none; the identity state is an atomic (read by the frame's thread
// for the items, written by the worker and the frame's thread).
// Lives on: the DTM worker (the actions, the checks, the close), the frame's
// thread (the identity's resets and the items), the shutdown thread's
// requests (the close, on the worker).
#pragma once

#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <atomic>

class IContainerServices;
class IControlNotification;
class IDeviceModel;
class IFrameRelationState;
class IHartAccess;

class COnlineActions : public IDeviceIdentity
{
public:
    // `relation`: whether the communication is set; `controls`: the online
    // control hears the identity check; `container`: the user hears a failed one.
    COnlineActions(IDeviceModel* model, IHartAccess* hartAccess, IFrameRelationState& relation,
                   IControlNotification& controls, IContainerServices& container)
        : m_model(model), m_hartAccess(hartAccess), m_relation(relation), m_controls(controls), m_container(container)
    {
    }
    COnlineActions(const COnlineActions&) = delete;
    COnlineActions& operator=(const COnlineActions&) = delete;

    LONG Identity() const override { return m_identity.load(); }
    // The identity is to be checked again (the communication set anew, the
    // consistency upload cancelled, a failed build).
    void ForgetIdentity() { m_identity = IdentityNotTested; }
    // The item's answer: whether a check is needed; a failed check is
    // reported once, and the next read asks for a new check.
    bool IdentityCheckNeeded();

    // Whether a control's online action may run: a device model, an online
    // kind, the communication set.
    bool MayRun(LONG uiKind) override;
    // The identity check when none ran, then the consistent data set.
    void EnsureIdentity() override;
    // The expected device is connected, its identity checked first.
    bool DeviceReady(LONG uiKind) override;
    // The device connection's close (aborted when the disconnect fails; none
    // without the HART access).
    static void CloseConnection(IHartAccess* hartAccess);

private:
    void CheckIdentity();

    IDeviceModel* const m_model;
    IHartAccess* const m_hartAccess;
    IFrameRelationState& m_relation;
    IControlNotification& m_controls;
    IContainerServices& m_container;
    std::atomic<LONG> m_identity{IdentityNotTested};
};
