// Child topology of CDTMBaseImpl (IContainerServices): the system tags of the
// DTMs that the frame places below a channel or any project node, and the
// frame's creation and deletion of children below one of this DTM's
// channels, all through the frame's IFdtTopology (queried from the container
// at every call, outgoing condition "IFdtTopology"); and the look-up of one
// of the DTM's own channels by name in the channel dictionary.
//
// GetChildren, CreateChild and DeleteChild raise CBaseException with their
// position added (540 without IFdtTopology, 582 for an unknown channel, 583
// for a failed or refused frame call, 525 from the outgoing check);
// GetLinkedDTMs logs its failures and keeps what it appended.
#include "Dtm/DTMBaseImpl.h"

#include "Common/Conversions.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLNodeListReader.h"

namespace
{
constexpr LONG kLevelWarning = 2;
constexpr const WCHAR* kSystemTagQuery = u"//DtmSystemTag/@systemTag";

BSTR Text(const _bstr_t& text) { return static_cast<WCHAR*>(text); }

// The frame's IFdtTopology through the container; null without either.
IFdtTopologyPtr QueryTopology(IContainerServices& services)
{
    IFdtTopologyPtr topology;
    IFdtContainerPtr container = services.GetFdtContainer();
    if (!container)
        return topology;
    IFdtTopology* raw = nullptr;
    const HRESULT hr = container->QueryInterface(uuidof<IFdtTopology>(), reinterpret_cast<void**>(&raw));
    if (SUCCEEDED(hr) && raw != nullptr)
        topology.Attach(raw);
    else if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    return topology;
}

IFdtTopologyPtr RequireTopology(IContainerServices& services, const WCHAR* method)
{
    IFdtTopologyPtr topology = QueryTopology(services);
    if (!topology)
        throw CBaseException(KR70_POSITION(method), 540, _bstr_t(u"IFdtTopology"));
    return topology;
}

_bstr_t FrameCallFailure(const WCHAR* call, HRESULT result)
{
    return _bstr_t(call) + CConversions::to_string(static_cast<LONG>(result));
}
} // namespace

IFdtChannelPtr CDTMBaseImpl::FindChannelByName(const _bstr_t& channelName)
{
    IFdtChannelCollectionPtr dictionary = GetChannelDictionary();
    _variant_t key;
    key.vt = VT_BSTR;
    key.bstrVal = channelName.copy();
    if (!dictionary)
        _com_issue_error(E_POINTER);
    IFdtChannel* channel = nullptr;
    if (SUCCEEDED(dictionary->Item(key, &channel)) && channel != nullptr)
    {
        IFdtChannelPtr result;
        result.Attach(channel);
        return result;
    }
    throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::FindChannelByName"), 582, _bstr_t(u""));
}

namespace
{
// The channel path of this DTM's channel of that name (582 when there is none).
_bstr_t ChannelPath(CDTMBaseImpl& dtm, const _bstr_t& channelName)
{
    IFdtChannelPtr channel = dtm.FindChannelByName(channelName);
    _bstr_t path;
    channel->GetChannelPath(path.GetAddress());
    return path;
}
} // namespace

void CDTMBaseImpl::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    try
    {
        VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = RequireTopology(*this, u"CDTMBaseImpl::GetChildren");
        const _bstr_t channelPath = ChannelPath(*this, channelName);

        _bstr_t answer;
        const HRESULT hr = topology->GetChildNodes(Text(GetSystemTag()), Text(channelPath), answer.GetAddress());
        if (FAILED(hr))
            throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::GetChildren"), 583,
                                 FrameCallFailure(u"IFdtTopology::GetChildren hr=", hr));

        CXMLNodeListReader reader;
        reader.Load(answer, _bstr_t(kSystemTagQuery), false, GetNullNamespaceManager());
        while (reader.MoveNext())
            systemTags.push_back(_bstr_t(reader.GetValue()));
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::GetChildren")
}

void CDTMBaseImpl::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                 std::vector<_bstr_t>& systemTags)
{
    // A COM failure of the container fetch or of the query reaches the caller.
    IFdtTopologyPtr topology = QueryTopology(*this);
    try
    {
        VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        if (!topology)
        {
            GetLogger()->Log(kLevelWarning, LogSource(), KR70_POSITION(u"CDTMBaseImpl::GetLinkedDTMs"),
                             _bstr_t(u"Container application does not suppoert IFdtTopology"), _bstr_t(u""));
            return;
        }
        _bstr_t answer;
        const HRESULT hr = topology->GetChildNodes(Text(parentSystemTag), Text(channelPath), answer.GetAddress());
        if (FAILED(hr))
        {
            GetLogger()->Log(kLevelWarning, LogSource(), KR70_POSITION(u"CDTMBaseImpl::GetLinkedDTMs"),
                             _bstr_t(u"IFdtContainer::GetChildNodes failed!"),
                             CConversions::to_string(static_cast<LONG>(hr)));
            return;
        }
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(answer, true, GetFdtCommonNamespaceManager());
        IXMLDOMNodeListPtr nodes = document->selectNodes(_bstr_t(kSystemTagQuery));
        const LONG count = nodes->Getlength();
        for (LONG index = 0; index < count; ++index)
            systemTags.push_back(_bstr_t(nodes->Getitem(index)->GetnodeValue()));
    }
    KR70_CATCH_LOG(LogSource(), u"CDTMBaseImpl::GetLinkedDTMs")
}

_bstr_t CDTMBaseImpl::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    _bstr_t result(u"");
    try
    {
        VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = RequireTopology(*this, u"CDTMBaseImpl::CreateChild");
        const _bstr_t channelPath = ChannelPath(*this, channelName);
        _bstr_t answer;
        const HRESULT hr = topology->CreateChild(Text(child), Text(channelPath), answer.GetAddress());
        if (FAILED(hr))
            throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::CreateChild"), 583,
                                 FrameCallFailure(u"IFdtTopology::CreateChild hr=", hr));
        result = answer;
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::CreateChild")
    return result;
}

void CDTMBaseImpl::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    try
    {
        VerifyCondition(DTMOutgoingCondition_IFdtTopology);
        IFdtTopologyPtr topology = RequireTopology(*this, u"CDTMBaseImpl::DeleteChild");
        const _bstr_t channelPath = ChannelPath(*this, channelName);
        VARIANT_BOOL done = VARIANT_FALSE;
        const HRESULT hr = topology->DeleteChild(Text(child), Text(channelPath), &done);
        if (FAILED(hr) || done == VARIANT_FALSE)
            throw CBaseException(KR70_POSITION(u"CDTMBaseImpl::DeleteChild"), 583,
                                 FrameCallFailure(u"IFdtTopology::DeleteChild hr=", hr));
    }
    KR70_CATCH_RETHROW(u"CDTMBaseImpl::DeleteChild")
}
