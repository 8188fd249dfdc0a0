// The device model's data-set section of the transmitter, saved by the
// persistence service and damaged at every byte: a new device model either
// refuses it and keeps every byte it had, or loads it whole (both memories
// exactly what the damaged text says, the offline edit copy equal to the
// offline data, not dirty). Never half.
#include "TransmitterModelFixture.h"

#include "DeviceModel/Services/PersistenceService.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Framework/BaseException.h"
#include "Framework/BinaryBuffer.h"
#include "support/InertNotification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace transmittertest;

namespace
{

std::vector<BYTE> Bytes(CBinaryBuffer* buffer)
{
    return std::vector<BYTE>(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

void Assign(CBinaryBuffer* buffer, const std::vector<BYTE>& bytes)
{
    buffer->Assign(static_cast<ULONG>(bytes.size()), bytes.data());
}

// The bytes that the element's hexadecimal text names; false when the text
// cannot be found or is no even run of upper-case hexadecimal digits.
bool Decode(const std::string& xml, const std::string& element, std::vector<BYTE>& bytes)
{
    const std::string open = "<" + element + ">", close = "</" + element + ">";
    const size_t start = xml.find(open);
    const size_t end = start == std::string::npos ? start : xml.find(close, start);
    if (end == std::string::npos)
        return false;
    const std::string hex = xml.substr(start + open.size(), end - start - open.size());
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return true;
}

// A second device model's memories (the DTM that loads the data set).
struct LoadingModel
{
    LoadingModel()
    {
        TransmitterParameterInitializer(&online, &services, nullptr).Initialize();
        TransmitterParameterInitializer(&offline, nullptr, nullptr).Initialize();
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        registry.SelectMemoryById(2);
        offline.BeginEdit();
    }
    CCommonServices services;
    CVirtualMemory online{nullptr, &services, _bstr_t(u"OnlineParameters"), true};
    CVirtualMemory offline{nullptr, &services, _bstr_t(u"OfflineParameters"), false};
    CParameters registry;
};

class DataSetDamage : public TransmitterMemories
{
};

TEST_F(DataSetDamage, ASectionDamagedAtAnyByteIsRefusedOrLoadedWholeNeverHalf)
{
    BuildBoth();
    m_registry.SelectMemoryById(2);
    m_offline.BeginEdit();
    // Values that differ from the start values in both memories.
    _bstr_t error;
    ASSERT_TRUE(m_online.GetPrimitiveParameter(21)->SetFromEngineeringValue(_bstr_t(u"2.5"), error));
    ASSERT_TRUE(m_online.GetPrimitiveParameter(30)->SetFromEngineeringValue(_bstr_t(u"HELLO FROM PT-101"), error));
    ASSERT_TRUE(m_offline.GetPrimitiveParameter(21)->SetFromEngineeringValue(_bstr_t(u"4.75"), error));
    ASSERT_TRUE(m_offline.GetPrimitiveParameter(102)->SetFromEngineeringValue(_bstr_t(u"9"), error));
    m_offline.GetBufferAdministration()->CommitWholeWorkingCopy();
    testsupport::InertNotification frame;
    const std::string section = Utf8(CPersistenceService(&m_services, &m_registry, &frame).WriteToXML());
    ASSERT_GT(section.size(), 1800u);

    LoadingModel model;
    CPersistenceService loader(&model.services, &model.registry, &frame);
    const std::vector<BYTE> online = Bytes(model.online.GetBuffer(false));
    const std::vector<BYTE> offline = Bytes(model.offline.GetBuffer(false));
    ASSERT_EQ(offline, Bytes(model.offline.GetBuffer(true)));
    ASSERT_NE(online, Bytes(m_online.GetBuffer(false)));
    ASSERT_NE(offline, Bytes(m_offline.GetBuffer(false)));

    size_t refused = 0, loaded = 0;
    const auto load = [&](const std::string& damaged, size_t position) {
        bool threw = false;
        try
        {
            loader.GetPersistence()->ReadFromXML(_bstr_t(damaged.c_str()));
        }
        catch (const CBaseException&)
        {
            threw = true;
        }
        if (threw)
        {
            ++refused;
            ASSERT_EQ(online, Bytes(model.online.GetBuffer(false))) << "refused but changed at " << position;
            ASSERT_EQ(offline, Bytes(model.offline.GetBuffer(false))) << "refused but changed at " << position;
            ASSERT_EQ(offline, Bytes(model.offline.GetBuffer(true))) << "refused but changed at " << position;
            return;
        }
        ++loaded;
        std::vector<BYTE> expectedOnline, expectedOffline;
        ASSERT_TRUE(Decode(damaged, "OnlineData", expectedOnline)) << "loaded a broken section at " << position;
        ASSERT_TRUE(Decode(damaged, "OfflineData", expectedOffline)) << "loaded a broken section at " << position;
        ASSERT_EQ(expectedOnline, Bytes(model.online.GetBuffer(false))) << position;
        ASSERT_EQ(expectedOffline, Bytes(model.offline.GetBuffer(false))) << position;
        ASSERT_EQ(expectedOffline, Bytes(model.offline.GetBuffer(true))) << position;
        ASSERT_FALSE(loader.GetPersistence()->IsDirty()) << position;
        // Back to the start for the next damage.
        Assign(model.online.GetBuffer(false), online);
        Assign(model.offline.GetBuffer(false), offline);
        Assign(model.offline.GetBuffer(true), offline);
    };

    const std::string hexDigits = "0123456789ABCDEF";
    for (size_t position = 0; position < section.size(); ++position)
    {
        // A character that no part of the section may hold there, and, on
        // every third byte, a neighbouring character (another hexadecimal
        // digit inside the data).
        std::string damaged = section;
        damaged[position] = '#';
        load(damaged, position);
        if (HasFatalFailure())
            return;
        if (position % 3 != 0)
            continue;
        const size_t digit = hexDigits.find(section[position]);
        damaged[position] = digit != std::string::npos ? hexDigits[(digit + 1) % 16]
                                                       : static_cast<char>(section[position] ^ 0x01);
        load(damaged, position);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(refused, section.size() / 2);
    EXPECT_GT(loaded, 100u);
}

} // namespace
