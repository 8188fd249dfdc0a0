// The DTM object against outside input, through the harness of its fuzz
// targets: the same DTM objects in the same states and the same checks (a
// violated check aborts the process with "kr70fuzz: <entry>: <what>" on
// stderr, as it does under the fuzzer).
#include "DtmFuzzHarness.h"

#include "SimulatedWireDevice.h"
#include "WireChannel.h"

#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#ifndef KR70_FUZZ_INPUTS
#error "KR70_FUZZ_INPUTS names the folder of the stored regression inputs"
#endif
#ifndef KR70_FUZZ_SEEDS
#error "KR70_FUZZ_SEEDS names the folder of the fuzz targets' seeds"
#endif

using kr70fuzz::Outcome;

namespace
{
class HarnessEnvironment : public ::testing::Environment
{
public:
    // Before main returns: the DTM objects and the fake frame go while the
    // process is whole.
    void TearDown() override { kr70fuzz::Shutdown(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new HarnessEnvironment);

using EntryPoint = std::function<Outcome(const std::uint8_t*, std::size_t)>;

Outcome Feed(const EntryPoint& entry, const std::string& input)
{
    return entry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

const char* Name(Outcome outcome)
{
    return outcome == Outcome::Accepted ? "accepted" : "refused";
}

std::uint32_t DwordAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

std::string WithDword(std::string bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Where the fields of a saved data set lie (see Dtm/PersistenceManager.h):
// header (marker text, version, object count), device-type text, data-set
// state, modified flag, repository block (Framework/Repository.h: a count,
// then per entry a counted name and a variant record, StreamWrapper.h), then
// one counted text per object. The counted texts of the repository and the
// sections are listed as [begin, end) byte ranges of their contents.
struct DataSetLayout
{
    static constexpr std::size_t kVersion = 4 + 72;
    static constexpr std::size_t kObjectCount = kVersion + 4;
    static constexpr std::size_t kDeviceTypeLength = kObjectCount + 4;
    std::size_t state = 0;
    std::size_t repositoryCount = 0;
    std::vector<std::size_t> sectionLengths;
    std::vector<std::pair<std::size_t, std::size_t>> texts;
    // Every field of the layout, counts and numbers as well as the counted
    // texts, as [begin, end) byte ranges in the order of the stream, with the
    // repository entry it belongs to (-1 outside the repository's entries)
    // and that entry's value type.
    struct Field
    {
        std::size_t begin;
        std::size_t end;
        int entry;
        std::uint16_t type;
    };
    std::vector<Field> fields;

    explicit DataSetLayout(const std::string& dataSet)
    {
        state = kDeviceTypeLength + 4 + DwordAt(dataSet, kDeviceTypeLength);
        repositoryCount = state + 8;
        for (const auto& [begin, end] : std::initializer_list<std::pair<std::size_t, std::size_t>>{
                 {0, 4},
                 {4, kVersion},
                 {kVersion, kObjectCount},
                 {kObjectCount, kDeviceTypeLength},
                 {kDeviceTypeLength, kDeviceTypeLength + 4},
                 {kDeviceTypeLength + 4, state},
                 {state, state + 4},
                 {state + 4, repositoryCount},
                 {repositoryCount, repositoryCount + 4}})
            fields.push_back({begin, end, -1, 0});
        std::size_t at = repositoryCount + 4;
        int entryNumber = -1;
        std::uint16_t entryType = 0;
        auto fixed = [&](std::size_t size) {
            fields.push_back({at, at + size, entryNumber, entryType});
            at += size;
        };
        auto text = [&] {
            const std::size_t length = DwordAt(dataSet, at);
            fixed(4);
            texts.emplace_back(at, at + length);
            fixed(length);
        };
        for (std::uint32_t entry = 0; entry < DwordAt(dataSet, repositoryCount); ++entry)
        {
            // The entry's fields carry its value type, read ahead of its name.
            const std::size_t typeAt = at + 4 + DwordAt(dataSet, at);
            const std::uint16_t type =
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(dataSet.at(typeAt)) |
                                           (static_cast<std::uint8_t>(dataSet.at(typeAt + 1)) << 8));
            entryNumber = static_cast<int>(entry);
            entryType = type;
            text(); // the name
            fixed(2);
            switch (type)
            {
            case VT_I1:
            case VT_UI1:
                fixed(1);
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                fixed(2);
                break;
            case VT_I4:
            case VT_UI4:
            case VT_R4:
            case VT_INT:
            case VT_UINT:
            case VT_ERROR:
                fixed(4);
                break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_CY:
            case VT_DATE:
                fixed(8);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                fixed(16);
                break;
            default:
                text();
            }
        }
        entryNumber = -1;
        entryType = 0;
        while (at + 4 <= dataSet.size())
        {
            sectionLengths.push_back(at);
            text();
        }
    }
};

} // namespace

// A DTM that refused everything would make every replay below pass: each
// entry point reaches its accepting path with a sound input and its refusing
// path with a broken one.
TEST(DtmFuzzHarness, ReachesTheAcceptingAndTheRefusingPathOfEveryEntryPoint)
{
    const std::string dataSet = kr70fuzz::SavedDataSet();
    const std::string parameters = kr70fuzz::OwnParameterDocument();
    const std::string userInformation = "<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\">"
                                        "<UserInformation userLevel=\"planningEngineer\"/></FDT>";
    ASSERT_GT(dataSet.size(), DataSetLayout::kDeviceTypeLength);
    ASSERT_NE(parameters.find("DtmDevice"), std::string::npos);

    const struct
    {
        const char* what;
        EntryPoint entry;
        std::string input;
        Outcome expected;
    } cases[] = {
        {"load of a saved data set", kr70fuzz::LoadDataSet, dataSet, Outcome::Accepted},
        {"load of no bytes", kr70fuzz::LoadDataSet, "", Outcome::Refused},
        {"load of a text", kr70fuzz::LoadDataSet, "<FDT/>", Outcome::Refused},
        {"the DTM's own parameters", kr70fuzz::SetParameters, parameters, Outcome::Accepted},
        {"parameters cut short", kr70fuzz::SetParameters, parameters.substr(0, parameters.size() / 2),
         Outcome::Refused},
        {"parameters of another schema", kr70fuzz::SetParameters, userInformation, Outcome::Refused},
        {"a planning engineer", kr70fuzz::Config, userInformation, Outcome::Accepted},
        {"an unknown user level", kr70fuzz::Config,
         "<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\"><UserInformation userLevel=\"root\"/></FDT>",
         Outcome::Refused},
        {"no user information", kr70fuzz::Config, "", Outcome::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(c.expected), Name(Feed(c.entry, c.input))) << c.what;
}

// The structured targets' and the start files' own seeds (tools/fuzz/seeds/<target>)
// replay without a finding: a target whose harness or entry point no longer
// holds fails here, not only under the fuzzer.
TEST(FuzzRegression, EverySeedOfTheCallListsAndTheStartFilesReplaysWithoutAFinding)
{
    const struct
    {
        const char* folder;
        EntryPoint entry;
    } targets[] = {
        {"ControlSession", kr70fuzz::ControlSession},
        {"FrameFunctions", kr70fuzz::FrameFunctions},
        {"FrameDocuments", kr70fuzz::FrameDocuments},
        {"StartFiles", kr70fuzz::StartFiles},
        {"Wire", kr70fuzz::Wire},
        {"ControlObjects", kr70fuzz::ControlObjects},
    };
    for (const auto& target : targets)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KR70_FUZZ_SEEDS) / target.folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        EXPECT_GE(files.size(), 4u) << target.folder;
        for (const std::filesystem::path& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            std::fprintf(stderr, "replaying seed %s/%s\n", target.folder, file.filename().string().c_str());
            Feed(target.entry, bytes.str());
        }
    }
}

std::string Seed(const std::string& name)
{
    std::ifstream in(std::filesystem::path(KR70_FUZZ_SEEDS) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stored seeds of the wire mean what they were written from. Each
// seed's calls (its records that are no answers), run again with a new
// simulated transmitter answering, bring the same answers, in number and to
// the byte, as the seed's answer records read as the channel takes them:
// no reply is cut where its data holds a byte that separates records or
// fields. (The upload's variants differ from the upload in their third
// answer alone, which is left out there.) And the transfers among them,
// replayed, end with success.
TEST(FuzzRegression, EveryStoredWireSeedReadsBackAsTheAnswersOfASoundDevice)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KR70_FUZZ_SEEDS) / "Wire"))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 17u);
    for (const std::filesystem::path& file : files)
    {
        const std::string name = file.filename().string();
        const std::string seed = Seed("Wire/" + name);
        std::string calls;
        for (std::size_t at = 0; at <= seed.size();)
        {
            const std::size_t end = std::min(seed.find('\x1e', at), seed.size());
            const std::string record = seed.substr(at, end - at);
            if (!record.empty() && std::string("RBSTX").find(record[0]) == std::string::npos)
                calls += (calls.empty() ? "" : "\x1e") + record;
            at = end + 1;
        }
        const std::vector<kr70fuzz::WireAnswer> read =
            kr70fuzz::WireAnswers(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        hartsim::SimulatedTransmitter device;
        std::vector<kr70fuzz::WireAnswer> sound;
        kr70fuzz::WireSeed(calls, kr70fuzz::AnswersOf(device), &sound);
        ASSERT_EQ(sound.size(), read.size()) << name;
        const bool variant = name.find("third-answer") != std::string::npos;
        for (std::size_t i = 0; i < read.size(); ++i)
        {
            if (variant && i == 2)
                continue;
            EXPECT_EQ(static_cast<int>(sound[i].content), static_cast<int>(read[i].content)) << name << " answer " << i;
            EXPECT_EQ(sound[i].responseCode, read[i].responseCode) << name << " answer " << i;
            EXPECT_EQ(sound[i].deviceStatus, read[i].deviceStatus) << name << " answer " << i;
            EXPECT_EQ(sound[i].data, read[i].data) << name << " answer " << i;
        }
        if (name == "seed-upload" || name == "seed-download" || name == "seed-upload-set-up-answered" ||
            name == "seed-download-set-up-answered" || name == "seed-set-anew-upload" || name == "seed-upload-released")
        {
            EXPECT_EQ(Name(Outcome::Accepted), Name(Feed(kr70fuzz::Wire, seed))) << name;
        }
    }
}

