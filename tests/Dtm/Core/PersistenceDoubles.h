// Stand-ins of the persistence manager's collaborators: the DTM's status, the
// frame (notifications and container, recording one call log), the DTM
// object's hooks and persistent objects with a visible state.
#pragma once

#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Documents/IPersistence.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Framework/BaseException.h"
#include "support/DtmContractStubs.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace persistence_test
{

// The frame as the manager reaches it: save requests and parameter-changed
// signals (IDTMNotification) and data-set locks (IContainerServices), in one
// call log: "lock", "unlock", "save-request", "parameter-changed".
class RecordingFrame : public testsupport::InertNotification, public testsupport::InertContainerServices
{
public:
    std::vector<std::string> calls;
    bool lockAnswer = true;
    bool unlockAnswer = true;
    // Runs inside a save request (the frame saving the data set, say).
    std::function<void()> onSaveRequest;
    // Run inside the container's lock and unlock, after the call is logged.
    std::function<void()> onLock;
    std::function<void()> onUnlock;

    int CountOf(const std::string& call) const
    {
        int count = 0;
        for (const auto& c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    // IContainerServices
    bool LockDataSet() override
    {
        calls.push_back("lock");
        if (onLock)
            onLock();
        return lockAnswer;
    }
    bool UnlockDataSet() override
    {
        calls.push_back("unlock");
        if (onUnlock)
            onUnlock();
        return unlockAnswer;
    }

    // IDTMNotification
    void SignalParameterChanged() override { calls.push_back("parameter-changed"); }
    bool SignalSaveRequest() override
    {
        calls.push_back("save-request");
        if (onSaveRequest)
            onSaveRequest();
        return true;
    }
};

// The DTM's status values; like the frame relation, a changed data-set state
// or modified flag marks the data set changed.
class FakeStatus : public testsupport::StubStatus
{
public:
    int dataSetStateWrites = 0;
    int modifiedWrites = 0;
    CPersistenceManager* manager = nullptr;

    FakeStatus()
    {
        tag = u"TT-101";
        systemTag = u"system";
        fdt121 = true;
    }
    void SetDataSetState(LONG value) override
    {
        ++dataSetStateWrites;
        if (value != dataSetState && manager)
            manager->SetDirty();
        dataSetState = value;
    }
    void SetIsModifiedInDevice(bool value) override
    {
        ++modifiedWrites;
        if (value != modifiedInDevice && manager)
            manager->SetDirty();
        modifiedInDevice = value;
    }
};

// The DTM object's hooks: the device-type check, the set-up (which registers
// the persistent objects, as the DTM object does) and the status events.
class FakeCallback : public testsupport::InertDeviceSpecificDtm
{
public:
    bool supported = true;
    int supportChecks = 0;
    int initializations = 0;
    std::vector<LONG> statusEvents;
    LONG throwOnEvent = -1; // this status event fails
    std::function<void()> onInitialize;

    FakeCallback() { tag = _bstr_t(u"TT-101"); }

    bool IsDeviceTypeSupported(CDeviceType&) override
    {
        ++supportChecks;
        return supported;
    }
    void InitializeDTM(CDeviceType&) override
    {
        ++initializations;
        if (onInitialize)
            onInitialize();
    }
    void OnStatusEvent(LONG eventId) override
    {
        statusEvents.push_back(eventId);
        if (eventId == throwOnEvent)
            throw std::runtime_error("status event refused");
    }
    bool SetItem(const _bstr_t&, const _variant_t&) override { return true; }
};

// A persistent object whose text and flag the test sees.
class FakeObject : public IPersistence
{
public:
    explicit FakeObject(std::u16string text = u"") : text(std::move(text)) {}

    std::u16string text;
    bool dirty = true;
    int reads = 0;

    // A section with this text is refused (the object keeps its state).
    std::u16string refusedText = u"<refused/>";

    void ReadFromXML(const _bstr_t& xml) override
    {
        ++reads;
        if (xml.length() && std::u16string(static_cast<const WCHAR*>(xml), xml.length()) == refusedText)
            throw std::runtime_error("section refused");
        text = xml.length() ? std::u16string(static_cast<const WCHAR*>(xml), xml.length()) : std::u16string();
        dirty = false;
    }
    _bstr_t WriteToXML() override { return _bstr_t(text.c_str()); }
    bool IsDirty() override { return dirty; }
    void ResetDirty() override { dirty = false; }
};

// One DTM's persistence: the manager wired to its doubles, as the frame
// relation wires it.
struct DtmUnderTest
{
    RecordingFrame frame;
    FakeStatus status;
    FakeCallback callback;
    CDeviceType deviceType;
    CPersistenceManager manager;

    DtmUnderTest()
    {
        status.manager = &manager;
        manager.Initialize(&status, &frame, &frame, &callback, &deviceType);
    }
};

} // namespace persistence_test
