// The DTM business object's set-up without a frame: the settings file and
// the logger configuration it produces, the language switch, the named
// items, and a start without any device-model factory.
#include "CoreImplTestSupport.h"

#include "Dtm/UIManager/UIManager.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/Threading/ThreadContext.h"
#include "support/ApartmentThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace coreimpltest;

namespace
{
// One DTM object on an apartment thread of its own (the frame's thread).
class UnitCore
{
public:
    explicit UnitCore(HMODULE module = nullptr)
    {
        m_object = m_thread.Run([&] { return CoreObject::Create(module, false); });
        // The coclass initializes the object in its own language table, which
        // its COM entries then answer in: the object's texts are loaded there.
        if (m_object != nullptr)
            m_thread.Run([&] {
                const Threading::CThreadContextScope texts(Core().Adapter().Texts());
                Core().SetLanguage(_bstr_t(u"1033"));
            });
    }
    // The work in the object's language table, as its COM entries run.
    template <class F>
    auto InObjectTexts(F&& work)
    {
        const Threading::CThreadContextScope texts(Core().Adapter().Texts());
        return work();
    }
    ~UnitCore()
    {
        if (m_object != nullptr)
            m_thread.Run([&] {
                m_object->Object().PrepareToRelease();
                m_object->Release();
            });
        m_thread.Stop();
    }
    bool Created() const { return m_object != nullptr; }
    CDTMCoreImpl& Core() { return m_object->Object(); }
    template <class F>
    auto Run(F&& work)
    {
        return m_thread.Run(std::forward<F>(work));
    }
    // _GetItem through the COM entry of the adapter.
    HRESULT GetItem(const char16_t* name, _variant_t& value)
    {
        return Run([&] {
            VARIANT raw;
            VariantInit(&raw);
            const HRESULT result = Core().Adapter().Part<IDTMBaseServices>()._GetItem(_bstr_t(name), &raw);
            value = _variant_t(raw, false);
            return result;
        });
    }
    HRESULT SetItem(const char16_t* name, const _variant_t& value)
    {
        return Run([&] {
            VARIANT_BOOL done = VARIANT_FALSE;
            return Core().Adapter().Part<IDTMBaseServices>()._SetItem(_bstr_t(name), value, &done);
        });
    }

private:
    testsupport::ApartmentThread m_thread{"frame"};
    CoreObject* m_object = nullptr;
};

std::string Settings(const std::string& loggerAttributes, const std::string& cyclicAttributes)
{
    std::string text = "<?xml version='1.0'?>\n<configuration><appSettings>";
    if (!loggerAttributes.empty())
        text += "<add key='Logger' " + loggerAttributes + "/>";
    if (!cyclicAttributes.empty())
        text += "<add key='CyclicParameterReading' " + cyclicAttributes + "/>";
    return text + "</appSettings></configuration>";
}

// The log folder as the Configuration element carries it: the apostrophe of
// the application-data folder escaped.
std::string EscapedLogFolder()
{
    std::string folder = AppDataFolder().string() + "\\Zenvard\\DTMlogging\\";
    std::string escaped;
    for (char c : folder)
        escaped += c == '\'' ? std::string("&apos;") : std::string(1, c);
    return escaped;
}
} // namespace

struct SettingsCase
{
    const char* name;
    std::optional<std::string> settings;
    std::string expectedFile;
    std::string expectedTruncate;
    std::string expectedLevel;
    ULONG expectedInterval;
};

