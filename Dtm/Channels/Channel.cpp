/*
 * Implements one FDT channel: its parameter document, its stored tag and protection flag, its
 * protocol list and the communication requests it passes to a handler. Initialize supplies the
 * host and the handlers, and Detach takes them away; the host gives access to the state machine,
 * the data set and the frame's services. Document texts are shared and replaced as a whole, while
 * tag, protection and frame application tag live in the data set's repository and are merged into
 * the document when it is read. The id has to be set before parameters are taken or read. Many
 * methods log a failure and still answer S_OK, so the out value carries the outcome.
 */
#include "Dtm/Channels/Channel.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Common/SharedText.h"
#include "Common/StringUtilities.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Channels/DTMProxy.h"
#include "Dtm/Channels/DtmDeviceList.h"
#include "Dtm/Channels/IChannelCommunicationHandler.h"
#include "Dtm/Channels/IChannelHost.h"
#include "Dtm/Channels/IChannelParameterHandler.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace
{
// The parameter document of a new channel, and the answer for a protocol the
// channel does not support.
constexpr const WCHAR* kBasicChannelTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTBasicChannelParameterSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<FDTChannelType>\t\t<fdt:VersionInformation name='' />\t"
    u"</FDTChannelType>\t<FDTBasicChannel fdt:tag='CHANNEL_TAG' fdt:id='CHANNEL_ID' /></FDT>";

// The start of the protocol list, used while the channel has none; AddSupportedProtocol hangs its
// entries under the empty BusCategories element.
constexpr const WCHAR* kProtocolsTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories></fdt:BusCategories></FDT>";

// The fixed answer of GetFailSafeData: a root element without content.
constexpr const WCHAR* kFailSafeData = u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTFailSafeDataSchema.xml' "
                                       u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";

// The namespace behind the fdt prefix of the templates. Elements made with createNode need it, or
// a search for fdt: names would not match them.
constexpr const WCHAR* kDataTypesNamespace = u"x-schema:FDTDataTypesSchema.xml";

// Gives the COM caller a string of its own, which the caller frees; the channel's text stays
// untouched.
BSTR CopyOut(const _bstr_t& text)
{
    return text.copy();
}

// Being noreturn, it lets callers write the check as a single if and use the tested pointer right
// after it.
[[noreturn]] void Raise(const WCHAR* method, WORD code, const _bstr_t& description)
{
    throw CBaseException(KR70_POSITION(method), code, description);
}

// The paths of a channel document every channel reads and writes, made once
// per process (under the once-flag of a function-local static) and only read
// afterwards: copies share them, and nothing changes a text through a const
// _bstr_t. (The empty text is the common EmptyText.)
struct DocumentPaths
{
    // The * matches any element directly below FDT, so the path does not depend on the name of the
    // channel element. In the built-in template it finds the id of FDTBasicChannel, as
    // FDTChannelType carries none.
    _bstr_t id{u"/FDT/*/@fdt:id"};
    _bstr_t tag{u"/FDT/*/@fdt:tag"};
    _bstr_t protection{u"/FDT/*/@protectedByChannelAssignment"};
    // Searched at any depth, unlike the three paths above.
    _bstr_t frameApplicationTag{u"//@frameApplicationTag"};
};

const DocumentPaths& Paths()
{
    static const DocumentPaths paths;
    return paths;
}

// The stored protection flag as StoreChannelProperties writes it.
const _bstr_t& ProtectionText(bool isProtected)
{
    // Static texts, so that the returned reference stays valid after the call;
    // StoreChannelProperties keeps a pointer to it.
    static const _bstr_t protectedText(u"1");
    static const _bstr_t unprotectedText(u"0");
    return isProtected ? protectedText : unprotectedText;
}

// The built-in parameter document every new channel starts with, shared
// once for the process (the pool would hand every channel this text anyway).
const CSharedChannelTexts::Text& BasicChannelText()
{
    static const CSharedChannelTexts::Text text = CSharedChannelTexts::Share(_bstr_t(kBasicChannelTemplate));
    return text;
}

// A text up to its first null character, as _bstr_t(const WCHAR*) takes it.
std::u16string_view ViewOf(const WCHAR* text)
{
    // A null BSTR counts as an empty text.
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Whether _bstr_t(text) == other, without copying the text.
bool IsSameText(const WCHAR* text, const _bstr_t& other)
{
    const std::u16string_view view = ViewOf(text);
    if (view.size() != other.length())
        return false;
    // The empty case is answered first because the pointer of an empty _bstr_t may be null, and a
    // view must not be compared through it.
    return view.empty() || view == std::u16string_view(static_cast<const WCHAR*>(other), view.size());
}
} // namespace

// ---- Construction and collaborators ----------------------------------------------------------

CChannel::CChannel() : m_channelId(EmptyText()) {}

CChannel::~CChannel() = default;

// The second step of construction. It gives m_parameterText its first value, which the later
// methods dereference without a null test.
HRESULT CChannel::FinalConstruct()
{
    try
    {
        m_parameterText = BasicChannelText();
        return S_OK;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CChannel::FinalConstruct")
    return E_FAIL;
}

// Loads the text without schema validation (second argument false). A missing document becomes
// ErrorInvalidXmlFormat with the text itself as the description, so callers can use the result
// without a null test.
IXMLDOMDocument2Ptr CChannel::Parse(const _bstr_t& text, const WCHAR* method)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, GetNullNamespaceManager());
    if (document == nullptr)
        Raise(method, ErrorInvalidXmlFormat, text);
    return document;
}

