/*
 * Reads and edits one fdt:DtmDeviceType element, which comes from a text parsed here (ReadFromXML)
 * or from a document handed in (Attach). A lock-guarded holder keeps it as a live DOM node or,
 * after Compact, as text; Node turns the text back into a node on demand, so methods reach the
 * element through Node. Getters of the content and setters first call CheckInitialized. Getters
 * select by query, while the adders build elements and insert them at their place in the child
 * order. Changes made by the setters raise m_dirty, which ReadFromXML, Attach and ResetDirty
 * clear.
 */
#include "Dtm/Documents/DeviceType.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Common/StringUtilities.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/XMLComparer.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Mutex.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace
{
// Namespace given to the elements CreateElement makes. It has to be the one the fdt prefix stands
// for in queries, or the new elements would not be found again.
const _bstr_t kFdtNamespace(u"x-schema:FDTDataTypesSchema.xml");

// Head and tail turn the bus category texts collected by the two Extract methods into one complete
// document; the tail has to close exactly what the head opens.
const char16_t* const kProtocolsHead = u"<?xml version='1.0'?><FDT xmlns='x-schema:DTMProtocolsSchema.xml' "
                                       u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:BusCategories>";
const char16_t* const kProtocolsTail = u"</fdt:BusCategories></FDT>";

// Names of the children that precede a new child of fdt:DtmDeviceType.
const std::list<_bstr_t>& BusCategoriesLeaders()
{
    // The five lists grow in step and together spell the child order: VersionInformation,
    // SupportedLanguages, BusCategories, DeviceIcon, DtmDocuments, DeviceBitmap,
    // ClassificationIds, DataSetFormats. A new kind of child has to be entered in the lists of
    // those that follow it.
    static const std::list<_bstr_t> names{u"fdt:VersionInformation", u"fdt:SupportedLanguages"};
    return names;
}
const std::list<_bstr_t>& DeviceIconLeaders()
{
    static const std::list<_bstr_t> names{u"fdt:VersionInformation", u"fdt:SupportedLanguages", u"fdt:BusCategories"};
    return names;
}
const std::list<_bstr_t>& DtmDocumentsLeaders()
{
    static const std::list<_bstr_t> names{u"fdt:VersionInformation", u"fdt:SupportedLanguages", u"fdt:BusCategories",
                                          u"fdt:DeviceIcon"};
    return names;
}
const std::list<_bstr_t>& DeviceBitmapLeaders()
{
    static const std::list<_bstr_t> names{u"fdt:VersionInformation", u"fdt:SupportedLanguages", u"fdt:BusCategories",
                                          u"fdt:DeviceIcon", u"fdt:DtmDocuments"};
    return names;
}
const std::list<_bstr_t>& DataSetFormatsLeaders()
{
    // ClassificationIds is listed although no method here creates it: a loaded text may contain
    // it, and DataSetFormats has to come after it.
    static const std::list<_bstr_t> names{u"fdt:VersionInformation", u"fdt:SupportedLanguages", u"fdt:BusCategories",
                                          u"fdt:DeviceIcon",         u"fdt:DtmDocuments",       u"fdt:DeviceBitmap",
                                          u"fdt:ClassificationIds"};
    return names;
}

_bstr_t GraphicStateText(LONG graphicState)
{
    // The cast does not check the range; what a number outside the enumeration gives is up to the
    // converter.
    return CFdtEnumConverter::ToString(static_cast<EDocumentClass>(graphicState));
}

_bstr_t AttributeOf(IXMLDOMNodePtr node, const char16_t* name)
{
    // The empty path addresses the node itself, and a missing attribute is no error.
    return CXMLUtilities::GetAttributeValue(node, u"", name, false);
}

// The path of the first graphic of the list drawn for the state; "" when none is.
_bstr_t PathOfState(IXMLDOMNodeListPtr graphics, const _bstr_t& state)
{
    // nextNode moves the list's own cursor, so the list has to be fresh: one already walked in
    // part would go on from where it stopped.
    for (IXMLDOMNodePtr graphic = graphics->nextNode(); graphic != nullptr; graphic = graphics->nextNode())
        if (AttributeOf(graphic, u"deviceGraphicState") == state)
            return AttributeOf(graphic, u"path");
    return _bstr_t(u"");
}

// The text a device type was last kept as, for the process: every object of
// the same device type keeps the same text when it goes idle, so the next one
// to keep an equal text shares it instead of holding a copy of its own. Only
// a weak reference is held here: the text goes with its last holder.
// Any thread; the lock guards the reference while it is compared and replaced.
class CKeptTexts
{
public:
    // Compares with the last kept text alone. Keeping A twice, with the first result still held,
    // gives the same string; keeping A, B, A makes three strings even while the first A is still
    // held.
    static std::shared_ptr<const std::u16string> Keep(std::u16string_view text)
    {
        CKeptTexts& kept = The();
        Threading::CMutexLock lock(kept.m_lock);
        // lock() gives a strong reference or null, so the text cannot vanish while it is being
        // compared.
        if (std::shared_ptr<const std::u16string> last = kept.m_last.lock(); last != nullptr && *last == text)
            return last;
        // Not made with make_shared: the weak reference must not hold the text.
        std::shared_ptr<const std::u16string> made(new std::u16string(text));
        kept.m_last = made;
        return made;
    }

private:
    static CKeptTexts& The()
    {
        static CKeptTexts kept;
        return kept;
    }
    Threading::CMutex m_lock;
    std::weak_ptr<const std::u16string> m_last KR70_GUARDED_BY(m_lock);
};
} // namespace

