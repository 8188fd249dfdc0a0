// CHeldDeviceValues: the device's value, as last known, of each online value
// the user set, while it or a write of it waits. A write's audit event is
// from it, and a write that is not sent shows it again.
//
// Rules:
// - A value is held from the user's first setting of it (NoteDevice, the
//   value shown then is the device's) or from its write's request
//   (BeginWrite), until no write waits for it and no value typed since
//   waits for one (Release, EndWrite).
// - The device's value is what the device's replies bring (DeviceHolds: a
//   read's, a write's echo once the device accepted it; after a refused
//   write, the read that follows it). A transfer changes it through its
//   replies alone (an upload's reads, a download's echoes), never from the
//   data set, and a write never from what it sent: those hold what was
//   asked, the echo what the device took.
//   A value already held is not noted again while a write waits or unless
//   newly held.
// - `writes` counts the writes that wait; `typed` counts the values the user
//   set since the last write took one, and `user` is the last of them: a
//   value typed while an earlier write waits is the user's, not that
//   write's, and the next write takes it from here.
// - Empty values (no online parameter) are never noted.
// - As far as the DTM knows, the device holds what its last reply brought
//   (DeviceHolds, the command layer's sink: reads, an upload's reads, the
//   echo of every write a write or a download sent, also when a later
//   command of that download fails): a value held takes it; a reply into
//   another memory than the online one (a transfer) reaches the online value
//   too unless the user's value is held there. So a write's audit event is
//   from the device's value when it runs, never from one the DTM knows stale.
// - A write sends for the other values its command carries the device's
//   value of each value held (Others), never a value set but not written.
//
// Lock: one small mutex of its own, taken inside the parameters' values lock
// when the caller holds that, never the reverse; nothing is called under it.
// DeviceHolds runs under the values' lock and sets the online value outside
// its own mutex.
// Lives on: the frame's thread (notes, BeginWrite, Bind), the DTM worker
// (the write's run and end, DeviceHolds), wherever a write ends.
#pragma once

#include "Dtm/DeviceModel/IDeviceValueSink.h"
#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <map>
#include <vector>

class ICommunicationOptimizer;
class IParameters;

class CHeldDeviceValues : public IDeviceValueSink
{
public:
    using Bytes = std::vector<BYTE>;

    // What a write's run reads: the device's value and the values typed since
    // its request (and, for a write's end, the writes that still wait).
    struct Held
    {
        Bytes device;
        unsigned typed = 0;
        int writes = 0;
    };

    // The value `shown` is the device's, when the user first sets it
    // (`newlyHeld`; unless held already with a write waiting).
    void NoteDevice(ULONG parameterId, Bytes shown, bool newlyHeld);
    // The user set a held value (it waits for its own write).
    void NoteTyped(ULONG parameterId, Bytes typed);
    // A write is asked for: it holds the value and answers what it sends (the
    // user's last value, else `shown`); `shown` becomes the device's value
    // when none is known.
    Bytes BeginWrite(ULONG parameterId, Bytes shown);
    // What the write's run reads.
    Held Get(ULONG parameterId) const;
    // The user's last value (empty without one).
    Bytes User(ULONG parameterId) const;
    // A write's end (`sent`: its run released the value already): answers
    // the device's value, the values the user set since the last write took
    // one and the writes that still wait; the value goes once nothing waits
    // for it.
    Held EndWrite(ULONG parameterId, bool sent);
    // The value goes when no write and no typed value waits for it.
    void Release(ULONG parameterId);
    // Whether the value is held.
    bool IsHeld(ULONG parameterId) const;
    // The values that wait for a write: set by the user since the last write
    // took one, or with a write waiting.
    std::vector<ULONG> Waiting() const;
    // No value is held any more; answers those that were.
    std::vector<ULONG> Clear();
    // The device's value of every value held but `parameterId`'s.
    std::map<ULONG, Bytes> Others(ULONG parameterId) const;

    // The parameters whose online values follow the replies of a transfer,
    // and the optimizer whose held values they leave (null: none; the
    // device model's, bound after its initialization and before the first
    // request).
    void Bind(IParameters* parameters, ICommunicationOptimizer* optimizer);
    // IDeviceValueSink (under the values' lock).
    void DeviceHolds(ULONG parameterId, const BYTE* data, ULONG size) override;

private:
    struct DeviceValue
    {
        Bytes bytes;
        int writes = 0;
        unsigned typed = 0;
        Bytes user;
    };
    mutable Threading::CMutex m_lock;
    std::map<ULONG, DeviceValue> m_values KR70_GUARDED_BY(m_lock);
    std::atomic<IParameters*> m_parameters{nullptr};
    std::atomic<ICommunicationOptimizer*> m_optimizer{nullptr};
};
