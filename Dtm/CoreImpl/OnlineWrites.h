// COnlineWrites: the online values the user sets and the requests that take
// them to and from the device: the device's values held for the writes
// (CHeldDeviceValues), the optimizer's holds and marks, the write and read
// requests it makes (Request.h; each carries out its own run and end), and
// the online values after a completed transfer.
//
// Rules:
// - An online write sends the value the user set whatever a transfer or a
//   reply put in the online values meanwhile: BeginWrite takes it when it is
//   asked for.
// - A value the user sets is held from before it is stored until its write
//   ends (HoldForTyping, Typed, Release).
// - A read is marked before the worker can take it; one that does not run
//   gives its marks up (the read request).
// - The device's replies tell the values held what the device holds, bound
//   once the device model is up (Bind).
//
// Lock: none of its own but the held values' mutex (HeldDeviceValues.h);
// the values' lock is the parameter registry's (COnlineMemory::ValuesLock),
// taken outside the held values' mutex, never while calling the frame.
// Lives on: the frame's thread (the settings and the requests), the DTM
// worker (the refresh after a transfer).
#pragma once

#include "Dtm/CoreImpl/IOnlineValues.h"
#include "Dtm/CoreImpl/ModelService.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>

class CHeldDeviceValues;
class COnlineMemory;
class CReadRequest;
class CWriteRequest;
class IParameters;
struct ReadContext;
struct WriteContext;

class COnlineWrites : public IOnlineValues
{
public:
    // `held` and `memory` are the write and read requests' too (their contexts).
    COnlineWrites(CModelService<IParameters> parameters, CHeldDeviceValues& held, const COnlineMemory& memory,
                  const WriteContext& write, const ReadContext& read)
        : m_parameters(parameters), m_held(held), m_memory(memory), m_write(write), m_read(read)
    {
    }
    COnlineWrites(const COnlineWrites&) = delete;
    COnlineWrites& operator=(const COnlineWrites&) = delete;

    // The replies reach the values held (false: no more; the device model's
    // parameters and optimizer once it is initialized).
    void Bind(bool bound);

    // The parameters' lock (null without parameters).
    CValuesLock* ValuesLock() const;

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
    // Every mark and reply of the optimizer goes (the communication set anew,
    // the reads cancelled, a session's start).
    void ClearMarks();

    // ---- IOnlineValues ----
    // The online values, and the device's values noted for the writes,
    // become the data set's (after a completed transfer); a value the user
    // set and that waits for its write keeps showing.
    void FromTheDataSet() override;
    // No value the user set is held any more, and the online values are the
    // data set's (the DTM as a test meets it anew; no write may wait).
    void ForgetTheUsersValues();

private:
    const CModelService<IParameters> m_parameters;
    // The device's value, as last known, of each online value the user set,
    // while it or a write of it waits.
    CHeldDeviceValues& m_held;
    const COnlineMemory& m_memory;
    const WriteContext& m_write;
    const ReadContext& m_read;
};