std::shared_ptr<const std::u16string> CDeviceType::KeepText(std::u16string_view text)
{
    return CKeptTexts::Keep(text);
}

CDeviceType::CDeviceType() = default;

CDeviceType::CDeviceType(const _bstr_t& xml, IDTMStatus* status) : m_status(status)
{
    ReadFromXML(xml);
    // Has to follow ReadFromXML, which clears the flag: an object built from a text counts as
    // changed, one that reads a text later does not.
    m_dirty = true;
}

CDeviceType::~CDeviceType() = default;

// ownDocument tells Compact whether the document may be given up: true from ReadFromXML, false
// from Attach.
std::shared_ptr<CDeviceType::Element> CDeviceType::MakeElement(IXMLDOMNodePtr node, IXMLDOMDocument2Ptr document,
                                                             bool ownDocument)
{
    return std::make_shared<Element>(std::move(node), std::move(document), ownDocument);
}

// Gives the live node, or null without an element. An element kept as text is parsed and swapped
// in under the holder's lock, so callers arriving at the same time get the same node and the text
// is parsed once.
IXMLDOMNodePtr CDeviceType::Node() const
{
    if (m_element == nullptr)
        return nullptr;
    Element& element = *m_element;
    Threading::CMutexLock lock(element.lock);
    if (element.node == nullptr && element.xml != nullptr)
    {
        // The text is the whole document the element was read from, so its
        // first device type is the element again.
        IXMLDOMDocument2Ptr document =
            GetXMLLoader()->LoadFromString(_bstr_t(element.xml->c_str()), false, GetFdtCommonNamespaceManager());
        IXMLDOMNodePtr node = document->selectSingleNode(u"//fdt:DtmDeviceType");
        if (node == nullptr)
            throw CBaseException(KR70_POSITION(u"CDeviceType::Node"), ErrorInvalidXmlFormat, _bstr_t(element.xml->c_str()));
        // The three fields change together, after the parse and the lookup succeeded. If either
        // throws, the text is still in place and the next call can try again.
        element.document = document;
        element.node = node;
        element.xml = nullptr;
    }
    return element.node;
}

IXMLDOMDocument2Ptr CDeviceType::Document() const
{
    if (m_element == nullptr)
        return nullptr;
    // Called for its effect: it restores the document from kept text. It has to run ahead of the
    // lock below because it takes the same lock itself.
    Node();
    Threading::CMutexLock lock(m_element->lock);
    return m_element->document;
}

// Trades the DOM of an idle object for its text, to be undone by the next call of Node. Node
// pointers handed out earlier keep the old DOM alive, and changes made through them no longer
// reach this element.
void CDeviceType::Compact()
{
    if (m_element == nullptr)
        return;
    Threading::CMutexLock lock(m_element->lock);
    // An attached element lives in a document that others use too. Replacing it by text would cut
    // that tie, and later edits would go to a private copy. A null document also covers an element
    // that is already text.
    if (!m_element->ownDocument || m_element->document == nullptr)
        return;
    const _bstr_t xml = m_element->document->Getxml();
    const WCHAR* chars = xml;
    // An empty text could not be parsed back, so the DOM stays.
    if (chars == nullptr || xml.length() == 0)
        return;
    // Text of the whole document, not of the node, so that the query in Node finds the element
    // again. Set before the DOM is released: if keeping the text throws, the element is still
    // complete.
    m_element->xml = KeepText(std::u16string_view(chars, xml.length()));
    m_element->node = nullptr;
    m_element->document = nullptr;
}

// Null without an element and also while the element is live. The returned pointer keeps the text
// alive even when Node drops the holder's reference.
std::shared_ptr<const std::u16string> CDeviceType::KeptText() const
{
    if (m_element == nullptr)
        return nullptr;
    Threading::CMutexLock lock(m_element->lock);
    return m_element->xml;
}

bool CDeviceType::HasElement() const
{
    if (m_element == nullptr)
        return false;
    Threading::CMutexLock lock(m_element->lock);
    // Either form counts, so the check does not cause kept text to be parsed.
    return m_element->node != nullptr || m_element->xml != nullptr;
}

void CDeviceType::CheckInitialized(const char16_t* method) const
{
    // The error's position carries the name of the calling method, which is why callers pass their
    // own.
    if (!HasElement())
        throw CBaseException(FormatLocation(method, __FILE__, __LINE__), ErrorClassNotInitialized, u"");
}

// ---- IPersistence ----------------------------------------------------------------------------------

void CDeviceType::ReadFromXML(const _bstr_t& xml)
{
    try
    {
        GetLogger()->Log(5, u"", KR70_POSITION(u"CDeviceType::ReadFromXML"), u"", u"");
        // Loaded without validation; that the text holds a device type is checked below. With
        // several, the first in document order is taken.
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
        IXMLDOMNodePtr node = document->selectSingleNode(u"//fdt:DtmDeviceType");
        if (node == nullptr)
            throw CBaseException(KR70_POSITION(u"CDeviceType::ReadFromXML"), ErrorInvalidXmlFormat, xml);
        // A new holder is installed, and not before the element was found: a refused text leaves
        // the previous element and its dirty flag in place.
        m_element = MakeElement(node, document, true);
        m_dirty = false;
    }
    KR70_CATCH_RETHROW(u"CDeviceType::ReadFromXML")
}