TEST(DtmCoreImplSettings, SettingsFileGivesTheLoggerConfigurationAndTheCyclicInterval)
{
    const char* logger = "LogLevel='4' LogFilename='a.log' Truncate='1'";
    const SettingsCase cases[] = {
        {"all values", Settings(logger, "TimeInterval='2500'"), "a.log", "1", "4", 2500},
        // A missing attribute ends the reading there, also for a cyclic element after it.
        {"no Truncate", Settings("LogLevel='4' LogFilename='a.log'", "TimeInterval='2500'"), "a.log", "", "4", 10000},
        {"negative interval", Settings(logger, "TimeInterval='-5'"), "a.log", "1", "4", 10000},
        {"empty interval", Settings(logger, "TimeInterval=''"), "a.log", "1", "4", 10000},
        {"interval not a number", Settings(logger, "TimeInterval='12a'"), "a.log", "1", "4", 10000},
        // A period of 0 would make the controls refresh without pause.
        {"zero interval", Settings(logger, "TimeInterval='0'"), "a.log", "1", "4", 10000},
        {"no cyclic element", Settings(logger, ""), "a.log", "1", "4", 10000},
        // Only the part after the first backslash names the file in the log folder.
        {"file with folders", Settings("LogLevel='2' LogFilename='a\\b\\c.log' Truncate='0'", ""), "b\\c.log", "0", "2",
         10000},
        {"no settings file", std::nullopt, "", "", "", 10000},
        {"not XML", std::string("<configuration>"), "", "", "", 10000},
        {"level name", Settings("LogLevel='LOG_LEVEL_TRACE' LogFilename='t.log' Truncate='x'", "TimeInterval='60000'"),
         "t.log", "x", "LOG_LEVEL_TRACE", 60000},
    };
    for (const SettingsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::FakeDeviceModelFactory factory;
        DtmFolder folder(c.settings);
        ASSERT_NE(nullptr, folder.Module());
        UnitCore core(folder.Module());
        ASSERT_TRUE(core.Created());

        EXPECT_EQ(Utf8(_bstr_t((folder.Path().string() + "\\").c_str())),
                  Utf8(core.Run([&] { return core.Core().Settings().Folder(); })));
        const std::string expected = "<Configuration outFile='" + EscapedLogFolder() + c.expectedFile +
                                     "' truncate='" + c.expectedTruncate + "' logLevel='" + c.expectedLevel + "'/>";
        EXPECT_EQ(expected, Utf8(core.Run([&] { return core.Core().Settings().LoggerConfiguration(); })));

        _variant_t interval;
        ASSERT_EQ(S_OK, core.GetItem(u"CyclicTimeInterval", interval));
        EXPECT_EQ(VT_UI4, interval.vt);
        EXPECT_EQ(c.expectedInterval, interval.ulVal);
    }
}

TEST(DtmCoreImplSettings, ObjectsOfOneFolderTakeTheSettingsFileAsItIsWhenEachIsCreated)
{
    // The file is read once per process while it stays as it is; a change of
    // its content, its time or the file itself shows at the next object.
    testsupport::FakeDeviceModelFactory factory;
    DtmFolder folder(Settings("LogLevel='4' LogFilename='a.log' Truncate='1'", "TimeInterval='2500'"));
    ASSERT_NE(nullptr, folder.Module());
    const std::filesystem::path file = folder.Path() / "XML" / "DTMSettings.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Changed well before the read, so that what it gave may be kept.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(file, longAgo);

    const auto created = [&] {
        UnitCore core(folder.Module());
        EXPECT_TRUE(core.Created());
        _variant_t interval;
        EXPECT_EQ(S_OK, core.GetItem(u"CyclicTimeInterval", interval));
        return std::make_pair(interval.ulVal, Utf8(core.Run([&] { return core.Core().Settings().LoggerConfiguration(); })));
    };
    const auto first = created();
    EXPECT_EQ(2500u, first.first);
    EXPECT_EQ(first, created());

    struct Change
    {
        const char* name;
        std::string settings;
        ULONG interval;
        const char* level;
    };
    const Change changes[] = {
        // The same size and time, another file in its place.
        {"another file", Settings("LogLevel='4' LogFilename='a.log' Truncate='1'", "TimeInterval='3500'"), 3500,
         "logLevel='4'"},
        // The same file, another content of the same size, another time.
        {"another content", Settings("LogLevel='5' LogFilename='a.log' Truncate='1'", "TimeInterval='3500'"), 3500,
         "logLevel='5'"},
        // Another size at the same time.
        {"another size", Settings("LogLevel='5' LogFilename='a.log' Truncate='1'", "TimeInterval='45000'"), 45000,
         "logLevel='5'"},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        if (std::string(change.name) == "another file")
        {
            const std::filesystem::path replacement = folder.Path() / "XML" / "replacement.xml";
            std::ofstream(replacement, std::ios::binary) << change.settings;
            std::filesystem::last_write_time(replacement, longAgo);
            std::filesystem::rename(replacement, file);
        }
        else
        {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << change.settings;
            std::filesystem::last_write_time(file, longAgo + std::chrono::minutes(1));
        }
        const auto read = created();
        EXPECT_EQ(change.interval, read.first);
        EXPECT_NE(std::string::npos, read.second.find(change.level)) << read.second;
        EXPECT_EQ(read, created());
    }
}

