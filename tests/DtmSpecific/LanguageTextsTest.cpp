// The DTM's language file against the keys the transmitter description and the
// device-model services ask for: every key has an English text, texts that the
// device methods parse or use as formats keep their structure, and the
// transmitter's entries form one sorted block at the end of the texts.
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/EnumerationTable.h"
#include "DtmSpecific/MenuTable.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace kr70::transmitter;
using testsupport::SourcePath;
using testsupport::Utf8;

namespace
{
const char* const kBlockComment = " Transmitter description and device-model services ";

// Keys of the standard HART parameters, the device-model services, the
// method runtime and the UI service.
const char* const kServiceKeys[] = {
    "STANDARD_HART_ADDRESS_LABEL", "STANDARD_HART_ADDRESS_HELP", "STANDARD_HART_TAG_LABEL",
    "STANDARD_HART_TAG_HELP", "STANDARD_HART_DEVICE_STATUS_LABEL", "FIELD_DEVICE_STATUS_HELP",
    "PV_out_of_limits", "Non_PV_out_of_limits", "PV_analog_output_saturated", "PV_analog_output_fixed",
    "more_status_available", "cold_start", "configuration_changed", "device_malfunction",
    "COMMAND_SELECTOR_NO_COMMAND_READ", "COMMAND_SELECTOR_NO_COMMAND_WRITE", "COMMUNICATION_HART_RETRIES_EXCEEDED",
    "COMMUNICATION_SERVICE_ERROR_COMM_SYNC", "COMMUNICATION_SERVICE_ERROR_READING_PARAM",
    "COMMUNICATION_SERVICE_PARAM_NOT_EXIST", "DEVICE_COMMUNICATION_ERROR", "DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR",
    "DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", "DOWNLOAD_SERVICE_PROGRESS", "DOWNLOAD_SERVICE_UNAPPLIED_DATA",
    "ERROR_CONNECTED_DEVICE", "ERROR_CREATING_DEVICE_MODEL", "ERROR_CREATING_EXPORT_SERVICE",
    "ERROR_CREATING_OPERATIONS", "ERROR_UPLOAD_PRINT", "ERROR_WRITING_PARAM", "EXPORT_SERVICE_ERROR_SETTING_PARAM",
    "EXPORT_SERVICE_ERROR_SETTING_PARAM_UNKNOWN_REASON", "EXPORT_SERVICE_UNKNOWN_PARAM",
    "HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE", "RESPONSE_CODE", "UPLOAD_SERVICE_ERROR_READING_PARAM",
    "UPLOAD_SERVICE_PROGRESS", "AUDIT_TRAIL_NOT_STARTED", "PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH",
    "PERSISTENCE_SERVICE_ERROR_LOADING_DATA", "PERSISTENCE_SERVICE_ERROR_SAVING_DATA", "UNKNOWN_VIRTUAL_MEMORY",
    "DISPLAY_RESPONSE_STATUS", "ID_ERROR_NOPUILAYOUTFILE", "METHOD_LABEL_OK", "METHOD_LABEL_CANCEL",
    "METHOD_START_NO_HELP_AVAILABLE", "METHOD_START_SCREEN_NOTE", "UISERVICE_NONEXISTENT_PARAM",
    "UISERVICE_NONEXISTENT_VIEW", "UISERVICE_UNKNOWN_ERROR", "UISERVICE_UNKNOWN_FAIL", "DTMCOREIMPL_EDITACTION_RUN",
};

// Labels and helps of the device methods.
const char* const kMethodKeys[] = {
    "m_wrd_SSMod_H_Label", "m_wrd_SSMod_H_Help", "menu_span_Label", "menu_zero_Label", "reset_device_flag_Label",
    "reset_device_flag_Help", "reset_device_Label", "reset_device_Help", "m_set_pv_zero_Label",
    "m_set_pv_zero_Help", "leave_trim_mode_Label", "leave_trim_mode_Help", "aborting_return_to_normal",
    "sensor_a_lower_sensor_trim_Label", "sensor_a_lower_sensor_trim_Help", "sensor_a_upper_sensor_trim_Label",
    "sensor_a_upper_sensor_trim_Help", "reset_factory_trim_method_Label", "reset_factory_trim_method_Help",
    "toggle_write_protect_Label", "toggle_write_protect_Help", "change_protect_code_Label",
    "change_protect_code_Help", "loop_test", "loop_test_help", "DAC_trim", "digital_to_analog_trim_help",
    "leaving_fixed_current_mode", "leaving_fixed_current_mode_help_2", "Long Tag pre-write method",
    "protect_code_help",
};

// Messages the method bodies show; they are read as dictionary texts, which
// are cut after 60 characters.
const char* const kMethodMessageKeys[] = {
    "successful", "menu_span_1", "menu_zero_1", "reset_device_flag_1", "reset_device_1", "m_set_pv_zero_1",
    "reset_factory_trim_method_1", "reset_factory_trim_method_2", "leave_trim_mode_1", "this_will_affect_snsr_cal",
    "sensor_a_lower_sensor_trim_2", "sensor_a_lower_sensor_trim_3", "sensor_a_lower_sensor_trim_4",
    "sensor_a_lower_sensor_trim_5", "sensor_a_lower_sensor_trim_7", "sensor_a_upper_sensor_trim_2",
    "sensor_a_upper_sensor_trim_3", "sensor_a_upper_sensor_trim_4", "sensor_a_upper_sensor_trim_6",
    "remove_loop_from_auto", "choose_analog_output_level", "choices_4_20_other_end", "loop_output",
    "fld_dev_otpt_fixed", "abort_last_error", "connect_reference_meter", "setting_fld_dev_4_ma",
    "setting_fld_dev_20_ma", "enter_meter_value", "fld_dev_otpt_equal_ref_meter", "yes_no",
    "return_fld_dev_to_orig_otpt", "loop_may_be_returned_to_auto", "toggle_write_protect_1",
    "toggle_write_protect_2", "change_protect_code_1", "change_protect_code_2",
    "Invalid_protect_code_format_message", "protect_code_changed_message", "protect_code_changing_error_message",
};

// Menu labels of the online and offline menu trees (keys in braces there).
const char* const kMenuKeys[] = {
    "Current Chart", "PV Chart", "HART_output", "analog_channel_fixed_Label", "analog_channel_saturated_Label",
    "analog_input_Label", "analog_output_last_trim_points_Label", "analog_output_submenu_Label", "analog_output",
    "current_alarms_Label", "device_identification_Label", "device_information", "device_revisions_Label",
    "device_specific_status_Label", "diagnostics_and_service", "electronic_temp_Label", "extended_status_Label",
    "last_trim_points_Label", "linearization_tab_Label", "menu_analog_input_output_block_Label",
    "menu_device_flags_Label", "menu_physical_block_Label", "menu_sensor_trim_Label", "menu_span_zero_butons_Label",
    "menu_static_data_material_Label", "menu_transducer_block_Label", "offline_root_menu_Label",
    "online_current_output_Label", "online_root_menu_Label", "operational_modes_Label", "pressure_sensor",
    "process_variables", "reset_device_flag_menu_Label", "return_to_factory_settings_Label", "sep_mat_code_Label",
    "signal_condition", "temp_operational_limits_Label", "write_security_Label",
};

// Names in the form of a language key that the libraries use for something
// else: registry hives, environment variables, log-level and VARIANT names,
// the DTM item that answers the path of the about page.
bool NamesSomethingElse(const std::string& name)
{
    for (const char* prefix : {"HKEY_", "KR70_", "XDG_", "LOG_LEVEL_", "VARIANT_"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return name == "ABOUT_VIEW_URL";
}

bool LooksLikeServiceKey(const std::string& text)
{
    // Upper-case words of letters and digits joined by single underscores.
    if (text.size() < 3 || !(text.front() >= 'A' && text.front() <= 'Z') || text.find('_') == std::string::npos ||
        text.back() == '_' || text.find("__") != std::string::npos)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The string literals of one source file, each with the code just before it
// (comments and character literals skipped; raw strings read whole).
struct Literal
{
    std::string text;
    std::string before;
};

std::vector<Literal> Literals(const std::string& source)
{
    std::vector<Literal> literals;
    std::string code; // the code outside comments and literals, for "before"
    std::size_t i = 0;
    while (i < source.size())
    {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0)
        {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
        }
        else if (source.compare(i, 2, "/*") == 0)
        {
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 2;
        }
        else if (c == '\'')
        {
            // A character literal ('"', '\'', 'x'); a digit separator has a digit before it.
            if (i > 0 && std::isdigit(static_cast<unsigned char>(source[i - 1])))
            {
                ++i;
                continue;
            }
            ++i;
            while (i < source.size() && source[i] != '\'')
                i += source[i] == '\\' ? 2 : 1;
            ++i;
        }
        else if (c == '"')
        {
            std::string text;
            const bool raw = i > 0 && source[i - 1] == 'R';
            if (raw)
            {
                const std::size_t open = source.find('(', i);
                const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = source.find(close, open);
                text = source.substr(open + 1, end - open - 1);
                i = end + close.size();
            }
            else
            {
                ++i;
                while (i < source.size() && source[i] != '"')
                {
                    if (source[i] == '\\')
                        text += source[i++];
                    text += source[i++];
                }
                ++i;
            }
            literals.push_back({text, code.substr(code.size() > 40 ? code.size() - 40 : 0)});
            code += "\"\"";
        }
        else
        {
            code += c;
            ++i;
        }
    }
    return literals;
}

// Every key the libraries' own code names: the literals in the form of the
// service keys, and every literal handed straight to GetText.
std::map<std::string, std::string> CodeKeys()
{
    static const std::regex textCall(R"(GetText\(\s*_bstr_t\(\s*u?$)");
    std::map<std::string, std::string> keys; // key -> first file naming it
    for (const char* folder : {"Framework", "Common", "Dtm", "DeviceModel", "DtmSpecific", "Modules", "UI"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(folder)))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            for (const Literal& literal : Literals(testsupport::ReadFile(entry.path().string())))
            {
                const bool key = (LooksLikeServiceKey(literal.text) && !NamesSomethingElse(literal.text)) ||
                                 (!literal.text.empty() && std::regex_search(literal.before, textCall));
                if (key)
                    keys.emplace(literal.text, entry.path().lexically_relative(SourcePath("")).string());
            }
        }
    }
    return keys;
}

// Every key that the dictionary and the command table can ask for.
std::set<std::string> TableKeys()
{
    std::set<std::string> keys;
    for (const PrimitiveParameter& parameter : PrimitiveParameters())
    {
        for (const auto& key : {parameter.label, parameter.help})
            if (key && !key->empty())
                keys.insert(*key);
        if (!parameter.unitText.empty())
            keys.insert(parameter.unitText);
        for (const EnumEntry& entry : parameter.entries)
        {
            keys.insert(entry.label);
            if (!entry.help.empty())
                keys.insert(entry.help);
        }
    }
    for (const HartCommand& command : HartCommands())
        for (const ResponseCode& code : command.responseCodes)
            keys.insert(code.descriptionKey);
    for (int n = 0; n < 16; ++n)
        keys.insert("DIGIT_" + std::to_string(n));
    return keys;
}

// The menu labels of both trees that are keys in braces.
void AddMenuKeys(const std::vector<MenuRow>& menus, std::set<std::string>& keys)
{
    for (const MenuRow& menu : menus)
    {
        if (menu.label.size() > 2 && menu.label.front() == '{' && menu.label.back() == '}')
            keys.insert(menu.label.substr(1, menu.label.size() - 2));
        AddMenuKeys(menu.children, keys);
    }
}

std::set<std::string> AllKeys()
{
    std::set<std::string> keys = TableKeys();
    keys.insert(std::begin(kServiceKeys), std::end(kServiceKeys));
    keys.insert(std::begin(kMethodKeys), std::end(kMethodKeys));
    keys.insert(std::begin(kMethodMessageKeys), std::end(kMethodMessageKeys));
    keys.insert(std::begin(kMenuKeys), std::end(kMenuKeys));
    for (const MenuTree& tree : MenuTrees())
        AddMenuKeys(tree.menus, keys);
    return keys;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, separator))
        items.push_back(item);
    return items;
}

