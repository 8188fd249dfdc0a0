// The device list of an address assignment: parsed from the frame's
// document, changed in place, handed back.
#include "ChannelTestSupport.h"

#include "Dtm/Channels/DtmDeviceList.h"

#include <gtest/gtest.h>

using namespace channeltest;

TEST(DeviceList, OneEntryPerDeviceWithOrWithoutTheNamespace)
{
    SchemaCacheScope schemas;
    struct Row
    {
        const char* sample;
        size_t count;
    };
    for (const Row& row : {Row{"DeviceList.xml", 2}, Row{"DeviceListNoNamespace.xml", 1}})
    {
        SCOPED_TRACE(row.sample);
        CDtmDeviceList list;
        list.Parse(SampleDocument(row.sample));
        ASSERT_EQ(row.count, list.GetCount());
        // A change through an entry is a change of the list's document.
        IXMLDOMElementPtr device = list.GetAt(0).GetNode();
        device->setAttribute(u"busAddress", _variant_t(u"42"));
        EXPECT_NE(std::string::npos, Utf8(list.GetXML()).find("busAddress=\"42\"")) << Utf8(list.GetXML());
    }
}

TEST(DeviceList, WithoutADocumentThereIsNoText)
{
    SchemaCacheScope schemas;
    CDtmDeviceList list;
    EXPECT_EQ(528, CatchBaseException([&] { list.GetXML(); }).GetErrorCode());
    list.Parse(SampleDocument("DeviceList.xml"));
    list.Clear();
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_EQ(528, CatchBaseException([&] { list.GetXML(); }).GetErrorCode());
    EXPECT_EQ(551, CatchBaseException([&] { list.AddDtmDevice(nullptr); }).GetErrorCode());
}

TEST(DeviceList, BadListsAreRefusedAndLeaveTheListEmpty)
{
    SchemaCacheScope schemas;
    const char* documents[] = {
        // not well formed
        "<FDT><DeviceList><Device",
        // a Device without its required system tag
        "<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        "<DeviceList><Device busAddress='1'/></DeviceList></FDT>",
        // an element the schema does not know
        "<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        "<DeviceList><Device fdt:systemTag='a'/><Other/></DeviceList></FDT>",
    };
    for (const char* document : documents)
    {
        SCOPED_TRACE(document);
        CDtmDeviceList list;
        list.Parse(SampleDocument("DeviceList.xml"));
        EXPECT_EQ(526, CatchBaseException([&] { list.Parse(_bstr_t(document)); }).GetErrorCode());
        EXPECT_EQ(0u, list.GetCount());
        EXPECT_EQ(528, CatchBaseException([&] { list.GetXML(); }).GetErrorCode());
    }

    // Quotes, braces and angle brackets in a system tag are only values.
    CDtmDeviceList list;
    list.Parse(u"<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
               u"<DeviceList><Device fdt:systemTag=\"{a'&lt;b}|/FDT\"/></DeviceList></FDT>");
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_NE(std::string::npos, Utf8(list.GetXML()).find("{a'&lt;b}|/FDT")) << Utf8(list.GetXML());
}