// Sets the channel's surroundings only; id, documents and property keys are not touched. The
// handler context is not interpreted here: it is passed back with each request forwarded to the
// communication handler.
void CChannel::Initialize(LONG modes, IChannelHost* host, IChannelCommunicationHandler* communicationHandler,
                          IChannelParameterHandler* parameterHandler, void* handlerContext)
{
    m_modes = modes;
    m_host = host;
    m_communicationHandler = communicationHandler;
    m_parameterHandler = parameterHandler;
    m_handlerContext = handlerContext;
}

// Afterwards Host and CommunicationHandler raise ErrorClassNotInitialized instead of using an old
// pointer. Modes, id and documents stay, so the channel can still answer what it keeps itself.
void CChannel::Detach()
{
    m_host = nullptr;
    m_communicationHandler = nullptr;
    m_parameterHandler = nullptr;
    m_handlerContext = nullptr;
}

// Takes a snapshot of the channel for Resume. The texts are shared pointers to unchanged strings,
// so keeping them does not copy the documents.
CChannel::Kept CChannel::Keep() const
{
    Kept kept{m_modes, m_host, m_communicationHandler, m_parameterHandler, m_handlerContext,
              m_channelId, m_parameterText, m_protocolsText, {}};
    std::copy(std::begin(m_propertyKeys), std::end(m_propertyKeys), std::begin(kept.propertyKeys));
    return kept;
}

// Puts a snapshot back, the counterpart of Keep. The id and the property keys have to be restored
// together: PropertyKey returns a kept key without checking which id it was made for.
void CChannel::Resume(const Kept& kept)
{
    Initialize(kept.modes, kept.host, kept.communicationHandler, kept.parameterHandler, kept.handlerContext);
    m_channelId = kept.id;
    m_parameterText = kept.parameters;
    m_protocolsText = kept.protocols;
    std::copy(std::begin(kept.propertyKeys), std::end(kept.propertyKeys), std::begin(m_propertyKeys));
}

// Answers an interface query only when the channel's modes allow the interface, so the same class
// can appear with or without communication, sub-topology and scan interfaces.
HRESULT CChannel::QueryModeInterface(void* pv, REFIID riid, void** ppv, DWORD_PTR modeBits)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!pv)
        return E_NOINTERFACE;
    // A cast from void* adjusts nothing, so pv must be the address of the CChannel itself and not
    // of one of its interface bases.
    auto* self = static_cast<CChannel*>(pv);
    LONG modes = 0;
    self->GetChannelModes(&modes);
    // One common bit is enough. With modes 5 (binary 101), modeBits 4 passes, while modeBits 2
    // gives 0 and the interface is refused.
    if ((static_cast<DWORD_PTR>(modes) & modeBits) == 0)
        return E_NOINTERFACE;
    // Each cast below selects the base of the requested interface. The pointer must be that base's
    // own, since the caller uses it as this interface without further adjustment.
    IUnknown* found = nullptr;
    if (IsEqualIID(riid, IID_IFdtCommunication))
        found = static_cast<IFdtCommunication*>(self);
    else if (IsEqualIID(riid, IID_IFdtChannelSubTopology))
        found = static_cast<IFdtChannelSubTopology*>(self);
    else if (IsEqualIID(riid, IID_IFdtChannelSubTopology2))
        found = static_cast<IFdtChannelSubTopology2*>(self);
    else if (IsEqualIID(riid, IID_IFdtChannelScan))
        found = static_cast<IFdtChannelScan*>(self);
    else if (IsEqualIID(riid, IID_IFdtFunctionBlockData))
        found = static_cast<IFdtFunctionBlockData*>(self);
    if (!found)
        return E_NOINTERFACE;
    // Counts the reference handed to the caller, as COM requires of a successful query.
    found->AddRef();
    *ppv = found;
    return S_OK;
}

// The one place that turns a missing host into an error; `method` becomes the error's position.
// Callers may use the reference at once but should not keep it, as Detach clears the host.
IChannelHost& CChannel::Host(const WCHAR* method)
{
    if (!m_host)
        Raise(method, ErrorClassNotInitialized, _bstr_t(u""));
    return *m_host;
}

IChannelDataSet& CChannel::DataSet(const WCHAR* method)
{
    return Host(method).GetChannelDataSet();
}

// Without a host it raises ErrorClassNotInitialized before any state is tested. A state that does
// not permit the operation ends in the status's own exception, which the calling method's catch
// logs.
void CChannel::VerifyCondition(LONG condition, const WCHAR* method)
{
    Host(method).GetDTMStatus().VerifyCondition(static_cast<DTMCondition>(condition));
}

// Used by the catch handlers below, so it must not raise a second failure while the first is being
// logged. Without a host, or when the status fails, the source is an empty text.
_bstr_t CChannel::LogSource() noexcept
{
    try
    {
        if (m_host)
            return m_host->GetDTMStatus().GetTag();
    }
    catch (...)
    {
    }
    return _bstr_t(u"");
}

// Like Host, but for the communication handler, which may be missing even while the host is there.
IChannelCommunicationHandler& CChannel::CommunicationHandler(const WCHAR* method)
{
    if (!m_communicationHandler)
        Raise(method, ErrorClassNotInitialized, _bstr_t(u""));
    return *m_communicationHandler;
}

// ---- Stored channel properties -----------------------------------------------------------------