// A logger that counts its configurations; it tells that it is configured
// only when `tells` (another logger of the process may not know).
class ConfigurationCounter final : public CLogger
{
public:
    explicit ConfigurationCounter(bool tells) : m_tells(tells), m_previous(SetLogger(this)) {}
    ~ConfigurationCounter() override { SetLogger(m_previous); }
    bool Log(const _bstr_t&) override { return true; }
    bool Log(LONG, const _bstr_t&, const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return true; }
    bool Configure(const _bstr_t& configuration) override
    {
        m_configurations.push_back(Utf8(configuration));
        return true;
    }
    bool IsConfigured() const override { return m_tells && !m_configurations.empty(); }
    const std::vector<std::string>& Configurations() const { return m_configurations; }

private:
    const bool m_tells;
    CLogger* const m_previous;
    std::vector<std::string> m_configurations;
};

TEST(DtmCoreImplSettings, TheProcessLoggerIsConfiguredByTheFirstObjectAlone)
{
    testsupport::FakeDeviceModelFactory factory;
    DtmFolder folder(Settings("LogLevel='3' LogFilename='x\\once.log' Truncate='0'", ""));
    ASSERT_NE(nullptr, folder.Module());
    const std::string expected =
        "<Configuration outFile='" + EscapedLogFolder() + "once.log' truncate='0' logLevel='3'/>";
    for (const bool tells : {true, false})
    {
        SCOPED_TRACE(tells ? "a logger that tells" : "a logger that cannot tell");
        ConfigurationCounter logger(tells);
        for (int i = 0; i < 3; ++i)
        {
            UnitCore core(folder.Module());
            ASSERT_TRUE(core.Created());
        }
        // Told it is configured, the objects after the first build no configuration.
        const std::vector<std::string> configured = tells ? std::vector<std::string>{expected}
                                                          : std::vector<std::string>(3, expected);
        EXPECT_EQ(configured, logger.Configurations());
    }
}

TEST(DtmCoreImplSettings, LoggerWritesIntoAnApplicationDataFolderWhoseNameHoldsAnApostrophe)
{
    // The first DTM object of the process (made by the test environment)
    // configured the logger from the settings beside the program.
    ASSERT_NE(std::string::npos, AppDataFolder().string().find('\''));
    auto* logger = dynamic_cast<CDefaultLogger*>(GetLogger());
    ASSERT_NE(nullptr, logger);
    EXPECT_TRUE(logger->IsConfigured());
    EXPECT_EQ(5, logger->GetLevel());

    LogTail log;
    testsupport::FakeDeviceModelFactory factory;
    UnitCore core;
    ASSERT_TRUE(core.Created());
    // "logs\DtmCoreImplTests.log": the file lies in the log folder itself.
    EXPECT_EQ(1, log.Count("CDTMBase::Initialize")) << ProcessLogPath();
}

