/*
 * Sends requests about child DTMs to the frame and turns its answers into plain strings.
 * GetChildren, CreateChild and DeleteChild run in the same order: check the version condition,
 * obtain the topology, resolve the channel name to a path, call the frame, then judge the HRESULT.
 * GetLinkedDTMs receives a ready path and logs where the other three throw. No result is kept
 * between calls; the object holds just references to its three collaborators, which must outlive
 * it.
 */
#include "Dtm/Channels/ChildTopology.h"

#include "Common/Conversions.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLNodeListReader.h"

namespace
{
// The leading // matches at any depth, so the tags of nested nodes are collected too. The path
// selects attributes, so a matched node's value is the tag text itself.
constexpr const WCHAR* kSystemTagPath = u"//DtmSystemTag/@systemTag";

// The cast makes the code signed before it is converted: E_FAIL, 0x80004005, goes in as
// -2147467259.
_bstr_t FailedCall(const WCHAR* call, HRESULT hr)
{
    return _bstr_t(call) + CConversions::to_string(static_cast<LONG>(hr));
}
} // namespace

CChildTopology::CChildTopology(IDTMStatus& status, IContainerServices& containerServices, IChannelLookup& channels)
    : m_status(status), m_containerServices(containerServices), m_channels(channels)
{
}

IFdtChannelPtr CChildTopology::FindChannelByName(IFdtChannelCollectionPtr dictionary, const _bstr_t& channelName)
{
    // The variant owns the copied name and frees it on every way out, including the throws below.
    _variant_t key;
    key.vt = VT_BSTR;
    key.bstrVal = channelName.copy();
    // A null copy means lack of memory only if the name held a string. A null name also copies to
    // null and goes on as a null key.
    if (!key.bstrVal && !!channelName)
        _com_issue_error(E_OUTOFMEMORY);
    if (dictionary == nullptr)
        _com_issue_error(E_POINTER);
    IFdtChannel* channel = nullptr;
    const HRESULT hr = dictionary->Item(key, &channel);
    // Attaches without AddRef because Item already handed over a reference. Doing this before the
    // result is tested releases the channel on the failure path as well.
    IFdtChannelPtr found(channel, false);
    if (SUCCEEDED(hr) && found != nullptr)
        return found;
    // A failed Item call and a successful one that yields null both end here, so the HRESULT of
    // Item is not passed on.
    throw CBaseException(KR70_POSITION(u"CChildTopology::FindChannelByName"), ErrorChannelNotFound, _bstr_t(u""));
}

// Null means that there is no container or that it lacks the interface; the caller decides whether
// that is an error. Other query failures are raised, so they are not mistaken for an unsupported
// interface.
IFdtTopologyPtr CChildTopology::QueryTopology()
{
    IFdtTopologyPtr topology;
    IFdtContainerPtr container = m_containerServices.GetFdtContainer();
    if (container != nullptr)
    {
        const HRESULT hr = container->QueryInterface(uuidof<IFdtTopology>(), reinterpret_cast<void**>(&topology));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            _com_issue_error(hr);
    }
    return topology;
}

// Takes the public method's name so that the error position names the request that failed and not
// this helper.
IFdtTopologyPtr CChildTopology::RequireTopology(const WCHAR* method)
{
    IFdtTopologyPtr topology = QueryTopology();
    if (topology == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorInterfaceNotSupported, _bstr_t(u"IFdtTopology"));
    return topology;
}

_bstr_t CChildTopology::ChannelPath(const _bstr_t& channelName)
{
    // The lookup throws for an unknown name and never returns null, so the channel is used without
    // a test.
    IFdtChannelPtr channel = m_channels.FindChannelByName(channelName);
    BSTR path = nullptr;
    channel->GetChannelPath(&path);
    return _bstr_t(path, false);
}

// Called while a failure is being logged, so it must not throw itself. If the tag cannot be read,
// the entry is written with an empty source.
_bstr_t CChildTopology::LogSource() noexcept
{
    try
    {
        return m_status.GetTag();
    }
    catch (...)
    {
        return _bstr_t(u"");
    }
}

