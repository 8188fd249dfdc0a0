#include "DeviceModel/Hart/StandardHartParameterInitializer.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "Dtm/DeviceModel/IParameter.h"

#include <string>

namespace
{
struct StatusBit
{
    BYTE bit;
    const WCHAR* label;
    LONG status; // 0 ok, 1 warning, 2 error
};

constexpr StatusBit kStatusBits[] = {
    {0x01, u"PV_out_of_limits", 1},           {0x02, u"Non_PV_out_of_limits", 1},
    {0x04, u"PV_analog_output_saturated", 1}, {0x08, u"PV_analog_output_fixed", 1},
    {0x10, u"more_status_available", 0},      {0x20, u"cold_start", 0},
    {0x40, u"configuration_changed", 0},      {0x80, u"device_malfunction", 2},
};
} // namespace

void CStandardHartParameterInitializer::Initialize()
{
    CParameterFactory factory(m_pMemory, m_pCommonServices);

    CEnumParameter* address = factory.CreateEnumParameter(kPollingAddressParameter, _bstr_t(u"polling_address"), EEnum8);
    address->SetLabel(_bstr_t(u"STANDARD_HART_ADDRESS_LABEL"));
    address->SetHelp(_bstr_t(u"STANDARD_HART_ADDRESS_HELP"));
    address->SetVisible(true);
    address->SetHandling(ParameterHandling_ReadWrite);
    for (BYTE n = 0; n <= 15; ++n)
        address->AddPossibleValue(n, _bstr_t(("DIGIT_" + std::to_string(n)).c_str()), _bstr_t(u""));

    CStringParameter* tag = factory.CreateStringParameter(kTagParameter, _bstr_t(u"tag"), EPackedAscii, 8);
    tag->SetLabel(_bstr_t(u"STANDARD_HART_TAG_LABEL"));
    tag->SetHelp(_bstr_t(u"STANDARD_HART_TAG_HELP"));
    tag->SetVisible(true);
    tag->SetHandling(ParameterHandling_ReadWrite);

    CBitEnumParameter* status = factory.CreateBitEnumParameter(kDeviceStatusParameter, _bstr_t(u"device_status"), EBitEnum8);
    status->SetPresentation(2);
    for (const StatusBit& bit : kStatusBits)
    {
        status->AddPossibleValue(bit.bit, _bstr_t(bit.label), _bstr_t(u""));
        status->SetBitStatus(bit.bit, bit.status);
    }
    status->SetHelp(_bstr_t(u"FIELD_DEVICE_STATUS_HELP"));
    status->SetVisible(true);
    status->SetHandling(ParameterHandling_Read);
    status->SetLabel(_bstr_t(u"STANDARD_HART_DEVICE_STATUS_LABEL"));
    status->SetDynamic(true);
}