_bstr_t CDeviceType::WriteToXML()
{
    CheckInitialized(u"CDeviceType::WriteToXML");
    // Text of the element alone, whereas Compact keeps that of the whole document.
    return Node()->Getxml();
}

bool CDeviceType::IsDirty()
{
    return m_dirty;
}

void CDeviceType::ResetDirty()
{
    m_dirty = false;
}

// Works on the given node in place, without a copy. The status pointer may be null;
// SetDeviceTypeInformationFromFile tests it before use.
void CDeviceType::Attach(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr node, IDTMStatus* status)
{
    m_element = MakeElement(node, document, false);
    m_status = status;
    m_dirty = false;
}

IXMLDOMNodePtr CDeviceType::GetNode()
{
    CheckInitialized(u"CDeviceType::GetNode");
    // Deep clone without a parent, so the caller can append it elsewhere while this element stays
    // in its tree.
    return Node()->cloneNode(VARIANT_TRUE);
}

void CDeviceType::CopyTo(CDeviceType& target)
{
    target = *this;
}

bool CDeviceType::IsEqual(CDeviceType& other)
{
    // Node gives up its lock on return, so two threads comparing a with b and b with a cannot
    // block each other here.
    const IXMLDOMNodePtr mine = Node();
    const IXMLDOMNodePtr others = other.Node();
    // Two objects without an element are equal; one with and one without are not.
    if (mine == nullptr || others == nullptr)
        return mine == nullptr && others == nullptr;
    CXMLComparer comparer;
    return comparer.Compare(mine, others);
}

// ---- Reading -----------------------------------------------------------------------------------

_bstr_t CDeviceType::ReadText(const _bstr_t& xpath, bool required, const char16_t* method)
{
    // A null method name skips the check.
    if (method != nullptr)
        CheckInitialized(method);
    return CXMLUtilities::GetNodeValue(Node(), xpath, required);
}

ULONG CDeviceType::ReadNumber(const _bstr_t& xpath, const char16_t* method)
{
    // Optional for the lookup, not for the conversion: a missing attribute arrives as empty text,
    // which the decimal conversion refuses. "17" gives 17.
    const _bstr_t text = ReadText(xpath, false, method);
    return CConversions::to_ulong(static_cast<const WCHAR*>(text), 10);
}

// Without a date attribute the result is empty; unformatted it is the value as text; formatted it
// is month/day/year without regard to the user's locale.
_bstr_t CDeviceType::GetVerInfo_Date(bool formatted)
{
    CheckInitialized(u"CDeviceType::GetVerInfo_Date");
    _bstr_t result(u"");
    IXMLDOMNodePtr attribute = Node()->selectSingleNode(u"fdt:VersionInformation/@date");
    if (attribute == nullptr)
        return result;
    const _variant_t value = attribute->GetnodeValue();
    result = _bstr_t(value);
    if (!formatted)
        return result;

    _variant_t date(value);
    // A value already typed as a date is used as it is. Other types go through the OLE conversion,
    // whose failure leaves as a _com_error.
    if (date.vt != VT_DATE)
    {
        VARIANT converted;
        VariantInit(&converted);
        const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_DATE);
        if (FAILED(hr))
            _com_issue_error(hr);
        // The false makes _variant_t take over the converted value instead of copying it, so it is
        // cleared once, by date.
        date = _variant_t(converted, false);
    }
    // The short date of the DTM's default locale (English, United States).
    SYSTEMTIME fields{};
    // A date that cannot be split into fields gives an empty text, not an error.
    if (!VariantTimeToSystemTime(date.date, &fields))
        return _bstr_t(u"");
    WCHAR text[32];
    // Month and day are not padded, the year has at least four digits: 5 March 2010 gives
    // "3/5/2010". Even "12/31/9999" takes ten of the 32 characters.
    swprintf_s(text, u"%u/%u/%04u", static_cast<unsigned>(fields.wMonth), static_cast<unsigned>(fields.wDay),
               static_cast<unsigned>(fields.wYear));
    return _bstr_t(text);
}

_bstr_t CDeviceType::GetVerInfo_Version() { return ReadText(u"fdt:VersionInformation/@version", false, u"CDeviceType::GetVerInfo_Version"); }

// The one text read as required: without a name the call fails, where the other text getters
// accept a missing attribute.
_bstr_t CDeviceType::GetVerInfo_Name() { return ReadText(u"fdt:VersionInformation/@name", true, u"CDeviceType::GetVerInfo_Name"); }

_bstr_t CDeviceType::GetVerInfo_Vendor() { return ReadText(u"fdt:VersionInformation/@vendor", false, u"CDeviceType::GetVerInfo_Vendor"); }

_bstr_t CDeviceType::GetDeviceTypeInformation() { return ReadText(u"@deviceTypeInformation", false, u"CDeviceType::GetDeviceTypeInformation"); }