// The call lists and the start files reach their accepting and their
// refusing paths: a harness that reached neither would replay anything.
TEST(DtmFuzzHarness, CallListsAndStartFilesReachTheirAcceptingAndRefusingPaths)
{
    const std::string R = "\x1e", F = "\x1f";
    const std::string functionCall =
        "<FDT xmlns=\"x-schema:DTMFunctionCallSchema.xml\" xmlns:func=\"x-schema:DTMFunctionsSchema.xml\" "
        "xmlns:ops=\"x-schema:FDTOperationPhaseSchema.xml\"><FDTFunctionCall func:functionId=\"2\" "
        "ops:operationPhase=\"engineering\"/></FDT>";
    const std::string version = "<FDT xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\"><fdtvers:FDTVersion "
                                "major=\"1\" minor=\"2\" release=\"1\" build=\"0\"/></FDT>";
    const struct
    {
        const char* what;
        EntryPoint entry;
        std::string input;
        Outcome expected;
    } cases[] = {
        {"damping typed offline", kr70fuzz::ControlSession, "v1" + F + "21" + F + "2.5", Outcome::Accepted},
        {"a view's controls", kr70fuzz::ControlSession, "c1" + F + "<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>",
         Outcome::Accepted},
        {"typed, applied and caught up", kr70fuzz::ControlSession, "v1" + F + "21" + F + "2.5" + R + "e1" + F + "2" + R + "w",
         Outcome::Accepted},
        {"a damping that is no number", kr70fuzz::ControlSession, "v1" + F + "21" + F + "fast", Outcome::Refused},
        {"no calls", kr70fuzz::ControlSession, "", Outcome::Refused},
        {"the functions of a phase", kr70fuzz::FrameFunctions,
         "f<FDT xmlns=\"x-schema:FDTOperationPhaseSchema.xml\"><OperationPhase operationPhase=\"engineering\"/></FDT>",
         Outcome::Accepted},
        {"the offline control's ProgID", kr70fuzz::FrameFunctions, "p" + functionCall, Outcome::Accepted},
        {"a function call that is no document", kr70fuzz::FrameFunctions, "gno document" + R + "pno" + R + "n<x/>",
         Outcome::Refused},
        {"the FDT 1.2.1 version", kr70fuzz::FrameDocuments, "v" + version, Outcome::Accepted},
        {"a device type of another schema", kr70fuzz::FrameDocuments, "t" + version, Outcome::Refused},
        {"the parameters of selection FDT", kr70fuzz::FrameDocuments, "sFDT", Outcome::Accepted},
        {"a registry file", kr70fuzz::StartFiles, "rKR70 registry 1\nkey \"HKEY_CLASSES_ROOT\" \"A\"\nvalue \"\" sz \"x\"\n",
         Outcome::Accepted},
        {"a registry file without its header", kr70fuzz::StartFiles, "rkey \"HKEY_CLASSES_ROOT\"\n", Outcome::Refused},
        {"a language file that is no document", kr70fuzz::StartFiles, "l<NLS", Outcome::Refused},
        {"settings that are no document", kr70fuzz::StartFiles, "s<configuration", Outcome::Accepted},
        // The DTM reads the branding data of its own folder: without it, it
        // knows no device type and has no information to give.
        {"the shipped branding data", kr70fuzz::StartFiles, Seed("StartFiles/branding"), Outcome::Accepted},
        {"branding data that is no document", kr70fuzz::StartFiles, "b<DTMBrandingData", Outcome::Refused},
        {"the user information's schema and a user", kr70fuzz::StartFiles, Seed("StartFiles/schema-user-information"),
         Outcome::Accepted},
        {"the user information's schema and an unknown level", kr70fuzz::StartFiles,
         [] {
             std::string input = Seed("StartFiles/schema-user-information");
             return input.replace(input.find("maintenance"), 11, "root");
         }(),
         Outcome::Refused},
        {"a schema that is no document", kr70fuzz::StartFiles, "x<Schema", Outcome::Refused},
        // The controls' other calls and the frame's other calls.
        {"the offline layout", kr70fuzz::ControlSession, "l1", Outcome::Accepted},
        {"a text by its key", kr70fuzz::ControlSession, "tDTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL", Outcome::Accepted},
        {"an item that does not exist", kr70fuzz::ControlSession, "sNoSuchItem" + F + "8" + F + "x", Outcome::Refused},
        {"a control registered", kr70fuzz::ControlSession, "kKR70OnlineUI.UICtrl" + F + "invoke-1" + F + "0" + F + "0",
         Outcome::Accepted},
        {"a system GUI label", kr70fuzz::FrameDocuments, "LPT-101 pressure", Outcome::Accepted},
        {"the parameters of a selection that is no document", kr70fuzz::FrameDocuments, "Sother" + F + "<FDT/>",
         Outcome::Refused},
        {"the identification of a device type of another protocol", kr70fuzz::FrameDocuments,
         "I" + Seed("FrameDocuments/initnew-kr70").substr(1) + F + "other-protocol", Outcome::Refused},
        // The control objects: each library's control opens and takes the
        // DTM's notifications; a call without an open control reaches none.
        {"the online control opened and closed", kr70fuzz::ControlObjects, "o0" + F + "0" + F + "3" + R + "p0",
         Outcome::Accepted},
        {"the offline control opened first by Init", kr70fuzz::ControlObjects, "o1" + F + "1" + F + "2",
         Outcome::Accepted},
        {"a notification with no control open", kr70fuzz::ControlObjects, "n0" + F + "1" + F + "8" + F + "<DTMInfo/>",
         Outcome::Refused},
        {"a status document and no control", kr70fuzz::ControlObjects, "s<DTMInfo state=\"Online\"/>" + R + "m",
         Outcome::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(c.expected), Name(Feed(c.entry, c.input))) << c.what;
}

// The wire target reaches the transmitter's command table: with the answers
// a simulated transmitter gave (recorded by WireSeed), an upload, a download
// and an online write end with success, and the same calls with the script
// cut after the connect, or with every answer never given, are refused
// (the transfer ends, failed, within the harness's bounds: the clock jumps
// past the DTM's waits).
TEST(DtmFuzzHarness, TheWireCarriesSoundTransfersAndRefusesThemWhenTheDeviceFallsSilent)
{
    hartsim::SimulatedTransmitter device;
    const kr70fuzz::WireDevice answer = kr70fuzz::AnswersOf(device);
    const std::string R = "\x1e", F = "\x1f";
    for (const char* calls : {"Uup-1", "Ddown-1"})
    {
        const std::string seed = kr70fuzz::WireSeed(calls, answer);
        // The connect, the identification and the transfer's commands.
        std::size_t answers = 0;
        for (std::size_t at = seed.find(R + "R"); at != std::string::npos; at = seed.find(R + "R", at + 1))
            ++answers;
        EXPECT_GE(answers, 4u) << calls;
        EXPECT_EQ(Name(Outcome::Accepted), Name(Feed(kr70fuzz::Wire, seed))) << calls;

        const std::size_t second = seed.find(R + "R", seed.find(R + "R") + 1);
        ASSERT_NE(second, std::string::npos);
        EXPECT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::Wire, seed.substr(0, second)))) << calls << " cut";
        std::string silent = seed;
        for (std::size_t at = silent.find(R + "Rn"); at != std::string::npos; at = silent.find(R + "Rn", at))
            silent.replace(at, 3, R + "Rv");
        EXPECT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::Wire, silent))) << calls << " never answered";
    }
}

