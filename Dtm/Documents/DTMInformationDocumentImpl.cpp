/*
 * Edits and queries one XML document through node queries, with CXMLUtilities doing the attribute
 * writes and the ordered inserts. A load has to come first: it sets m_document and translates it
 * in place, and the later operations work on that pointer. Device types are found by position and
 * attached to the live nodes of the document. GetDeviceTypeNames is a shortcut around that path:
 * it asks a process-wide table first and goes through load, attach and read when the table has no
 * answer.
 */
#include "Dtm/Documents/DTMInformationDocumentImpl.h"

#include "Common/Conversions.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Dtm/Documents/DTMInformationDocumentFactory.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Mutex.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace
{
// The lookup treats the attribute as optional, so a missing one is reported by the decimal
// conversion, which refuses the empty text.
ULONG ReadVersionPart(IXMLDOMNodePtr document, const char16_t* xpath)
{
    const _bstr_t text = CXMLUtilities::GetNodeValue(document, xpath, false);
    return CConversions::to_ulong(static_cast<const WCHAR*>(text), 10);
}
} // namespace

// The device-type names of information templates (see GetDeviceTypeNames),
// by the template's text and the identity of the language table that
// translated it. Immutable once kept; at most kMaxEntries, all dropped
// before the next when full (a caller holding names keeps them). A table
// holding texts set one by one is never a key: its names are its own.
//
// Lives on: any thread. One mutex guards the table; it is held only to look
// up and to keep, never while names are read.
class CDTMInformationDocumentImpl::DeviceTypeNames
{
public:
    using Names = std::vector<std::u16string>;

    // Linear search under the lock. The result shares ownership, so the names stay valid after the
    // guard is gone and even after Keep has emptied the table.
    static std::shared_ptr<const Names> Find(std::u16string_view xml, const CLanguageSupportImpl::Identity& language)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        for (const Kept& entry : table.kept)
            if (SameText(entry.xml, xml) && entry.language == language)
                return entry.names;
        return nullptr;
    }

    // Does not look for an equal entry: two threads that miss at the same moment both add one, and
    // Find then returns the first. With 16 entries kept, the next call empties the table and
    // leaves it holding one.
    static void Keep(std::u16string xml, CLanguageSupportImpl::Identity language, std::shared_ptr<const Names> names)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        if (table.kept.size() >= kMaxEntries)
            table.kept.clear();
        table.kept.push_back(Kept{std::move(xml), std::move(language), std::move(names)});
    }

private:
    static constexpr std::size_t kMaxEntries = 16;

    // Equal code units; compared as bytes, which is as exact and, for the
    // template's few thousand characters, several times faster.
    static bool SameText(std::u16string_view a, std::u16string_view b)
    {
        // The sizes are compared first, so memcmp reads no further than both texts reach.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
    struct Kept
    {
        std::u16string xml;
        CLanguageSupportImpl::Identity language;
        std::shared_ptr<const Names> names;
    };
    struct Table
    {
        Threading::CMutex lock;
        std::vector<Kept> kept KR70_GUARDED_BY(lock);
    };
    static Table& TheTable()
    {
        static Table table;
        return table;
    }
};

CDTMInformationDocumentImpl::~CDTMInformationDocumentImpl()
{
    m_document = nullptr;
}

// Counts for later calls: device types attached earlier keep the provider they were given then.
void CDTMInformationDocumentImpl::SetStatusProvider(IDTMStatus* statusProvider)
{
    m_statusProvider = statusProvider;
}

// Without a provider the frame is taken not to speak FDT 1.2.1.
bool CDTMInformationDocumentImpl::IsFdt121() const
{
    return m_statusProvider != nullptr && m_statusProvider->IsFdt121();
}