// The printf conversions of a text, in order ("%%" excluded).
std::vector<std::string> Conversions(const std::string& text)
{
    static const std::regex conversion("%[-+ #0-9.]*[a-zA-Z%]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it)
        if (it->str() != "%%")
            found.push_back(it->str().substr(it->str().size() - 1));
    return found;
}

class LanguageTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_table.SetLanguageFromFile(_bstr_t(m_file.c_str()), u"1033", true);
    }
    std::string Text(const std::string& key)
    {
        return Utf8(m_table.GetText(_bstr_t(key.c_str())));
    }

    const std::string m_file = SourcePath("NLS/Language.xml");
    CLanguageSupportImpl m_table;
};
} // namespace

TEST_F(LanguageTexts, EveryKeyHasAnEnglishText)
{
    const std::set<std::string> keys = AllKeys();
    EXPECT_GT(keys.size(), 1000u);
    for (const std::string& key : keys)
    {
        EXPECT_TRUE(m_table.HasText(_bstr_t(key.c_str()))) << key;
        EXPECT_FALSE(Text(key).empty()) << key;
    }

    // The manufacturer names are their keys read with blanks for underscores.
    for (const Manufacturer& manufacturer : HartManufacturers())
        EXPECT_EQ(Text(manufacturer.key), ManufacturerDisplayName(manufacturer.key)) << manufacturer.key;
    EXPECT_EQ(Text("DIGIT_7"), "7");
}