// Wire inputs share the DTM's communication: between two of them the
// harness puts the DTM back where a new communication finds it (the
// connection closed, the device's identity and the online data set's
// consistency forgotten, the optimizer's marks cleared, the answers the
// channel still held delivered or dropped). A wire input then asks the device
// for the same commands, in the same order, whatever input came before it
// (one that left the connection open and the identity checked, answers that
// came twice, out of order or never, a connection the frame aborted, a
// method) as after one that ended with the release (record Z) and a new
// SetCommunication. Otherwise its answers would meet other requests than
// when it runs alone, and a finding would not replay from its own input.
TEST(DtmFuzzHarness, AWireInputAsksTheDeviceTheSameAfterAnyOtherInputAsAfterTheRelease)
{
    const std::string R = "\x1e", F = "\x1f";
    // The commands the DTM sends for the calls, answered by a new simulated transmitter.
    const auto commandsOf = [](const std::string& calls) {
        hartsim::SimulatedTransmitter device;
        const kr70fuzz::WireDevice answer = kr70fuzz::AnswersOf(device);
        std::vector<int> commands;
        kr70fuzz::WireSeed(calls, [&](std::uint8_t command, const std::vector<std::uint8_t>& data,
                                      std::uint8_t& responseCode, std::uint8_t& deviceStatus,
                                      std::vector<std::uint8_t>& reply) {
            commands.push_back(command);
            answer(command, data, responseCode, deviceStatus, reply);
        });
        return commands;
    };
    const struct
    {
        const char* what;
        std::string calls;
    } probes[] = {
        {"the identity check", "e2" + F + "10" + F + R + "w"},
        {"the online view's start and a read", "e2" + F + "0" + F + R + "e2" + F + "4" + F + "21" + R + "w"},
        {"an upload", "Uup-1"},
    };
    const struct
    {
        const char* what;
        std::string input;
    } before[] = {
        {"an online read that leaves the identity checked", Seed("Wire/seed-online-read")},
        {"an online write", Seed("Wire/seed-online-write")},
        {"an upload with an answer given twice", Seed("Wire/seed-upload-third-answer-d")},
        {"an upload with an answer out of order", Seed("Wire/seed-upload-third-answer-o")},
        {"an upload with an answer never given", Seed("Wire/seed-upload-third-answer-v")},
        {"an upload with an answer late", Seed("Wire/seed-upload-third-answer-l5000")},
        {"a connection the frame aborted during an upload", Seed("Wire/seed-abort-during-upload")},
        {"a device method", Seed("Wire/seed-method-zero")},
        {"a cancel of the consistency upload", "e2" + F + "1" + F + "CancelConsistencyUpload"},
    };
    for (const auto& probe : probes)
    {
        Feed(kr70fuzz::Wire, "Z");
        const std::vector<int> afterTheRelease = commandsOf(probe.calls);
        ASSERT_FALSE(afterTheRelease.empty()) << probe.what;
        for (const auto& input : before)
        {
            ASSERT_FALSE(input.input.empty()) << input.what;
            Feed(kr70fuzz::Wire, input.input);
            EXPECT_EQ(afterTheRelease, commandsOf(probe.calls)) << probe.what << " after " << input.what;
        }
    }
}

