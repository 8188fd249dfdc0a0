/*
 * Builds a small HART device description in two halves that meet through parameter ids: the
 * dictionary creates the parameters, and the commands name the same ids in their request and reply
 * items. For an id, the selector learns which command number reads or writes it, and the assembler
 * receives the finished command under that number. A separate memory decorator counts values and
 * records notifications under one mutex, and forwards both to the wrapped memory with that mutex
 * released.
 */
#include "support/HartStandIn.h"

#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"

namespace testsupport
{
namespace
{
struct NumericEntry
{
    ULONG id;
    const char* name;
    ULONG typeCode;
};

// Initialize looks up the pressure value and the damping again after creating this table's
// parameters, so those two entries must stay.
constexpr NumericEntry kNumerics[] = {
    {kManufacturerId, "manufacturer_id", 10},   {kDeviceTypeId, "device_type", 10},
    {kPreamblesId, "request_preambles", 10},    {kUniversalRevisionId, "universal_revision", 10},
    {kDeviceRevisionId, "transmitter_revision", 10}, {kSoftwareRevisionId, "software_revision", 10},
    {kHardwareRevisionId, "hardware_revision", 10},  {kSignalingCodeId, "physical_signaling_code", 10},
    {kDeviceFlagsId, "device_flags", 10},       {kDeviceIdId, "device_id", 12},
    {kPressureValueId, "pressureValue", 50},    {kDampingId, "pressureDampingValue", 50},
    {kAlarmCodeId, "loop_alarm_code", 10},      {kUpperRangeId, "upperRange_value", 50},
    {kLowerRangeId, "lowerRange_value", 50},    {kDistributorId, "private_label_distributor", 10},
    {kByte0Id, "141_byte0", 10},                {kByte1Id, "141_byte1", 10},
    {kFilterId, "filtracja", 10},
};

// In each pair the code comes first and its type second; the name is made from the code, so {8, 1}
// becomes RC_8 with type 1 and an empty text.
void Codes(CHARTCommand& command, std::initializer_list<std::pair<LONG, LONG>> codeAndType)
{
    for (const auto& [code, type] : codeAndType)
        command.AddResponseCode(new CHARTResponseCode(code, type, _bstr_t(("RC_" + std::to_string(code)).c_str()),
                                                      _bstr_t(u"")));
}

// Differs from Writes only in the final false, which marks the registration as a read; one id may
// be registered under several commands.
void Reads(CCommandSelector& selector, std::initializer_list<ULONG> ids, ULONG command)
{
    for (ULONG id : ids)
        selector.AddCommandIdentifier(id, command, 0, false);
}

void Writes(CCommandSelector& selector, std::initializer_list<ULONG> ids, ULONG command)
{
    for (ULONG id : ids)
        selector.AddCommandIdentifier(id, command, 0, true);
}

// The three bytes and eight bits of commands 141 and 142.
void BitItems(CHARTCommand& command, bool request)
{
    for (ULONG id : {ULONG(kByte0Id), ULONG(kByte1Id), ULONG(kFilterId)})
        request ? command.AddRequestItem(id, 0, 0, -1) : command.AddReplyItem(id, 0, 0, -1);
    for (ULONG bit = 0; bit < 8; ++bit)
    {
        // The mask moves down as the id moves up: bit 0 is id 43 with mask 0x80, bit 7 is id 50
        // with mask 0x01.
        const ULONG mask = 0x80u >> bit;
        request ? command.AddRequestItem(kFirstBitId + bit, 0, mask, -1)
                : command.AddReplyItem(kFirstBitId + bit, 0, mask, -1);
    }
}
} // namespace

void StandInDictionary::Initialize()
{
    CParameterFactory factory(m_pMemory, m_pCommonServices);
    for (const NumericEntry& entry : kNumerics)
        factory.CreateNumericParameter(entry.id, _bstr_t(entry.name), entry.typeCode)->SetLabel(
            _bstr_t((std::string(entry.name) + "_Label").c_str()));

    CEnumParameter* unit = factory.CreateEnumParameter(kPressureUnitId, _bstr_t(u"pressureUnits"), 60);
    for (BYTE code : {BYTE(7), BYTE(8), BYTE(12), BYTE(237)})
        unit->AddPossibleValue(code, _bstr_t(("UNIT_" + std::to_string(code)).c_str()), _bstr_t(u""));
    // The unit and the numeric parameters must both exist by now, since the value is fetched from
    // the memory by id and linked to the enumeration made just above.
    PrimitiveParameterOf(*m_pMemory, kPressureValueId).SetUnitParameter(unit);
    PrimitiveParameterOf(*m_pMemory, kDampingId).SetHandling(ParameterHandling_ReadWrite);

    CEnumParameter* transfer = factory.CreateEnumParameter(kTransferFunctionId, _bstr_t(u"transfer_function"), 60);
    transfer->AddPossibleValue(0, _bstr_t(u"LINEAR"), _bstr_t(u""));
    transfer->AddPossibleValue(1, _bstr_t(u"SQUARE_ROOT"), _bstr_t(u""));
    CEnumParameter* protect = factory.CreateEnumParameter(kWriteProtectId, _bstr_t(u"write_protect"), 60);
    protect->AddPossibleValue(0, _bstr_t(u"NO"), _bstr_t(u""));
    protect->AddPossibleValue(1, _bstr_t(u"YES"), _bstr_t(u""));
    protect->SetHandling(ParameterHandling_Read);

    factory.CreateStringParameter(kDescriptorId, _bstr_t(u"descriptor"), 80, 16);
    factory.CreateDateParameter(kDateId, _bstr_t(u"date"));

    // Names count down while ids count up, to agree with the masks in BitItems: id 43 (mask 0x80)
    // is 141_bit7 and id 50 (mask 0x01) is 141_bit0.
    for (ULONG bit = 0; bit < 8; ++bit)
        factory.CreateNumericParameter(kFirstBitId + bit, _bstr_t(("141_bit" + std::to_string(7 - bit)).c_str()), 10);
    for (ULONG i = 0; i < 6; ++i)
    {
        CNumericParameter* status = factory.CreateNumericParameter(
            kFirstMoreStatusId + i, _bstr_t(("additional_status_" + std::to_string(i)).c_str()), 10);
        status->SetHandling(ParameterHandling_Read);
    }
}

// Each block follows one pattern: add the items, add the response codes, register the ids with the
// selector, then hand the command to the assembler. The number given to the constructor, the
// selector and the assembler must be the same, or an id would lead to a different command. The tag
// is used here but not created by Initialize, so the memory must already hold it.
void AddStandInCommands(CCommandAssembler& assembler, CCommandSelector& selector)
{
    auto* identity = new CHARTCommand(0);
    identity->AddReplyConstant(0xFE, 0);
    for (ULONG id : {ULONG(kManufacturerId), ULONG(kDeviceTypeId), ULONG(kPreamblesId), ULONG(kUniversalRevisionId),
                     ULONG(kDeviceRevisionId), ULONG(kSoftwareRevisionId)})
        identity->AddReplyItem(id, 0, 0, -1);
    // These two items share one byte: 0xF8 covers the upper five bits and 0x07 the lower three,
    // with no overlap and no bit left out.
    identity->AddReplyItem(kHardwareRevisionId, 0, 0xF8, -1);
    identity->AddReplyItem(kSignalingCodeId, 0, 0x07, -1);
    identity->AddReplyItem(kDeviceFlagsId, 0, 0, -1);
    identity->AddReplyItem(kDeviceIdId, 0, 0, -1);
    Codes(*identity, {{0, 0}});
    Reads(selector, {kManufacturerId, kDeviceTypeId, kPreamblesId, kUniversalRevisionId, kDeviceRevisionId,
                     kSoftwareRevisionId, kHardwareRevisionId, kSignalingCodeId, kDeviceFlagsId, kDeviceIdId},
          0);
    assembler.AddCommand(identity, 0);

    auto* pressure = new CHARTCommand(1);
    pressure->AddReplyItem(kPressureUnitId, 0, 0, -1);
    pressure->AddReplyItem(kPressureValueId, 0, 0, -1);
    Codes(*pressure, {{0, 0}, {8, 1}, {32, 2}});
    Reads(selector, {kPressureUnitId, kPressureValueId}, 1);
    assembler.AddCommand(pressure, 1);

    auto* range = new CHARTCommand(15);
    for (ULONG id : {ULONG(kAlarmCodeId), ULONG(kTransferFunctionId), ULONG(kPressureUnitId), ULONG(kUpperRangeId),
                     ULONG(kLowerRangeId), ULONG(kDampingId), ULONG(kWriteProtectId), ULONG(kDistributorId)})
        range->AddReplyItem(id, 0, 0, -1);
    Codes(*range, {{0, 0}});
    // The pressure unit is registered for reading a second time here, after command 1, so the
    // selector knows two read commands for it.
    Reads(selector, {kAlarmCodeId, kTransferFunctionId, kPressureUnitId, kUpperRangeId, kLowerRangeId, kDampingId,
                     kWriteProtectId, kDistributorId},
          15);
    assembler.AddCommand(range, 15);

    auto* damping = new CHARTCommand(34);
    damping->AddRequestItem(kDampingId, 0, 0, -1);
    damping->AddReplyItem(kDampingId, 0, 0, -1);
    Codes(*damping, {{0, 0}, {3, 3}, {4, 3}, {5, 3}, {7, 3}, {32, 2}});
    // Damping appears in this command's reply too, but is registered only as a write; its read
    // registration belongs to command 15.
    Writes(selector, {kDampingId}, 34);
    assembler.AddCommand(damping, 34);

    auto* readTag = new CHARTCommand(13);
    for (ULONG id : {ULONG(kTagId), ULONG(kDescriptorId), ULONG(kDateId)})
        readTag->AddReplyItem(id, 0, 0, -1);
    Codes(*readTag, {{0, 0}});
    Reads(selector, {kTagId, kDescriptorId, kDateId}, 13);
    assembler.AddCommand(readTag, 13);

    auto* writeTag = new CHARTCommand(18);
    for (ULONG id : {ULONG(kTagId), ULONG(kDescriptorId), ULONG(kDateId)})
    {
        writeTag->AddRequestItem(id, 0, 0, -1);
        writeTag->AddReplyItem(id, 0, 0, -1);
    }
    Codes(*writeTag, {{0, 0}, {5, 3}, {7, 3}, {9, 3}});
    Writes(selector, {kTagId, kDescriptorId, kDateId}, 18);
    assembler.AddCommand(writeTag, 18);

    auto* writeBits = new CHARTCommand(141);
    BitItems(*writeBits, true);
    BitItems(*writeBits, false);
    Codes(*writeBits, {{0, 0}, {5, 3}, {7, 3}});
    // Runs over ids 40 to 50, the three bytes and the eight bits, and so relies on those ids being
    // consecutive. A new id placed between them would be registered here without an item in
    // BitItems.
    for (ULONG id = kByte0Id; id < kFirstBitId + 8; ++id)
        selector.AddCommandIdentifier(id, 141, 0, true);
    assembler.AddCommand(writeBits, 141);

    auto* readBits = new CHARTCommand(142);
    BitItems(*readBits, false);
    Codes(*readBits, {{0, 0}});
    for (ULONG id = kByte0Id; id < kFirstBitId + 8; ++id)
        selector.AddCommandIdentifier(id, 142, 0, false);
    assembler.AddCommand(readBits, 142);

    auto* moreStatus = new CHARTCommand(48);
    for (ULONG i = 0; i < 6; ++i)
        moreStatus->AddReplyItem(kFirstMoreStatusId + i, 0, 0, -1);
    Codes(*moreStatus, {{0, 0}, {8, 1}});
    for (ULONG i = 0; i < 6; ++i)
        selector.AddCommandIdentifier(kFirstMoreStatusId + i, 48, 0, false);
    assembler.AddCommand(moreStatus, 48);
}

// Uses find rather than the index operator, so asking about an id that was never written gives 0
// and adds no entry.
size_t CountingMemory::Writes(ULONG id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_writes.find(id);
    return found != m_writes.end() ? found->second : 0;
}

size_t CountingMemory::TotalWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t total = 0;
    for (const auto& [id, count] : m_writes)
        total += count;
    return total;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// notifying.
std::vector<std::pair<LONG, std::u16string>> CountingMemory::ClientNotifications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
}

void CountingMemory::ClearCounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.clear();
    m_notifications.clear();
}

// The count rises before the value is forwarded, so code reacting to the value already sees it:
// during the third write of an id, Writes(id) gives 3. The lock ends before the inner call and the
// hook because the mutex is not recursive; a hook that calls Writes would otherwise block on its
// own thread.
void CountingMemory::SetValue(ULONG id, const BYTE* data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_writes[id];
    }
    m_inner.SetValue(id, data);
    // The hook is optional, and calling an empty std::function would throw.
    if (afterSetValue)
        afterSetValue(id);
}

void CountingMemory::NotifyClients(LONG id, const _bstr_t& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty text is recorded from the literal, so a null string pointer never reaches the
        // std::u16string constructor.
        m_notifications.emplace_back(id, std::u16string(text.length() ? static_cast<const char16_t*>(text) : u""));
    }
    m_inner.NotifyClients(id, text);
}

} // namespace testsupport
