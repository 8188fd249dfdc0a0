/*
 * Keeps the DTM's function list as XML beside the function objects that answer for its entries.
 * The list rests in one of two forms, a shared immutable text or a parsed document; Document()
 * turns the first into the second, and Compact and GetXML turn it back unless the document was
 * handed out. Adding a function appends an entry and then registers its object, undoing the entry
 * when that fails. GetXML writes the objects' answers into the entries, and function calls are
 * later checked against what was written there. CreateDocument with the status and UI manager must
 * come before functions are added.
 */
#include "Dtm/Functions/FunctionManagerImpl.h"

#include "Common/Conversions.h"
#include "Dtm/Functions/FunctionActiveX.h"
#include "Dtm/Functions/FunctionBase.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLNodeWriter.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Mutex.h"
#include "Platform/ObjBase.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

using Threading::CAutoLock;

namespace
{
// Must equal the default xmlns of kFunctionsTemplate: appended elements are created in this
// namespace and would otherwise not belong to the same vocabulary as the list around them.
constexpr const char16_t* kFunctionsNamespace = u"x-schema:DTMFunctionsSchema.xml";
// The same namespace stands in kFunctionCallTemplate, so a call made by BuildFunctionCall carries
// the one that GetFunctionId checks for.
constexpr const char16_t* kFunctionCallNamespace = u"x-schema:DTMFunctionCallSchema.xml";
constexpr const char16_t* kOperationPhaseNamespace = u"x-schema:FDTOperationPhaseSchema.xml";

// The empty function list (the two \t are tab characters).
constexpr const char16_t* kFunctionsTemplate =
    u"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    u"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' >\t<Functions label='---' fdt:name='' help=''>\t"
    u"</Functions></FDT>";

// The function call that CreateFunctionCall fills.
constexpr const char16_t* kFunctionCallTemplate =
    u"<?xml version='1.0'?>\t\t <FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
    u"xmlns:func='x-schema:DTMFunctionsSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
    u"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' >\t\t <FDTFunctionCall func:functionId='' "
    u"ops:operationPhase='' />\t\t </FDT>";

_bstr_t Decimal(LONG value)
{
    return CConversions::to_string(value);
}

// The list stores flags as text, and CheckFunctionAvailable takes exactly "1" as yes.
_variant_t Flag(bool value)
{
    return _variant_t(CConversions::to_string(value));
}

// "//*[@functionId='<id>']": the id is a number of ours, never outside text.
_bstr_t ElementsOf(LONG functionId)
{
    return _bstr_t(u"//*[@functionId='") + Decimal(functionId) + _bstr_t(u"']");
}

// Writes only to an attribute the node already has and never creates one. An entry without the
// attribute, such as a StandardFunction without label, therefore stays as it is.
void SetIfPresent(IXMLDOMNodePtr node, const char16_t* xpath, const _variant_t& value)
{
    IXMLDOMNodePtr attribute = node->selectSingleNode(xpath);
    if (attribute != nullptr)
        attribute->PutnodeValue(value);
}
} // namespace

// The function lists' texts shared by the managers of the process (see
// "Shared texts" in the header): the empty list's text, and for a list text
// and an entry appended to it, the text the append made. Immutable once
// kept; at most kMaxAppends appends, all dropped before the next when full
// (a manager keeps the text it holds alive). A text that cannot be made is
// not kept: the manager then works on its parsed document as without this
// table, and meets the same failure.
//
// Lives on: any thread. One mutex guards the table; it is held only to look
// up and to keep, never while a text is made.
class CFunctionManagerImpl::ListTexts
{
public:
    // An append to a text of the table, named by its address: the entry
    // holds that text, so that the address names no other while kept.
    struct Append
    {
        // Compared and hashed as an address, not by content: two equal texts at different
        // addresses are different keys. This keeps lookups cheap, but only managers that share the
        // very same text object profit from each other's appends.
        const std::u16string* before = nullptr;
        // Part of the key because it selects the namespace manager with which the text is parsed
        // before the append.
        bool fdtPrefixes = false;
        ElementKind kind = ElementKind::Function;
        LONG functionId = 0;
        bool printable = false;
        EApplicationId applicationId{};