void CChildTopology::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                   std::vector<_bstr_t>& systemTags)
{
    // Stands outside the try, so a COM error raised here bypasses the logging catch at the end.
    IFdtTopologyPtr topology = QueryTopology();
    try
    {
        m_status.VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        if (topology == nullptr)
        {
            GetLogger()->Log(2, LogSource(), KR70_POSITION(u"CFrameContainer::GetLinkedDTMs"),
                             _bstr_t(u"Container application does not suppoert IFdtTopology"), _bstr_t(u""));
            return;
        }
        BSTR answer = nullptr;
        const HRESULT hr = topology->GetChildNodes(parentSystemTag, channelPath, &answer);
        // Takes over the BSTR before the result is tested, so the early return below frees it too.
        const _bstr_t text(answer, false);
        if (FAILED(hr))
        {
            GetLogger()->Log(2, LogSource(), KR70_POSITION(u"CFrameContainer::GetLinkedDTMs"),
                             _bstr_t(u"IFdtContainer::GetChildNodes failed!"),
                             CConversions::to_string(static_cast<LONG>(hr)));
            return;
        }
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, true, GetFdtCommonNamespaceManager());
        IXMLDOMNodeListPtr nodes = document->selectNodes(kSystemTagPath);
        const LONG count = nodes->Getlength();
        // Tags are appended one by one: if reading the third of five fails, the first two stay in
        // the caller's list.
        for (LONG i = 0; i < count; ++i)
            systemTags.push_back(_bstr_t(nodes->Getitem(i)->GetnodeValue()));
    }
    KR70_CATCH_LOG(LogSource(), u"CFrameContainer::GetLinkedDTMs")
}

void CChildTopology::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    try
    {
        m_status.VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        // Fetched before the channel is looked up, so with neither a topology nor a matching
        // channel the caller sees the interface error.
        IFdtTopologyPtr topology = RequireTopology(u"CFrameContainer::GetChildren");
        const _bstr_t channelPath = ChannelPath(channelName);
        BSTR answer = nullptr;
        const HRESULT hr = topology->GetChildNodes(m_status.GetSystemTag(), channelPath, &answer);
        const _bstr_t text(answer, false);
        if (FAILED(hr))
            throw CBaseException(KR70_POSITION(u"CFrameContainer::GetChildren"), ErrorFrameCallFailed,
                                 FailedCall(u"IFdtTopology::GetChildren hr=", hr));
        CXMLNodeListReader reader;
        // Unlike GetLinkedDTMs, this passes false and the null namespace manager when loading the
        // answer.
        reader.Load(text, kSystemTagPath, false, GetNullNamespaceManager());
        while (reader.MoveNext())
            systemTags.push_back(_bstr_t(reader.GetValue()));
    }
    KR70_CATCH_RETHROW(u"CFrameContainer::GetChildren")
}

_bstr_t CChildTopology::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    _bstr_t result(u"");
    try
    {
        m_status.VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = RequireTopology(u"CFrameContainer::CreateChild");
        const _bstr_t channelPath = ChannelPath(channelName);
        BSTR answer = nullptr;
        const HRESULT hr = topology->CreateChild(child, channelPath, &answer);
        _bstr_t text(answer, false);
        if (FAILED(hr))
            throw CBaseException(KR70_POSITION(u"CFrameContainer::CreateChild"), ErrorFrameCallFailed,
                                 FailedCall(u"IFdtTopology::CreateChild hr=", hr));
        // Reached only after a successful call. The result is declared outside the try so that it
        // can be returned after the catch chain.
        result = text;
    }
    KR70_CATCH_RETHROW(u"CFrameContainer::CreateChild")
    return result;
}

void CChildTopology::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    try
    {
        m_status.VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = RequireTopology(u"CFrameContainer::DeleteChild");
        const _bstr_t channelPath = ChannelPath(channelName);
        VARIANT_BOOL deleted = VARIANT_FALSE;
        const HRESULT hr = topology->DeleteChild(child, channelPath, &deleted);
        // The frame can refuse with a successful HRESULT and VARIANT_FALSE, so both are tested. In
        // that case the hr in the message is a success code such as 0.
        if (FAILED(hr) || deleted == VARIANT_FALSE)
            throw CBaseException(KR70_POSITION(u"CFrameContainer::DeleteChild"), ErrorFrameCallFailed,
                                 FailedCall(u"IFdtTopology::DeleteChild hr=", hr));
    }
    KR70_CATCH_RETHROW(u"CFrameContainer::DeleteChild")
}