// A session that applies a typed value leaves the DTM as the next session
// found it: the harness restores the DTM's own parameters and the online
// values saved with the data set follow them. Otherwise the next session's
// own reset of the online values (as a control's close does) changed the
// saved data set, and a session without Apply was a finding that its input
// alone does not replay.
TEST(DtmFuzzHarness, AfterAnAppliedSessionTheNextSessionMeetsTheSameDataSet)
{
    const std::string R = "\x1e", F = "\x1f";
    const std::string typedAndApplied = "v1" + F + "1" + F + "2" + R + "e1" + F + "2";
    EXPECT_EQ(Name(Outcome::Accepted), Name(Feed(kr70fuzz::ControlSession, typedAndApplied)));
    EXPECT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::ControlSession, "w")));
    EXPECT_EQ(Name(Outcome::Accepted), Name(Feed(kr70fuzz::ControlSession, typedAndApplied)));
    EXPECT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::ControlSession, "w")));
}

// A control's close request asks the frame from a thread of the UI manager's
// own, after _CloseRequest has returned. The input that made it waits for its
// end: otherwise the request reached the frame (and held its call record)
// after the input, where the fuzzer's leak check once took the record for a
// leak and the next input met a call it did not make (a finding that its own
// input does not replay). The next session or wire input checks as it
// starts that the frame heard nothing since the input before ended.
TEST(DtmFuzzHarness, AControlsCloseRequestEndsWithTheInputThatMadeIt)
{
    const std::string R = "\x1e";
    const struct
    {
        const char* what;
        EntryPoint entry;
    } entries[] = {
        {"control session", kr70fuzz::ControlSession},
        {"wire", kr70fuzz::Wire},
    };
    for (const auto& e : entries)
        for (int round = 0; round < 4; ++round)
        {
            // The close request last, with nothing after it that waits on the frame's thread.
            Feed(e.entry, "w" + R + "zcontrol-" + std::to_string(round));
            EXPECT_EQ(Name(Outcome::Refused), Name(Feed(e.entry, "w"))) << e.what << ", round " << round;
        }
}