        bool operator==(const Append& other) const = default;
    };

    // The empty list's text; null when it cannot be made.
    static Text EmptyList()
    {
        Table& table = TheTable();
        {
            // First of two short locked sections. The text is made between them without the mutex,
            // so two threads may both make it the first time.
            Threading::CMutexLock guard(table.lock);
            if (table.emptyList)
                return table.emptyList;
        }
        Text made;
        try
        {
            IXMLDOMDocument2Ptr document =
                GetXMLLoader()->LoadFromString(kFunctionsTemplate, false, GetNullNamespaceManager());
            made = TextOf(document);
        }
        catch (...)
        {
            // The failure is not remembered: the next call tries again, and CreateDocument falls
            // back to loading the template itself.
            return nullptr;
        }
        if (made == nullptr)
            return nullptr;
        Threading::CMutexLock guard(table.lock);
        // Whoever stored first wins and the later copy is dropped. All callers must get the same
        // object, because its address is the start of every chain of appends in the table.
        if (!table.emptyList)
            table.emptyList = made;
        return table.emptyList;
    }

    // The text the append made before; null when none was kept.
    static Text Find(const Append& append)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        const auto found = table.appends.find(append);
        return found != table.appends.end() ? found->second.after : nullptr;
    }

    // Keeps what the append to `before` made; `before` must be the text the
    // append's address names.
    static void Keep(const Append& append, Text before, Text after)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        // Starts over instead of evicting single entries: with 64 kept, the next one empties the
        // table and is then stored alone. Texts still held by a manager survive through their
        // shared pointers.
        if (table.appends.size() >= kMaxAppends)
            table.appends.clear();
        // When another thread kept the same append in the meantime, emplace leaves that entry in
        // place. The caller goes on with its own equal text, whose address then simply finds no
        // later appends of the other.
        table.appends.emplace(append, Made{std::move(before), std::move(after)});
    }

    // The document's serialization; null when it is empty (no document).
    static Text TextOf(IXMLDOMDocument2Ptr document)
    {
        const _bstr_t xml = document->Getxml();
        const WCHAR* chars = xml;
        if (chars == nullptr || xml.length() == 0)
            return nullptr;
        return std::make_shared<const std::u16string>(chars, xml.length());
    }

private:
    static constexpr std::size_t kMaxAppends = 64;

    struct AppendHash
    {
        // Uses the same fields as the comparison, so equal appends give equal hashes. The pointer
        // is hashed as an address, in line with operator==.
        std::size_t operator()(const Append& append) const noexcept
        {
            std::size_t hash = std::hash<const std::u16string*>{}(append.before);
            for (const std::size_t part :
                 {static_cast<std::size_t>(append.fdtPrefixes), static_cast<std::size_t>(append.kind),
                  static_cast<std::size_t>(append.functionId), static_cast<std::size_t>(append.printable),
                  static_cast<std::size_t>(append.applicationId)})
                hash = hash * 31u + part;
            return hash;
        }
    };
    struct Made
    {
        // Not read by Find; it is held so that the address in the key cannot be freed and reused
        // for a different text while the entry exists.
        Text before;
        Text after;
    };
    struct Table
    {
        Threading::CMutex lock;
        Text emptyList KR70_GUARDED_BY(lock);
        std::unordered_map<Append, Made, AppendHash> appends KR70_GUARDED_BY(lock);
    };
    static Table& TheTable()
    {
        // Created on first use; the language makes this initialization safe against several
        // threads arriving at once.
        static Table table;
        return table;
    }
};

CFunctionManagerImpl::CFunctionManagerImpl()
{
    // The methods take this lock again while they hold it, for example AddFunction through
    // RegisterFunction to FindFunction. It works only because a critical section may be entered
    // repeatedly by its owning thread.
    InitializeCriticalSection(&m_lock);
}

CFunctionManagerImpl::~CFunctionManagerImpl()
{
    // Deleted one by one from the lowest id on.
    while (!m_functions.empty())
        m_functions.erase(m_functions.begin());
    m_document = nullptr;
    DeleteCriticalSection(&m_lock);
}

