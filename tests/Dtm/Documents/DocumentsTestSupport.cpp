#include "DocumentsTestSupport.h"

#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace doctest
{
namespace
{
std::filesystem::path& ProcessLogPath()
{
    static std::filesystem::path path;
    return path;
}

// Configures the process-wide logger once per test process: a file in a
// folder of its own at level 5, so that tests read every entry.
class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<TempFolder>();
        ProcessLogPath() = m_folder->File("process.log");
        const std::string configuration =
            "<Configuration outFile='" + ProcessLogPath().string() + "' truncate='1' logLevel='5'/>";
        ASSERT_TRUE(GetLogger()->Configure(_bstr_t(configuration.c_str())));
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<TempFolder> m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

void AppendCanonical(IXMLDOMNodePtr node, std::string& out)
{
    const DOMNodeType type = node->GetnodeType();
    if (type == NODE_DOCUMENT)
    {
        for (IXMLDOMNodePtr child = node->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
            AppendCanonical(child, out);
        return;
    }
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
    {
        std::string text = Utf8(node->Gettext());
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos)
            out += "[" + text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1) + "]";
        return;
    }
    if (type != NODE_ELEMENT)
        return;
    const std::string name = Utf8(node->GetnodeName());
    std::vector<std::string> attributes;
    IXMLDOMNamedNodeMapPtr map = node->Getattributes();
    for (LONG i = 0; i < map->Getlength(); ++i)
    {
        IXMLDOMNodePtr attribute = map->Getitem(i);
        const std::string attributeName = Utf8(attribute->GetnodeName());
        if (attributeName == "xmlns" || attributeName.rfind("xmlns:", 0) == 0)
            continue;
        attributes.push_back(attributeName + "=\"" + Utf8(attribute->Gettext()) + "\"");
    }
    std::sort(attributes.begin(), attributes.end());
    out += "<" + name;
    for (const std::string& attribute : attributes)
        out += " " + attribute;
    out += ">";
    for (IXMLDOMNodePtr child = node->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        AppendCanonical(child, out);
    out += "</" + name + ">\n";
}
} // namespace

std::string SourcePath(const std::string& relative)
{
    return std::string(KR70_SOURCE_DIR) + "/" + relative;
}

std::string FixturePath(const std::string& relative)
{
    return std::string(KR70_DOCUMENTS_FIXTURES) + "/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

_bstr_t ReadText(const std::string& path)
{
    const std::string text = ReadFile(path);
    EXPECT_FALSE(text.empty()) << path;
    return _bstr_t(text.c_str());
}

std::string Canonical(IXMLDOMNodePtr node)
{
    std::string out;
    AppendCanonical(node, out);
    return out;
}

std::string Canonical(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false);
    return Canonical(IXMLDOMNodePtr(document));
}

void UseSchemaSet(const std::string& set)
{
    GetXMLLoader()->Reset();
    if (!set.empty())
    {
        ASSERT_TRUE(GetXMLLoader()->LoadSchemas(_bstr_t(SourcePath("tools/schemas/" + set).c_str())));
    }
}

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("kr70-docs-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

LogTail::LogTail()
{
    std::error_code error;
    m_start = std::filesystem::file_size(ProcessLogPath(), error);
    if (error)
        m_start = 0;
}

std::string LogTail::Text() const
{
    const std::string all = ReadFile(ProcessLogPath().string());
    return all.size() > m_start ? all.substr(m_start) : std::string();
}

// Every entry begins with "[YYYY-MM-DD hh:mm:ss.mmm] [TID=<n>] Level: <n>[, <source>]"
// on a line of its own; the position and the message follow on the next lines.
std::vector<LogEntry> LogTail::Entries() const
{
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    std::vector<LogEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        const auto marker = line.find("] Level: ");
        if (line.rfind("[", 0) != 0 || marker == std::string::npos || line.find("[TID=") == std::string::npos)
            continue;
        LogEntry entry;
        std::string rest = line.substr(marker + 9);
        const auto comma = rest.find(", ");
        entry.level = std::atoi(rest.substr(0, comma).c_str());
        if (comma != std::string::npos)
            entry.source = rest.substr(comma + 2);
        if (i + 1 < lines.size())
            entry.position = lines[i + 1];
        if (i + 2 < lines.size())
            entry.message = lines[i + 2];
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> LogTail::Messages(int level) const
{
    std::vector<std::string> messages;
    for (const LogEntry& entry : Entries())
        if (entry.level == level)
            messages.push_back(entry.message);
    return messages;
}

std::vector<std::string> LogTail::EditMessages() const
{
    std::vector<std::string> messages;
    for (const LogEntry& entry : Entries())
        if (entry.message.rfind("Removed ", 0) == 0 || entry.message.rfind("Replaced ", 0) == 0)
            messages.push_back(entry.message);
    return messages;
}
} // namespace doctest
