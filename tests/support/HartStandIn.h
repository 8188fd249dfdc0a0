// A small stand-in for the transmitter description, for tests of the HART
// command model and communication services until the real tables arrive: a
// parameter dictionary after the three standard HART parameters, and a
// command table whose commands match the simulated transmitter's
// (tools/HartSimulator) request and reply layouts:
//   0   identity: constant 0xFE, one-byte values, masks 0xF8/0x07 on one
//       byte, a 24-bit device id
//   1   pressure unit (8-bit enumeration) and pressure value (float)
//   15  range information: bytes, enumerations and three floats
//   34  damping write (float request and reply)
//   13  / 18  tag, descriptor (packed ASCII) and date read / write
//   141 / 142 three bytes and eight one-bit items (masks 0x80 ... 0x01)
//       write / read
//   48  additional device status (the first six bytes)
// with a few response codes per command.
//
// Also a memory decorator that counts the values written from the device
// and records the notifications to a memory's clients.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CCommandAssembler;
class CCommandSelector;

namespace testsupport
{

enum StandInId : ULONG
{
    kDeviceStatusId = 0,
    kPollingAddressId = 1,
    kTagId = 2,
    kManufacturerId = 10,
    kDeviceTypeId = 11,
    kPreamblesId = 12,
    kUniversalRevisionId = 13,
    kDeviceRevisionId = 14,
    kSoftwareRevisionId = 15,
    kHardwareRevisionId = 16,
    kSignalingCodeId = 17,
    kDeviceFlagsId = 18,
    kDeviceIdId = 19,
    kPressureUnitId = 20,
    kPressureValueId = 21,
    kDampingId = 22,
    kAlarmCodeId = 23,
    kTransferFunctionId = 24,
    kUpperRangeId = 25,
    kLowerRangeId = 26,
    kWriteProtectId = 27,
    kDistributorId = 28,
    kDescriptorId = 30,
    kDateId = 31,
    kByte0Id = 40,
    kByte1Id = 41,
    kFilterId = 42,
    kFirstBitId = 43, // 43 ... 50: the eight bits of command 141, 0x80 first
    kFirstMoreStatusId = 60, // 60 ... 65: the first six bytes of command 48
};

// The parameters of the stand-in (ids above 2), in a memory that already
// holds the standard HART parameters.
class StandInDictionary : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override;
};

// Adds the stand-in commands to the assembler's store and their read and
// write registrations to the selector.
void AddStandInCommands(CCommandAssembler& assembler, CCommandSelector& selector);

// An IVirtualMemory that passes every operation to `inner` and counts the
// values written from the device (SetValue) per parameter id and records
// NotifyClients calls.
class CountingMemory : public IVirtualMemory
{
public:
    explicit CountingMemory(IVirtualMemory& inner) : m_inner(inner) {}

    size_t Writes(ULONG id) const;
    size_t TotalWrites() const;
    std::vector<std::pair<LONG, std::u16string>> ClientNotifications() const;
    void ClearCounts();

    // Called on the writing thread after each value from the device has been
    // taken and its clients notified: what a control may do the moment it
    // sees the value. Set and cleared while nothing is written.
    std::function<void(ULONG id)> afterSetValue;

    void RegisterParameter(IParameter* parameter, ULONG id) override { m_inner.RegisterParameter(parameter, id); }
    bool HasParameter(ULONG id) override { return m_inner.HasParameter(id); }
    IParameter* GetParameter(ULONG id) override { return m_inner.GetParameter(id); }
    IParameter* GetParameterAtIndex(ULONG index) override { return m_inner.GetParameterAtIndex(index); }
    IPrimitiveParameter* GetPrimitiveParameter(ULONG id) override { return m_inner.GetPrimitiveParameter(id); }
    void SetBuffer(CBinaryBuffer* buffer) override { m_inner.SetBuffer(buffer); }
    CBinaryBuffer* GetBuffer(bool current) override { return m_inner.GetBuffer(current); }
    void NotifyValueChanged(ULONG id) override { m_inner.NotifyValueChanged(id); }
    void SetValue(ULONG id, const BYTE* data) override;
    void SetNotificationSink(IControlNotification* sink) override { m_inner.SetNotificationSink(sink); }
    IControlNotification* GetNotificationSink() override { return m_inner.GetNotificationSink(); }
    const _bstr_t& GetName() override { return m_inner.GetName(); }
    IParameterBufferAdministration* GetBufferAdministration() override { return m_inner.GetBufferAdministration(); }
    CValuesLock* ValuesLock() override { return m_inner.ValuesLock(); }
    void SetRegistry(IParameters* registry) override { m_inner.SetRegistry(registry); }
    bool IsOnline() override { return m_inner.IsOnline(); }
    std::list<ULONG> GetDifferingParameterIds(IVirtualMemory& other) override
    {
        return m_inner.GetDifferingParameterIds(other);
    }
    std::list<ULONG> GetModifiedParameterIds() override { return m_inner.GetModifiedParameterIds(); }
    void EvaluateRelations() override { m_inner.EvaluateRelations(); }
    std::list<ULONG> GetParameterIdsWithRelations() override { return m_inner.GetParameterIdsWithRelations(); }
    std::list<ULONG> GetReadableParameterIds() override { return m_inner.GetReadableParameterIds(); }
    void NotifyClients(LONG id, const _bstr_t& text) override;
    void SetMemoryId(ULONG id) override { m_inner.SetMemoryId(id); }
    ULONG GetMemoryId() override { return m_inner.GetMemoryId(); }
    void AddObserver(const _bstr_t& name) override { m_inner.AddObserver(name); }
    std::list<_bstr_t>& GetObservers() override { return m_inner.GetObservers(); }

private:
    IVirtualMemory& m_inner;
    mutable std::mutex m_mutex;
    std::map<ULONG, size_t> m_writes;
    std::vector<std::pair<LONG, std::u16string>> m_notifications;
};

} // namespace testsupport
