// The documents a frame hands to the DTM object of the KR70 when it creates
// it (the device type, to InitNew) and configures it (the user information,
// to Config): the test frame's and the fuzz harness's. Header-only.
#pragma once

namespace kr70frame
{
inline constexpr char16_t kDeviceType[] =
    u"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" manufacturerId=\"188\" deviceTypeId=\"125\">"
    u"<fdt:VersionInformation name=\"KR70\" vendor=\"Tarvonix\" version=\"1.0.0\" date=\"2008-04-03\"/>"
    u"<fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
    u"busCategoryName=\"HART\"><fdt:CommunicationTypeEntry communicationType=\"required\"/></fdt:BusCategory>"
    u"</fdt:BusCategories></fdt:DtmDeviceType>";
inline constexpr char16_t kUserInformation[] = u"<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\">"
                                               u"<UserInformation userLevel=\"maintenance\" administrator=\"0\" "
                                               u"oemService=\"0\"/></FDT>";
} // namespace kr70frame