// A session that sets the worker queue's size (_SetItem) leaves it as it
// found it. The harness once put back a size of 0, after which the DTM
// refused every request it queues (an edit action, a method, a read) in
// every later input of the process: a session that prints and audits was
// then refused after it, and accepted alone.
TEST(DtmFuzzHarness, ASessionThatSetsTheWorkerQueuesSizeLeavesItAsItFoundIt)
{
    const std::string F = "\x1f";
    const std::string printAndAudit = Seed("ControlSession/print-and-audit");
    ASSERT_FALSE(printAndAudit.empty());
    EXPECT_EQ(std::string(Name(Outcome::Accepted)), Name(Feed(kr70fuzz::ControlSession, printAndAudit)));
    for (const char* size : {"5", "1", "0", "100"})
    {
        EXPECT_EQ(std::string(Name(Outcome::Accepted)),
                  Name(Feed(kr70fuzz::ControlSession, "sMaxNumberOfWorkerQueueItems" + F + "8" + F + size)))
            << size;
        EXPECT_EQ(std::string(Name(Outcome::Accepted)), Name(Feed(kr70fuzz::ControlSession, printAndAudit)))
            << "after a session that set the size to " << size;
    }
}

TEST(DtmFuzzHarness, TakesTextInputAsUtf8OrAfterAByteOrderMarkAsUtf16)
{
    const struct
    {
        std::string input;
        std::u16string text;
    } cases[] = {
        {"<FDT/>", u"<FDT/>"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E4\u20AC\U0001F600"},
        // Bytes that start no well-formed sequence stand for themselves:
        // a lone continuation byte, an overlong form, an encoded surrogate.
        {"a\x80" "b", u"a\u0080b"},
        {"\xC0\xAF", u"\u00C0\u00AF"},
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // After FF FE: UTF-16LE units as they are, an odd last byte dropped.
        {std::string("\xFF\xFE<\0\x00\xD8\0\0x", 9), std::u16string(u"<\xD800\0", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, kr70fuzz::InputText(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size()))
            << ::testing::PrintToString(c.input);
}

// A data set cut off anywhere is refused with E_FAIL, the DTM stays in state
// Up, and when the cut came after the device type had been taken over, the
// same DTM still loads the whole data set (the harness checks both).
//
// The reader takes the stream field by field, so what a cut meets depends on
// the field it falls into and on how much of that field is left: a field
// missing (a cut at its start), read short (one byte into it: a count or
// number cut, a text whose count is larger than what is left) or one byte
// before its end (the last byte of a number, the last half of a UTF-16 unit).
// The data set is cut all three ways in every field of the header, of the
// sections (the device model's hexadecimal buffers among them) and of the
// first repository entry of each value type and the last entry; the other
// entries repeat the layout of those, and are cut where each of them starts. A spread sample
// of other positions stands for the rest. Each cut after the device type
// builds a whole device model, so the number of cuts sets the time: the cuts
// are one case per part of the data set.
enum class DataSetPart
{
    Header,          // the header, the device type, the state and the repository's count
    RepositoryFront, // the first half of the cuts in the repository's entries
    RepositoryBack,  // the second half of them
    Sections,        // the sections after the repository
    Spread,     // the sample of other positions
};

const char* PartName(DataSetPart part)
{
    switch (part)
    {
    case DataSetPart::Header: return "Header";
    case DataSetPart::RepositoryFront: return "RepositoryFront";
    case DataSetPart::RepositoryBack: return "RepositoryBack";
    case DataSetPart::Sections: return "Sections";
    case DataSetPart::Spread: return "Spread";
    }
    return "Unknown";
}

void PrintTo(DataSetPart part, std::ostream* os)
{
    *os << PartName(part);
}

// The lengths a data set is cut to in one part of it (each length in one part only).
std::set<std::size_t> TruncationsIn(DataSetPart part, const std::string& dataSet, const DataSetLayout& layout)
{
    // The entries whose fields are cut all three ways.
    std::set<int> fullEntries;
    std::set<std::uint16_t> types;
    int lastEntry = -1;
    for (const DataSetLayout::Field& field : layout.fields)
        if (field.entry >= 0)
        {
            if (types.insert(field.type).second)
                fullEntries.insert(field.entry);
            lastEntry = std::max(lastEntry, field.entry);
        }
    fullEntries.insert(lastEntry);

    const std::size_t entriesBegin = layout.repositoryCount + 4;
    const bool repository = part == DataSetPart::RepositoryFront || part == DataSetPart::RepositoryBack;
    auto inPart = [&](const DataSetLayout::Field& field) {
        if (field.entry >= 0)
            return repository;
        return part == (field.begin < entriesBegin ? DataSetPart::Header : DataSetPart::Sections);
    };
    std::set<std::size_t> fieldCuts;
    std::set<std::size_t> cuts;
    int entry = -1;
    for (const DataSetLayout::Field& field : layout.fields)
    {
        std::set<std::size_t> here;
        const bool full = field.entry < 0 || fullEntries.count(field.entry) != 0;
        if (full || field.entry != entry)
            here.insert(field.begin); // every field, and where each other entry starts
        entry = field.entry;
        if (full && field.end > field.begin + 1)
        {
            here.insert(field.begin + 1);
            here.insert(field.end - 1);
        }
        fieldCuts.insert(here.begin(), here.end());
        if (inPart(field))
            cuts.insert(here.begin(), here.end());
    }
    if (part == DataSetPart::Spread)
    {
        constexpr std::size_t kSample = 24;
        for (std::size_t i = 1; i < kSample; ++i)
        {
            const std::size_t length = dataSet.size() * i / kSample + i % 7; // not only on even or aligned bytes
            if (fieldCuts.count(length) == 0)
                cuts.insert(length);
        }
    }
    // A cut at the data set's size or beyond would leave it whole.
    for (auto it = cuts.begin(); it != cuts.end();)
        it = *it >= dataSet.size() ? cuts.erase(it) : std::next(it);
    // The repository's cuts take the longest (each builds a device model):
    // two halves, in the order of the stream.
    if (repository)
    {
        const auto half = std::next(cuts.begin(), static_cast<std::ptrdiff_t>(cuts.size() / 2));
        return part == DataSetPart::RepositoryFront ? std::set<std::size_t>(cuts.begin(), half)
                                                    : std::set<std::size_t>(half, cuts.end());
    }
    return cuts;
}

class DataSetTruncation : public ::testing::TestWithParam<DataSetPart>
{
};

TEST_P(DataSetTruncation, EveryTruncationOfASavedDataSetIsRefusedAndLeavesTheDtmUsable)
{
    const std::string dataSet = kr70fuzz::SavedDataSet();
    const DataSetLayout layout(dataSet);
    // The UTF-16LE text of the ASCII text.
    auto wide = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii)
            bytes += {c, '\0'};
        return bytes;
    };
    // The layout reads the whole data set, and the device model's buffers
    // lie in counted texts of it.
    ASSERT_FALSE(layout.fields.empty());
    ASSERT_EQ(layout.fields.back().end, dataSet.size()) << "the layout does not end where the data set does";
    std::size_t buffers = 0;
    for (const char* element : {"OnlineData", "OfflineData"})
        for (const auto& [begin, end] : layout.texts)
            if (dataSet.find(wide(std::string("<") + element + ">"), begin) < end)
            {
                ++buffers;
                break;
            }
    ASSERT_EQ(buffers, 2u) << "the device model's buffers lie in counted texts";
    ASSERT_TRUE(std::any_of(layout.fields.begin(), layout.fields.end(),
                            [](const DataSetLayout::Field& field) { return field.entry >= 0; }))
        << "the process channels keep their attributes in the repository";

    const std::set<std::size_t> cuts = TruncationsIn(GetParam(), dataSet, layout);
    ASSERT_FALSE(cuts.empty());
    for (const std::size_t length : cuts)
    {
        ASSERT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::LoadDataSet, dataSet.substr(0, length))))
            << "cut after " << length << " of " << dataSet.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, DataSetTruncation,
                         ::testing::Values(DataSetPart::Header, DataSetPart::RepositoryFront,
                                           DataSetPart::RepositoryBack, DataSetPart::Sections, DataSetPart::Spread),
                         [](const auto& info) { return std::string(PartName(info.param)); });