// Keys named in the libraries' code, found in their sources: a key added to
// the code without a text fails here (the user would see "##" and the key).
TEST_F(LanguageTexts, EveryKeyTheCodeNamesHasAnEnglishText)
{
    const std::map<std::string, std::string> keys = CodeKeys();
    // The scan finds the keys of the services, the framework and the DTM object.
    for (const char* known : {"UPLOAD_SERVICE_PROGRESS", "COMMAND_SELECTOR_NO_COMMAND_WRITE",
                              "DTMCOREIMPL_EDITACTION_RUN", "UNKNOWN_VALUE", "ENUMPARAMETER_VALUE_NOT_DEFINED",
                              "BUTTON_LABEL_CLOSE", "TOOLBAR_PRINT_UI"})
        EXPECT_EQ(keys.count(known), 1u) << known;
    EXPECT_EQ(keys.count("HKEY_CLASSES_ROOT") + keys.count("LOG_LEVEL_ERROR") + keys.count("ABOUT_VIEW_URL"), 0u);
    for (const auto& [key, file] : keys)
    {
        EXPECT_TRUE(m_table.HasText(_bstr_t(key.c_str()))) << key << " (" << file << ")";
        EXPECT_FALSE(Text(key).empty()) << key << " (" << file << ")";
    }
}

