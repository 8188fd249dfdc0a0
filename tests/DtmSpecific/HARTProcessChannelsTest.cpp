// The HART process channels of the export service: the transmitter's six
// listed parameters over its real command table, and a small command table
// of the test's own over the transmitter's memories for the grouping, the
// choice of commands, the channel documents and the failures. The channels
// are the DTM's real channel objects, hosted by a stand-in DTM.
#include "TransmitterModelFixture.h"

#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Services/HARTExportService.h"
#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/ServiceSettings.h"
#include "Dtm/Channels/Channel.h"
#include "Dtm/Channels/IChannelAdministration.h"
#include "Dtm/Channels/IChannelHost.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Repository.h"
#include "support/DtmContractStubs.h"
#include "support/InertAudit.h"
#include "support/IdentificationOnlyModel.h"
#include "support/InertNotification.h"
#include "../DeviceModel/UI/UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace transmittertest;
using uitest::Attribute;
using uitest::Count;
using uitest::Values;

namespace
{
using Strings = std::vector<std::string>;

class DataSet : public IChannelDataSet
{
public:
    bool LockDataSet() override { return true; }
    void UnlockDataSet() override {}
    IRepository& GetRepository() override { return repository; }
    CRepository repository;
};

// The DTM as its channels see it.
class Host : public IChannelHost
{
public:
    Host() { status.state = DTMState_Configured; }
    IDTMStatus& GetDTMStatus() override { return status; }
    IDTMNotification& GetDTMNotification() override { return notification; }
    IContainerServices& GetDTMContainerServices() override { return container; }
    IChannelDataSet& GetChannelDataSet() override { return dataSet; }

    testsupport::StubStatus status;
    testsupport::InertNotification notification;
    testsupport::InertContainerServices container;
    DataSet dataSet;
};

// The DTM's channel dictionary: real channel objects, kept in the order added.
class Channels : public IChannelAdministration
{
public:
    void AddChannel(const _bstr_t& channelId, IUnknown* channel) override
    {
        added.emplace_back(Utf8(channelId), IUnknownPtr(channel));
    }
    void CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host, IChannelCommunicationHandler* a,
                       IChannelParameterHandler* b, void* c) override
    {
        CComObject<CChannel>* object = nullptr;
        ASSERT_EQ(S_OK, CComObject<CChannel>::CreateInstance(&object));
        IUnknownPtr holder(static_cast<IChannelConfiguration*>(object));
        channel = IFdtChannelPtr(holder);
        object->Initialize(modes, host, a, b, c);
        createdModes.push_back(modes);
    }
    IFdtChannelCollectionPtr GetChannelDictionary() override { return nullptr; }
    void RemoveAllChannels() override
    {
        ++removals;
        added.clear();
    }
    // How many channels were registered at each set-aside.
    void SetChannelsAside() override { setAside.push_back(added.size()); }

    Strings Ids() const
    {
        Strings ids;
        for (const auto& entry : added)
            ids.push_back(entry.first);
        return ids;
    }
    _bstr_t Document(const std::string& id) const
    {
        for (const auto& entry : added)
            if (entry.first == id)
            {
                IChannelConfigurationPtr configuration(entry.second);
                BSTR text = nullptr;
                EXPECT_EQ(S_OK, configuration->GetParameterXML(&text));
                return _bstr_t(text, false);
            }
        ADD_FAILURE() << "no channel " << id;
        return _bstr_t(u"");
    }

    std::vector<std::pair<std::string, IUnknownPtr>> added;
    std::vector<LONG> createdModes;
    int removals = 0;
    std::vector<std::size_t> setAside;
};

class CommandSide : public ICommandBasedCommunication
{
public:
    explicit CommandSide(ICommonServices* services) : assembler(nullptr, services, nullptr), selector(services) {}
    CCommandAssembler* GetCommandAssembler() override { return &assembler; }
    CCommandSelector* GetCommandSelector() override { return &selector; }
    void ExecuteReadCommand(const CCommandIdentifier&) override {}
    BYTE ExecuteWriteCommand(const CCommandIdentifier&, const WrittenValue*) override { return 0; }

    CCommandAssembler assembler;
    CCommandSelector selector;
};

std::string Name(CVirtualMemory& memory, ULONG id)
{
    return Utf8(memory.GetPrimitiveParameter(id)->GetName());
}

class ProcessChannels : public TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
        m_registry.SelectMemoryById(2);
    }

    CHARTExportService& Service()
    {
        if (!m_service)
            m_service = std::make_unique<CHARTExportService>(&m_services, &m_registry, &m_audit, &m_notification,
                                                             &m_channels, &m_host, &m_commands);
        return *m_service;
    }

    size_t Logged(const std::string& message)
    {
        const auto entries = m_log.Entries();
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const LoggedEntry& entry) {
            return entry.message == message;
        }));
    }

    Host m_host;
    Channels m_channels;
    CommandSide m_commands{&m_services};
    testsupport::InertAudit m_audit;
    testsupport::InertNotification m_notification;
    std::unique_ptr<CHARTExportService> m_service;
};