// Damaged sizes and counts: what cannot be read is refused (a text count
// larger than the stream fails without reserving that much memory); what
// the layout tolerates is accepted.
TEST(FuzzedDataSetLoad, DamagedSizesAndCountsAreRefusedOrToleratedAsTheLayoutSays)
{
    const std::string dataSet = kr70fuzz::SavedDataSet();
    const DataSetLayout layout(dataSet);
    const std::uint32_t entries = DwordAt(dataSet, layout.repositoryCount);
    ASSERT_GT(entries, 0u) << "the process channels keep their attributes in the repository";
    ASSERT_FALSE(layout.sectionLengths.empty());
    const std::size_t firstSection = layout.sectionLengths.front();
    const std::size_t lastSection = layout.sectionLengths.back();

    const struct
    {
        const char* what;
        std::string input;
        Outcome expected;
    } cases[] = {
        {"marker length of 0 (read as a data set without header)", WithDword(dataSet, 0, 0), Outcome::Refused},
        {"marker length odd", WithDword(dataSet, 0, 71), Outcome::Refused},
        {"marker length of 4 GiB - 1", WithDword(dataSet, 0, 0xFFFFFFFFu), Outcome::Refused},
        {"version 0x7FFFFFFF (read as the newest)", WithDword(dataSet, DataSetLayout::kVersion, 0x7FFFFFFFu),
         Outcome::Accepted},
        {"object count 0 (no section read)", WithDword(dataSet, DataSetLayout::kObjectCount, 0), Outcome::Accepted},
        {"object count 4 GiB - 1", WithDword(dataSet, DataSetLayout::kObjectCount, 0xFFFFFFFFu), Outcome::Accepted},
        {"device-type length 0", WithDword(dataSet, DataSetLayout::kDeviceTypeLength, 0), Outcome::Refused},
        {"device-type length odd", WithDword(dataSet, DataSetLayout::kDeviceTypeLength, 3), Outcome::Refused},
        {"device-type length 2 GiB", WithDword(dataSet, DataSetLayout::kDeviceTypeLength, 0x80000000u),
         Outcome::Refused},
        {"device-type length 4 GiB - 2", WithDword(dataSet, DataSetLayout::kDeviceTypeLength, 0xFFFFFFFEu),
         Outcome::Refused},
        {"repository of 4 GiB - 1 entries", WithDword(dataSet, layout.repositoryCount, 0xFFFFFFFFu),
         Outcome::Refused},
        {"repository of one entry more than there are", WithDword(dataSet, layout.repositoryCount, entries + 1),
         Outcome::Refused},
        {"first section 2 GiB long", WithDword(dataSet, firstSection, 0x80000000u), Outcome::Refused},
        {"last section 4 GiB - 2 long", WithDword(dataSet, lastSection, 0xFFFFFFFEu), Outcome::Refused},
        {"last section one unit longer than the stream", WithDword(dataSet, lastSection, DwordAt(dataSet, lastSection) + 2),
         Outcome::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(c.expected), Name(Feed(kr70fuzz::LoadDataSet, c.input))) << c.what;
}

// The frame-documents target sets its DTM up anew after an input changed
// the language of the one before. An input that gives the frame an empty
// schema path before its first call still finds that DTM set up with the
// frame's own path: the input's path is for the input's calls, and with an
// empty one Environment2 is refused.
TEST(FuzzRegression, FrameDocumentsSetsItsDtmUpWithTheFramesOwnSchemaPath)
{
    const std::string R = "\x1e";
    EXPECT_EQ("accepted", Name(Feed(kr70fuzz::FrameDocuments, "g1031"))); // German: that DTM goes
    EXPECT_EQ("accepted", Name(Feed(kr70fuzz::FrameDocuments, "Y" + R + "sFDT")));
}

// Every input a fuzz target failed on (inputs/<target>/<what>.<accepted|refused>)
// gets the answer its name states, and every check of the harness holds.
TEST(FuzzRegression, EveryStoredInputReplaysWithTheAnswerItsNameStates)
{
    const struct
    {
        const char* folder;
        EntryPoint entry;
    } targets[] = {
        {"Load", kr70fuzz::LoadDataSet},
        {"SetParameters", kr70fuzz::SetParameters},
        {"Config", kr70fuzz::Config},
        {"ControlSession", kr70fuzz::ControlSession},
        {"FrameFunctions", kr70fuzz::FrameFunctions},
        {"FrameDocuments", kr70fuzz::FrameDocuments},
        {"StartFiles", kr70fuzz::StartFiles},
        {"Wire", kr70fuzz::Wire},
        {"ControlObjects", kr70fuzz::ControlObjects},
    };
    for (const auto& target : targets)
    {
        const std::filesystem::path folder = std::filesystem::path(KR70_FUZZ_INPUTS) / target.folder;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(folder)) // a target without findings has no folder
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files)
        {
            const std::string suffix = file.extension().string();
            ASSERT_TRUE(suffix == ".accepted" || suffix == ".refused") << file << ": name it <what>.<accepted|refused>";
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            // A failed check aborts the process: the name is on stderr first.
            std::fprintf(stderr, "replaying %s/%s\n", target.folder, file.filename().string().c_str());
            EXPECT_EQ(suffix.substr(1), Name(Feed(target.entry, bytes.str()))) << file;
        }
    }
}