TEST(DtmCoreImplLanguage, UnknownLanguageFallsBackToEnglishAndTellsTheControlsOnce)
{
    testsupport::FakeDeviceModelFactory factory;
    UnitCore core;
    ASSERT_TRUE(core.Created());
    testsupport::FakeControl control("online");
    // The control registers itself from its own thread, so that the
    // notifications reach it without passing through the DTM's thread.
    control.Run([&] {
        core.Core().Adapter().GetUIManager()->RegisterControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-1"),
                                                    IUnknownPtr(control.Unknown()));
    });
    ASSERT_TRUE(core.Run([&] { return core.Core().Adapter().GetUIManager()->HasOpenControls(); }));
    const std::string languageChanged = "<DTMInfo languageChanged='1'/>";

    // German first, then a language the file does not hold.
    const _bstr_t key(u"DTMCOREIMPL_SHUTDOWN_THREAD");
    core.Run([&] { core.Core().SetLanguage(_bstr_t(u"1031")); });
    EXPECT_EQ("1031", Utf8(GetLanguageSupport()->GetLanguage()));
    const std::string german = Utf8(GetText(key));
    ASSERT_TRUE(control.WaitForNotification(1, 1).has_value());

    LogTail log;
    core.Run([&] { core.Core().SetLanguage(_bstr_t(u"9999")); });
    EXPECT_EQ("1033", Utf8(GetLanguageSupport()->GetLanguage()));
    EXPECT_NE(german, Utf8(GetText(key)));
    EXPECT_EQ(std::string::npos, Utf8(GetText(key)).find("##"));
    EXPECT_EQ(1, log.Count("Level: 1")) << log.Text();
    EXPECT_EQ(1, log.Count("Level: 1, CDtmSettings::SetLanguage (")) << log.Text();
    ASSERT_TRUE(control.WaitForNotification(1, 2).has_value());

    // The current language again: nothing is loaded and nothing is sent.
    core.Run([&] {
        core.Core().SetLanguage(_bstr_t(u"1033"));
        core.Core().Adapter().GetUIManager()->NotifyAll(999, _bstr_t(u"marker"));
    });
    ASSERT_TRUE(control.WaitForNotification(999).has_value());
    int changes = 0;
    for (const auto& notification : control.Notifications())
    {
        if (notification.id == 1)
        {
            EXPECT_EQ(languageChanged, Utf8(notification.text));
            ++changes;
        }
    }
    EXPECT_EQ(2, changes);
}

TEST(DtmCoreImplItems, ItemsAnswerTheirTypesAndUnknownNamesStayEmpty)
{
    testsupport::FakeDeviceModelFactory factory;
    UnitCore core;
    ASSERT_TRUE(core.Created());
    const std::string programFolder = Utf8(core.Run([&] { return core.Core().Settings().Folder(); }));
    // A text of the object's own table, where the items are answered.
    const auto objectText = [&](const char16_t* key) {
        return Utf8(core.Run([&] { return core.InObjectTexts([&] { return GetText(_bstr_t(key)); }); }));
    };

    struct ItemCase
    {
        const char16_t* name;
        VARTYPE type;
        std::string text; // for VT_BSTR
    };
    const ItemCase cases[] = {
        {u"CompanyLogoPath", VT_BSTR, programFolder + "Images\\TarvonixLogo.bmp"},
        {u"ABOUT_VIEW_URL", VT_BSTR, programFolder + "Help\\About.htm"},
        {u"DeviceCategory", VT_BSTR, objectText(u"ID_CATEGORY_OF_DEVICE")},
        {u"Manufacturer", VT_BSTR, objectText(u"ID_MANUFACTURER")},
        {u"DTMVersion", VT_BSTR, "1.0.0"},
        {u"IsIdentityCheckNeeded", VT_BSTR, "1"},
        // No device model is bound before the device type is known.
        {u"IsConsistencyUploadNeeded", VT_EMPTY, ""},
        {u"Unknown", VT_EMPTY, ""},
        // Names compare exactly.
        {u"cyclicTimeInterval", VT_EMPTY, ""},
        {u"MaxNumberOfWorkerQueueItems", VT_EMPTY, ""},
    };
    for (const ItemCase& c : cases)
    {
        SCOPED_TRACE(Utf8(std::u16string(c.name)));
        _variant_t value;
        ASSERT_EQ(S_OK, core.GetItem(c.name, value));
        EXPECT_EQ(c.type, value.vt);
        if (c.type == VT_BSTR)
        {
            EXPECT_EQ(c.text, Utf8(_bstr_t(value.bstrVal)));
        }
    }
    EXPECT_NE("", objectText(u"ID_MANUFACTURER"));
    EXPECT_EQ(0u, objectText(u"ID_MANUFACTURER").find_first_not_of('#')) << "a text the table does not hold";

    _variant_t interval;
    ASSERT_EQ(S_OK, core.GetItem(u"CyclicTimeInterval", interval));
    EXPECT_EQ(VT_UI4, interval.vt);
    EXPECT_EQ(2500u, interval.ulVal); // the settings beside the program
}