// Supplies the tag for log entries and so runs while another failure is being handled. A missing
// status or a failing GetTag gives an empty tag instead of a second exception.
_bstr_t CFunctionManagerImpl::DTMTag()
{
    try
    {
        if (m_status != nullptr)
            return m_status->GetTag();
    }
    catch (...)
    {
    }
    return _bstr_t(u"");
}

// Functions receive m_status and m_uiManager when they are added, so a later call here does not
// reach those already registered. The three pointers are stored as given and are not deleted by
// the destructor.
void CFunctionManagerImpl::Wire(IDTMStatus* status, IDTMNotification* notification, IFunctionUIManager* uiManager)
{
    CAutoLock lock(&m_lock);
    m_status = status;
    m_notification = notification;
    m_uiManager = uiManager;
}

void CFunctionManagerImpl::CreateDocument(IDTMStatus* status, IDTMNotification* notification,
                                          IFunctionUIManager* uiManager, IDeviceSpecificDtm* callback)
{
    Wire(status, notification, uiManager);
    CreateDocument(callback);
}

// Resets the list to empty but leaves m_functions alone: an id registered before still counts as
// taken, and adding it again fails with ErrorInvalidKey.
void CFunctionManagerImpl::CreateDocument(IDeviceSpecificDtm* callback)
{
    CAutoLock lock(&m_lock);
    m_callback = callback;
    m_document = nullptr;
    m_text = nullptr;
    // The template is parsed with the null namespace manager, so the flag of an earlier
    // LoadTemplate must not carry over.
    m_fdtPrefixes = false;
    // A document handed out stays parsed.
    if (!m_handedOut)
    {
        m_text = ListTexts::EmptyList();
        if (m_text != nullptr)
            return;
    }
    // Reached when the document was handed out before or when no shared text could be made; in the
    // second case a load failure now reaches the caller.
    m_document = GetXMLLoader()->LoadFromString(kFunctionsTemplate, false, GetNullNamespaceManager());
}

// Gives the document for changing it, parsing the text when needed. Afterwards the parsed form is
// the only one, since the text would be outdated by the first change. Callers hold m_lock.
IXMLDOMDocument2Ptr CFunctionManagerImpl::Document()
{
    if (m_document == nullptr && m_text != nullptr)
    {
        m_document = GetXMLLoader()->LoadFromString(_bstr_t(m_text->c_str()), false, NamespacesOfText());
        // Dropped only after the load has succeeded; if the load throws, the list is still there
        // as text.
        m_text = nullptr;
    }
    return m_document;
}

// Gives the document for reading only. When the list is kept as text, the result is a temporary
// copy: changes to it are lost, and m_text stays the same object, so later appends can still be
// found in ListTexts.
IXMLDOMDocument2Ptr CFunctionManagerImpl::DocumentToRead()
{
    if (m_document != nullptr || m_text == nullptr)
        return m_document;
    return GetXMLLoader()->LoadFromString(_bstr_t(m_text->c_str()), false, NamespacesOfText());
}

// The text must be parsed again with the manager its source was loaded with: the common FDT one
// for a loaded template, the null one for the built-in empty list.
INamespaceManager& CFunctionManagerImpl::NamespacesOfText()
{
    if (m_fdtPrefixes)
        return GetFdtCommonNamespaceManager();
    return GetNullNamespaceManager();
}

void CFunctionManagerImpl::Compact()
{
    CAutoLock lock(&m_lock);
    // A handed-out document has to stay, because its holder and this object must go on seeing the
    // same nodes.
    if (m_document == nullptr || m_handedOut)
        return;
    // This is a new text object even when its content equals a kept one, so the next append starts
    // a new chain in ListTexts.
    m_text = ListTexts::TextOf(m_document);
    m_document = nullptr;
}