TEST_F(LanguageTexts, TextsThatMethodsAndServicesParseKeepTheirStructure)
{
    const std::vector<std::string> choices = Split(Text("choices_4_20_other_end"), ';');
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_NE(choices[0].find('4'), std::string::npos);
    EXPECT_NE(choices[1].find("20"), std::string::npos);
    const std::vector<std::string> yesNo = Split(Text("yes_no"), ';');
    ASSERT_EQ(yesNo.size(), 2u);
    EXPECT_EQ(yesNo[0], Text("yes"));

    // Only the two loop-current texts embed a value, and only the first one of their list.
    const std::set<std::string> embedding = {"fld_dev_otpt_fixed", "fld_dev_otpt_equal_ref_meter"};
    for (const std::string& key : AllKeys())
    {
        const std::string text = Text(key);
        const bool embeds = text.find("%{") != std::string::npos;
        EXPECT_EQ(embeds, embedding.count(key) == 1) << key;
        if (embeds)
        {
            EXPECT_EQ(text.find("%{"), text.find("%{0}")) << key;
        }
    }
    for (const char* key : kMethodMessageKeys)
        EXPECT_LE(Text(key).size(), 60u) << key;

    // printf-style formats: the conversions in the order the callers pass arguments.
    using List = std::vector<std::string>;
    const std::pair<const char*, List> formats[] = {
        {"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE", {"d", "d", "d", "s"}},
        {"UPLOAD_SERVICE_ERROR_READING_PARAM", {"s", "d"}},
        {"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", {"s"}},
        {"COMMUNICATION_SERVICE_ERROR_READING_PARAM", {"s"}},
        {"ERROR_WRITING_PARAM", {"s"}},
        {"COMMUNICATION_SERVICE_PARAM_NOT_EXIST", {"d"}},
        {"COMMUNICATION_HART_RETRIES_EXCEEDED", {"d", "d"}},
        {"COMMAND_SELECTOR_NO_COMMAND_READ", {}},
        {"RESPONSE_CODE", {}},
        {"EXPORT_SERVICE_UNKNOWN_PARAM", {}},
    };
    for (const auto& [key, conversions] : formats)
        EXPECT_EQ(Conversions(Text(key)), conversions) << key;
}

