/*
 * Supplies the out-of-line parts of the test doubles that stand in for a DTM and its surroundings.
 * A parameter document asks FakeProvider for its status, device type, hooks and channel
 * dictionary; FakeDictionary hands out FakeChannel objects by position, and these answer from the
 * values given at creation. Channels and dictionaries live on a reference count, while the other
 * doubles are ordinary objects owned by the test. CleanGlobals resets the XML loader and language
 * texts after a test, so nothing set there leaks into the next one.
 */
#include "FunctionsTestSupport.h"

#include "Dtm/Functions/IFunction.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"


#include <memory>

namespace fntest
{
namespace
{
// Every test process logs into a file of its own at level 5.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new testsupport::ProcessLogEnvironment);
} // namespace

std::string FixturePath(const std::string& relative)
{
    return std::string(KR70_FUNCTIONS_FIXTURES) + "/" + relative;
}

void CleanGlobals::TearDown()
{
    GetXMLLoader()->Reset();
    GetLanguageSupport()->Clear();
}

bool FakeUIManager::RequestFunctionCall(IFunction* function)
{
    // Recorded before the answer is given, so refused requests show up in openRequests too.
    openRequests.push_back(function->GetFunctionId());
    return acceptRequests;
}

// ---- FakeChannel ----

IFdtChannelPtr FakeChannel::Create(const std::u16string& path, bool configurable, LONG modes,
                                   const std::u16string& protocols, HRESULT protocolsResult)
{
    auto* channel = new FakeChannel();
    channel->m_path = path;
    channel->m_configurable = configurable;
    channel->m_modes = modes;
    channel->m_protocols = protocols;
    channel->m_protocolsResult = protocolsResult;
    // The object starts with a count of 1. Passing false lets the pointer take over that reference
    // instead of adding one, which would keep the channel alive forever.
    return IFdtChannelPtr(static_cast<IFdtChannel*>(channel), false);
}

HRESULT FakeChannel::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // IChannelConfiguration is answered only for a configurable channel, although the class always
    // implements it; this imitates a channel without configuration.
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
    *protocols = m_protocols.empty() ? nullptr : SysAllocString(m_protocols.c_str());
    return m_protocolsResult;
}

// ---- FakeDictionary ----

IFdtChannelCollectionPtr FakeDictionary::Create(std::vector<IFdtChannelPtr> channels)
{
    auto* dictionary = new FakeDictionary();
    dictionary->m_channels = std::move(channels);
    return IFdtChannelCollectionPtr(dictionary, false);
}

HRESULT FakeDictionary::Item(VARIANT key, IFdtChannel** channel)
{
    if (channel == nullptr)
        return E_POINTER;
    *channel = nullptr;
    if (key.vt != VT_I4 || key.lVal < 1 || key.lVal > static_cast<LONG>(m_channels.size()))
        return E_INVALIDARG;
    // Keys are one-based: key 1 reads index 0. The local copy holds a reference of its own, and
    // Detach passes it to the caller, who must release it.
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
    // The deep clone takes the SlaveAddress child along with the root element.
    return fragment->GetdocumentElement()->cloneNode(VARIANT_TRUE);
}

// ---- FakeProvider ----

FakeProvider::FakeProvider() : deviceType(ReadText(SourcePath("tests/data/fdt/DeviceType.xml")), &status)
{
}
} // namespace fntest
