// The device model's section of the data set: both memories saved as
// upper-case hexadecimal text and loaded back byte for byte and clean; a
// section of another version or layout, or a damaged one, refused whole.
#include "ServiceTestSupport.h"

#include "DeviceModel/Services/PersistenceService.h"
#include "Framework/BaseException.h"

#include <regex>

using namespace paramtest;
using namespace servicetest;

namespace
{

// Saves two memories to a section of text and loads sections back, judging the result by comparing
// bytes. The fixture's service works on m_model; some tests create further services, either on a
// second TwoMemories to show that a load carries everything over, or on the same registry to try
// bad sections. MainBytes shows the applied data and CurrentBytes the edit copy, so a test can
// tell whether a load touched one or both. Section and Element build and take apart the text
// without the service's own reader and writer.
class PersistenceServiceTest : public ParameterTest
{
protected:
    void SetUp() override
    {
        ParameterTest::SetUp();
        m_model = std::make_unique<TwoMemories>(m_services);
        m_service = std::make_unique<CPersistenceService>(&m_services, &m_model->registry, &m_frame);
    }
    // A section with the given version, online and offline texts.
    static std::string Section(const std::string& version, const std::string& online, const std::string& offline)
    {
        return "<?xml version='1.0'?><DeviceModel version='" + version + "'><OnlineData>" + online +
               "</OnlineData><OfflineData>" + offline + "</OfflineData><AdditionalData/></DeviceModel>";
    }
    static std::string Element(const std::string& xml, const std::string& name)
    {
        std::smatch match;
        std::regex pattern("<" + name + ">([^<]*)</" + name + ">");
        // Matches only a start tag without attributes and text without nested elements. The
        // fallback contains characters no hexadecimal text has, so a missing element cannot pass
        // for data.
        return std::regex_search(xml, match, pattern) ? match[1].str() : std::string("<none>");
    }

    RecordingNotification m_frame;
    std::unique_ptr<TwoMemories> m_model;
    std::unique_ptr<CPersistenceService> m_service;
};

// Makes the byte dump, which has spaces in it, comparable with the unbroken text of the section:
// "0A FF" becomes "0AFF".
std::string Compact(const std::string& spaced)
{
    std::string text;
    for (char c : spaced)
        if (c != ' ')
            text += c;
    return text;
}

} // namespace

TEST_F(PersistenceServiceTest, BothMemoriesRoundTripIntoANewDeviceModelByteForByteAndClean)
{
    TwoMemories::Set(m_model->online, 6, u"42.25");
    TwoMemories::Set(m_model->online, 10, u"PT-101");
    m_model->EditOffline(2, u"-300");
    m_model->EditOffline(11, u"AbCd");
    m_model->EditOffline(13, u"2024-03-05");
    EXPECT_TRUE(m_service->GetPersistence()->IsDirty()); // an applied offline edit

    const _bstr_t section = m_service->GetPersistence()->WriteToXML();
    const std::string xml = Utf8(section);
    EXPECT_TRUE(xml.find("version=\"1\"") != std::string::npos || xml.find("version='1'") != std::string::npos)
        << xml;
    EXPECT_EQ(Compact(TwoMemories::MainBytes(m_model->online)), Element(xml, "OnlineData"));
    EXPECT_EQ(Compact(TwoMemories::MainBytes(m_model->offline)), Element(xml, "OfflineData"));
    EXPECT_TRUE(std::regex_search(Element(xml, "OfflineData"), std::regex("^[0-9A-F]+$"))); // upper case

    TwoMemories loaded(m_services);
    TwoMemories::Set(loaded.offline, 5, u"77"); // an unapplied edit in the new DTM is replaced as well
    CPersistenceService reader(&m_services, &loaded.registry, &m_frame);
    reader.GetPersistence()->ReadFromXML(section);

    EXPECT_EQ(TwoMemories::MainBytes(m_model->online), TwoMemories::MainBytes(loaded.online));
    EXPECT_EQ(TwoMemories::MainBytes(m_model->offline), TwoMemories::MainBytes(loaded.offline));
    // Equal main and current bytes show that the load renewed the edit copy too; the 77 set above
    // would otherwise remain as a difference.
    EXPECT_EQ(TwoMemories::MainBytes(loaded.offline), TwoMemories::CurrentBytes(loaded.offline));
    EXPECT_FALSE(reader.GetPersistence()->IsDirty());
    EXPECT_TRUE(loaded.offline.GetModifiedParameterIds().empty());
    EXPECT_EQ("PT-101  ", Utf8(loaded.online.GetParameter(10)->GetEngineeringValue()));
    EXPECT_EQ("-300", Utf8(loaded.offline.GetParameter(2)->GetEngineeringValue()));
    EXPECT_TRUE(m_frame.Errors().empty());

    // Saving the loaded device model gives the same section again.
    EXPECT_EQ(xml, Utf8(reader.GetPersistence()->WriteToXML()));
}