_bstr_t CDeviceType::GetSubDeviceType() { return ReadText(u"@subDeviceType", false, u"CDeviceType::GetSubDeviceType"); }

ULONG CDeviceType::GetManufacturerId() { return ReadNumber(u"@manufacturerId", u"CDeviceType::GetManufacturerId"); }

ULONG CDeviceType::GetDeviceTypeId() { return ReadNumber(u"@deviceTypeId", u"CDeviceType::GetDeviceTypeId"); }

_bstr_t CDeviceType::GetDeviceTypeInformationPath() { return ReadText(u"@deviceTypeInformationPath", false, u"CDeviceType::GetDeviceTypeInformationPath"); }

_bstr_t CDeviceType::GetDtmDevTypeID() { return ReadText(u"@dtmDevTypeID", false, u"CDeviceType::GetDtmDevTypeID"); }

ULONG CDeviceType::GetDtmDevTypeIDVersion() { return ReadNumber(u"@dtmDevTypeIDVersion", u"CDeviceType::GetDtmDevTypeIDVersion"); }

_bstr_t CDeviceType::GetDeviceIcon(LONG graphicState)
{
    // Stands ahead of the try block, so that a missing element is reported to the caller, while
    // failures of the lookup itself end in the log macro and the result read so far is returned.
    CheckInitialized(u"CDeviceType::GetDeviceIcon");
    _bstr_t result(u"");
    try
    {
        const _bstr_t state = GraphicStateText(graphicState);
        IXMLDOMNodeListPtr icons = Node()->selectNodes(u".//fdt:DeviceIcon");
        const LONG count = icons->Getlength();
        // A single icon without a state answers for whichever state is asked; a single icon with
        // another state gives an empty path. With several, the first whose state equals the
        // requested text is taken.
        if (count == 1)
        {
            IXMLDOMNodePtr icon = icons->Getitem(0);
            const _bstr_t iconState = AttributeOf(icon, u"deviceGraphicState");
            if (iconState.length() == 0 || iconState == state)
                result = AttributeOf(icon, u"path");
        }
        else
        {
            result = PathOfState(icons, state);
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"")
    return result;
}

_bstr_t CDeviceType::GetDeviceBitmap(LONG graphicState)
{
    CheckInitialized(u"CDeviceType::GetDeviceBitmap");
    _bstr_t result(u"");
    try
    {
        const _bstr_t state = GraphicStateText(graphicState);
        // No special case for a single bitmap, unlike the icon: its state has to match too.
        result = PathOfState(Node()->selectNodes(u".//fdt:DeviceBitmap"), state);
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"")
    return result;
}

// True when a matching document with a known location child was found. The label is set as soon as
// a document matches and parameters for an executable alone, so the outputs mean something
// together with true.
bool CDeviceType::GetDtmDocument(LONG classification, ULONG languageId, LONG& kind, _bstr_t& label, _bstr_t& location,
                                 _bstr_t& parameters)
{
    CheckInitialized(u"CDeviceType::GetDtmDocument");
    bool found = false;
    try
    {
        // Both parts of the query are fixed vocabulary: the classification
        // text of the enumeration table and an unsigned number.
        const _bstr_t classificationText = CFdtEnumConverter::ToString(static_cast<EDocumentKind>(classification));
        _bstr_t query = _bstr_t(u".//fdt:DtmDocument[@documentClassification='") + classificationText + _bstr_t(u"'");
        // The language narrows the query when at least one document of the device type, of
        // whatever classification, names a language; documents without one then no longer match.
        // If none does, a request for language 9 is answered by classification alone, as is
        // language 0.
        if (languageId != 0 && Node()->selectSingleNode(u".//fdt:DtmDocument[@documentLanguageId]") != nullptr)
            query += _bstr_t(u" and @documentLanguageId='") + CConversions::to_string(languageId) + _bstr_t(u"'");
        query += _bstr_t(u"]");

        IXMLDOMNodePtr document = Node()->selectSingleNode(query);
        if (document != nullptr)
        {
            label = AttributeOf(document, u"label");
            // File, URL and executable are tried in this order, and the first child present
            // decides the kind. A document with none of them leaves found false.
            if (IXMLDOMNodePtr file = document->selectSingleNode(u"fdt:DocumentFile"); file != nullptr)
            {
                kind = DocumentLocation_file;
                location = AttributeOf(file, u"file");
                found = true;
            }
            else if (IXMLDOMNodePtr url = document->selectSingleNode(u"fdt:DocumentUrl"); url != nullptr)
            {
                kind = DocumentLocation_url;
                location = AttributeOf(url, u"url");
                found = true;
            }
            else if (IXMLDOMNodePtr exe = document->selectSingleNode(u"fdt:DocumentExe"); exe != nullptr)
            {
                kind = DocumentLocation_exe;
                location = AttributeOf(exe, u"file");
                parameters = AttributeOf(exe, u"parameters");
                found = true;
            }
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"")
    return found;
}

_bstr_t CDeviceType::GetCurrentDataSetFormat()
{
    CheckInitialized(u"CDeviceType::GetCurrentDataSetFormat");
    _bstr_t result(u"");
    try
    {
        // Reads back the ID that AddCurrentDataSetFormat writes; an empty result stands for no
        // current format.
        result = CXMLUtilities::GetAttributeValue(Node(), u".//fdt:DataSetFormats/fdt:Current", u"dataSetID", false);
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"")
    return result;
}

_bstr_t CDeviceType::ExtractSupportedProtocols()
{
    CheckInitialized(u"CDeviceType::ExtractSupportedProtocols");
    // One "supported" entry is enough. A category that also has a "required" entry is given by
    // both Extract methods, and in both with its full text.
    IXMLDOMNodeListPtr busCategories =
        Node()->selectNodes(u".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='supported']");
    // No match is an error to the caller, not an empty protocol document.
    if (busCategories->Getlength() == 0)
        throw CBaseException(KR70_POSITION(u"CDeviceType::ExtractSupportedProtocols"), ErrorNoProtocols, u"");
    _bstr_t protocols(kProtocolsHead);
    for (IXMLDOMNodePtr busCategory = busCategories->nextNode(); busCategory != nullptr;
         busCategory = busCategories->nextNode())
        protocols += busCategory->Getxml();
    protocols += _bstr_t(kProtocolsTail);
    return protocols;
}

_bstr_t CDeviceType::ExtractRequiredProtocols()
{
    CheckInitialized(u"CDeviceType::ExtractRequiredProtocols");
    _bstr_t protocols(kProtocolsHead);
    LONG count = 0;
    // The two passes select separate sets, a "required" entry here and no entry at all below, so
    // no category is added twice. Their order matters: the second pass gives its categories a
    // "required" entry, and a query run after it would find them here as well.
    IXMLDOMNodeListPtr required =
        Node()->selectNodes(u".//fdt:BusCategory[fdt:CommunicationTypeEntry/@communicationType='required']");
    for (IXMLDOMNodePtr busCategory = required->nextNode(); busCategory != nullptr; busCategory = required->nextNode())
    {
        protocols += busCategory->Getxml();
        ++count;
    }
    // A bus category without communication entry counts as required; it keeps the entry added here.
    IXMLDOMNodeListPtr withoutEntry = Node()->selectNodes(u".//fdt:BusCategory[not(fdt:CommunicationTypeEntry)]");
    for (IXMLDOMNodePtr busCategory = withoutEntry->nextNode(); busCategory != nullptr;
         busCategory = withoutEntry->nextNode())
    {
        IXMLDOMElementPtr entry =
            CreateElement(u"fdt:CommunicationTypeEntry", u"CDeviceType::ExtractRequiredProtocols");
        SetAttribute(entry, u"communicationType", u"required");
        CXMLUtilities::InsertChildInOrder(busCategory, entry, {});
        protocols += busCategory->Getxml();
        ++count;
    }
    protocols += _bstr_t(kProtocolsTail);
    if (count == 0)
        throw CBaseException(KR70_POSITION(u"CDeviceType::ExtractRequiredProtocols"), ErrorNoProtocols, u"");
    // The assembled text is checked before it is handed out; ExtractSupportedProtocols returns its
    // text without this step.
    GetXMLLoader()->Validate(KR70_POSITION(u"CDeviceType::ExtractRequiredProtocols"), protocols, true);
    return protocols;
}

bool CDeviceType::HasProtocol(const _bstr_t& protocolId)
{
    CheckInitialized(u"CDeviceType::HasProtocol");
    // Looks at the IDs alone; whether the protocol is required or supported plays no part.
    IXMLDOMNodeListPtr ids = Node()->selectNodes(u".//fdt:BusCategory/@busCategory");
    for (IXMLDOMNodePtr id = ids->nextNode(); id != nullptr; id = ids->nextNode())
        if (CStringUtilities::IsEqual(id->Gettext(), protocolId, true))
            return true;
    return false;
}

// ---- Construction ------------------------------------------------------------------------------

IXMLDOMElementPtr CDeviceType::CreateElement(const _bstr_t& qualifiedName, const char16_t* method)
{
    // A node is created by the document it will live in: the holder's document or, when there is
    // none, the owner of the node.
    IXMLDOMDocumentPtr document = Document() != nullptr ? IXMLDOMDocumentPtr(Document()) : Node()->GetownerDocument();
    IXMLDOMElementPtr element;
    try
    {
        // The new element is not in the tree yet; inserting it is up to the caller.
        element = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), qualifiedName, kFdtNamespace);
    }
    catch (const _com_error&)
    {
        // A COM failure and a null result end in the same error below.
        element = nullptr;
    }
    if (element == nullptr)
        throw CBaseException(FormatLocation(method, __FILE__, __LINE__), ErrorOutOfMemory, u"");
    return element;
}

