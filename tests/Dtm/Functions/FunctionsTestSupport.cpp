#include "FunctionsTestSupport.h"

#include "Dtm/IFunction.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace fntest
{
namespace
{
std::filesystem::path& ProcessLogPath()
{
    static std::filesystem::path path;
    return path;
}

// Every test process logs into a file of its own at level 5.
class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<testsupport::TempFolder>("kr70-functions");
        ProcessLogPath() = m_folder->Path() / "process.log";
        const std::string configuration =
            "<Configuration outFile='" + ProcessLogPath().string() + "' truncate='1' logLevel='5'/>";
        ASSERT_TRUE(GetLogger()->Configure(_bstr_t(configuration.c_str())));
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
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
        const std::string text = Utf8(node->Gettext());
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
    return std::string(KR70_FUNCTIONS_FIXTURES) + "/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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

void CleanGlobals::TearDown()
{
    GetXMLLoader()->Reset();
    GetLanguageSupport()->Clear();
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

// An entry: "[time] [TID=n] Level: <n>[, <source>]", then the position and the message.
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
        const std::string rest = line.substr(marker + 9);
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

std::vector<std::string> LogTail::EditMessages() const
{
    std::vector<std::string> messages;
    for (const LogEntry& entry : Entries())
        if (entry.message.rfind("Removed ", 0) == 0 || entry.message.rfind("Replaced ", 0) == 0)
            messages.push_back(entry.message);
    return messages;
}

bool FakeUIManager::RequestFunctionCall(IFunction* function)
{
    openRequests.push_back(function->GetFunctionId());
    return acceptRequests;
}

// ---- FakeChannel ----

IFdtChannelPtr FakeChannel::Create(const std::u16string& path, bool configurable, LONG modes,
                                   const std::u16string& protocols)
{
    auto* channel = new FakeChannel();
    channel->m_path = path;
    channel->m_configurable = configurable;
    channel->m_modes = modes;
    channel->m_protocols = protocols;
    return IFdtChannelPtr(static_cast<IFdtChannel*>(channel), false);
}

HRESULT FakeChannel::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == uuidof<IFdtChannel>())
        *ppv = static_cast<IFdtChannel*>(this);
    else if (m_configurable && riid == uuidof<IChannelConfiguration>())
        *ppv = static_cast<IChannelConfiguration*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG FakeChannel::Release()
{
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT FakeChannel::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

HRESULT FakeChannel::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeChannel::GetChannelPath(BSTR* path)
{
    if (path == nullptr)
        return E_POINTER;
    *path = SysAllocString(m_path.c_str());
    return S_OK;
}

HRESULT FakeChannel::GetChannelModes(LONG* modes)
{
    if (modes == nullptr)
        return E_POINTER;
    *modes = m_modes;
    return S_OK;
}

HRESULT FakeChannel::GetSupportedProtocolsXML(BSTR* protocols)
{
    if (protocols == nullptr)
        return E_POINTER;
    *protocols = SysAllocString(m_protocols.c_str());
    return S_OK;
}

// ---- FakeDictionary ----

IFdtChannelCollectionPtr FakeDictionary::Create(std::vector<IFdtChannelPtr> channels)
{
    auto* dictionary = new FakeDictionary();
    dictionary->m_channels = std::move(channels);
    return IFdtChannelCollectionPtr(dictionary, false);
}

HRESULT FakeDictionary::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != uuidof<IFdtChannelCollection>())
        return E_NOINTERFACE;
    *ppv = static_cast<IFdtChannelCollection*>(this);
    AddRef();
    return S_OK;
}

ULONG FakeDictionary::Release()
{
    const LONG left = --m_references;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT FakeDictionary::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

HRESULT FakeDictionary::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeDictionary::Item(VARIANT key, IFdtChannel** channel)
{
    if (channel == nullptr)
        return E_POINTER;
    *channel = nullptr;
    if (key.vt != VT_I4 || key.lVal < 1 || key.lVal > static_cast<LONG>(m_channels.size()))
        return E_INVALIDARG;
    IFdtChannelPtr item = m_channels[static_cast<std::size_t>(key.lVal - 1)];
    if (item == nullptr)
        return E_INVALIDARG;
    *channel = item.Detach();
    return S_OK;
}

HRESULT FakeDictionary::Count(LONG* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<LONG>(m_channels.size());
    return S_OK;
}

// ---- FakeBusInformation ----

_bstr_t FakeBusInformation::GetXML()
{
    return _bstr_t(u"<BusInformation xmlns='x-schema:DTMParameterSchema.xml'><SlaveAddress slaveAddress='") +
           _bstr_t(m_address.c_str()) + _bstr_t(u"'/></BusInformation>");
}

IXMLDOMNodePtr FakeBusInformation::GetNode()
{
    IXMLDOMDocument2Ptr fragment = GetXMLLoader()->LoadFromString(GetXML(), false);
    return fragment->GetdocumentElement()->cloneNode(VARIANT_TRUE);
}

// ---- FakeProvider ----

FakeProvider::FakeProvider() : deviceType(ReadText(SourcePath("tests/data/fdt/DeviceType.xml")), &status)
{
}
} // namespace fntest