const _bstr_t& CChannel::PropertyKey(Property property) const
{
    // Made in one go, once per channel id: a channel stores and reads its
    // tag and protection flag several times while it is set up.
    static constexpr std::u16string_view kNames[] = {u"tag", u"protectedByChannelAssignment", u"frameApplicationTag"};
    // The enumerator's value is the index, so kNames has to keep the order of Property; a new
    // property needs its name at the same place.
    const auto index = static_cast<std::size_t>(property);
    CSharedChannelTexts::Text& kept = m_propertyKeys[index];
    // Valid as long as the id does not change, which is why SetChannelId clears the kept keys.
    if (kept)
        return *kept;
    constexpr std::u16string_view kPrefix = u"ChannelProperty::";
    constexpr std::u16string_view kSeparator = u"::";
    const WCHAR* id = static_cast<const WCHAR*>(m_channelId);
    const std::u16string_view idText = id != nullptr ? std::u16string_view(id, m_channelId.length()) : u"";
    const std::u16string_view name = kNames[index];
    // For the id "CH1" and the tag this is 17 + 3 + 2 + 3 = 25 characters, giving
    // "ChannelProperty::CH1::tag".
    const std::size_t length = kPrefix.size() + idText.size() + kSeparator.size() + name.size();
    // Reserves the exact length without a source text, which avoids the intermediate strings of a
    // concatenation.
    BSTR key = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (key == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    // The four parts fill the buffer completely, since their sizes made up the length. The _bstr_t
    // built below with false takes the BSTR over instead of copying it, and frees it later.
    WCHAR* next = key;
    for (const std::u16string_view part : {kPrefix, idText, kSeparator, name})
        next = std::copy(part.begin(), part.end(), next);
    // The same key for the same id in every channel of the process: shared.
    kept = CSharedChannelTexts::Share(_bstr_t(key, false));
    return *kept;
}

// Collects the properties from a document without touching the repository, so the result can be
// kept in the document cache. The protection and the frame application tag are read for process
// values only; other channels get empty texts.
void CChannel::ReadProperties(IXMLDOMDocument2Ptr document, CChannelDocumentCache::Made& made) const
{
    made.tag = CXMLUtilities::GetNodeValue(document, Paths().tag, false);
    made.protection = EmptyText();
    made.frameApplicationTag = EmptyText();
    if (IsProcessValue())
    {
        made.protection = CXMLUtilities::GetNodeValue(document, Paths().protection, false);
        made.frameApplicationTag = CXMLUtilities::GetNodeValue(document, Paths().frameApplicationTag, false);
    }
}

// For a document that was parsed by the caller: reads its properties, then stores them with the
// overload below.
void CChannel::StoreChannelProperties(IXMLDOMDocument2Ptr document)
{
    CChannelDocumentCache::Made read;
    ReadProperties(document, read);
    StoreChannelProperties(read);
}

void CChannel::StoreChannelProperties(const CChannelDocumentCache::Made& read)
{
    // Every value is converted before the first one is stored, so that a
    // document with an unreadable value changes nothing.
    const _bstr_t* protection = &EmptyText();
    // The flag is rewritten in one form, "1" or "0", whatever spelling to_bool accepted. An empty
    // text means that the document gave no flag.
    if (IsProcessValue() && read.protection.length() != 0)
        protection = &ProtectionText(CConversions::to_bool(read.protection));
    IRepository& repository = DataSet(u"CChannel::StoreChannelProperties").GetRepository();
    // The tag is stored even when it is empty. The other two are stored only when the document
    // gives them, so a document without them leaves earlier stored values in place.
    repository.SetItem(PropertyKey(Property::Tag), _variant_t(read.tag));
    if (protection->length() != 0)
        repository.SetItem(PropertyKey(Property::Protection), _variant_t(*protection));
    if (IsProcessValue() && read.frameApplicationTag.length() != 0)
        repository.SetItem(PropertyKey(Property::FrameApplicationTag), _variant_t(read.frameApplicationTag));
}

// The way back from StoreChannelProperties: the repository's values overwrite those of the
// document.
void CChannel::ApplyStoredProperties(IXMLDOMDocument2Ptr document)
{
    IRepository& repository = DataSet(u"CChannel::ApplyStoredProperties").GetRepository();
    // Read without a presence test, unlike the optional properties below, as storing a channel's
    // properties writes the tag in every case.
    CXMLUtilities::SetNodeValue(document, Paths().tag, repository.GetItem(PropertyKey(Property::Tag)));
    if (!IsProcessValue())
        return;
    const std::pair<Property, const _bstr_t*> optional[] = {
        {Property::Protection, &Paths().protection},
        {Property::FrameApplicationTag, &Paths().frameApplicationTag},
    };
    for (const auto& [property, path] : optional)
    {
        // A fresh variant for each property, so a value found for one cannot end up in the other.
        _variant_t value;
        if (!repository.FindItem(PropertyKey(property), value))
            continue; // not stored: the document keeps its own value
        CXMLUtilities::SetNodeValue(document, *path, value);
    }
}

// ---- IChannelConfiguration -----------------------------------------------------------------------

HRESULT CChannel::GetChannelModes(LONG* modes)
{
    if (!modes)
        return E_POINTER;
    *modes = m_modes;
    return S_OK;
}

HRESULT CChannel::GetChannelId(BSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = nullptr;
    try
    {
        *id = CopyOut(m_channelId);
    }
    // After a failure the caller sees a null id together with S_OK.
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetChannelId")
    return S_OK;
}

// Gives the channel its id once. The same id again changes nothing, and a different one is logged
// and ignored with S_OK. The first id is written into the parameter document, and that document's
// properties are then stored under the new id.
HRESULT CChannel::SetChannelId(BSTR id)
{
    try
    {
        // The id is copied only where it is used: the DTM sets every
        // channel's id a second time when it registers the channel.
        if (IsSameText(id, m_channelId))
            return S_OK;
        if (m_channelId.length() != 0)
        {
            GetLogger()->Log(2, LogSource(), KR70_POSITION(u"CChannel::SetChannelId"),
                             _bstr_t(u"Channel ID ignored. Already set!"), _bstr_t(id));
            return S_OK;
        }
        // The step, the variant and the inputs are all that tells one cached result from another.
        // Whatever the maker below depends on therefore has to be among them; here that is the
        // current document and the new id.
        const CChannelDocumentCache::Result made = CChannelDocumentCache::Find(
            CChannelDocumentCache::Step::IdSet, Variant(),
            {m_parameterText, CChannelDocumentCache::Input(id, ViewOf(id).size())}, [&] {
                const _bstr_t newId(id);
                IXMLDOMDocument2Ptr document = Parse(*m_parameterText, u"CChannel::SetChannelId");
                CXMLUtilities::SetNodeValue(document, Paths().id, _variant_t(newId));
                CChannelDocumentCache::Made result;
                result.text = CSharedChannelTexts::Share(document->Getxml());
                // Read back from the document, so the channel's id is exactly what the document
                // now holds.
                result.id = CXMLUtilities::GetNodeValue(document, Paths().id, false);
                ReadProperties(document, result);
                return result;
            });
        m_parameterText = made->text;
        m_channelId = made->id;
        // The keys contain the id. One made while the id was empty would otherwise be returned
        // again, and properties would land under the wrong name.
        for (CSharedChannelTexts::Text& key : m_propertyKeys)
            key.reset();
        // Comes last because PropertyKey builds its names from the id assigned above.
        StoreChannelProperties(*made);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetChannelId")
    return S_OK;
}

HRESULT CChannel::IsChannelProtected(VARIANT_BOOL* isProtected)
{
    if (!isProtected)
        return E_POINTER;
    *isProtected = VARIANT_FALSE;
    try
    {
        // A flag never stored (the frame gave no protection attribute, as
        // for every channel the DTM creates itself) means not protected.
        _variant_t stored;
        // The order of the tests matters: a channel that is no process value is answered without
        // needing a host or a repository. Any failure is logged, and the answer keeps its initial
        // FALSE.
        if (IsProcessValue() &&
            DataSet(u"CChannel::IsChannelProtected")
                .GetRepository()
                .FindItem(PropertyKey(Property::Protection), stored) &&
            CConversions::to_bool(_bstr_t(stored)))
        {
            *isProtected = VARIANT_TRUE;
        }
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::IsChannelProtected")
    return S_OK;
}

HRESULT CChannel::GetChannelTag(BSTR* tag)
{
    if (!tag)
        return E_POINTER;
    // Stays the answer when the tag cannot be read, so the caller gets an empty string and not
    // null.
    _bstr_t answer(u"");
    try
    {
        answer = _bstr_t(DataSet(u"CChannel::GetChannelTag").GetRepository().GetItem(PropertyKey(Property::Tag)));
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetChannelTag")
    *tag = CopyOut(answer);
    return S_OK;
}

// Writes to the repository only. The parameter document still holds the old tag until
// GetParameterXML merges the stored properties into it.
HRESULT CChannel::SetChannelTag(BSTR tag)
{
    try
    {
        DataSet(u"CChannel::SetChannelTag")
            .GetRepository()
            .SetItem(PropertyKey(Property::Tag), _variant_t(_bstr_t(tag)));
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetChannelTag")
    return S_OK;
}

HRESULT CChannel::SetParameterXML(BSTR parameters)
{
    // The BSTR is copied into a _bstr_t only when the cache asks for the document to be made, not
    // on every call.
    return TakeParameters(CChannelDocumentCache::Input(parameters), [parameters] { return _bstr_t(parameters); });
}

HRESULT CChannel::SetSharedParameterXML(const CSharedChannelTexts::Text& parameters)
{
    // A null shared text is passed on as an empty text.
    return TakeParameters(CChannelDocumentCache::Input(parameters),
                          [&parameters] { return parameters != nullptr ? *parameters : _bstr_t(); });
}

// Common work of both setters: parses the document or takes a made one from the cache, stores its
// properties and keeps its text. The id inside the document is not compared with the channel's;
// GetParameterXML writes the channel's own id over it.
HRESULT CChannel::TakeParameters(const CChannelDocumentCache::Input& parameters, const std::function<_bstr_t()>& text)
{
    // Without an id the properties would be stored under keys with an empty id part.
    if (m_channelId.length() == 0)
        return FrameworkErrorResult(ErrorClassNotInitialized);
    VARIANT_BOOL isProtected = VARIANT_FALSE;
    // The HRESULT can be ignored: with a valid pointer the method answers S_OK, and the flag holds
    // the result.
    IsChannelProtected(&isProtected);
    if (isProtected == VARIANT_TRUE)
        return FrameworkErrorResult(ErrorChannelProtected);
    try
    {
        const CChannelDocumentCache::Result made = CChannelDocumentCache::Find(
            CChannelDocumentCache::Step::ParametersTaken, Variant(), {parameters}, [&] {
                // No schema validation here (false), but the tag is still tested for "/".
                IXMLDOMDocument2Ptr document = ValidateChannelParameters(text(), false);
                CChannelDocumentCache::Made result;
                result.text = CSharedChannelTexts::Share(document->Getxml());
                ReadProperties(document, result);
                return result;
            });
        // The properties are stored before the text is replaced. If storing throws, the channel
        // keeps its former document.
        StoreChannelProperties(*made);
        m_parameterText = made->text;
        return S_OK;
    }
    // Whatever fails in the block above, including the repository, reaches the caller as
    // ErrorInvalidXmlFormat; the log tells the actual cause.
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetParameterXML")
    return FrameworkErrorResult(ErrorInvalidXmlFormat);
}

// Builds the current document from the kept text, the channel's id and the stored properties, in
// that order, so the repository wins over older values in the text. An error answer comes with a
// null string. A failure before the text is produced gives an empty string and S_OK.
HRESULT CChannel::GetParameterXML(BSTR* parameters)
{
    if (!parameters)
        return E_POINTER;
    *parameters = nullptr;
    if (m_channelId.length() == 0)
        return FrameworkErrorResult(ErrorClassNotInitialized);
    _bstr_t answer(u"");
    try
    {
        IXMLDOMDocument2Ptr document = Parse(*m_parameterText, u"CChannel::GetParameterXML");
        CXMLUtilities::SetNodeValue(document, Paths().id, _variant_t(m_channelId));
        ApplyStoredProperties(document);
        answer = document->Getxml();
        // The kept text is replaced only when the merge changed something. An unchanged channel
        // goes on using the text it may share with other channels.
        if (answer != *m_parameterText)
            m_parameterText = CSharedChannelTexts::Share(answer);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetParameterXML")
    *parameters = CopyOut(answer);
    return S_OK;
}

// Without any protocol added, the caller gets an error and a null string; IsProtocolSupported
// relies on this to answer false.
HRESULT CChannel::GetSupportedProtocolsXML(BSTR* protocols)
{
    if (!protocols)
        return E_POINTER;
    *protocols = nullptr;
    _bstr_t answer(u"");
    try
    {
        // The protocols document exists from the first protocol added on.
        if (m_protocolsText == nullptr)
            return FrameworkErrorResult(ErrorClassNotInitialized);
        answer = *m_protocolsText;
        GetXMLLoader()->Validate(u"CChannel::GetSupportedProtocolsXML", answer, true);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetSupportedProtocolsXML")
    *protocols = CopyOut(answer);
    return S_OK;
}

// Appends one BusCategory element with its communication type to the protocol list. The list is
// not searched for the id first, so adding the same protocol twice lists it twice.
HRESULT CChannel::AddSupportedProtocol(BSTR protocolId, BSTR protocolName)
{
    try
    {
        // The variant tells a first protocol (0) from a further one (1), in addition to the list,
        // id and name given as inputs.
        const CChannelDocumentCache::Result made = CChannelDocumentCache::Find(
            CChannelDocumentCache::Step::ProtocolAdded, m_protocolsText != nullptr ? 1u : 0u,
            {m_protocolsText, protocolId, protocolName}, [&] {
                const _bstr_t id(protocolId);
                const _bstr_t name(protocolName);
                IXMLDOMDocument2Ptr document =
                    Parse(m_protocolsText != nullptr ? *m_protocolsText : _bstr_t(kProtocolsTemplate),
                          u"CChannel::AddSupportedProtocol");
                CChannelDocumentCache::Made result;
                IXMLDOMNodePtr category = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)),
                                                               u"fdt:BusCategory", kDataTypesNamespace);
                // The assignment asks the node for its element interface, which setAttribute
                // needs; the result is null when the node does not offer it.
                IXMLDOMElementPtr categoryElement = category;
                if (categoryElement == nullptr)
                    return result;
                categoryElement->setAttribute(u"busCategory", _variant_t(id));
                categoryElement->setAttribute(u"busCategoryName", _variant_t(name));
                IXMLDOMNodePtr entry = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)),
                                                            u"fdt:CommunicationTypeEntry", kDataTypesNamespace);
                IXMLDOMElementPtr entryElement = entry;
                // Marks the protocol as supported by this channel. ValidateAddChild looks for the
                // counterpart, "required", in the child's document.
                entryElement->setAttribute(u"communicationType",
                                           _variant_t(CFdtEnumConverter::ToString(SupportLevel_supported)));
                // The entry goes into the category first, and the finished category is then placed
                // under BusCategories.
                CXMLUtilities::AppendChild(category, entry, false, true);
                CXMLUtilities::AppendChildAt(document, u"//fdt:BusCategories", category, false, false);
                result.text = CSharedChannelTexts::Share(document->Getxml());
                return result;
            });
        // The maker answers without a text when no element could be made; the former list then
        // stays as it is.
        if (made->text != nullptr)
            m_protocolsText = made->text;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::AddSupportedProtocol")
    return S_OK;
}

// Parses a channel document and refuses a tag that contains "/", for example "A/B". The tag is
// tested whether or not `validate` asks for the schema check.
IXMLDOMDocument2Ptr CChannel::ValidateChannelParameters(const _bstr_t& parameters, bool validate)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(parameters, validate, GetNullNamespaceManager());
    if (document == nullptr)
        Raise(u"CChannel::ValidateChannelParameters", ErrorInvalidXmlFormat, parameters);
    const _bstr_t tag = CXMLUtilities::GetNodeValue(document, Paths().tag, false);
    if (CStringUtilities::Contains(tag, _bstr_t(u"/")))
        Raise(u"CChannel::ValidateChannelParameters", ErrorInvalidTagCharacter, tag);
    return document;
}

// Looks the id up in the channel's own protocol list. A missing list means not supported and
// raises nothing, but a list that cannot be loaded passes its exception to the caller.
bool CChannel::IsProtocolSupported(const _bstr_t& protocolId)
{
    BSTR text = nullptr;
    const HRESULT hr = GetSupportedProtocolsXML(&text);
    // Takes ownership of the returned BSTR (false means no copy), so it is freed on every way out,
    // including the early return.
    const _bstr_t protocols(text, false);
    if (hr != S_OK || protocols.length() == 0)
        return false;
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(protocols, true, GetNullNamespaceManager());
    // Matches the attribute by its full name, so busCategoryName is not among the results.
    IXMLDOMNodeListPtr categories = document->selectNodes(u"//@busCategory");
    const LONG count = categories->Getlength();
    for (LONG i = 0; i < count; ++i)
    {
        const _bstr_t value(categories->Getitem(i)->GetnodeValue());
        // Letter case is ignored, so an id in lower case matches the same id in upper case.
        if (CStringUtilities::IsEqual(value, protocolId, true))
            return true;
    }
    return false;
}

// ---- IFdtChannel ---------------------------------------------------------------------------------

HRESULT CChannel::GetChannelPath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    _bstr_t answer(u"");
    try
    {
        VerifyCondition(DTMCondition_IFdtChannel, u"CChannel::GetChannelPath");
        const _bstr_t systemTag = Host(u"CChannel::GetChannelPath").GetDTMStatus().GetSystemTag();
        // Prevents a doubled separator: with the id "CH1", both "DTM1" and "DTM1/" lead to
        // "DTM1/CH1".
        if (CStringUtilities::EndsWith(systemTag, _bstr_t(u"/")))
            answer = systemTag + m_channelId;
        else
            answer = systemTag + _bstr_t(u"/") + m_channelId;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetChannelPath")
    *path = CopyOut(answer);
    return S_OK;
}

// Asks the parameter handler first and falls back to the channel's own document. A text from the
// handler is final, "UNSUPPORTED" makes the answer empty, and an empty text hands the question to
// the channel itself.
HRESULT CChannel::GetChannelParameters(BSTR, BSTR protocolId, BSTR* parameters)
{
    if (!parameters)
        return E_POINTER;
    _bstr_t answer(u"");
    try
    {
        VerifyCondition(DTMCondition_IFdtChannel, u"CChannel::GetChannelParameters");
        const _bstr_t protocol(protocolId);
        bool answered = false;
        if (m_parameterHandler)
        {
            answer = m_parameterHandler->GetChannelParameters(m_channelId, protocol);
            if (CStringUtilities::IsEqual(answer, _bstr_t(u"UNSUPPORTED"), true))
            {
                answer = u"";
                // Keeps the emptied answer from being taken for "nothing said", which would start
                // the fallback below.
                answered = true;
            }
        }
        if (!answered && answer.length() == 0)
        {
            if (IsProtocolSupported(protocol))
            {
                BSTR own = nullptr;
                GetParameterXML(&own);
                // Takes the string over without a copy. If GetParameterXML refused, for example
                // because no id is set, the string is null.
                answer = _bstr_t(own, false);
            }
            else
            {
                // For a protocol outside the list the frame gets the built-in basic document,
                // filled with this channel's stored properties and id, and not the channel's kept
                // parameters.
                IXMLDOMDocument2Ptr document =
                    GetXMLLoader()->LoadFromString(kBasicChannelTemplate, false, GetNullNamespaceManager());
                ApplyStoredProperties(document);
                CXMLUtilities::SetNodeValue(document, Paths().id, _variant_t(m_channelId));
                GetLogger()->Log(2, LogSource(), KR70_POSITION(u"CChannel::GetChannelParameters"),
                                 _bstr_t(u"Protocol is not supported. Did you forget to call AddSupportedProtocol()?"),
                                 protocol);
                answer = document->Getxml();
            }
        }
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetChannelParameters")
    *parameters = CopyOut(answer);
    return S_OK;
}

// Takes parameters from the frame in a fixed order: state, data set lock, document, handler,
// protocol, then storing and the save request. Each refusal raises, so the later steps are skipped
// and *accepted stays FALSE; the method itself answers S_OK.
HRESULT CChannel::SetChannelParameters(BSTR, BSTR protocolId, BSTR parameters, VARIANT_BOOL* accepted)
{
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    bool locked = false;
    try
    {
        VerifyCondition(DTMCondition_IFdtChannel, u"CChannel::SetChannelParameters");
        if (!DataSet(u"CChannel::SetChannelParameters").LockDataSet())
            Raise(u"CChannel::SetChannelParameters", ErrorDataSetNotLockable, _bstr_t(u""));
        // Set only after the lock was obtained, so the cleanup below does not release a lock this
        // call does not hold.
        locked = true;
        const _bstr_t text(parameters);
        const _bstr_t protocol(protocolId);
        // Validated against the schema (true), unlike the documents taken through SetParameterXML.
        IXMLDOMDocument2Ptr document = ValidateChannelParameters(text, true);
        // Refuses a document that belongs to another channel. This comparison is exact, unlike
        // that of protocol ids.
        if (CXMLUtilities::GetNodeValue(document, Paths().id, false) != m_channelId)
            Raise(u"CChannel::ValidateChannelParameters", ErrorInvalidXmlFormat, text);
        // A handler may refuse the parameters; without one this step is passed.
        if (m_parameterHandler && !m_parameterHandler->SetChannelParameters(m_channelId, protocol, text))
            Raise(u"CChannel::SetChannelParameters", ErrorChannelParametersNotAccepted, m_channelId);
        if (!IsProtocolSupported(protocol))
            Raise(u"CChannel::SetChannelParameters", ErrorProtocolNotSupported, protocol);
        // Keeps only the tag, the protection and the frame application tag. The channel's own text
        // is not replaced; the next GetParameterXML merges the stored values into it.
        StoreChannelProperties(document);
        Host(u"CChannel::SetChannelParameters").GetDTMNotification().SignalSaveRequest();
        *accepted = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetChannelParameters")
    try
    {
        // In a block of its own, so the lock is released after success and failure alike, and a
        // failure to release it is logged as well.
        if (locked)
            DataSet(u"CChannel::SetChannelParameters").UnlockDataSet();
        // The host is tested directly because Host would raise an error when it is missing, and
        // without it there is nobody to notify.
        if (*accepted != VARIANT_TRUE && m_host)
            m_host->GetDTMNotification().SignalError(_bstr_t(u"SetChannelParameters failed!"));
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetChannelParameters")
    return S_OK;
}

// ---- IFdtChannelSubTopology(2) -----------------------------------------------------------------------

HRESULT CChannel::ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed)
{
    if (!allowed)
        return E_POINTER;
    *allowed = VARIANT_FALSE;
    try
    {
        VerifyCondition(DTMCondition_IFdtChannelSubTopology_ValidateAddChild, u"CChannel::ValidateAddChild");
        CDTMProxy child(&Host(u"CChannel::ValidateAddChild").GetDTMContainerServices(), _bstr_t(childSystemTag));
        // The child is loaded before its bus information is requested from it.
        child.LoadDTM();
        CDTMParameterDocumentImpl childDocument;
        child.GetBusInformation(&childDocument);
        IXMLDOMDocument2Ptr document = childDocument.GetDocument();
        if (document == nullptr)
            Raise(u"CChannel::ValidateAddChild", ErrorProtocolNotSupported, _bstr_t(u""));
        IXMLDOMNodeListPtr categories =
            document->selectNodes(u"//fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory");
        bool supported = false;
        // Only protocols the child requires matter here. A category that names another
        // communication type, such as "supported", is skipped, while one without any type is
        // checked as if it were required.
        const _bstr_t required = CFdtEnumConverter::ToString(SupportLevel_required);
        const LONG count = categories->Getlength();
        // Ends at the first match: one protocol in common is enough to let the child be
        // considered.
        for (LONG i = 0; i < count && !supported; ++i)
        {
            IXMLDOMNodePtr category = categories->Getitem(i);
            const _bstr_t communicationType =
                CXMLUtilities::GetAttributeValue(category, u"./fdt:CommunicationTypeEntry", u"communicationType", false);
            if (communicationType.length() != 0 && communicationType != required)
                continue;
            const _bstr_t busCategory = CXMLUtilities::GetAttributeValue(category, u"", u"busCategory", false);
            supported = IsProtocolSupported(busCategory);
        }
        if (!supported)
            Raise(u"CChannel::ValidateAddChild", ErrorProtocolNotSupported, _bstr_t(u""));
        // The handler has the last word; true stands for adding. Without a parameter handler the
        // child is not allowed, even when the protocol fits.
        if (m_parameterHandler && m_parameterHandler->ValidateChild(m_channelId, child, true))
            *allowed = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::ValidateAddChild")
    return S_OK;
}

// Leaves the decision to the handler (false stands for removing). The child is neither loaded nor
// asked for its protocols, and without a handler the removal is not allowed.
HRESULT CChannel::ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed)
{
    if (!allowed)
        return E_POINTER;
    *allowed = VARIANT_FALSE;
    try
    {
        VerifyCondition(DTMCondition_IFdtChannelSubTopology_ValidateRemoveChild, u"CChannel::ValidateRemoveChild");
        CDTMProxy child(&Host(u"CChannel::ValidateRemoveChild").GetDTMContainerServices(), _bstr_t(childSystemTag));
        if (m_parameterHandler && m_parameterHandler->ValidateChild(m_channelId, child, false))
            *allowed = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::ValidateRemoveChild")
    return S_OK;
}

// Reports a change that has already happened, so there is no answer to give: the handler is told
// with true for an added child, and a failure only shows in the log.
HRESULT CChannel::OnAddChild(BSTR childSystemTag)
{
    try
    {
        VerifyCondition(DTMCondition_IFdtChannelSubTopology_OnAddChild, u"CChannel::OnAddChild");
        CDTMProxy child(&Host(u"CChannel::OnAddChild").GetDTMContainerServices(), _bstr_t(childSystemTag));
        if (m_parameterHandler)
            m_parameterHandler->OnChildTopologyChanged(m_channelId, child, true);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::OnAddChild")
    return S_OK;
}

// The same report as OnAddChild, with false for a removed child.
HRESULT CChannel::OnRemoveChild(BSTR childSystemTag)
{
    try
    {
        VerifyCondition(DTMCondition_IFdtChannelSubTopology_OnRemoveChild, u"CChannel::OnRemoveChild");
        CDTMProxy child(&Host(u"CChannel::OnRemoveChild").GetDTMContainerServices(), _bstr_t(childSystemTag));
        if (m_parameterHandler)
            m_parameterHandler->OnChildTopologyChanged(m_channelId, child, false);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::OnRemoveChild")
    return S_OK;
}

HRESULT CChannel::SetChildrenAdresses(BSTR deviceList, BSTR* changedDeviceList)
{
    if (!changedDeviceList)
        return E_POINTER;
    _bstr_t answer(u"");
    try
    {
        VerifyCondition(DTMCondition_IFdtChannelSubTopology2_SetChildrenAddresses, u"CChannel::SetChildrenAdresses");
        // Here a missing handler is an error, because the channel cannot assign addresses itself.
        if (!m_parameterHandler)
            Raise(u"CChannel::SetChildrenAdresses", ErrorClassNotInitialized, _bstr_t(u""));
        CDtmDeviceList list;
        list.Parse(_bstr_t(deviceList));
        // The handler works on the list in place; the answer is then written from the same object.
        m_parameterHandler->SetChildrenAddresses(m_channelId, list);
        const _bstr_t changed = list.GetXML();
        GetXMLLoader()->Validate(u"CChannel::SetChildrenAdresses", changed, true);
        // Assigned only after validation, so a list that the schema rejects is answered with an
        // empty string.
        answer = changed;
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::SetChildrenAdresses")
    *changedDeviceList = CopyOut(answer);
    return S_OK;
}

// ---- Forwarding to the communication handler ----------------------------------------------------

template <class Call>
HRESULT CChannel::ForwardToHandler(VARIANT_BOOL* result, LONG condition, const WCHAR* method, const WCHAR* catchMethod,
                                   Call&& call)
{
    // The common frame of the requests that answer with a flag. The flag is FALSE before anything
    // can fail, and the handler sets it through the pointer captured by `call`. `method` is the
    // position of state and handler errors, `catchMethod` that of the log entry.
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try
    {
        // The state is tested before the handler is looked up, so a request in the wrong state is
        // refused without reaching the handler.
        VerifyCondition(condition, method);
        call(CommunicationHandler(method));
    }
    KR70_CATCH_LOG(LogSource(), catchMethod)
    return S_OK;
}

HRESULT CChannel::ScanRequest(BSTR invokeId, VARIANT_BOOL* result)
{
    // The variant without a request document; it goes to the handler's sub-topology scan, while
    // the overload with a document goes to its ScanRequest.
    return ForwardToHandler(result, DTMCondition_IFdtChannelSubTopology_ScanRequest, u"CChannel::ScanRequest",
                            u"CChannel::ScanRequest", [&](IChannelCommunicationHandler& handler) {
                                handler.SubTopologyScanRequest(invokeId, result, m_handlerContext);
                            });
}

HRESULT CChannel::Abort(BSTR communicationReference)
{
    // Written out instead of using ForwardToHandler, as there is no flag to answer; the caller
    // gets S_OK even when the handler is missing.
    try
    {
        VerifyCondition(DTMCondition_IFdtCommunication_Abort, u"CChannel::Abort");
        CommunicationHandler(u"CChannel::Abort").Abort(communicationReference, m_handlerContext);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::Abort")
    return S_OK;
}

HRESULT CChannel::ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                 VARIANT_BOOL* accepted)
{
    return ForwardToHandler(accepted, DTMCondition_IFdtCommunication_ConnectRequest, u"CChannel::ConnectRequest",
                            u"CChannel::ConnectRequest", [&](IChannelCommunicationHandler& handler) {
                                const _bstr_t protocol(protocolId);
                                // Only connecting names a protocol, so this is the one request
                                // that tests it. The later requests carry no protocol id to
                                // compare.
                                if (!IsProtocolSupported(protocol))
                                    Raise(u"CChannel::ConnectRequest", ErrorProtocolNotSupported, protocol);
                                handler.ConnectRequest(sink, invokeId, protocolId, request, accepted, m_handlerContext);
                            });
}

HRESULT CChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return ForwardToHandler(accepted, DTMCondition_IFdtCommunication_DisconnectRequest, u"CChannel::DisconnectRequest",
                            u"CChannel::DisconnectRequest", [&](IChannelCommunicationHandler& handler) {
                                handler.DisconnectRequest(invokeId, request, accepted, m_handlerContext);
                            });
}

HRESULT CChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    return ForwardToHandler(accepted, DTMCondition_IFdtCommunication_TransactionRequest,
                            u"CChannel::TransactionRequest", u"CChannel::TransactionRequest",
                            [&](IChannelCommunicationHandler& handler) {
                                handler.TransactionRequest(invokeId, request, accepted, m_handlerContext);
                            });
}

HRESULT CChannel::ScanRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result)
{
    return ForwardToHandler(result, DTMCondition_IFdtChannelScan_ScanRequest, u"CChannel::ScanRequest",
                            u"CChannel::ScanRequest", [&](IChannelCommunicationHandler& handler) {
                                handler.ScanRequest(invokeId, request, result, m_handlerContext);
                            });
}

HRESULT CChannel::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    return ForwardToHandler(
        result, DTMCondition_IFdtChannelScan_CancelAction, u"CChannel::CancelAction", u"",
        [&](IChannelCommunicationHandler& handler) { handler.CancelAction(invokeId, result, m_handlerContext); });
}

HRESULT CChannel::GetSupportedProtocols(BSTR* protocols)
{
    if (!protocols)
        return E_POINTER;
    _bstr_t answer(u"");
    try
    {
        VerifyCondition(DTMCondition_IFdtCommunication_GetSupportedProtocols, u"CChannel::GetSupportedProtocols");
        BSTR text = nullptr;
        // The HRESULT is not used. Before the first protocol is added the text stays null, and the
        // caller still gets S_OK.
        GetSupportedProtocolsXML(&text);
        answer = _bstr_t(text, false);
    }
    KR70_CATCH_LOG(LogSource(), u"CChannel::GetSupportedProtocols")
    *protocols = CopyOut(answer);
    return S_OK;
}

// Shared answer of the three sequence calls: FALSE with S_OK, without a state test, since the
// channel does not run sequences.
HRESULT CChannel::SequenceResult(VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    return S_OK;
}

HRESULT CChannel::SequenceBegin(BSTR, VARIANT_BOOL* result) { return SequenceResult(result); }
HRESULT CChannel::SequenceStart(BSTR, VARIANT_BOOL* result) { return SequenceResult(result); }
HRESULT CChannel::SequenceEnd(BSTR, VARIANT_BOOL* result) { return SequenceResult(result); }

// ---- IFdtFunctionBlockData -----------------------------------------------------------------------

HRESULT CChannel::SetFunctionBlockData(BSTR, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try
    {
        // The state test has no effect on the answer, which is FALSE either way; a refusal is only
        // logged.
        VerifyCondition(DTMCondition_IFdtFunctionBlockData, u"");
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CChannel::GetFailSafeData(BSTR, BSTR* failSafeData)
{
    if (!failSafeData)
        return E_POINTER;
    _bstr_t answer(u"");
    try
    {
        // In a state that does not permit the call, the fixed document is withheld and the caller
        // gets an empty string with S_OK.
        VerifyCondition(DTMCondition_IFdtFunctionBlockData, u"");
        answer = kFailSafeData;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    *failSafeData = CopyOut(answer);
    return S_OK;
}