TEST_F(PersistenceServiceTest, ASectionOfAnotherVersionOrLayoutOrDamagedIsRefusedWithNothingApplied)
{
    // An applied edit followed by ResetDirty: the data differs from its initial state but counts
    // as clean, so IsDirty at the end shows whether a refused load changed that.
    m_model->EditOffline(2, u"-300");
    m_service->GetPersistence()->ResetDirty();
    TwoMemories::Set(m_model->offline, 5, u"99"); // an open, unapplied edit
    const std::string online = Compact(TwoMemories::MainBytes(m_model->online));
    const std::string offline = Compact(TwoMemories::MainBytes(m_model->offline));
    std::string changedOnline = online;
    // One digit differs from the memory, yet the text stays valid and of the right length. Should
    // a refusal come only after the online part was stored, the byte comparison would show it.
    changedOnline[0] = changedOnline[0] == 'F' ? '0' : 'F';
    const std::string mismatch = Text(u"PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH");
    const std::string damaged = Text(u"PERSISTENCE_SERVICE_ERROR_LOADING_DATA");

    // The rows fall into two groups by error. Readable data with a wrong version or size is a
    // mismatch, and empty buffers count as a wrong size; text that cannot be read is damaged.
    // Hexadecimal digits are checked before the length: zz is too short as well but expected as
    // damaged, and 12G4 replaces four digits, which leaves the length unchanged.
    struct Row
    {
        const char* name;
        std::string xml;
        std::string error;
    } rows[] = {
        {"version 0 (the template)", Section("0", changedOnline, offline), mismatch},
        {"version 2", Section("2", changedOnline, offline), mismatch},
        {"online buffer one byte short", Section("1", changedOnline.substr(2), offline), mismatch},
        {"offline buffer one byte long", Section("1", changedOnline, offline + "00"), mismatch},
        {"empty buffers", Section("1", "", ""), mismatch},
        {"bad hex in the offline data", Section("1", changedOnline, "12G4" + offline.substr(4)), damaged},
        {"odd hex length", Section("1", changedOnline, offline.substr(1)), damaged},
        {"lower-case garbage", Section("1", changedOnline, "zz"), damaged},
        {"version not a number", Section("one", changedOnline, offline), damaged},
        {"version missing",
         "<DeviceModel><OnlineData>" + changedOnline + "</OnlineData><OfflineData>" + offline +
             "</OfflineData></DeviceModel>",
         damaged},
        {"offline data missing", "<DeviceModel version='1'><OnlineData>" + changedOnline + "</OnlineData></DeviceModel>",
         damaged},
        {"not XML", "<DeviceModel version='1'><OnlineData>", damaged},
        {"empty text", "", damaged},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // New for each row, so exactly one error per refused section can be expected.
        RecordingLogger log;
        RecordingNotification frame;
        CPersistenceService service(&m_services, &m_model->registry, &frame);
        const std::string onlineBefore = TwoMemories::MainBytes(m_model->online);
        const std::string offlineBefore = TwoMemories::MainBytes(m_model->offline);
        const std::string editBefore = TwoMemories::CurrentBytes(m_model->offline);

        // The failure is told three ways: by exception to the caller, by one message to the frame
        // and by one log entry.
        EXPECT_THROW(service.GetPersistence()->ReadFromXML(_bstr_t(row.xml.c_str())), CBaseException);

        EXPECT_EQ(onlineBefore, TwoMemories::MainBytes(m_model->online));
        EXPECT_EQ(offlineBefore, TwoMemories::MainBytes(m_model->offline));
        EXPECT_EQ(editBefore, TwoMemories::CurrentBytes(m_model->offline));
        EXPECT_EQ((std::list<ULONG>{5}), m_model->offline.GetModifiedParameterIds()); // the open edit stays
        EXPECT_EQ(std::vector<std::string>{row.error}, frame.Errors());
        EXPECT_EQ(std::vector<std::string>{std::string(row.error == mismatch
                                                           ? "Error during loading Device Model data: data version "
                                                             "mismatch or invalid data!"
                                                           : "Error during loading Device Model data.") +
                                               " | "},
                  Errors(log));
    }
    EXPECT_FALSE(m_service->GetPersistence()->IsDirty());
}

