// COnlineWrites: the online values the user sets and the writes and reads
// that take them to and from the device: the device's values held for the
// writes (CHeldDeviceValues), the online memory's values as bytes, the
// communication optimizer's holds and marks, and what a write's request, run
// and end do with them.
//
// Rules:
// - An online write sends the value the user set whatever a transfer or a
//   reply put in the online values meanwhile (BeginWrite takes it when it is
//   asked for), and is audited once the device took it, from the device's
//   value as the last reply told it (Send).
// - A value the user sets is held from before it is stored until its write
//   ends (HoldForTyping, Typed, Release); a write not sent shows the
//   device's value again, unless a later value of the user's shows (End).
// - A read is marked before the worker can take it; one that does not run
//   gives its marks up (ReleaseReadMarks).
// - The device's replies tell the values held what the device holds, bound
//   once the device model is up (Bind).
//
// Lock: none of its own but the held values' mutex (HeldDeviceValues.h);
// the values' lock is the parameter registry's (ValuesLock), taken outside
// the held values' mutex, never while calling the frame.
// Lives on: the frame's thread (the settings and the requests), the DTM
// worker (a write's run, reads, the refresh after a transfer), wherever a
// write ends.
#pragma once

#include "Dtm/CoreImpl/HeldDeviceValues.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <map>
#include <memory>
#include <vector>

class CDtmServices;
class CReadRequest;
class CWriteRequest;
class ICommunicationOptimizer;
class IDeviceModel;
class IParameter;
enum class RequestEnd;

class COnlineWrites
{
public:
    COnlineWrites(IDeviceModel* model, CDtmServices& dtm) : m_model(model), m_dtm(dtm) {}
    COnlineWrites(const COnlineWrites&) = delete;
    COnlineWrites& operator=(const COnlineWrites&) = delete;

    // The replies reach the values held (null: no more; the device model's
    // parameters and optimizer once it is initialized).
    void Bind(bool bound);

    // The parameters' lock (null without parameters).
    CValuesLock* ValuesLock() const;
    // The online memory's parameter, or null; its value's bytes (empty
    // without one; under the values' lock).
    IParameter* OnlineParameter(ULONG parameterId) const;
    std::vector<BYTE> OnlineBytes(ULONG parameterId) const;
    ICommunicationOptimizer* Optimizer() const;

    // ---- The user's values (frame's thread) ----
    // Before an online value is set: held against the replies (true when
    // newly held), and the value shown noted as the device's.
    bool HoldForTyping(ULONG parameterId);
    // The user set the value (under the values' lock; it waits for its write).
    void Typed(ULONG parameterId);
    // A write's values are released to the device's replies again; the
    // device's value noted goes once no write waits for it.
    void Release(ULONG parameterId);

    // ---- Requests (frame's thread) ----
    // The write owns the value the user set; the device's value noted waits for it.
    std::unique_ptr<CWriteRequest> BeginWrite(LONG uiKind, ULONG parameterId);
    // A read, or null when its values are on their way already.
    std::unique_ptr<CReadRequest> BeginRead(LONG uiKind, ULONG parameterId, const _bstr_t& owner);

    // ---- A write's run (worker) ----
    struct Outgoing
    {
        // The audited change, from the device's value now to the value written.
        std::vector<CommittedChange> change;
        // The values the user set after this write was asked for.
        unsigned typed = 0;
        // The other values the command carries, as the device holds them.
        std::map<ULONG, std::vector<BYTE>> others;
    };
    // What the write sends besides its value; its value released to the
    // replies unless a value typed later waits.
    Outgoing Prepare(const CWriteRequest& request);
    // The command with the write's own bytes (throws what the device model
    // raised); a failure is the caller's to tell, and `reason` takes the
    // device's reason for it.
    void Send(const CWriteRequest& request, std::map<ULONG, std::vector<BYTE>> others, _bstr_t& reason);
    // An accepted write: the device holds its value now, for the writes that
    // wait. A refused one changes nothing: the device's replies (the read
    // after the refusal) tell what it holds.
    void Sent(const CWriteRequest& request);
    // After a write that a value typed later overtook: the user's last value shows again.
    void ShowTyped(ULONG parameterId);
    // The frame's words for a write the device refused (with the device's
    // `reason`, may be empty) or that never ran.
    _bstr_t NotWrittenText(const CWriteRequest& request, RequestEnd end, const _bstr_t& reason = _bstr_t(u""));
    // A write's end: one not sent shows the device's value again (unless a
    // later value of the user's shows) and is told to the frame in words.
    void End(const CWriteRequest& request, RequestEnd end);

    // ---- Reads (worker) ----
    void Read(ULONG parameterId);
    void ReleaseReadMarks(ULONG parameterId);
    // Every mark and reply of the optimizer goes (the communication set anew,
    // the reads cancelled, a session's start).
    void ClearMarks();

    // The online values, and the device's values noted for the writes,
    // become the data set's (after a completed transfer); a value the user
    // set and that waits for its write keeps showing.
    void FromTheDataSet();
    // No value the user set is held any more, and the online values are the
    // data set's (the DTM as a test meets it anew; no write may wait).
    void ForgetTheUsersValues();

private:
    std::vector<CommittedChange> WriteChange(ULONG parameterId, const std::vector<BYTE>& before,
                                             const std::vector<BYTE>& written);

    IDeviceModel* const m_model;
    CDtmServices& m_dtm;
    // The device's value, as last known, of each online value the user set,
    // while it or a write of it waits.
    CHeldDeviceValues m_held;
};