void CDeviceType::SetAttribute(IXMLDOMNodePtr element, const _bstr_t& name, const _bstr_t& value)
{
    // Writes to the element itself and leaves m_dirty alone: the element may not be in the tree
    // yet, so the callers raise the flag once the device type has really changed.
    CXMLUtilities::SetAttributeValue(element, u"", name, _variant_t(value));
}

IXMLDOMNodePtr CDeviceType::GetOrCreateContainer(const _bstr_t& xpath, const _bstr_t& qualifiedName,
                                                 const std::list<_bstr_t>& leadingNames, const char16_t* method)
{
    IXMLDOMNodePtr container = Node()->selectSingleNode(xpath);
    if (container != nullptr)
        return container;
    CXMLUtilities::InsertChildInOrder(Node(), CreateElement(qualifiedName, method), leadingNames);
    // Raised right after the insert: from here on the device type has changed, even if a later
    // step of the caller fails.
    m_dirty = true;
    // Looked up again to return the node as it stands in the tree, which also shows that the
    // insert took effect.
    container = Node()->selectSingleNode(xpath);
    if (container == nullptr)
        throw CBaseException(FormatLocation(method, __FILE__, __LINE__), ErrorOutOfMemory, u"");
    return container;
}

// Failures of the write reach the caller here and in SetDeviceTypeId, unlike in the setters that
// go through SetAttributeLogged. m_dirty is raised after the write, so a failed one does not count
// as a change.
void CDeviceType::SetSubDeviceType(const _bstr_t& subDeviceType)
{
    CheckInitialized(u"CDeviceType::SetSubDeviceType");
    SetAttribute(Node(), u"subDeviceType", subDeviceType);
    m_dirty = true;
}