TEST_F(ProcessChannels, TheTransmittersListedParametersBecomeChannelsWithTheirCommandsAndReferences)
{
    CCommandInitializer(&m_commands.assembler, &m_commands.selector).Initialize();
    for (std::uint32_t id : kr70::transmitter::ProcessChannelParameters())
        Service().AddProcessChannelParameter(id);
    Service().AddProcessChannelParameter(35); // listed once only
    ASSERT_EQ(6u, Service().GetProcessChannelParameters().size());

    EXPECT_TRUE(Service().CreateProcessChannels());
    const Strings ids = m_channels.Ids();
    for (std::uint32_t id : kr70::transmitter::ProcessChannelParameters())
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), Name(m_online, id) + "_Id")) << id;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (LONG modes : m_channels.createdModes)
        EXPECT_EQ(kChannelModeProcessValue, modes);

    for (const auto& [id, channel] : m_channels.added)
    {
        SCOPED_TRACE(id);
        const _bstr_t document = m_channels.Document(id);
        const std::string name = id.substr(0, id.size() - 3);
        EXPECT_EQ(name + "_ProcessChannel", Attribute(document, "//fdt:VersionInformation", "name"));
        EXPECT_EQ(id, Attribute(document, "/FDT/FDTChannel", "fdt:id"));
        // Every referenced parameter has a channel of its own.
        for (const std::string& reference : Values(document, "//fdt:ChannelReference", "idref"))
            EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), reference)) << reference;
        // The response codes of the commands, ascending, with their texts.
        for (const char* side : {"ReadCommand", "WriteCommand"})
        {
            const std::string number = Attribute(document, (std::string("//") + side).c_str(), "commandNumber");
            if (number == "<none>")
                continue;
            auto* command = dynamic_cast<const CHARTCommand*>(m_commands.assembler.GetCommand(std::stoul(number)));
            ASSERT_NE(nullptr, command);
            Strings indexes, names;
            for (const auto& [code, record] : command->GetResponseCodes())
            {
                indexes.push_back(std::to_string(code));
                names.push_back(Utf8(GetText(record->m_descriptionKey)));
            }
            const std::string entries = std::string("//") + side + "/ResponseCodes/fdt:EnumeratorEntry";
            EXPECT_EQ(indexes, Values(document, entries.c_str(), "index"));
            EXPECT_EQ(names, Values(document, entries.c_str(), "name"));
        }
    }

    // The process value: read-only, a float of 4 bytes, read by a command
    // that carries it.
    const _bstr_t pressure = m_channels.Document("pressureValue_Id");
    EXPECT_EQ("float", Attribute(pressure, "/FDT/FDTChannel", "fdt:dataType"));
    EXPECT_EQ("4", Attribute(pressure, "/FDT/FDTChannel", "byteLength"));
    EXPECT_EQ(0, Count(pressure, "//WriteCommand"));
    EXPECT_EQ(1, Count(pressure, "//ReadCommand/Reply/fdt:ChannelReference[@idref='pressureValue_Id']"));
    const auto* dictionary = kr70::transmitter::FindPrimitiveParameter(15);
    ASSERT_NE(nullptr, dictionary);
    EXPECT_EQ(dictionary->signalType == kr70::transmitter::SignalType::Input ? "input" : "output",
              Attribute(pressure, "/FDT/FDTChannel", "fdt:signalType"));
    // The lower range value is written with the command that sends the range.
    EXPECT_EQ(1, Count(m_channels.Document("lowerRange_value_Id"),
                       "//WriteCommand/Request/fdt:ChannelReference[@idref='lowerRange_value_Id']"));

    // A second run builds the same channels anew.
    EXPECT_TRUE(Service().CreateProcessChannels());
    EXPECT_EQ(2, m_channels.removals);
    EXPECT_EQ(ids, m_channels.Ids());
    // Each run sets the channels aside once, after the last one is registered.
    EXPECT_EQ((std::vector<std::size_t>{ids.size(), ids.size()}), m_channels.setAside);
}

// A device model that hands out only its export service.
class ExportOnlyModel : public testsupport::IdentificationOnlyModel
{
public:
    explicit ExportOnlyModel(IExportService* exports) : IdentificationOnlyModel(nullptr), m_pExports(exports) {}
    IExportService* GetExportService() override { return m_pExports; }

private:
    IExportService* m_pExports;
};