// Appends one entry with its Status child below Functions and returns the entry, which
// RegisterNewFunction needs to take it out again. It always works on the parsed document, so a
// list kept as text is parsed by this call.
IXMLDOMNodePtr CFunctionManagerImpl::AppendFunctionElement(ElementKind kind, LONG functionId, bool printable,
                                                           EApplicationId applicationId)
{
    IXMLDOMDocument2Ptr document = Document();
    if (document == nullptr)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr functions = document->selectSingleNode(u"//Functions");
    if (functions == nullptr)
        _com_issue_error(E_POINTER);

    CXMLNodeWriter writer(IXMLDOMDocumentPtr(document), functions);
    const _variant_t id(Decimal(functionId));
    const _variant_t empty(u"");
    if (kind == ElementKind::StandardFunction)
    {
        writer.AddElementNS(u"StandardFunction", kFunctionsNamespace);
        writer.SetAttribute(u"fdt:name", id);
        writer.SetAttribute(u"help", empty);
        writer.SetAttribute(u"printableStandardFunction", Flag(printable));
        writer.SetAttribute(u"functionId", id);
    }
    else
    {
        const bool hasControl = kind == ElementKind::FunctionWithControl;
        writer.AddElementNS(u"Function", kFunctionsNamespace);
        writer.SetAttribute(u"fdt:name", id);
        writer.SetAttribute(u"help", empty);
        writer.SetAttribute(u"printable", Flag(printable));
        // Present though empty, because UpdateFunctionStatus fills a label only where the
        // attribute exists.
        writer.SetAttribute(u"label", empty);
        writer.SetAttribute(u"hasGUI", Flag(hasControl));
        if (hasControl)
            writer.SetAttribute(u"resizable", Flag(true));
        writer.SetAttribute(u"functionId", id);
    }
    // Taken before Status is added, while the writer still stands on the entry itself.
    const IXMLDOMNodePtr element = writer.GetCurrentNode();

    writer.AddElementNS(u"Status", kFunctionsNamespace);
    // All states start at "0". A new function is therefore refused by CheckFunctionAvailable until
    // UpdateFunctionStatus, usually through GetXML, has written its first "1".
    const _variant_t off(u"0");
    writer.SetAttribute(u"toggle", off);
    writer.SetAttribute(u"checked", off);
    writer.SetAttribute(u"hidden", off);
    writer.SetAttribute(u"enabled", off);
    writer.SetAttribute(u"separator", off);
    // Closes Status, so that the ApplicationId below becomes its sibling and not its child.
    writer.EndElement();

    if (kind == ElementKind::StandardFunction)
    {
        writer.AddElement(u"appId:ApplicationId");
        writer.SetAttribute(u"applicationId", _variant_t(CFdtEnumConverter::ToString(applicationId)));
        writer.EndElement();
    }
    writer.EndElement();
    return element;
}

// Adds the entry in whichever form the list has. For a text it looks up the result of the same
// append first: if one manager adds functions 5 and 7 to the empty list, a second one doing the
// same in the same order takes both texts from the table and parses nothing. The result carries
// what is needed for undoing: the element for a parsed list, the former text otherwise.
CFunctionManagerImpl::Appended CFunctionManagerImpl::AppendFunction(ElementKind kind, LONG functionId,
                                                                   bool printable, EApplicationId applicationId)
{
    if (m_document != nullptr || m_text == nullptr)
        return Appended{AppendFunctionElement(kind, functionId, printable, applicationId), nullptr};

    // Kept as text: the text this append made before, or made now.
    Text before = m_text;
    const ListTexts::Append append{before.get(), m_fdtPrefixes, kind, functionId, printable, applicationId};
    Text after = ListTexts::Find(append);
    if (after == nullptr)
    {
        AppendFunctionElement(kind, functionId, printable, applicationId);
        after = ListTexts::TextOf(m_document);
        // No text could be made, so the list stays parsed with the new entry in it; undoing still
        // goes back to the former text.
        if (after == nullptr)
            return Appended{nullptr, std::move(before)};
        ListTexts::Keep(append, before, after);
    }
    // Back to text form: the parsed copy is either absent, after a hit, or already serialized into
    // the new text.
    m_document = nullptr;
    m_text = std::move(after);
    return Appended{nullptr, std::move(before)};
}