#ifndef KR70_FUZZ_REPLAY
#error "KR70_FUZZ_REPLAY names the replay program of the DTM fuzz targets"
#endif

namespace
{
// What the trace of a process says of its input number `input`: the lines
// from its mark to the next input's, each without its time and with its
// thread's id replaced by the order in which the thread first wrote in that
// part, and the allocations the process made in that part (which the next
// mark states). The rest must be the same wherever in a process the input ran.
struct InputTrace
{
    std::string lines;
    long allocations = -1;
};

InputTrace TraceOfInput(const std::string& trace, std::size_t input)
{
    const std::string begins = "kr70fuzz: input " + std::to_string(input) + " (";
    const std::string since = " allocations since the mark before";
    std::istringstream lines(trace);
    std::ostringstream cut;
    InputTrace found;
    std::vector<std::string> threads;
    bool inside = false;
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t mark = line.find("kr70fuzz: ");
        if (mark != std::string::npos && line.find(" begins; ") != std::string::npos)
        {
            if (inside && line.find(since) != std::string::npos)
            {
                const std::size_t end = line.find(since);
                const std::size_t start = line.rfind(' ', end - 1) + 1;
                found.allocations = std::stol(line.substr(start, end - start));
            }
            inside = line.find(begins) != std::string::npos;
            // Neither the input's number in the process nor what came before it.
            if (inside)
                line = "kr70fuzz: the input" + line.substr(line.find(" (", mark), line.find(" begins; ") - line.find(" (", mark)) +
                       " begins";
        }
        if (!inside)
            continue;
        const std::size_t tid = line.find("] [TID=");
        const std::size_t tidEnd = tid == std::string::npos ? tid : line.find(']', tid + 7);
        if (tidEnd != std::string::npos)
        {
            const std::string id = line.substr(tid + 7, tidEnd - tid - 7);
            auto known = std::find(threads.begin(), threads.end(), id);
            if (known == threads.end())
                known = threads.insert(threads.end(), id);
            line = "[thread " + std::to_string(known - threads.begin()) + "]" + line.substr(tidEnd + 1);
        }
        cut << line << '\n';
    }
    found.lines = cut.str();
    return found;
}