TEST_F(ProcessChannels, TheServicesInitializerListsTheSixParametersForTheHARTExportServiceOnly)
{
    CCommandInitializer(&m_commands.assembler, &m_commands.selector).Initialize();
    ExportOnlyModel model(&Service());
    CDeviceModelServicesInitializer(&model).Initialize();
    const auto& listed = kr70::transmitter::ProcessChannelParameters();
    EXPECT_EQ(std::vector<ULONG>(listed.begin(), listed.end()), Service().GetProcessChannelParameters());
    // The six listed and the six that their commands carry.
    EXPECT_EQ((Strings{"pressureValue_Id", "pressureUnits_Id", "percentRange_Id", "loopCurrent_Id",
                       "lowerRange_value_Id", "loop_alarm_code_Id", "transfer_function_Id", "upperRange_value_Id",
                       "pressureDampingValue_Id", "write_protect_Id", "private_label_distributor_Id",
                       "protect_code_Id"}),
              m_channels.Ids());

    // An export service of another kind gets no list and makes no channels.
    CExportServiceBase plain(&m_services, &m_registry, &m_audit, &m_notification);
    ExportOnlyModel other(&plain);
    CDeviceModelServicesInitializer(&other).Initialize();
    EXPECT_EQ(1, m_channels.removals);
    EXPECT_EQ(12u, m_channels.Ids().size());
    for (const LoggedEntry& entry : m_log.Errors())
        EXPECT_EQ(std::string::npos, entry.position.find("CDeviceModelServicesInitializer")) << entry.message;
}

// A command table of the test's own over the transmitter's parameters
// 15 pressureValue, 16 loopCurrent, 17 percentRange, 21 pressureDampingValue
// and 14 pressureUnits:
//   command 1 reads 15; command 3 reads 15, 16 and 14 (request a constant,
//   reply 15, 16, 14);
//   command 5 reads 17 (no items, no response codes); commands 7 and 6 read
//   21 (registered in that order); writes: 15 by 40, 16 by 44 then 40,
//   21 by 46 then 6.
class StandInTable : public ProcessChannels
{
protected:
    void SetUp() override
    {
        ProcessChannels::SetUp();
        CCommandSelector& selector = m_commands.selector;
        for (auto [parameter, command] : std::vector<std::pair<ULONG, ULONG>>{
                 {15, 1}, {15, 3}, {16, 3}, {14, 3}, {17, 5}, {21, 7}, {21, 6}})
            selector.AddCommandIdentifier(parameter, command, 0, false);
        for (auto [parameter, command] :
             std::vector<std::pair<ULONG, ULONG>>{{15, 40}, {16, 44}, {16, 40}, {21, 46}, {21, 6}})
            selector.AddCommandIdentifier(parameter, command, 0, true);

        auto add = [&](ULONG number, std::vector<ULONG> request, std::vector<ULONG> reply,
                       std::vector<LONG> codes) {
            auto* command = new CHARTCommand(number);
            for (ULONG id : request)
                command->AddRequestItem(id, 0, 0, -1);
            if (number == 3)
                command->AddRequestConstant(0x7E, 0);
            for (ULONG id : reply)
                command->AddReplyItem(id, 0, 0, -1);
            for (LONG code : codes)
                command->AddResponseCode(new CHARTResponseCode(code, 3, _bstr_t(u"RESPONSE_CODE"), _bstr_t(u"")));
            m_commands.assembler.AddCommand(command, number);
        };
        add(1, {}, {15}, {0});
        add(3, {}, {15, 16, 14}, {5, 2});
        add(5, {}, {}, {});
        add(6, {21}, {21}, {16});
        add(7, {}, {21}, {});
        add(40, {15}, {15}, {7});
        add(44, {16}, {16}, {});
        add(46, {21}, {21}, {});
        // The stand-in description gives both memories the same signal types.
        for (CVirtualMemory* memory : {&m_online, &m_offline})
        {
            memory->GetPrimitiveParameter(15)->m_signalType = 0;
            memory->GetPrimitiveParameter(16)->m_signalType = 1;
            memory->GetPrimitiveParameter(17)->m_signalType = 2;
            memory->GetPrimitiveParameter(14)->m_signalType = 0;
            memory->GetPrimitiveParameter(21)->m_signalType = 2;
        }
    }
};

