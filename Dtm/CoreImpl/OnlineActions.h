// COnlineActions: the online actions of the controls against the connected
// device: the device's identity check and the consistent online data set
// built after it, the pre-edit actions of a view and the post-edit action of
// a parameter with the page the controls show meanwhile, and the close of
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
// - The controls leave the edit action's page once an edit action ran,
//   whatever it let out.
//
// Lock: none; the identity state is an atomic (read by the frame's thread
// for the items, written by the worker and the frame's thread).
// Lives on: the DTM worker (the actions, the checks, the close), the frame's
// thread (the identity's resets and the items), the shutdown thread's
// requests (the close, on the worker).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <atomic>

class CDtmServices;
class IDeviceModel;
class IHartAccess;

class COnlineActions
{
public:
    // Device identity states (item "IsIdentityCheckNeeded").
    enum IdentityState : LONG
    {
        IdentityNotTested = 0,
        IdentityConfirmed = 1,
        IdentityFailed = 2,
    };

    COnlineActions(IDeviceModel* model, IHartAccess* hartAccess, CDtmServices& dtm)
        : m_model(model), m_hartAccess(hartAccess), m_dtm(dtm)
    {
    }
    COnlineActions(const COnlineActions&) = delete;
    COnlineActions& operator=(const COnlineActions&) = delete;

    LONG Identity() const { return m_identity.load(); }
    // The identity is to be checked again (the communication set anew, the
    // consistency upload cancelled, a failed build).
    void ForgetIdentity() { m_identity = IdentityNotTested; }
    // The item's answer: whether a check is needed; a failed check is
    // reported once, and the next read asks for a new check.
    bool IdentityCheckNeeded();

    // Whether a control's online action may run: a device model, an online
    // kind, the communication set.
    bool MayRun(LONG uiKind);
    // The identity check when none ran, then the consistent data set.
    void EnsureIdentity();
    // The expected device is connected, its identity checked first.
    bool DeviceReady(LONG uiKind);
    // The pre-edit actions of a view (`preEdit`, its list of controls) or
    // the post-edit action of a parameter; the expected device connected,
    // else the frame is told; the controls leave the action's page in every case.
    void RunEditAction(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId);
    // The controls show the edit action's page (`shown`), or leave it.
    void ShowEditActionPage(bool shown);
    // The device connection's close (aborted when the disconnect fails; none
    // without the HART access).
    static void CloseConnection(IHartAccess* hartAccess);

private:
    void CheckIdentity();
    _bstr_t BuildEditActionPage();

    IDeviceModel* const m_model;
    IHartAccess* const m_hartAccess;
    CDtmServices& m_dtm;
    std::atomic<LONG> m_identity{IdentityNotTested};
};