TEST(DtmCoreImplItems, SetItemTakesTheQueueLimitAndRefusesUnknownNamesWith524)
{
    testsupport::FakeDeviceModelFactory factory;
    UnitCore core;
    ASSERT_TRUE(core.Created());
    auto limit = [&] { return core.Run([&] { return core.Core().Requests().MaxItems(); }); };
    EXPECT_EQ(20u, limit());

    EXPECT_EQ(S_OK, core.SetItem(u"MaxNumberOfWorkerQueueItems", _variant_t(static_cast<LONG>(5))));
    EXPECT_EQ(5u, limit());
    EXPECT_EQ(S_OK, core.SetItem(u"MaxNumberOfWorkerQueueItems", _variant_t(u"7")));
    EXPECT_EQ(7u, limit());

    // A value that is no unsigned decimal number changes nothing.
    EXPECT_TRUE(FAILED(core.SetItem(u"MaxNumberOfWorkerQueueItems", _variant_t(u"abc"))));
    EXPECT_TRUE(FAILED(core.SetItem(u"MaxNumberOfWorkerQueueItems", _variant_t(u"-1"))));
    EXPECT_EQ(7u, limit());

    EXPECT_EQ(static_cast<HRESULT>(0x80040000 + 524), core.SetItem(u"maxNumberOfWorkerQueueItems", _variant_t(u"3")));
    EXPECT_EQ(static_cast<HRESULT>(0x80040000 + 524), core.SetItem(u"CyclicTimeInterval", _variant_t(u"3")));
    EXPECT_EQ(7u, limit());
    // Without a bound device model a print request has nothing to print.
    EXPECT_EQ(S_OK, core.SetItem(u"PrintRequest", _variant_t(static_cast<LONG>(3))));
}

TEST(DtmCoreImplWithoutFactory, StartsAndAnswersWithoutDeviceModel)
{
    ASSERT_EQ(nullptr, GetDeviceModelFactory());
    UnitCore core;
    ASSERT_TRUE(core.Created());
    EXPECT_EQ(nullptr, core.Run([&] { return core.Core().GetDeviceModel(); }));

    _variant_t value;
    ASSERT_EQ(S_OK, core.GetItem(u"CompanyLogoPath", value));
    EXPECT_EQ("", Utf8(_bstr_t(value.bstrVal)));
    // Without branding data the version has no node to come from (551).
    EXPECT_EQ(static_cast<HRESULT>(0x80040000 + 551), core.GetItem(u"DTMVersion", value));

    core.Run([&] {
        VARIANT_BOOL done = 7;
        EXPECT_EQ(E_FAIL, core.Core().MethodInteraction()._CancelMethod(nullptr, &done));
        EXPECT_EQ(VARIANT_FALSE, done);
        EXPECT_EQ(E_FAIL, core.Core().MethodInteraction()._SetMethodResponse(_bstr_t(u"<MethodPage/>"), &done));
        EXPECT_EQ(VARIANT_FALSE, done);
        BSTR layout = nullptr;
        EXPECT_EQ(E_FAIL, core.Core().ParameterAccess()._GetLayoutDescription(_bstr_t(u"KR70OnlineUI.UICtrl"), 2, &layout));
        EXPECT_EQ(nullptr, layout);
        // The worker never ran: a method start is not accepted.
        VARIANT_BOOL accepted = 7;
        EXPECT_EQ(S_OK, core.Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"ZeroTrim"), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        EXPECT_EQ(S_OK, core.Core().ParameterAccess()._QueueParameterRead(2, _bstr_t(u"A"), 5, 0, nullptr));
        EXPECT_EQ(0, core.Core().Requests().Count());
    });
}
