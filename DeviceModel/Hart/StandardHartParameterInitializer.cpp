/*
 * Creates the device status, polling address and tag parameters in one parameter memory. Their
 * descriptions and value lists are built on the first call of Shared and then used by every later
 * run, so a run only creates the parameters, attaches the shared lists and sets how each may be
 * used.
 */
#include "DeviceModel/Hart/StandardHartParameterInitializer.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/DeviceModel/IParameter.h"

#include <memory>
#include <string>

namespace
{
struct StatusBit
{
    BYTE bit;
    const WCHAR* label;
    LONG status; // 0 ok, 1 warning, 2 error
};

// Each entry is a single bit, so one status byte can match several: 0x88 is PV_analog_output_fixed
// with status 1 and device_malfunction with status 2.
constexpr StatusBit kStatusBits[] = {
    {0x01, u"PV_out_of_limits", 1},           {0x02, u"Non_PV_out_of_limits", 1},
    {0x04, u"PV_analog_output_saturated", 1}, {0x08, u"PV_analog_output_fixed", 1},
    {0x10, u"more_status_available", 0},      {0x20, u"cold_start", 0},
    {0x40, u"configuration_changed", 0},      {0x80, u"device_malfunction", 2},
};


// What the three parameters' descriptions hold, made once per process and
// shared by the parameters of every memory (read-only; see ParameterBase.h
// and EnumParameters.h).
struct StandardDescription
{
    CParameterDescriptionRef address = MakeSharedBlock<CParameterDescription>(
        kPollingAddressParameter, _bstr_t(u"polling_address"), _bstr_t(u"STANDARD_HART_ADDRESS_LABEL"),
        _bstr_t(u"STANDARD_HART_ADDRESS_HELP"), EmptyText());
    CSharedRef<CEnumValueList> addresses;
    CParameterDescriptionRef tag = MakeSharedBlock<CParameterDescription>(
        kTagParameter, _bstr_t(u"tag"), _bstr_t(u"STANDARD_HART_TAG_LABEL"), _bstr_t(u"STANDARD_HART_TAG_HELP"),
        EmptyText());
    CParameterDescriptionRef status = MakeSharedBlock<CParameterDescription>(
        kDeviceStatusParameter, _bstr_t(u"device_status"), _bstr_t(u"STANDARD_HART_DEVICE_STATUS_LABEL"),
        _bstr_t(u"FIELD_DEVICE_STATUS_HELP"), EmptyText());
    CSharedRef<CEnumValueList> statusBits;

    StandardDescription()
    {
        // The list is filled while this constructor alone owns it; ShareBlock then takes it over,
        // and from there on it must not change.
        auto digits = std::make_unique<CEnumValueList>();
        // The number is both the value and the end of the label key: 0 goes with DIGIT_0 and 15
        // with DIGIT_15.
        for (BYTE n = 0; n <= 15; ++n)
            digits->Add(n, _bstr_t(("DIGIT_" + std::to_string(n)).c_str()), EmptyText());
        addresses = ShareBlock(std::move(digits));
        auto bits = std::make_unique<CEnumValueList>();
        for (const StatusBit& bit : kStatusBits)
        {
            bits->Add(bit.bit, _bstr_t(bit.label), EmptyText());
            // Add is not given the status, so it is set on the entry just appended; this must
            // directly follow the Add.
            bits->m_entries.back()->m_status = bit.status;
        }
        statusBits = ShareBlock(std::move(bits));
    }
};

const StandardDescription& Shared()
{
    // A local static is built once even when several threads arrive together, and it stays alive
    // until the process ends, so the returned reference may be kept.
    static const StandardDescription description;
    return description;
}
} // namespace

void CStandardHartParameterInitializer::Initialize()
{
    const StandardDescription& shared = Shared();
    CParameterFactory factory(m_pMemory, m_pCommonServices);

    // (The labels and help keys are the shared descriptions'.)
    CEnumParameter* address = factory.CreateEnumParameter(shared.address, EEnum8);
    address->SetVisible(true);
    address->SetHandling(ParameterHandling_ReadWrite);
    // The list is attached, not copied: a change made to it through one parameter would show in
    // every memory.
    address->ShareEntries(shared.addresses);

    // Packed ASCII uses 6 bits a character, so the 8 characters take 6 bytes in a command.
    CStringParameter* tag = factory.CreateStringParameter(shared.tag, EPackedAscii, 8);
    tag->SetVisible(true);
    tag->SetHandling(ParameterHandling_ReadWrite);

    CBitEnumParameter* status = factory.CreateBitEnumParameter(shared.status, EBitEnum8);
    status->SetPresentation(2);
    status->ShareEntries(shared.statusBits);
    status->SetVisible(true);
    // Read only for users of the parameter; its value comes from the device's replies, which is
    // also why it is marked dynamic.
    status->SetHandling(ParameterHandling_Read);
    status->SetDynamic(true);
}
