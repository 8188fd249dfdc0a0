/*
 * Fills, edits and serializes one FDT parameter document through XPath queries on an MSXML DOM.
 * The content is held either as a DOM or as plain text: Document() parses the text on demand, and
 * Compact() turns the DOM back into text when a provider is set. Initialize comes first, because
 * the provider it stores decides whether loads translate, whether a refresh does anything and
 * whether the text form is used. GetParameters then runs the main path: FillTemplate pulls the
 * current values from the provider, the text is taken, and the DOM is dropped.
 */
#include "Dtm/Functions/DTMParameterDocumentImpl.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Common/StringUtilities.h"
#include "Dtm/Functions/IBusInformationFragment.h"
#include "Dtm/Functions/DTMParameterDocumentProvider.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/FrameworkInterfaces.h"

#include <mutex>
#include <optional>
#include <string>

namespace
{
// The built-in empty document (each line ended by one line feed).
constexpr const char16_t* kTemplate =
    u"<?xml version='1.0' ?>\n"
    u"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'\n"
    u" fdt:storageState='persistent' fdt:dataSetState='default' >\n"
    u"<fdt:DtmDeviceType>\n"
    u"</fdt:DtmDeviceType>\n"
    u"<DtmDevice fdt:tag=''>\n"
    u"</DtmDevice>\n"
    u"</FDT>\n";

struct ChannelMode
{
    LONG bit;
    const char16_t* name;
};
// The table order is the order of the written elements: a mask of 5 (1 + 4) gives communication,
// then processValue.
constexpr ChannelMode kChannelModes[] = {{1, u"communication"}, {2, u"moduleSlot"}, {4, u"processValue"}};

// Turns a failed HRESULT of a raw interface call into a _com_error, so that it takes the same
// catch path as the throwing wrappers. Success codes other than S_OK pass.
void CheckResult(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// The built-in empty document as its own serialization, which is what the
// DTM's own document keeps after loading it: made once per process. Loading
// it translates nothing (no attribute value is a braced text key; checked
// here, else there is no shared text), so the text is the same whatever the
// object's language. Null when it cannot be made: each object then loads
// the template itself and meets the failure.
const std::u16string* BuiltInTemplateText()
{
    static std::once_flag once;
    static std::optional<std::u16string> text;
    // The lambda lets no exception out, so call_once counts a failed attempt as done: it is not
    // repeated, and the text stays unset for the life of the process.
    std::call_once(once, [] {
        try
        {
            IXMLDOMDocument2Ptr document =
                GetXMLLoader()->LoadFromString(_bstr_t(kTemplate), false, GetNullNamespaceManager());
            IXMLDOMNodeListPtr attributes = document->selectNodes(u"//@*");
            for (IXMLDOMNodePtr attribute = attributes->nextNode(); attribute != nullptr;
                 attribute = attributes->nextNode())
            {
                const _bstr_t value = attribute->Gettext();
                const WCHAR* chars = value;
                // The length test comes first because an empty value may convert to a null
                // pointer. "{KEY}" ends the attempt without a shared text; "{" alone does not.
                if (value.length() > 1 && chars[0] == u'{' && chars[value.length() - 1] == u'}')
                    return;
            }
            const _bstr_t xml = document->Getxml();
            const WCHAR* chars = xml;
            if (chars != nullptr && xml.length() != 0)
                text.emplace(chars, xml.length());
        }
        catch (...)
        {
        }
    });
    // The text is not changed after call_once, so callers on different threads can read it through
    // this pointer without a lock.
    return text ? &*text : nullptr;
}

// Accepts the null that selectSingleNode answers for no match, so callers can pass a query result
// straight in.
void RemoveIfPresent(IXMLDOMNodePtr node)
{
    if (node == nullptr)
        return;
    IXMLDOMNodePtr parent = node->GetparentNode();
    if (parent != nullptr)
        parent->removeChild(node);
}
} // namespace

CDTMParameterDocumentImpl::~CDTMParameterDocumentImpl()
{
    m_document = nullptr;
}

void CDTMParameterDocumentImpl::Initialize(IDTMParameterDocumentProvider* provider, const _bstr_t& xml)
{
    // Stored before any load, since LoadTemplate and Compact both test m_provider.
    m_provider = provider;
    if (xml.length() == 0 && provider != nullptr)
    {
        if (const std::u16string* text = BuiltInTemplateText())
        {
            // A DOM left from an earlier Initialize has to go: Document() and GetXML prefer it to
            // m_xml and would go on answering the old content.
            m_document = nullptr;
            m_xml = *text;
            return;
        }
    }
    // Also reached when the shared text could not be made; a load failure is then thrown to the
    // caller from here.
    LoadTemplate(xml.length() != 0 ? xml : _bstr_t(kTemplate));
    Compact();
}

_bstr_t CDTMParameterDocumentImpl::GetParameters()
{
    try
    {
        FillTemplate();
        // Taken while the DOM still exists, before Compact drops it. When FillTemplate throws,
        // Compact is skipped and the partly filled document stays parsed.
        const _bstr_t xml = GetXML();
        Compact();
        return xml;
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::GetParameters")
}

void CDTMParameterDocumentImpl::FillTemplate()
{
    if (m_provider == nullptr)
        return;
    try
    {
        GetLogger()->Log(5, _bstr_t(u""), KR70_POSITION(u"CDTMParameterDocumentImpl::FillTemplate"), _bstr_t(u""),
                         _bstr_t(u""));
        // Parses the kept text if necessary; the fill steps below then all work on this one DOM.
        if (Document() == nullptr)
            throw CBaseException(KR70_POSITION(u"CDTMParameterDocumentImpl::FillTemplate"), ErrorClassNotInitialized,
                                 u"");
        FillTag();
        FillStorageState();
        FillDataSetState();
        FillDeviceType();
        FillChannels();
        // For other frames the attribute is not touched, so one that came with the loaded text
        // stays in it.
        if (m_provider->GetDTMStatus().IsFdt121())
            FillModifiedInDevice();
        // Runs after the common parts, with the channel references already rebuilt, because
        // SetBusInformation positions its fragment relative to them.
        m_provider->DeviceSpecific().FillParameterDocument(*this);
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::FillTemplate")
}

void CDTMParameterDocumentImpl::FillTag()
{
    try
    {
        CXMLUtilities::SetNodeValue(Document(), u"//FDT/DtmDevice/@fdt:tag",
                                    _variant_t(m_provider->DeviceSpecific().GetTag()));
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::FillTag")
}

void CDTMParameterDocumentImpl::FillStorageState()
{
    try
    {
        const char16_t* state = m_provider->IsDataSetDirty() ? u"transient" : u"persistent";
        CXMLUtilities::SetNodeValue(Document(), u"//FDT/@fdt:storageState", _variant_t(state));
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::FillStorageState")
}

void CDTMParameterDocumentImpl::FillDataSetState()
{
    SetDataSetState(static_cast<int>(m_provider->GetDTMStatus().GetDataSetState()));
}

void CDTMParameterDocumentImpl::FillModifiedInDevice()
{
    SetModifiedInDevice(m_provider->GetDTMStatus().IsModifiedInDevice());
}

void CDTMParameterDocumentImpl::FillDeviceType()
{
    try
    {
        // The old element is removed first, so repeated refreshes do not pile up device types.
        RemoveIfPresent(Document()->selectSingleNode(u"//fdt:DtmDeviceType"));
        IXMLDOMNodePtr deviceType = m_provider->GetDeviceType().GetNode();
        CXMLUtilities::AppendChildAt(Document(), u"//FDT", deviceType, false, true);
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::FillDeviceType")
}

IXMLDOMElementPtr CDTMParameterDocumentImpl::CreateElement(const char16_t* qualifiedName)
{
    // By qualified name without namespace: the element serializes with the
    // fdt prefix that the root declares.
    return Document()->createElement(qualifiedName);
}

bool CDTMParameterDocumentImpl::IsChannelReferenced(const _bstr_t& channelId)
{
    IXMLDOMNodeListPtr references = Document()->selectNodes(u"//fdt:ChannelReference");
    const LONG count = references->Getlength();
    for (LONG index = 0; index < count; ++index)
    {
        const _bstr_t idref = CXMLUtilities::GetAttributeValue(references->Getitem(index), u"", u"idref", false);
        if (idref == channelId)
            return true;
    }
    return false;
}

void CDTMParameterDocumentImpl::FillChannels()
{
    try
    {
        // Must come before the early returns, so that a DTM without channels loses its old list,
        // and before the topology check: otherwise the references of the last refresh would count
        // as already named and their channels would be left out.
        RemoveIfPresent(Document()->selectSingleNode(u"//DtmDevice/fdt:ChannelReferences"));

        IFdtChannelCollectionPtr dictionary = m_provider->GetChannelDictionary();
        if (dictionary == nullptr)
            return;
        LONG count = 0;
        CheckResult(dictionary->Count(&count));
        if (count <= 0)
            return;

        const bool hasInternalTopology = Document()->selectSingleNode(u"//InternalTopology") != nullptr;
        IXMLDOMNodePtr references;
        // The collection is one-based: a count of 3 asks for items 1, 2 and 3.
        for (LONG index = 1; index <= count; ++index)
        {
            IFdtChannel* item = nullptr;
            const HRESULT itemResult = dictionary->Item(_variant_t(index, VT_I4), &item);
            // Takes over the reference that Item returned without adding another. An item that
            // fails or is null is skipped and the remaining channels are still listed, whereas a
            // failing channel path below ends the refresh.
            IFdtChannelPtr channel(item, false);
            if (FAILED(itemResult) || channel == nullptr)
                continue;

            BSTR path = nullptr;
            const HRESULT pathResult = channel->GetChannelPath(&path);
            // Owns the BSTR before the result is checked, so it is freed even when CheckResult
            // throws. A path "A/B/CH1" gives the id "CH1".
            const _bstr_t channelPath(path, false);
            CheckResult(pathResult);
            const _bstr_t channelId = CStringUtilities::GetAfterLastOf(channelPath, u"/");

            // The search also sees references added earlier in this loop. With an
            // InternalTopology, a second channel of the same id is therefore dropped; without one,
            // both are written.
            if (hasInternalTopology && IsChannelReferenced(channelId))
                continue;

            // Created only for the first channel that is really listed, so no empty
            // fdt:ChannelReferences appears when all are skipped.
            if (references == nullptr)
            {
                references = CreateElement(u"fdt:ChannelReferences");
                CXMLUtilities::AppendChildAt(Document(), u"//DtmDevice", references, false, true);
            }
            IXMLDOMNodePtr reference = CreateElement(u"fdt:ChannelReference");
            CXMLUtilities::SetAttributeValue(reference, u"", u"idref", _variant_t(channelId));
            // Filled while still detached: if this throws, no half-written reference enters the
            // document.
            FillChannelInformation(channel, reference);
            CXMLUtilities::AppendChild(references, reference, false, false);
        }
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::FillChannels")
}

void CDTMParameterDocumentImpl::FillChannelInformation(IFdtChannelPtr channel, IXMLDOMNodePtr reference)
{
    // The conversion queries the channel for the interface. A channel without it keeps a reference
    // that carries only its idref.
    IChannelConfigurationPtr configuration(channel);
    if (configuration == nullptr)
        return;

    LONG modes = 0;
    CheckResult(configuration->GetChannelModes(&modes));
    BSTR protocolsText = nullptr;
    const HRESULT protocolsResult = configuration->GetSupportedProtocolsXML(&protocolsText);
    const _bstr_t protocols(protocolsText, false);
    // A channel that supports no protocol yet answers "not initialized"
    // without a text: its reference stays bare.
    if (protocolsResult == FrameworkErrorResult(ErrorClassNotInitialized) && protocols.length() == 0)
        return;
    // Tested after the bare case above, whose code is itself a failure. Any other error leaves
    // through FillChannels and ends the whole refresh.
    CheckResult(protocolsResult);
    // An empty text with a success code also leaves the reference bare, so the modes read above
    // are not written either.
    if (protocols.length() == 0)
        return;

    IXMLDOMNodePtr information = CreateElement(u"fdt:ChannelInformation");
    CXMLUtilities::AppendChild(reference, information, false, true);

    IXMLDOMDocument2Ptr protocolsDocument = GetXMLLoader()->LoadFromString(protocols, true, GetNullNamespaceManager());
    IXMLDOMNodeListPtr categories = protocolsDocument->selectNodes(u"//fdt:BusCategory");
    const LONG categoryCount = categories->Getlength();
    // Without categories no fdt:BusCategories is written, while fdt:ChannelModes below is written
    // even when it stays empty.
    if (categoryCount > 0)
    {
        IXMLDOMNodePtr busCategories = CreateElement(u"fdt:BusCategories");
        CXMLUtilities::AppendChild(information, busCategories, false, true);
        for (LONG index = 0; index < categoryCount; ++index)
        {
            // A new element is built in this document and only the busCategory value is copied;
            // other content of the protocol's element is not carried over.
            IXMLDOMNodePtr busCategory = CreateElement(u"fdt:BusCategory");
            const _bstr_t value =
                CXMLUtilities::GetAttributeValue(categories->Getitem(index), u"", u"busCategory", false);
            CXMLUtilities::SetAttributeValue(busCategory, u"", u"busCategory", _variant_t(value));
            CXMLUtilities::AppendChild(busCategories, busCategory, false, false);
        }
    }

    IXMLDOMNodePtr channelModes = CreateElement(u"fdt:ChannelModes");
    for (const ChannelMode& mode : kChannelModes)
    {
        // Bits outside the table are ignored: a mask of 10 (2 + 8) writes moduleSlot only.
        if ((modes & mode.bit) == 0)
            continue;
        IXMLDOMNodePtr channelMode = CreateElement(u"fdt:ChannelMode");
        CXMLUtilities::SetAttributeValue(channelMode, u"", u"channelMode", _variant_t(mode.name));
        CXMLUtilities::AppendChild(channelModes, channelMode, false, false);
    }
    CXMLUtilities::AppendChild(information, channelModes, false, false);
}

void CDTMParameterDocumentImpl::SetDataSetState(int dataSetState)
{
    CXMLUtilities::SetNodeValue(Document(), u"//FDT/@fdt:dataSetState",
                                _variant_t(CFdtEnumConverter::ToString(static_cast<EDataSetState>(dataSetState))));
}

int CDTMParameterDocumentImpl::GetDataSetState()
{
    // Preset, so that the result is defined even if the converter writes nothing.
    EDataSetState state = DataSetState_default;
    CFdtEnumConverter::FromString(CXMLUtilities::GetNodeValue(Document(), u"//FDT/@fdt:dataSetState", false), state);
    return static_cast<int>(state);
}

_bstr_t CDTMParameterDocumentImpl::GetTag()
{
    return CXMLUtilities::GetNodeValue(Document(), u"//FDT/DtmDevice/@fdt:tag", false);
}

void CDTMParameterDocumentImpl::SetTag(_bstr_t tag)
{
    CXMLUtilities::SetNodeValue(Document(), u"//FDT/DtmDevice/@fdt:tag", _variant_t(tag));
}

void CDTMParameterDocumentImpl::SetModifiedInDevice(bool modified)
{
    // Uses SetAttributeValue, unlike the other setters, because the built-in template has no such
    // attribute and it must be created.
    CXMLUtilities::SetAttributeValue(Document(), u"//FDT", u"fdt:modifiedInDevice",
                                     _variant_t(modified ? u"1" : u"0"));
}

bool CDTMParameterDocumentImpl::IsModifiedInDevice()
{
    return CConversions::to_bool(CXMLUtilities::GetNodeValue(Document(), u"//FDT/@fdt:modifiedInDevice", false));
}

_bstr_t CDTMParameterDocumentImpl::GetXML()
{
    // Answers from the kept text without parsing it; before any load that text is empty, which
    // gives "".
    if (m_document == nullptr)
        return _bstr_t(m_xml.c_str());
    return m_document->Getxml();
}

IXMLDOMDocument2Ptr CDTMParameterDocumentImpl::GetDocument()
{
    return Document();
}

IXMLDOMDocument2Ptr CDTMParameterDocumentImpl::Document()
{
    if (m_document == nullptr && !m_xml.empty())
    {
        // The text is cleared only after a successful parse, so a failure here leaves it for the
        // next call. Nothing is translated again: the text was kept after translation, and a tag
        // set since then must stay as written.
        m_document = GetXMLLoader()->LoadFromString(_bstr_t(m_xml.c_str()), false, GetNullNamespaceManager());
        m_xml.clear();
    }
    return m_document;
}

void CDTMParameterDocumentImpl::Compact()
{
    if (m_provider == nullptr || m_document == nullptr)
        return;
    const _bstr_t xml = m_document->Getxml();
    const WCHAR* chars = xml;
    // The text is stored before the DOM is released, so a failed allocation leaves the DOM in use.
    // The null check covers an empty serialization.
    m_xml.assign(chars != nullptr ? chars : u"", xml.length());
    // From here on, changes made through a pointer that GetDocument handed out earlier no longer
    // reach this object.
    m_document = nullptr;
}

bool CDTMParameterDocumentImpl::HasExportedVariables()
{
    return Document()->selectSingleNode(u"/FDT/DtmDevice/ExportedVariables") != nullptr;
}

void CDTMParameterDocumentImpl::SetBusInformation(IBusInformationFragment* busInformation)
{
    if (busInformation == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMParameterDocumentImpl::SetBusInformation"), ErrorInvalidArgument, u"");
    // Fetched before the old element is removed, so a failure in GetNode leaves the document
    // unchanged.
    IXMLDOMNodePtr fragment = busInformation->GetNode();
    RemoveIfPresent(Document()->selectSingleNode(u"//BusInformation"));
    IXMLDOMNodePtr device = Document()->selectSingleNode(u"//DtmDevice");
    if (device == nullptr)
        _com_issue_error(E_POINTER);
    CXMLUtilities::InsertChildInOrder(device, fragment, {_bstr_t(u"fdt:ChannelReferences")});
}

void CDTMParameterDocumentImpl::ReadBusInformation(IBusInformationFragment* busInformation)
{
    if (busInformation == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMParameterDocumentImpl::ReadBusInformation"), ErrorInvalidArgument,
                             u"");
    busInformation->Parse(GetXML());
}

void CDTMParameterDocumentImpl::LoadTemplate(_bstr_t xml)
{
    try
    {
        m_document = nullptr;
        // Without this, a failed load would let Document() bring the previous text back.
        m_xml.clear();
        m_document = GetXMLLoader()->LoadFromString(xml, false, GetNullNamespaceManager());
        if (m_provider != nullptr)
            Translate();
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::LoadTemplate")
}

void CDTMParameterDocumentImpl::LoadTemplateFromFile(_bstr_t path)
{
    try
    {
        m_document = nullptr;
        m_xml.clear();
        // The result stays parsed; with a provider, the next GetParameters turns it into text.
        m_document = GetXMLLoader()->LoadFromFile(path, false, GetNullNamespaceManager());
        if (m_provider != nullptr)
            Translate();
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::LoadTemplateFromFile")
}

void CDTMParameterDocumentImpl::Translate()
{
    try
    {
        CTranslator translator;
        // During a load m_document is already set and is used directly. Called on its own, this
        // first parses any kept text and leaves the document parsed.
        translator.TranslateAttributeValues(IXMLDOMNodePtr(Document()));
    }
    KR70_CATCH_RETHROW(u"CDTMParameterDocumentImpl::Translate")
}