// Additional data rides along in ascending name order; the first
// registration of a name wins; a section without the element still loads.
TEST_F(PersistenceServiceTest, AdditionalDataIsSavedAndLoadedByName)
{
    // Inside this test the name Text means this struct and hides the function used elsewhere. Save
    // adds the flags it gets to the value, so "a" saved with flags 0 gives "a0", which Load is
    // then expected to receive.
    struct Text : IAdditionalData
    {
        explicit Text(std::string saved) : value(std::move(saved)) {}
        void Load(const _bstr_t& text) override { loaded.push_back(Utf8(text)); }
        _bstr_t Save(LONG flags) override { return _bstr_t((value + std::to_string(flags)).c_str()); }
        std::string value;
        std::vector<std::string> loaded;
    } beta("b"), alpha("a"), other("x");
    // Registered before alpha, so ascending names in the output cannot come from the order of
    // registration.
    m_service->RegisterAdditionalData(&beta, _bstr_t(u"beta"));
    m_service->RegisterAdditionalData(&alpha, _bstr_t(u"alpha"));
    // Ignored, as the name is taken: GetAdditionalData keeps giving alpha, and other is never
    // loaded.
    m_service->RegisterAdditionalData(&other, _bstr_t(u"alpha"));
    EXPECT_EQ(&alpha, m_service->GetAdditionalData(_bstr_t(u"alpha")));
    EXPECT_EQ(nullptr, m_service->GetAdditionalData(_bstr_t(u"gamma")));

    const std::string xml = Utf8(m_service->GetPersistence()->WriteToXML());
    const size_t a = xml.find("<alpha alpha=\"a0\"") != std::string::npos ? xml.find("<alpha alpha=\"a0\"")
                                                                            : xml.find("<alpha alpha='a0'");
    const size_t b = xml.find("<beta beta=");
    ASSERT_NE(std::string::npos, a) << xml;
    ASSERT_NE(std::string::npos, b) << xml;
    EXPECT_LT(a, b);

    m_service->GetPersistence()->ReadFromXML(_bstr_t(xml.c_str()));
    EXPECT_EQ(std::vector<std::string>{"a0"}, alpha.loaded);
    EXPECT_EQ(std::vector<std::string>{"b0"}, beta.loaded);
    EXPECT_TRUE(other.loaded.empty());

    const std::string bare = Section("1", Compact(TwoMemories::MainBytes(m_model->online)),
                                     Compact(TwoMemories::MainBytes(m_model->offline)));
    // Cutting here also removes the closing tag of the root, which is therefore added again below.
    const size_t cut = bare.find("<AdditionalData/>");
    m_service->GetPersistence()->ReadFromXML(_bstr_t((bare.substr(0, cut) + "</DeviceModel>").c_str()));
    // Still the one load from before: without the element, Load is not called at all.
    EXPECT_EQ(1u, alpha.loaded.size());
    EXPECT_TRUE(m_frame.Errors().empty());
}