void CFunctionManagerImpl::RegisterNewFunction(std::unique_ptr<IFunction> function, const Appended& appended)
{
    try
    {
        // RegisterFunction owns the pointer from its first statement, so releasing it here leaks
        // nothing when registration throws, for instance on a duplicate id.
        RegisterFunction(function.release());
    }
    catch (...)
    {
        // The list must not show an entry whose function was not registered.
        if (appended.element == nullptr)
        {
            m_document = nullptr;
            m_text = appended.textBefore;
            throw;
        }
        try
        {
            IXMLDOMNodePtr parent = appended.element->GetparentNode();
            if (parent != nullptr)
                parent->removeChild(appended.element);
        }
        catch (...)
        {
        }
        throw;
    }
}

CFunctionBase* CFunctionManagerImpl::AddFunction(LONG functionId, const _bstr_t& labelKey, LONG availability,
                                                 bool printable)
{
    CAutoLock lock(&m_lock);
    const Appended appended = AppendFunction(ElementKind::Function, functionId, printable, EApplicationId{});
    auto function = std::make_unique<CFunctionBase>(functionId);
    // The raw pointer stays valid after the move because m_functions then owns the object; it is
    // returned for further setup, not for deletion.
    CFunctionBase* added = function.get();
    RegisterNewFunction(std::move(function), appended);
    // Mode and label follow registration but still under m_lock, so UpdateFunctionStatus on
    // another thread cannot ask the function before they are set.
    added->SetAvailability(availability);
    added->SetLabel(labelKey);
    return added;
}

CFunctionActiveX* CFunctionManagerImpl::AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId,
                                                    LONG availability, bool printable)
{
    CAutoLock lock(&m_lock);
    const Appended appended =
        AppendFunction(ElementKind::FunctionWithControl, functionId, printable, EApplicationId{});
    auto function = std::make_unique<CFunctionActiveX>(functionId, progId, m_uiManager);
    CFunctionActiveX* added = function.get();
    RegisterNewFunction(std::move(function), appended);
    added->SetAvailability(availability);
    added->SetLabel(labelKey);
    return added;
}

CFunctionActiveX* CFunctionManagerImpl::AddStandardFunction(LONG functionId, EApplicationId applicationId,
                                                            const _bstr_t& progId, LONG availability, bool printable)
{
    CAutoLock lock(&m_lock);
    const Appended appended = AppendFunction(ElementKind::StandardFunction, functionId, printable, applicationId);
    auto function = std::make_unique<CFunctionActiveX>(functionId, progId, m_uiManager);
    CFunctionActiveX* added = function.get();
    RegisterNewFunction(std::move(function), appended);
    // No label is set, in keeping with the StandardFunction entry, which has no label attribute.
    added->SetAvailability(availability);
    return added;
}

void CFunctionManagerImpl::RegisterFunction(IFunction* function)
{
    // Takes ownership before any check: the function is deleted on each failure below, and the
    // caller must not use or delete it after an exception.
    std::unique_ptr<IFunction> owned(function);
    if (function == nullptr)
        throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::RegisterFunction"), ErrorInvalidArgument, u"");
    const LONG functionId = function->GetFunctionId();
    CAutoLock lock(&m_lock);
    // One object per id. Checked before the state source is set, so a rejected duplicate changes
    // nothing in the registered one.
    if (FindFunction(functionId) != nullptr)
        throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::RegisterFunction"), ErrorInvalidKey, u"");
    if (auto* base = dynamic_cast<CFunctionBase*>(function))
        base->SetStateSource(m_status);
    // Entries are visited in this container's order, and FindFunction hands out plain pointers
    // that are valid as long as the entry stays.
    m_functions.emplace(functionId, std::move(owned));
}

IFunction* CFunctionManagerImpl::FindFunction(LONG functionId)
{
    CAutoLock lock(&m_lock);
    const auto found = m_functions.find(functionId);
    return found != m_functions.end() ? found->second.get() : nullptr;
}