void CDeviceType::SetDeviceTypeId(ULONG deviceTypeId)
{
    CheckInitialized(u"CDeviceType::SetDeviceTypeId");
    SetAttribute(Node(), u"deviceTypeId", CConversions::to_string(deviceTypeId));
    m_dirty = true;
}

void CDeviceType::SetDeviceTypeInformationFromFile(const _bstr_t& path)
{
    CheckInitialized(u"CDeviceType::SetDeviceTypeInformationFromFile");
    try
    {
        // Binary, so that the end position is the byte count and no line ends are converted.
        std::ifstream file(ToFileSystemPath(path), std::ios::binary);
        if (!file.is_open())
            throw CBaseException(KR70_POSITION(u"CDeviceType::SetDeviceTypeInformationFromFile"), ErrorMissingFile,
                                 u"");
        file.seekg(0, std::ios::end);
        const std::streamoff end = file.tellg();
        file.seekg(0, std::ios::beg);
        // tellg gives -1 on failure. The test has to come before the cast, which would turn -1
        // into a huge unsigned size.
        if (end < 0)
            throw CBaseException(KR70_POSITION(u"CDeviceType::SetDeviceTypeInformationFromFile"), ErrorMissingFile,
                                 u"");
        const auto size = static_cast<std::uintmax_t>(end);
        // The content becomes one attribute of the device type, which the DTM
        // keeps in memory, stores in its data set and sends to the frame.
        if (size > kMaxInformationFileSize)
            throw CBaseException(KR70_POSITION(u"CDeviceType::SetDeviceTypeInformationFromFile"), ErrorInvalidArgument,
                                 _bstr_t(u"File too large: ") + path);
        // An empty file counts as read: the information attribute is not touched, but the path may
        // still be recorded below.
        bool complete = size == 0;
        if (size > 0)
        {
            std::string buffer(static_cast<std::size_t>(size), '\0');
            file.read(buffer.data(), static_cast<std::streamsize>(size));
            // Fewer bytes than measured means the read failed or the file shrank; then neither the
            // information nor the path is written.
            if (static_cast<std::uintmax_t>(file.gcount()) == size)
            {
                // Text up to the first zero byte, as UTF-8 (the narrow code page here).
                SetAttribute(Node(), u"deviceTypeInformation", _bstr_t(buffer.c_str()));
                m_dirty = true;
                complete = true;
            }
        }
        // The path names the file the information came from: only when it did.
        if (complete && m_status != nullptr && m_status->IsFdt121())
        {
            SetAttribute(Node(), u"deviceTypeInformationPath", path);
            m_dirty = true;
        }
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CDeviceType::SetDeviceTypeInformationFromFile")
}

void CDeviceType::SetDeviceTypeInformationFromString(const _bstr_t& information)
{
    SetAttributeLogged(u"deviceTypeInformation", information, u"CDeviceType::SetDeviceTypeInformationFromString");
}

void CDeviceType::SetDtmDevTypeID(const _bstr_t& dtmDevTypeID)
{
    SetAttributeLogged(u"dtmDevTypeID", dtmDevTypeID, u"CDeviceType::SetDtmDevTypeID");
}

void CDeviceType::SetAttributeLogged(const _bstr_t& name, const _bstr_t& value, const char16_t* method)
{
    // Outside the try block, so a missing element is thrown to the caller; a failed write goes to
    // the log macro with the name of the calling setter.
    CheckInitialized(method);
    try
    {
        SetAttribute(Node(), name, value);
        m_dirty = true;
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
}

void CDeviceType::SetDtmDevTypeIDVersion(LONG version)
{
    CheckInitialized(u"CDeviceType::SetDtmDevTypeIDVersion");
    // The throw for a negative value is caught in this method: -1 leaves the stored version and
    // m_dirty as they were, while 0 is accepted.
    try
    {
        // GetDtmDevTypeIDVersion reads an unsigned number: a minus sign
        // written here could never be read back.
        if (version < 0)
            throw CBaseException(KR70_POSITION(u"CDeviceType::SetDtmDevTypeIDVersion"), ErrorInvalidArgument,
                                 CConversions::to_string(version));
        SetAttribute(Node(), u"dtmDevTypeIDVersion", CConversions::to_string(version));
        m_dirty = true;
    }
    KR70_CATCH_LOG(_bstr_t(u""), u"CDeviceType::SetDtmDevTypeIDVersion")
}

void CDeviceType::SetVersionInfo(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version,
                                 const _bstr_t& date)
{
    CheckInitialized(u"CDeviceType::SetVersionInfo");
    try
    {
        IXMLDOMNodePtr versionInformation = Node()->selectSingleNode(u"./fdt:VersionInformation");
        if (versionInformation == nullptr)
        {
            // The empty list names no predecessors, as VersionInformation comes first in the child
            // order.
            CXMLUtilities::InsertChildInOrder(
                Node(), CreateElement(u"fdt:VersionInformation", u"CDeviceType::SetVersionInfo"), {});
            m_dirty = true;
            versionInformation = Node()->selectSingleNode(u"./fdt:VersionInformation");
            if (versionInformation == nullptr)
                throw CBaseException(KR70_POSITION(u"CDeviceType::SetVersionInfo"), ErrorOutOfMemory, u"");
        }
        // The four attributes are written whatever their text, so a caller that wants to change
        // one has to pass the current values of the others.
        SetAttribute(versionInformation, u"name", name);
        SetAttribute(versionInformation, u"vendor", vendor);
        SetAttribute(versionInformation, u"version", version);
        SetAttribute(versionInformation, u"date", date);
        m_dirty = true;
    }
    KR70_CATCH_RETHROW(u"CDeviceType::SetVersionInfo")
}

void CDeviceType::AddDeviceIcon(LONG graphicState, const _bstr_t& path)
{
    CheckInitialized(u"CDeviceType::AddDeviceIcon");
    // The value 3 asks for an icon without a state. If one exists its path is replaced, so
    // repeated calls do not pile up. Icons with a state are added without looking for one of the
    // same state.
    constexpr LONG kNoGraphicState = 3;
    IXMLDOMNodePtr iconWithoutState = Node()->selectSingleNode(u".//fdt:DeviceIcon[not(@deviceGraphicState)]");
    if (graphicState == kNoGraphicState && iconWithoutState != nullptr)
    {
        SetAttribute(iconWithoutState, u"path", path);
        m_dirty = true;
        return;
    }
    IXMLDOMElementPtr icon = CreateElement(u"fdt:DeviceIcon", u"CDeviceType::AddDeviceIcon");
    if (graphicState != kNoGraphicState)
        SetAttribute(icon, u"deviceGraphicState", GraphicStateText(graphicState));
    SetAttribute(icon, u"path", path);
    CXMLUtilities::InsertChildInOrder(Node(), icon, DeviceIconLeaders());
    m_dirty = true;
}

void CDeviceType::AddDeviceBitmap(LONG graphicState, const _bstr_t& path)
{
    CheckInitialized(u"CDeviceType::AddDeviceBitmap");
    IXMLDOMElementPtr bitmap = CreateElement(u"fdt:DeviceBitmap", u"CDeviceType::AddDeviceBitmap");
    // Written for whatever state is passed: there is no value for "no state" as with icons.
    SetAttribute(bitmap, u"deviceGraphicState", GraphicStateText(graphicState));
    SetAttribute(bitmap, u"path", path);
    CXMLUtilities::InsertChildInOrder(Node(), bitmap, DeviceBitmapLeaders());
    m_dirty = true;
}

void CDeviceType::AddDtmDocument(LONG classification, ULONG languageId, LONG kind, const _bstr_t& label,
                                 const _bstr_t& location, const _bstr_t& parameters)
{
    CheckInitialized(u"CDeviceType::AddDtmDocument");
    // The document is put together outside the tree and inserted last. If a step before that
    // fails, for instance for an unknown kind, the device type is unchanged and no empty
    // DtmDocuments is left behind.
    IXMLDOMElementPtr document = CreateElement(u"fdt:DtmDocument", u"CDeviceType::AddDtmDocument");
    SetAttribute(document, u"label", label);
    SetAttribute(document, u"documentClassification",
                 CFdtEnumConverter::ToString(static_cast<EDocumentKind>(classification)));
    // 0 stands for no language, matching GetDtmDocument, where 0 leaves the language out of the
    // query.
    if (languageId != 0)
        SetAttribute(document, u"documentLanguageId", CConversions::to_string(languageId));

    IXMLDOMElementPtr child;
    // The kind chooses the child element and the attribute that carries the location: "file" for a
    // file and an executable, "url" for a URL. GetDtmDocument reads the same names back, so both
    // have to change together.
    switch (kind)
    {
    case DocumentLocation_file:
        child = CreateElement(u"fdt:DocumentFile", u"CDeviceType::AddDtmDocument");
        SetAttribute(child, u"file", location);
        break;
    case DocumentLocation_url:
        child = CreateElement(u"fdt:DocumentUrl", u"CDeviceType::AddDtmDocument");
        SetAttribute(child, u"url", location);
        break;
    case DocumentLocation_exe:
        child = CreateElement(u"fdt:DocumentExe", u"CDeviceType::AddDtmDocument");
        SetAttribute(child, u"file", location);
        SetAttribute(child, u"parameters", parameters);
        break;
    default:
        break; // no child: appending it fails in the DOM below
    }
    CXMLUtilities::AppendChild(document, child, false, true);

    IXMLDOMNodePtr documents = GetOrCreateContainer(u".//fdt:DtmDocuments", u"fdt:DtmDocuments", DtmDocumentsLeaders(),
                                                    u"CDeviceType::AddDtmDocument");
    CXMLUtilities::AppendChild(documents, document, false, true);
    m_dirty = true;
}

void CDeviceType::AddBusCategory(const _bstr_t& protocolId, const _bstr_t& protocolName, LONG communicationType)
{
    CheckInitialized(u"CDeviceType::AddBusCategory");
    IXMLDOMNodePtr busCategories = GetOrCreateContainer(u".//fdt:BusCategories", u"fdt:BusCategories",
                                                        BusCategoriesLeaders(), u"CDeviceType::AddBusCategory");
    IXMLDOMElementPtr busCategory = CreateElement(u"fdt:BusCategory", u"CDeviceType::AddBusCategory");
    SetAttribute(busCategory, u"busCategory", protocolId);
    if (protocolName.length() != 0)
        SetAttribute(busCategory, u"busCategoryName", protocolName);
    // Type 0 gives a "supported" entry, 1 a "required" one and 2 both. Another value gives none,
    // and ExtractRequiredProtocols later counts such a category as required.
    if (communicationType == 1 || communicationType == 2)
    {
        IXMLDOMElementPtr entry = CreateElement(u"fdt:CommunicationTypeEntry", u"CDeviceType::AddBusCategory");
        SetAttribute(entry, u"communicationType", CFdtEnumConverter::ToString(SupportLevel_required));
        CXMLUtilities::AppendChild(busCategory, entry, false, true);
    }
    if (communicationType == 0 || communicationType == 2)
    {
        IXMLDOMElementPtr entry = CreateElement(u"fdt:CommunicationTypeEntry", u"CDeviceType::AddBusCategory");
        SetAttribute(entry, u"communicationType", CFdtEnumConverter::ToString(SupportLevel_supported));
        CXMLUtilities::AppendChild(busCategory, entry, false, true);
    }
    CXMLUtilities::AppendChild(busCategories, busCategory, false, true);
    m_dirty = true;
}

void CDeviceType::AddCurrentDataSetFormat(const _bstr_t& dataSetId, const _bstr_t& description)
{
    CheckInitialized(u"CDeviceType::AddCurrentDataSetFormat");
    // Used on the two paths without an fdt:Current. An empty description leaves the attribute out.
    auto createCurrent = [&]() {
        IXMLDOMElementPtr current = CreateElement(u"fdt:Current", u"CDeviceType::AddCurrentDataSetFormat");
        SetAttribute(current, u"dataSetID", dataSetId);
        if (description.length() != 0)
            SetAttribute(current, u"description", description);
        return current;
    };

    IXMLDOMNodePtr formats = Node()->selectSingleNode(u".//fdt:DataSetFormats");
    if (formats == nullptr)
    {
        IXMLDOMElementPtr newFormats = CreateElement(u"fdt:DataSetFormats", u"CDeviceType::AddCurrentDataSetFormat");
        CXMLUtilities::InsertChildInOrder(Node(), newFormats, DataSetFormatsLeaders());
        // Raised before the child is made: the container is already in the tree, so the device
        // type has changed even if the next step fails.
        m_dirty = true;
        CXMLUtilities::AppendChild(newFormats, createCurrent(), false, true);
    }
    else if (IXMLDOMNodePtr current = Node()->selectSingleNode(u".//fdt:Current"); current != nullptr)
    {
        // An existing entry is updated in place, so there is no second fdt:Current. Its
        // description is overwritten even by an empty text, so that the old one does not stay with
        // the new ID.
        SetAttribute(current, u"dataSetID", dataSetId);
        SetAttribute(current, u"description", description);
    }
    else
    {
        CXMLUtilities::AppendChild(formats, createCurrent(), false, true);
    }
    m_dirty = true;
}

void CDeviceType::AddSupportedDataSetFormat(const _bstr_t& dataSetId, LONG levelOfSupport, const _bstr_t& description)
{
    CheckInitialized(u"CDeviceType::AddSupportedDataSetFormat");
    IXMLDOMNodePtr formats = Node()->selectSingleNode(u".//fdt:DataSetFormats");
    // The container is not created here. The call returns normally with m_dirty unchanged, so a
    // caller that skips AddCurrentDataSetFormat learns of it from the log alone.
    if (formats == nullptr)
    {
        GetLogger()->Log(1, u"", KR70_POSITION(u"CDeviceType::AddSupportedDataSetFormat"),
                         u"You should call CDeviceType::AddCurrentDataSetFormat first.", u"");
        return;
    }
    // Adds without looking for an equal ID: two calls with the same one give two entries.
    IXMLDOMElementPtr supported = CreateElement(u"fdt:Supported", u"CDeviceType::AddSupportedDataSetFormat");
    SetAttribute(supported, u"dataSetID", dataSetId);
    SetAttribute(supported, u"levelOfSupport",
                 CFdtEnumConverter::ToString(static_cast<EFullOrPartial>(levelOfSupport)));
    SetAttribute(supported, u"description", description);
    CXMLUtilities::AppendChild(formats, supported, false, false);
    m_dirty = true;
}