void CDTMInformationDocumentImpl::SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build)
{
    try
    {
        const IXMLDOMNodePtr document(m_document);
        CXMLUtilities::SetAttributeValue(document, u"//FDTVersion", u"major",
                                         _variant_t(CConversions::to_string(major)));
        CXMLUtilities::SetAttributeValue(document, u"//FDTVersion", u"minor",
                                         _variant_t(CConversions::to_string(minor)));
        // For an older frame, a call with 1, 2, 1, 5 writes major 1 and minor 2; release and build
        // attributes already in the template stay as they are.
        if (IsFdt121())
        {
            CXMLUtilities::SetAttributeValue(document, u"//FDTVersion", u"release",
                                             _variant_t(CConversions::to_string(release)));
            CXMLUtilities::SetAttributeValue(document, u"//FDTVersion", u"build",
                                             _variant_t(CConversions::to_string(build)));
        }
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::SetFdtVersion")
}

void CDTMInformationDocumentImpl::GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build)
{
    try
    {
        const IXMLDOMNodePtr document(m_document);
        major = ReadVersionPart(document, u"//FDTVersion/@major");
        minor = ReadVersionPart(document, u"//FDTVersion/@minor");
        if (IsFdt121())
        {
            release = ReadVersionPart(document, u"//FDTVersion/@release");
            build = ReadVersionPart(document, u"//FDTVersion/@build");
        }
        else
        {
            // Zeroed so that the caller's variables are defined although the attributes, which may
            // exist, are not read.
            release = 0;
            build = 0;
        }
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::GetFdtVersion")
}

void CDTMInformationDocumentImpl::SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor,
                                                        const _bstr_t& version, const _bstr_t& date)
{
    try
    {
        const IXMLDOMNodePtr document(m_document);
        const _bstr_t xpath(u"//DtmInfo/fdt:VersionInformation");
        CXMLUtilities::SetAttributeValue(document, xpath, u"name", _variant_t(name));
        CXMLUtilities::SetAttributeValue(document, xpath, u"vendor", _variant_t(vendor));
        CXMLUtilities::SetAttributeValue(document, xpath, u"version", _variant_t(version));
        CXMLUtilities::SetAttributeValue(document, xpath, u"date", _variant_t(date));
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::SetVersionInformation")
}

void CDTMInformationDocumentImpl::AddSchemaPath(const _bstr_t& busCategory, const _bstr_t& path)
{
    try
    {
        IXMLDOMNodePtr schemaPaths = m_document->selectSingleNode(u"//DtmSchemaPaths");
        // createNode fixes the namespace of a node for good. With the root element's namespace the
        // new elements belong to the same vocabulary as the rest of the document.
        const _bstr_t ownNamespace = m_document->GetdocumentElement()->GetnamespaceURI();
        const _variant_t element(static_cast<LONG>(NODE_ELEMENT));
        if (schemaPaths == nullptr)
        {
            IXMLDOMNodePtr dtmInfo = m_document->selectSingleNode(u"//DtmInfo");
            IXMLDOMNodePtr created = m_document->createNode(element, u"DtmSchemaPaths", ownNamespace);
            CXMLUtilities::InsertChildInOrder(dtmInfo, created, {u"FDTVersion", u"fdt:VersionInformation"});
            // The second lookup doubles as the check that the new element really is in the
            // document.
            schemaPaths = m_document->selectSingleNode(u"//DtmSchemaPaths");
            if (schemaPaths == nullptr)
                throw CBaseException(KR70_POSITION(u"CDTMInformationDocumentImpl::AddSchemaPath"),
                                     ErrorInvalidXmlFormat, u"");
        }
        IXMLDOMNodePtr schemaPath = m_document->createNode(element, u"DtmSchemaPath", ownNamespace);
        // Inserted first, so that the fdt prefix of the attributes is in scope.
        CXMLUtilities::AppendChild(schemaPaths, schemaPath, false, true);
        CXMLUtilities::SetAttributeValue(schemaPath, u"", u"fdt:busCategory", _variant_t(busCategory));
        CXMLUtilities::SetAttributeValue(schemaPath, u"", u"fdt:path", _variant_t(path));
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::AddSchemaPath")
}

void CDTMInformationDocumentImpl::AddDeviceType(CDeviceType* deviceType)
{
    try
    {
        if (deviceType == nullptr)
            return;
        // GetNode hands out a deep clone. Appending the live node instead would move it out of the
        // device type's own document.
        IXMLDOMNodePtr copy = deviceType->GetNode();
        CXMLUtilities::AppendChildAt(IXMLDOMNodePtr(m_document), u"//DtmDeviceTypes", copy, false, false);
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::AddDeviceType")
}

_bstr_t CDTMInformationDocumentImpl::GetXML()
{
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMInformationDocumentImpl::GetXML"), ErrorClassNotInitialized, u"");
    return m_document->Getxml();
}

void CDTMInformationDocumentImpl::LoadTemplate(const _bstr_t& xml)
{
    try
    {
        m_document = nullptr;
        m_document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
        // Has to follow the load, as it works on m_document in place; names read afterwards are
        // already in the current language.
        Translate();
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::LoadTemplate")
}

void CDTMInformationDocumentImpl::LoadTemplateFromFile(const _bstr_t& path)
{
    try
    {
        m_document = nullptr;
        m_document = GetXMLLoader()->LoadFromFile(path, false, GetFdtCommonNamespaceManager());
        Translate();
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::LoadTemplateFromFile")
}

void CDTMInformationDocumentImpl::Translate()
{
    try
    {
        // Made anew for each call. The keys themselves are overwritten, so after a change of
        // language the template has to be loaded again to show the new texts.
        CTranslator translator;
        translator.TranslateAttributeValues(IXMLDOMNodePtr(m_document));
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::Translate")
}

IXMLDOMDocument2Ptr CDTMInformationDocumentImpl::GetDocument()
{
    return m_document;
}

int CDTMInformationDocumentImpl::GetDeviceTypeCount()
{
    try
    {
        return static_cast<int>(m_document->selectNodes(u"//fdt:DtmDeviceType")->Getlength());
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::GetDeviceTypeCount")
}

bool CDTMInformationDocumentImpl::GetDeviceType(int index, CDeviceType& deviceType)
{
    try
    {
        // With three device types the indexes 0 to 2 pass; -1 and 3 return before a query is
        // built.
        if (index < 0 || index >= GetDeviceTypeCount())
            return false;
        // The position predicate of the selection language counts from 0.
        IXMLDOMNodePtr node = m_document->selectSingleNode(_bstr_t(u"//DtmDeviceTypes/fdt:DtmDeviceType[") +
                                                           CConversions::to_string(index) + _bstr_t(u"]"));
        // The count covers fdt:DtmDeviceType anywhere in the document, the query just those
        // directly under DtmDeviceTypes, so an index within the count can still find no node.
        if (node == nullptr)
            return false;
        // Hands over the live node together with a reference to its document. A device type
        // attached before another LoadTemplate therefore goes on working with the old document.
        deviceType.Attach(m_document, node, m_statusProvider);
        return true;
    }
    KR70_CATCH_RETHROW(u"CDTMInformationDocumentImpl::GetDeviceType")
}

bool CDTMInformationDocumentImpl::ContainsDeviceType(CDeviceType* candidate)
{
    if (candidate == nullptr)
        return false;
    for (int index = 0; index < GetDeviceTypeCount(); ++index)
    {
        CDeviceType deviceType;
        if (!GetDeviceType(index, deviceType))
            continue;
        // Both have to agree. The name is read when the IDs are equal, and as a required value, so
        // a missing name there ends the search with an exception.
        if (deviceType.GetDtmDevTypeID() == candidate->GetDtmDevTypeID() &&
            deviceType.GetVerInfo_Name() == candidate->GetVerInfo_Name())
            return true;
    }
    return false;
}

std::shared_ptr<const std::vector<std::u16string>> CDTMInformationDocumentImpl::GetDeviceTypeNames(const _bstr_t& xml)
{
    const WCHAR* chars = xml;
    // An empty _bstr_t can give a null pointer; the view then gets an empty text with length 0.
    const std::u16string_view text(chars != nullptr ? chars : u"", xml.length());
    // Taken once, before the load, so that the search and the later Keep use the same key.
    CLanguageSupportImpl::Identity language = GetLanguageSupport()->GetIdentity();
    // On a hit this object's document is left as it was, possibly null; a caller that needs the
    // document has to load it itself.
    if (language.shareable)
        if (std::shared_ptr<const DeviceTypeNames::Names> names = DeviceTypeNames::Find(text, language))
            return names;

    // Has to stay outside the try block: inside it a failed load would come back as null, which
    // tells the caller that the document is loaded.
    LoadTemplate(xml);
    auto names = std::make_shared<DeviceTypeNames::Names>();
    try
    {
        const int count = GetDeviceTypeCount();
        for (int index = 0; index < count; ++index)
        {
            CDeviceType deviceType;
            if (!GetDeviceType(index, deviceType))
                continue;
            const _bstr_t name = deviceType.GetVerInfo_Name();
            const WCHAR* nameChars = name;
            // A null pointer comes with length 0 and gives an empty name, which keeps its place in
            // the order.
            names->emplace_back(nameChars != nullptr ? nameChars : u"", name.length());
        }
    }
    catch (...)
    {
        // Leaves before Keep, so an incomplete list is not stored and the next call reads again.
        return nullptr;
    }
    // The entry needs its own copy of the text, because the view points into the caller's string.
    // names is shared, not moved, as it is returned below.
    if (language.shareable)
        DeviceTypeNames::Keep(std::u16string(text), std::move(language), names);
    return names;
}

void InstallDTMInformationDocumentFactory()
{
    // A lambda without captures converts to the plain function pointer the factory slot holds. A
    // std::bad_alloc from this new is caught in CreateDTMInformationDocument.
    SetDTMInformationDocumentFactory(
        []() -> CDTMInformationDocumentImpl* { return new CDTMInformationDocumentImpl(); });
}