// The trace of the replay program run on `inputs` (files) in a new process.
std::string TraceOfProcess(const std::string& target, const std::vector<std::filesystem::path>& inputs,
                           const std::filesystem::path& folder, const std::string& name)
{
    const std::filesystem::path trace = folder / (name + ".trace");
    std::string command = "KR70_FUZZ_LOG='" + trace.string() + "' '" KR70_FUZZ_REPLAY "' " + target;
    for (const std::filesystem::path& input : inputs)
        command += " '" + input.string() + "'";
    command += " >'" + (folder / (name + ".out")).string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(folder / (name + ".out"));
    std::ostringstream output;
    output << out.rdbuf();
    EXPECT_EQ(0, status) << command << "\n" << output.str();
    std::ifstream in(trace, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct FirstInputCase
{
    const char* target;
    const char* input;                // a seed of the target
    std::vector<const char*> before;  // other seeds, run before it
};

std::ostream& operator<<(std::ostream& out, const FirstInputCase& c)
{
    return out << c.target << "/" << c.input;
}

class FirstInputOfAProcess : public ::testing::TestWithParam<FirstInputCase>
{
};
} // namespace

// A fuzz target's process is set up before its first input (the target's
// LLVMFuzzerInitialize, as the replay program prepares it) so that the
// first input of a process runs as the same input does later: what the
// process builds once, on first use, is built then. Otherwise the first
// input's coverage holds that building, which a later run of the same input
// does not, and the fuzzer keeps inputs for where they ran, not for what
// they are. The same seed, run first in a new process and run after other
// seeds in another, leaves the same trace (the DTM's full trace, its
// threads numbered as they first write in the input).
TEST_P(FirstInputOfAProcess, RunsAsTheSameInputDoesAfterOthers)
{
    const FirstInputCase& c = GetParam();
    const std::filesystem::path seeds = std::filesystem::path(KR70_FUZZ_SEEDS) / c.target;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kr70-first-input-" + std::to_string(::getpid()) + "-" + c.target);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const struct Removal
    {
        std::filesystem::path folder;
        ~Removal()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal{folder};
    // The input runs once more after itself in each process: the next mark
    // states what it allocated.
    std::vector<std::filesystem::path> later;
    for (const char* seed : c.before)
        later.push_back(seeds / seed);
    later.push_back(seeds / c.input);
    later.push_back(seeds / c.input);

    const InputTrace first = TraceOfInput(TraceOfProcess(c.target, {seeds / c.input, seeds / c.input}, folder, "first"), 1);
    const InputTrace after = TraceOfInput(TraceOfProcess(c.target, later, folder, "later"), later.size() - 1);
    ASSERT_NE(first.lines.find("kr70fuzz: the input ("), std::string::npos) << first.lines;
    ASSERT_GT(std::count(first.lines.begin(), first.lines.end(), '\n'), 3) << first.lines;
    if (first.lines != after.lines)
    {
        // Where the two part.
        std::istringstream a(first.lines), b(after.lines);
        std::string lineA, lineB;
        std::size_t number = 0;
        while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB)
            ++number;
        ADD_FAILURE() << c << ": the traces part at line " << number + 1 << " of the input's\n first:  " << lineA
                      << "\n later:  " << lineB;
    }
    // The count is the sanitizers' (a build without one counts nothing). Which
    // of the DTM's threads gets a lock first, or how often one runs round
    // its wait, moves it by a few allocations of some thousands; what a
    // process builds on first use (a connect's templates, a transfer's
    // validated audit events) is a third of a transfer's.
    ASSERT_GE(first.allocations, 0) << c;
    ASSERT_GE(after.allocations, 0) << c;
    EXPECT_LE(std::abs(first.allocations - after.allocations), std::max(first.allocations, after.allocations) / 50)
        << c << ": allocations run first " << first.allocations << ", after other inputs " << after.allocations;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FirstInputOfAProcess,
    ::testing::Values(FirstInputCase{"Wire", "seed-upload", {"seed-identity-check", "seed-download"}},
                      FirstInputCase{"Wire", "seed-download", {"seed-upload", "seed-online-read"}},
                      FirstInputCase{"Wire", "seed-online-write", {"seed-upload", "seed-method-zero"}},
                      FirstInputCase{"ControlSession", "online-write-damping", {"layout-and-views", "method-zero-ok"}},
                      FirstInputCase{"FrameDocuments", "upload-download-cancel", {"channel-hart", "frame-events"}},
                      FirstInputCase{"FrameFunctions", "invoke-online-parameterize", {"documentation-print", "functions-engineering"}},
                      FirstInputCase{"ControlObjects", "open-both-and-close", {"status-documents", "online-notifications"}},
                      FirstInputCase{"StartFiles", "settings", {"branding", "language-two-texts"}}),
    [](const ::testing::TestParamInfo<FirstInputCase>& info) {
        std::string name = std::string(info.param.target) + "_" + info.param.input;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