// Reads the phase from an XML document of the operation phase schema, not from a bare word; a
// document of another namespace is turned down by CheckNamespace. It touches no member and needs
// no lock.
EOperationPhase CFunctionManagerImpl::GetOperationPhase(_bstr_t operationPhase)
{
    try
    {
        IXMLDOMDocument2Ptr document =
            GetXMLLoader()->LoadFromString(operationPhase, false, GetFdtCommonNamespaceManager());
        GetXMLLoader()->CheckNamespace(document, kOperationPhaseNamespace);
        EOperationPhase phase = OperationPhase_notSupported;
        CFdtEnumConverter::FromString(CXMLUtilities::GetNodeValue(document, u"//@operationPhase", false), phase);
        return phase;
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::GetOperationPhase")
}

// Goes from the objects to the entries: template entries without a registered function keep the
// states they were loaded with. An object without an entry is passed over, since its node list is
// empty.
void CFunctionManagerImpl::UpdateFunctionStatus(EOperationPhase phase)
{
    CAutoLock lock(&m_lock);
    IXMLDOMDocument2Ptr document = Document();
    for (const auto& [functionId, function] : m_functions)
    {
        if (document == nullptr)
            _com_issue_error(E_POINTER);
        // An id can occur in several entries of a loaded template; each of them gets the same
        // states.
        IXMLDOMNodeListPtr elements = document->selectNodes(ElementsOf(functionId));
        const LONG count = elements->Getlength();
        for (LONG index = 0; index < count; ++index)
        {
            IXMLDOMNodePtr element = elements->Getitem(index);
            SetIfPresent(element, u"Status/@enabled", Flag(function->IsAvailable(phase)));
            SetIfPresent(element, u"Status/@visible", Flag(function->IsVisible(phase)));
            SetIfPresent(element, u"Status/@checked", Flag(function->IsChecked(phase)));
            if (function->HasDynamicLabel())
                SetIfPresent(element, u"./@label", _variant_t(function->GetLabel()));
        }
    }
}

_bstr_t CFunctionManagerImpl::GetXML(const _bstr_t& operationPhase)
{
    try
    {
        CAutoLock lock(&m_lock);
        // Neither form exists before CreateDocument or after a template load that threw.
        if (m_document == nullptr && m_text == nullptr)
            throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::GetXML"), ErrorClassNotInitialized, u"");
        const EOperationPhase phase = GetOperationPhase(operationPhase);
        // Also parses a list kept as text, so m_document can be used directly from here on.
        UpdateFunctionStatus(phase);
        if (m_callback != nullptr)
            m_callback->PrepareFunctionsDocument(m_document, phase);
        const _bstr_t xml = m_document->Getxml();
        if (!m_handedOut)
        {
            // Kept as text again until the next use.
            const WCHAR* chars = xml;
            // Made from the string already at hand, which avoids serializing twice. It contains
            // the states just written, so calls are checked against the last list given out.
            m_text = chars != nullptr && xml.length() != 0 ? std::make_shared<const std::u16string>(chars, xml.length())
                                                           : nullptr;
            m_document = nullptr;
        }
        return xml;
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::GetXML")
}

void CFunctionManagerImpl::LoadTemplate(const _bstr_t& xml)
{
    try
    {
        CAutoLock lock(&m_lock);
        // The old list is dropped first: if the load throws, there is no list rather than the
        // previous one. Registered functions remain.
        m_document = nullptr;
        m_text = nullptr;
        m_document = GetXMLLoader()->LoadFromString(xml, false, GetFdtCommonNamespaceManager());
        // Remembered for NamespacesOfText, in case the list is turned into text and parsed again.
        m_fdtPrefixes = true;
        Translate();
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::LoadTemplate")
}

void CFunctionManagerImpl::LoadTemplateFromFile(const _bstr_t& path)
{
    try
    {
        CAutoLock lock(&m_lock);
        m_document = nullptr;
        m_text = nullptr;
        m_document = GetXMLLoader()->LoadFromFile(path, false, GetFdtCommonNamespaceManager());
        m_fdtPrefixes = true;
        Translate();
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::LoadTemplateFromFile")
}

void CFunctionManagerImpl::Translate()
{
    try
    {
        CAutoLock lock(&m_lock);
        CTranslator translator;
        translator.TranslateAttributeValues(IXMLDOMNodePtr(Document()));
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::Translate")
}

IXMLDOMDocument2Ptr CFunctionManagerImpl::GetDocument()
{
    CAutoLock lock(&m_lock);
    IXMLDOMDocument2Ptr document = Document();
    if (document != nullptr)
        m_handedOut = true;
    return document;
}

// Returns true or throws ErrorFunctionNotFound; it never returns false. The answer comes from the
// attributes in the list, not from the function object, so a state change counts only after the
// next UpdateFunctionStatus.
bool CFunctionManagerImpl::CheckFunctionAvailable(LONG functionId, bool printRequest)
{
    bool available = false;
    {
        CAutoLock lock(&m_lock);
        try
        {
            IXMLDOMDocument2Ptr document = DocumentToRead();
            if (document == nullptr)
                _com_issue_error(E_POINTER);
            IXMLDOMNodePtr element = document->selectSingleNode(ElementsOf(functionId));
            if (element != nullptr)
            {
                _bstr_t value;
                if (printRequest)
                {
                    value = CXMLUtilities::GetNodeValue(element, u"./@printable", false);
                    // The two kinds of entry name their print flag differently, so the second name
                    // is tried when the first does not say "1". Whether the entry is enabled plays
                    // no part in a print request.
                    if (value != _bstr_t(u"1"))
                        value = CXMLUtilities::GetNodeValue(element, u"./@printableStandardFunction", false);
                }
                else
                {
                    value = CXMLUtilities::GetNodeValue(element, u"./Status/@enabled", false);
                }
                available = value == _bstr_t(u"1");
            }
        }
        // A failure while reading is logged and leaves available at false, so the caller sees it
        // as a function that was not found.
        KR70_CATCH_LOG(DTMTag(), u"CFunctionManagerImpl::CheckFunctionAvailable")
    }
    if (!available)
        throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::CheckFunctionAvailable"), ErrorFunctionNotFound,
                             Decimal(functionId));
    return true;
}

LONG CFunctionManagerImpl::GetFunctionId(const _bstr_t& functionCall)
{
    try
    {
        IXMLDOMDocument2Ptr document =
            GetXMLLoader()->LoadFromString(functionCall, true, GetFdtCommonNamespaceManager());
        GetXMLLoader()->CheckNamespace(document, kFunctionCallNamespace);
        IXMLDOMNodePtr attribute = document->selectSingleNode(u"//@func:functionId");
        // A call without the attribute counts as id 0 and is then looked up like any other id.
        if (attribute == nullptr)
            return 0;
        _variant_t value = attribute->GetnodeValue();
        // Turns the text into a number, "12" into 12; text that is no number raises a _com_error
        // here instead of giving an id.
        value.ChangeType(VT_I4);
        return static_cast<LONG>(value);
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::GetFunctionId")
}

IFunction* CFunctionManagerImpl::FindFunctionByCall(_bstr_t functionCall)
{
    return FindFunction(GetFunctionId(functionCall));
}

// Runs a call in the order check, command, callback. A function with a control is refused, a
// command runs itself and receives the notification, and what remains goes to the DTM object.
// m_lock is not held while the command or the callback runs.
void CFunctionManagerImpl::ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall)
{
    LONG functionId = 0;
    try
    {
        functionId = GetFunctionId(functionCall);
        CheckFunctionAvailable(functionId, false);
        IFunction* function = FindFunction(functionId);
        // Tested before the command interface, so an object that had both would still be refused.
        if (dynamic_cast<IFunctionActiveXInfo*>(function) != nullptr)
            throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::ExecuteFunction"), ErrorFunctionNotFound,
                                 Decimal(functionId) + _bstr_t(u" (is user interface!)"));
        if (auto* command = dynamic_cast<IFunctionCommand*>(function))
        {
            command->Execute(invokeId, m_notification);
            // The command was given the notification and invoke id, so no finished signal is sent
            // from here.
            return;
        }
    }
    KR70_CATCH_RETHROW(u"CFunctionManagerImpl::ExecuteFunction")

    // A plain function, or an entry of a loaded template without function
    // object: the DTM object runs it.
    bool handled = false;
    bool result = false;
    CBaseException failure;
    if (m_callback != nullptr)
    {
        try
        {
            _bstr_t errorText(u"");
            result = m_callback->ExecuteFunction(functionId, invokeId, errorText, handled);
        }
        // The exception is held back so that the finished signal goes out first; result is still
        // false then, because the assignment did not happen.
        KR70_CATCH_CAPTURE(failure, u"CFunctionManagerImpl::ExecuteFunction")
    }
    if (!handled && m_notification != nullptr)
        m_notification->SignalFunctionFinished(invokeId, result);
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CFunctionManagerImpl::ExecuteFunction"));
}

_bstr_t CFunctionManagerImpl::FindActiveXProgId(_bstr_t functionCall)
{
    // The cast of a null pointer gives null, so an unregistered id and a function without control
    // end in the same error.
    auto* control = dynamic_cast<IFunctionActiveXInfo*>(FindFunctionByCall(functionCall));
    if (control == nullptr)
        throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::FindActiveXProgId"), ErrorFunctionNotFound,
                             functionCall);
    return control->GetProgId();
}

_bstr_t CFunctionManagerImpl::FindActiveXClassId(_bstr_t functionCall)
{
    const _bstr_t progId = FindActiveXProgId(functionCall);
    CLSID classId{};
    // The empty ProgID is tested first, so that CLSIDFromProgID is not called with it.
    if (!progId || FAILED(CLSIDFromProgID(progId, &classId)))
        throw CBaseException(KR70_POSITION(u"CFunctionManagerImpl::FindActiveXClassId"), ErrorInvalidActiveXProgId,
                             progId);
    LPOLESTR text = nullptr;
    const HRESULT hr = StringFromCLSID(classId, &text);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Copied before the release, because StringFromCLSID allocates the text and the caller must
    // free it with CoTaskMemFree. The copy has 38 characters, of which the 36 between the braces
    // are returned.
    std::u16string braced(text);
    CoTaskMemFree(text);
    // "{...}" without its braces.
    return _bstr_t(braced.substr(1, braced.size() - 2).c_str());
}

_bstr_t CFunctionManagerImpl::CreateFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                                 EApplicationId applicationId)
{
    // Without the check a call can also be made for an id that is disabled or not in the list.
    if (check)
        CheckFunctionAvailable(functionId, false);
    return BuildFunctionCall(functionId, phase, applicationId);
}

_bstr_t CFunctionManagerImpl::CreatePrintFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                                      EApplicationId applicationId)
{
    if (check)
        CheckFunctionAvailable(functionId, true);
    return BuildFunctionCall(functionId, phase, applicationId);
}

// Fills a fresh copy of the call template, so calls do not influence each other and no lock is
// needed. For id 12 the result has func:functionId='12' and the phase's text in
// ops:operationPhase.
_bstr_t CFunctionManagerImpl::BuildFunctionCall(LONG functionId, EOperationPhase phase, EApplicationId applicationId)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(kFunctionCallTemplate, false, GetNullNamespaceManager());
    const IXMLDOMNodePtr root(document);
    CXMLUtilities::SetAttributeValue(root, u"//FDTFunctionCall", u"func:functionId", _variant_t(Decimal(functionId)));
    CXMLUtilities::SetAttributeValue(root, u"//FDTFunctionCall", u"ops:operationPhase",
                                     _variant_t(CFdtEnumConverter::ToString(phase)));
    // 0 means no application: the call then has no ApplicationId element at all, rather than an
    // empty one.
    if (applicationId != 0)
    {
        IXMLDOMNodePtr application = document->createElement(u"appId:ApplicationId");
        CXMLUtilities::SetAttributeValue(application, u".", u"applicationId",
                                         _variant_t(CFdtEnumConverter::ToString(applicationId)));
        CXMLUtilities::AppendChildAt(root, u"//FDTFunctionCall", application, false, true);
    }
    return document->Getxml();
}