TEST_F(StandInTable, GroupsChooseTheCommandsAndReferencedParametersFollowTheirReferrer)
{
    for (ULONG id : {15, 16, 17, 21})
        Service().AddProcessChannelParameter(id);
    EXPECT_TRUE(Service().CreateProcessChannels());

    // Groups: command 3 {15, 16}, then 5 {17}, then 6 {21} (6 and 7 carry one
    // each: the lower wins). 14, carried by command 3, follows 16.
    EXPECT_EQ((Strings{"pressureValue_Id", "loopCurrent_Id", "pressureUnits_Id", "percentRange_Id",
                       "pressureDampingValue_Id"}),
              m_channels.Ids());
    struct Expected
    {
        const char* channel;
        const char* read;
        const char* write;
        const char* signal;
    };
    const Expected rows[] = {
        {"pressureValue_Id", "3", "40", "output"},   // group's read; its only write
        {"loopCurrent_Id", "3", "40", "input"},      // write 40 already used, before its first 44
        {"pressureUnits_Id", "3", "<none>", "output"},
        {"percentRange_Id", "5", "<none>", "output"},
        {"pressureDampingValue_Id", "6", "6", "output"}, // the group's command for both
    };
    for (const Expected& row : rows)
    {
        SCOPED_TRACE(row.channel);
        const _bstr_t document = m_channels.Document(row.channel);
        EXPECT_EQ(row.read, Attribute(document, "//ReadCommand", "commandNumber"));
        EXPECT_EQ(row.write, Attribute(document, "//WriteCommand", "commandNumber"));
        EXPECT_EQ(row.signal, Attribute(document, "/FDT/FDTChannel", "fdt:signalType"));
    }

    const _bstr_t pressure = m_channels.Document("pressureValue_Id");
    EXPECT_EQ("float", Attribute(pressure, "/FDT/FDTChannel", "fdt:dataType"));
    EXPECT_EQ("pressureValue_Tag", Attribute(pressure, "/FDT/FDTChannel", "fdt:tag"));
    EXPECT_EQ("2008-04-03", Attribute(pressure, "//fdt:VersionInformation", "date"));
    EXPECT_EQ("0", Attribute(pressure, "/FDT/FDTChannel", "protectedByChannelAssignment"));
    // Command 3's request holds only a constant: an empty Request; its reply's three.
    EXPECT_EQ(1, Count(pressure, "//ReadCommand/Request"));
    EXPECT_EQ(0, Count(pressure, "//ReadCommand/Request/*"));
    EXPECT_EQ((Strings{"pressureValue_Id", "loopCurrent_Id", "pressureUnits_Id"}),
              Values(pressure, "//ReadCommand/Reply/fdt:ChannelReference", "idref"));
    EXPECT_EQ((Strings{"2", "5"}), Values(pressure, "//ReadCommand/ResponseCodes/fdt:EnumeratorEntry", "index"));
    EXPECT_EQ((Strings{"pressureValue_Id"}), Values(pressure, "//WriteCommand/Request/fdt:ChannelReference", "idref"));
    const _bstr_t units = m_channels.Document("pressureUnits_Id");
    EXPECT_EQ("enumerator", Attribute(units, "/FDT/FDTChannel", "fdt:dataType"));
    EXPECT_EQ("1", Attribute(units, "/FDT/FDTChannel", "byteLength"));
    // Command 5 has neither items nor response codes.
    const _bstr_t percent = m_channels.Document("percentRange_Id");
    EXPECT_EQ(1, Count(percent, "//ReadCommand"));
    EXPECT_EQ(0, Count(percent, "//ReadCommand/*"));
    // Command 7 has no response codes; 6 has one.
    EXPECT_EQ((Strings{"16"}),
              Values(m_channels.Document("pressureDampingValue_Id"), "//ReadCommand/ResponseCodes/fdt:EnumeratorEntry",
                     "index"));

    // Signal type 0 is output with one warning, for parameter 15 and the
    // unlisted 14 (also 0).
    EXPECT_EQ(2u, Logged("No signal type defined for the process channel parameter."));
}

TEST_F(StandInTable, AChannelThatCannotBeMadeIsMissingAndTheOthersStand)
{
    // Nothing listed: nothing is made or removed.
    EXPECT_FALSE(Service().CreateProcessChannels());
    EXPECT_EQ(0, m_channels.removals);

    // 9999 is no parameter of the memory; 20 has no read command at all.
    m_commands.selector.AddCommandIdentifier(9999, 5, 0, false);
    for (ULONG id : {9999, 17, 20})
        Service().AddProcessChannelParameter(id);
    EXPECT_FALSE(Service().CreateProcessChannels());
    EXPECT_EQ(1, m_channels.removals);
    EXPECT_EQ((Strings{"percentRange_Id"}), m_channels.Ids());

    // When no listed parameter has a read command, no group forms and
    // nothing fails.
    CHARTExportService unread(&m_services, &m_registry, &m_audit, &m_notification, &m_channels, &m_host, &m_commands);
    unread.AddProcessChannelParameter(20);
    EXPECT_TRUE(unread.CreateProcessChannels());
    EXPECT_TRUE(m_channels.Ids().empty());
}

} // namespace
