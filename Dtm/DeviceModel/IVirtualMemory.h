// One parameter memory of the device model: its parameters and the byte
// buffer that holds their values. The device model keeps "OnlineParameters"
// (memory 2, the device's values) and "OfflineParameters" (memory 1, the data
// set, with an edit session always open); the method runtime keeps memories
// of its own. The memory registry (IParameters) is an IVirtualMemory too and
// passes every operation on to its current memory.
//
// The current buffer is the edit working copy while one exists, else the main
// buffer. Values from the device (SetValue) reach both; typed user writes only
// the current buffer.
//
// Lives on: the frame's thread and the DTM worker. The memory takes no lock of
// its own: code that reads or replaces whole buffers holds a CValuesGuard of
// ValuesLock first.
// Notifications are only queued at the sink (the UI manager's thread delivers).
//
// Failure behaviour: GetParameter logs and answers null for an unknown id;
// GetPrimitiveParameter throws a std::exception; RegisterParameter refuses
// (std::invalid_argument) a parameter that is none of the device model's own;
// GetParameterAtIndex throws with the translated "INVALID_INDEX"; SetValue
// passes the failures of the parameter lookup and of the write on.
#pragma once

#include "Platform/ComDef.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/WinTypes.h"

#include <list>

class CBinaryBuffer;
class IControlNotification;
class IParameter;
class IParameterBufferAdministration;
class IParameters;
class IPrimitiveParameter;

class IVirtualMemory
{
public:
    virtual ~IVirtualMemory() = default;

    // Takes ownership of one of the device model's own parameters (the
    // memory's implementation's classes; null is kept as no parameter); an id
    // already present is logged and replaced.
    virtual void RegisterParameter(IParameter* parameter, ULONG id) = 0;
    virtual bool HasParameter(ULONG id) = 0;
    // The parameter (owned by the memory) or null after a log entry.
    virtual IParameter* GetParameter(ULONG id) = 0;
    // The parameter under the id equal to the index, or null; an index not
    // below the registration count throws.
    virtual IParameter* GetParameterAtIndex(ULONG index) = 0;
    // The primitive parameter under the id (kind EPrimitive).
    virtual IPrimitiveParameter* GetPrimitiveParameter(ULONG id) = 0;
    // Replaces the main buffer pointer (its ownership does not change).
    virtual void SetBuffer(CBinaryBuffer* buffer) = 0;
    // The current buffer with true, the main buffer with false.
    virtual CBinaryBuffer* GetBuffer(bool current) = 0;
    // After a typed write: runs the parameter's relations and sends 120 when it has any.
    virtual void NotifyValueChanged(ULONG id) = 0;
    // A value from the device: writes both buffers when the bytes differ,
    // stamps the time and sends 100 (and 100 for related parameters on a change).
    virtual void SetValue(ULONG id, const BYTE* data) = 0;
    virtual void SetNotificationSink(IControlNotification* sink) = 0;
    virtual IControlNotification* GetNotificationSink() = 0;
    virtual const _bstr_t& GetName() = 0;
    virtual IParameterBufferAdministration* GetBufferAdministration() = 0;
    // The values lock of the registry that holds the memory (taken through a
    // CValuesGuard); null while unregistered.
    virtual CValuesLock* ValuesLock() = 0;
    virtual void SetRegistry(IParameters* registry) = 0;
    virtual bool IsOnline() = 0;
    // Ascending ids of primitive parameters whose main-buffer value differs
    // from the other memory's value under the same id.
    virtual std::list<ULONG> GetDifferingParameterIds(IVirtualMemory& other) = 0;
    // Ascending ids of primitive parameters edited and not yet committed.
    virtual std::list<ULONG> GetModifiedParameterIds() = 0;
    // The forward relations of every primitive parameter, ascending by id.
    virtual void EvaluateRelations() = 0;
    virtual std::list<ULONG> GetParameterIdsWithRelations() = 0;
    // Ascending ids of primitive parameters with handling 0 (read) or 2 (read and write).
    virtual std::list<ULONG> GetReadableParameterIds() = 0;
    // Queues (id, text) at the sink for every observer name, in list order.
    virtual void NotifyClients(LONG id, const _bstr_t& text) = 0;
    virtual void SetMemoryId(ULONG id) = 0;
    virtual ULONG GetMemoryId() = 0;
    // Appends a control's ProgID to the observer names.
    virtual void AddObserver(const _bstr_t& name) = 0;
    virtual std::list<_bstr_t>& GetObservers() = 0;
};
