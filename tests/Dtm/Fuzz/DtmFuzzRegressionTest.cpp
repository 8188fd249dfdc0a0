// The DTM object against outside input, through the harness of its fuzz
// targets: the same DTM objects in the same states and the same checks (a
// violated check aborts the process with "kr70fuzz: <entry>: <what>" on
// stderr, as it does under the fuzzer).
#include "DtmFuzzHarness.h"

#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef KR70_FUZZ_INPUTS
#error "KR70_FUZZ_INPUTS names the folder of the stored regression inputs"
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

    explicit DataSetLayout(const std::string& dataSet)
    {
        state = kDeviceTypeLength + 4 + DwordAt(dataSet, kDeviceTypeLength);
        repositoryCount = state + 8;
        std::size_t at = repositoryCount + 4;
        auto text = [&] {
            const std::size_t length = DwordAt(dataSet, at);
            texts.emplace_back(at + 4, at + 4 + length);
            at += 4 + length;
        };
        for (std::uint32_t entry = 0; entry < DwordAt(dataSet, repositoryCount); ++entry)
        {
            text(); // the name
            const std::uint16_t type =
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(dataSet.at(at)) |
                                           (static_cast<std::uint8_t>(dataSet.at(at + 1)) << 8));
            at += 2;
            switch (type)
            {
            case VT_I1:
            case VT_UI1:
                at += 1;
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                at += 2;
                break;
            case VT_I4:
            case VT_UI4:
            case VT_R4:
            case VT_INT:
            case VT_UINT:
            case VT_ERROR:
                at += 4;
                break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_CY:
            case VT_DATE:
                at += 8;
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                at += 16;
                break;
            default:
                text();
            }
        }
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
// Inside a counted text (a repository entry's name or text value, a section
// with the device model's hexadecimal buffers) every cut takes the same road
// (the text's count is larger than what is left of the stream), so there the
// data set is cut near both ends of the text and at every 64th byte between.
// Everywhere else (counts, types, numbers) it is cut at every byte of the
// first and the last 512 bytes (the header, the first repository entries, the
// last section) and at every 7th byte between: the repository's entries repeat
// one layout, and a stride of 7 still cuts each of their four-byte fields at
// every offset somewhere. Each cut builds a whole device model, so this keeps
// the test's time within bounds on a small machine.
TEST(DataSetLoad, EveryTruncationOfASavedDataSetIsRefusedAndLeavesTheDtmUsable)
{
    const std::string dataSet = kr70fuzz::SavedDataSet();
    // The UTF-16LE text of the ASCII text.
    auto wide = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii)
            bytes += {c, '\0'};
        return bytes;
    };
    // Every counted text of the repository and the sections, the device
    // model's hexadecimal buffers among them.
    const std::vector<std::pair<std::size_t, std::size_t>> hexTexts = DataSetLayout(dataSet).texts;
    std::size_t buffers = 0;
    for (const char* element : {"OnlineData", "OfflineData"})
        for (const auto& [begin, end] : hexTexts)
            if (dataSet.find(wide(std::string("<") + element + ">"), begin) < end)
            {
                ++buffers;
                break;
            }
    ASSERT_EQ(buffers, 2u) << "the device model's buffers lie in counted texts";
    auto cutHere = [&](std::size_t length) {
        for (const auto& [begin, end] : hexTexts)
            if (length > begin + 16 && length + 16 < end)
                return (length - begin) % 64 == 0;
        if (length < 512 || length + 512 > dataSet.size())
            return true;
        return length % 7 == 0;
    };
    for (std::size_t length = 0; length < dataSet.size(); ++length)
    {
        if (!cutHere(length))
            continue;
        ASSERT_EQ(Name(Outcome::Refused), Name(Feed(kr70fuzz::LoadDataSet, dataSet.substr(0, length))))
            << "cut after " << length << " of " << dataSet.size() << " bytes";
    }
}

// Damaged sizes and counts: what cannot be read is refused (a text count
// larger than the stream fails without reserving that much memory); what
// the layout tolerates is accepted.
TEST(DataSetLoad, DamagedSizesAndCountsAreRefusedOrToleratedAsTheLayoutSays)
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