// German is optional: the DTM switches languages keeping the texts it has, so
// a key without a German text keeps its English one.
TEST_F(LanguageTexts, KeysWithoutGermanTextKeepTheEnglishOne)
{
    const std::string english = Text("in_write_protect_mode");
    ASSERT_FALSE(english.empty());
    m_table.SetLanguageFromFile(_bstr_t(m_file.c_str()), u"1031", true);
    EXPECT_EQ(Utf8(m_table.GetLanguage()), "1031");
    EXPECT_EQ(Text("in_write_protect_mode"), english);
    EXPECT_EQ(Text("DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"), "Über den DTM");
}

// The controls' own texts (their buttons, toolbar, messages and check
// states) are shown in both languages the DTM offers.
TEST_F(LanguageTexts, TheControlsTextsHaveEnglishAndGermanTexts)
{
    std::vector<std::string> controlKeys;
    for (const auto& [key, file] : CodeKeys())
        for (const char* prefix : {"BUTTON_LABEL_", "TOOLBAR_", "ONLINEUI_", "OFFLINEUI_", "ONLINE_CONSISTENCY_",
                                   "ONLINE_CHECKING_IDENTITY_", "ERROR_CREATING_ONLINE_CONSISTENCY"})
            if (key.rfind(prefix, 0) == 0)
                controlKeys.push_back(key);
    ASSERT_FALSE(controlKeys.empty());
    std::map<std::string, std::string> english;
    for (const std::string& key : controlKeys)
        english[key] = Text(key);
    m_table.SetLanguageFromFile(_bstr_t(m_file.c_str()), u"1031", true);
    for (const std::string& key : controlKeys)
    {
        EXPECT_FALSE(Text(key).empty()) << key;
        if (key != "BUTTON_LABEL_OK")
        {
            EXPECT_NE(Text(key), english[key]) << key << " has no German text";
        }
    }
}

TEST_F(LanguageTexts, OneSortedBlockAtTheEndWithoutDuplicateKeys)
{
    CXMLLoaderImpl loader;
    IXMLDOMDocument2Ptr document = loader.LoadFromFile(_bstr_t(m_file.c_str()), false);
    ASSERT_TRUE(document != nullptr);

    std::set<std::string> keys;
    IXMLDOMNodeListPtr keyed = document->selectNodes(u"//@key");
    for (LONG i = 0; i < keyed->Getlength(); ++i)
    {
        const std::string key = Utf8(keyed->Getitem(i)->Gettext());
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
    }

    IXMLDOMNodePtr texts = document->selectSingleNode(u"/NLS/texts");
    ASSERT_TRUE(texts != nullptr);
    IXMLDOMNodeListPtr children = texts->GetchildNodes();
    LONG start = -1;
    for (LONG i = 0; i < children->Getlength(); ++i)
    {
        IXMLDOMNodePtr child = children->Getitem(i);
        if (child->GetnodeType() == NODE_COMMENT && Utf8(child->Gettext()) == kBlockComment)
        {
            EXPECT_EQ(start, -1) << "the block comment twice";
            start = i;
        }
    }
    ASSERT_GE(start, 0);
    std::vector<std::string> block;
    for (LONG i = start + 1; i < children->Getlength(); ++i)
    {
        IXMLDOMNodePtr child = children->Getitem(i);
        ASSERT_EQ(child->GetnodeType(), NODE_ELEMENT);
        block.push_back(Utf8(child->selectSingleNode(u"@key")->Gettext()));
    }
    EXPECT_TRUE(std::is_sorted(block.begin(), block.end()));
    // The block holds the transmitter's keys, not the ones the file held before.
    const std::set<std::string> tableKeys = TableKeys();
    for (const std::string& key : tableKeys)
        EXPECT_TRUE(std::find(block.begin(), block.end(), key) != block.end()) << key;
    EXPECT_TRUE(std::find(block.begin(), block.end(), "UPLOAD_SERVICE_PROGRESS") == block.end());
}
