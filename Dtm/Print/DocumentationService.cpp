/*
 * Builds the XML print document for one DTM function, or answers a stored user text in its place.
 * Registration calls fill maps keyed by function id, and GetDocumentation later reads them, in the
 * order user text, registered documentation, UI kind. A function with a UI kind goes through
 * BuildFromLayout, which walks the navigation entries recursively; one without goes through
 * BuildFromSections. Both paths fill the same local CDocumentation and meet in
 * InsertDocumentVariable, which adds one parameter. The layout path needs SetUIService to have
 * been called first, and it shares m_readOnlineValues between its steps, so two documents must not
 * be built at the same time on one service.
 */
#include "Dtm/Print/DocumentationService.h"

#include "Common/Conversions.h"
#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/IDocumentedParameters.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Documents/Documentation.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/DeviceModel/IUserRights.h"
#include "Dtm/Functions/FunctionManager.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{

// The print's lines in the framework log keep the source they have always had.
const char16_t* const kLogSource = u">>DeviceModel<<";

// A failure captured from the catch chain, written through the framework
// logger at error level with its position.
void LogFailure(const CBaseException& failure)
{
    GetLogger()->Log(1, _bstr_t(kLogSource), failure.GetPosition(), failure.GetMessage(),
                     failure.GetAdditionalInfo());
}

} // namespace

CDMDocumentation::CDMDocumentation(const _bstr_t& title, const _bstr_t& defaultSectionName) : m_title(title)
{
    // Section 0 goes into both containers: the map owns the sections, the vector holds their print
    // order. Each id must stand in both or in neither, because BuildFromSections chooses its form
    // by the vector's size and then looks the ids up in the map.
    m_sections.emplace(0, std::make_unique<CDocumentSection>(0, defaultSectionName));
    m_sectionOrder.push_back(0);
}

// The map keeps ownership, so the pointer is good only until that section is removed. An unknown
// id gives null, which the callers use as their existence test.
CDocumentSection* CDMDocumentation::FindSection(LONG sectionId)
{
    auto found = m_sections.find(sectionId);
    return found == m_sections.end() ? nullptr : found->second.get();
}

LONG GetFunctionIdFromFunctionCall(const _bstr_t& functionCall)
{
    // The true asks for a validating load, so a malformed call fails here and not as a wrong id
    // further on. The attribute text is then read as a decimal number.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(functionCall, true, GetNullNamespaceManager());
    const _bstr_t id = CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//FDTFunctionCall"),
                                                        _bstr_t(u"func:functionId"), true);
    return CConversions::to_int(id, 10);
}

CDocumentationService::CDocumentationService(IDTMNotification* notification, IDTMStatus* status,
                                             IDtmDocuments* documents, IDeviceModelLogger* logger,
                                             IParameters* parameters, IDocumentedParameters* values)
    : m_pNotification(notification), m_pStatus(status), m_pDocuments(documents), m_pLogger(logger),
      m_pParameters(parameters), m_pValues(values)
{
}

CDocumentationService::~CDocumentationService() = default;

// ---- Registrations ----

void CDocumentationService::RequestPrinting(LONG functionId)
{
    try
    {
        if (m_pDocuments == nullptr || m_pNotification == nullptr)
            throw CBaseException(KR70_POSITION(u"CDocumentationService::RequestPrinting"),
                                 _bstr_t(u"The documentation service is not bound to a DTM."), _bstr_t(u""));
        // The check stands before the signal so that, if it raises, no print request reaches the
        // frame. The caller sees no exception and no result; the failure appears only in the
        // device-model log.
        m_pDocuments->FunctionList().CheckFunctionAvailable(functionId, true);
        m_pNotification->SignalPrint(functionId, true);
    }
    catch (const CBaseException& error)
    {
        LogError(_bstr_t(u"Error requesting printing."), error.GetAdditionalInfo());
    }
    catch (...)
    {
        LogError(_bstr_t(u"Error requesting printing."), _bstr_t(u""));
    }
}

bool CDocumentationService::RegisterFunctionDocumentation(LONG functionId, const _bstr_t& text)
{
    try
    {
        // emplace keeps an existing entry: a second text for the same function is dropped and
        // answered with false. To replace a text, call RemoveDocumentation first. The text is not
        // validated here but at each GetDocumentation.
        return m_userDocumentation.emplace(functionId, text).second;
    }
    catch (...)
    {
        LogError(_bstr_t(u"Error registering function documentation."), _bstr_t(u""));
        return false;
    }
}

// Erases only the stored user text. Sections and UI kind registered for the function stay, so
// GetDocumentation goes on with the generated document.
bool CDocumentationService::RemoveDocumentation(LONG functionId)
{
    return m_userDocumentation.erase(functionId) != 0;
}

bool CDocumentationService::AddDocumentation(LONG functionId, const _bstr_t& title,
                                             const _bstr_t& defaultSectionName)
{
    // The first registration wins. Since AddSection also comes through here, a function registered
    // for sections cannot be turned into a layout function afterwards, nor the other way round.
    if (m_documentations.count(functionId) != 0)
        return false;
    m_documentations.emplace(functionId, std::make_unique<CDMDocumentation>(title, defaultSectionName));
    return true;
}

bool CDocumentationService::AddSection(LONG functionId, LONG uiKind, const _bstr_t& title,
                                       const _bstr_t& defaultSectionName)
{
    if (!AddDocumentation(functionId, title, defaultSectionName))
        return false;
    // The kind is stored only after the documentation was accepted, so a refused call leaves the
    // existing registration as it was. The mere presence of this entry selects the layout path in
    // GetDocumentation, whatever the kind's value.
    m_uiKinds[functionId] = uiKind;
    return true;
}

bool CDocumentationService::AddDocumentationSection(LONG sectionId, const _bstr_t& name, LONG functionId)
{
    CDMDocumentation* documentation = FindDocumentation(functionId);
    // Ids must be unique within a function. Id 0 is taken from the start, so adding it is refused
    // unless section 0 was removed before.
    if (documentation == nullptr || documentation->FindSection(sectionId) != nullptr)
        return false;
    documentation->m_sections.emplace(sectionId, std::make_unique<CDocumentSection>(sectionId, name));
    // The vector is needed because the map sorts by id: sections added as 7 and then 3 print as 0,
    // 7, 3, while walking the map would give 0, 3, 7.
    documentation->m_sectionOrder.push_back(sectionId);
    return true;
}

bool CDocumentationService::RemoveDocumentationSection(LONG sectionId, LONG functionId)
{
    CDMDocumentation* documentation = FindDocumentation(functionId);
    if (documentation == nullptr || documentation->FindSection(sectionId) == nullptr)
        return false;
    // Destroys the section with its parameter list and makes pointers from FindSection to it
    // invalid. The id must leave the order too. Going from two sections to one also changes the
    // print from nested lists to a single flat one.
    documentation->m_sections.erase(sectionId);
    std::erase(documentation->m_sectionOrder, sectionId);
    return true;
}

bool CDocumentationService::AddSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId)
{
    CDMDocumentation* documentation = FindDocumentation(functionId);
    if (documentation == nullptr)
        return false;
    if (CDocumentSection* section = documentation->FindSection(sectionId))
        section->m_parameterIds.push_back(parameterId);
    return true;
}

bool CDocumentationService::RemoveSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId)
{
    CDMDocumentation* documentation = FindDocumentation(functionId);
    CDocumentSection* section = documentation ? documentation->FindSection(sectionId) : nullptr;
    if (section == nullptr)
        return false;
    // Removes every occurrence of the id, so one call undoes several additions of the same
    // parameter. The answer is true even if the id was not in the list.
    std::erase(section->m_parameterIds, parameterId);
    return true;
}

void CDocumentationService::SetDefaultSectionName(const _bstr_t& name, LONG functionId)
{
    // Does nothing if the function has no documentation or its section 0 was removed.
    if (CDMDocumentation* documentation = FindDocumentation(functionId))
        if (CDocumentSection* section = documentation->FindSection(0))
            section->m_name = name;
}

void CDocumentationService::SetUIService(IUIService* uiService)
{
    // Functions registered with a UI kind cannot be documented until this is set: BuildFromLayout
    // raises without it, and GetDocumentation turns that into an error signal and an empty answer.
    // Section-based functions do not need it.
    m_pUIService = uiService;
}

CDMDocumentation* CDocumentationService::FindDocumentation(LONG functionId)
{
    // Uses find because operator[] would register an empty entry for an unknown function.
    auto found = m_documentations.find(functionId);
    return found == m_documentations.end() ? nullptr : found->second.get();
}

// ---- Documents ----

_bstr_t CDocumentationService::GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online)
{
    LONG functionId = 0;
    try
    {
        functionId = GetFunctionIdFromFunctionCall(functionCall);
    }
    catch (...)
    {
        // An unreadable call gives an empty text with no log entry and no signal to the frame.
        return _bstr_t(u"");
    }
    return GetDocumentation(functionId, online);
}

_bstr_t CDocumentationService::GetDocumentation(LONG functionId, bool online)
{
    _bstr_t result(u"");
    CDocumentation document;

    // The user text comes first and needs no registered documentation, device type or memory, so
    // it is answered even where no document could be generated.
    auto user = m_userDocumentation.find(functionId);
    if (user != m_userDocumentation.end())
    {
        if (IsValidDocumentation(user->second))
            return user->second;
        // The frame gets a document in any case: the generated one.
        LogError(_bstr_t(u"Failed to validate user documentation XML"), _bstr_t(u""));
    }

    CBaseException failure;
    try
    {
        CDMDocumentation* documentation = FindDocumentation(functionId);
        // A function that was never registered is not an error: the answer is empty and the frame
        // gets no signal.
        if (documentation == nullptr)
            return result;
        if (m_pDocuments == nullptr)
            throw CBaseException(KR70_POSITION(u"CDocumentationService::GetDocumentation"),
                                 _bstr_t(u"The documentation service has no device type."), _bstr_t(u""));
        CDeviceType& deviceType = m_pDocuments->DeviceType();
        _bstr_t title = documentation->m_title;
        // Only an empty title is replaced. With the name "Valve" and the version "1.2" the title
        // becomes "Valve 1.2".
        if (title.length() == 0)
            title = deviceType.GetVerInfo_Name() + _bstr_t(u" ") + deviceType.GetVerInfo_Version();
        document.Initialize(title, deviceType.GetVerInfo_Name(), deviceType.GetVerInfo_Vendor(),
                            deviceType.GetVerInfo_Version(), deviceType.GetVerInfo_Date(false), _bstr_t(u""));

        // count is used so that the test does not itself add a UI kind, which would send the
        // function down the layout path from then on.
        if (m_uiKinds.count(functionId) != 0)
            result = BuildFromLayout(functionId, document, online);
        else
        {
            IVirtualMemory* offline = nullptr;
            try
            {
                // A missing offline memory is handled apart from the outer catch chain, so it
                // leaves the result empty without an error signal.
                offline = m_pParameters ? m_pParameters->GetMemoryById(kMemoryOffline) : nullptr;
            }
            catch (const std::exception&)
            {
                // No offline memory: nothing to document.
            }
            if (offline != nullptr)
                result = BuildFromSections(document, *documentation, offline);
        }
    }
    KR70_CATCH_CAPTURE(failure, u"CDocumentationService::GetDocumentation")
    if (failure.IsSet())
    {
        // result is assigned only when a build returns, so after a failure it is still empty and
        // no half-built document leaves this method. The exception ends here: it is logged, and
        // the frame is told with a translated text.
        LogFailure(failure);
        if (m_pNotification != nullptr)
            m_pNotification->SignalError(GetText(_bstr_t(u"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR")));
    }
    return result;
}

bool CDocumentationService::IsValidDocumentation(const _bstr_t& text)
{
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, true, GetNullNamespaceManager());
        // Loading alone is not enough: the text must also have FDT as its root element.
        return document != nullptr && document->selectSingleNode(_bstr_t(u"/FDT")) != nullptr;
    }
    catch (...)
    {
        return false;
    }
}

_bstr_t CDocumentationService::BuildFromLayout(LONG functionId, CDocumentation& document, bool online)
{
    // Relies on the caller having found the function in m_uiKinds; operator[] would otherwise
    // insert kind 0. The number serves three purposes below: it decides about online reading,
    // selects the memory and selects the layout.
    const LONG kind = m_uiKinds[functionId];
    // Set anew for each document, so a failed read during an earlier print does not switch off
    // reading for this one.
    m_readOnlineValues = online && (kind == kUiKindNone || kind == kUiKindOnline);
    if (m_pParameters == nullptr || m_pDocuments == nullptr || m_pUIService == nullptr)
        throw CBaseException(KR70_POSITION(u"CDocumentationService::BuildFromLayout"),
                             _bstr_t(u"The documentation service has no memories, functions or UI service."),
                             _bstr_t(u""));
    IVirtualMemory* memory = m_pParameters->GetMemoryById(static_cast<ULONG>(kind));

    CFunctionManager& functions = m_pDocuments->FunctionList();
    const _bstr_t call =
        functions.CreateFunctionCall(functionId, false, OperationPhase_notSupported, static_cast<EApplicationId>(0));
    const _bstr_t progId = functions.FindActiveXProgId(call);
    IUserRights* userInfo = m_pDocuments->UserInfo();
    IXMLDOMDocument2Ptr layout =
        GetXMLLoader()->LoadFromString(m_pUIService->GetLayoutDescription(userInfo, progId, kind), false);

    // Selects only the entries directly below NavigationArea. Deeper ones are reached by the
    // recursion in ProcessNavigationEntry; selecting them here as well would print them twice.
    IXMLDOMNodeListPtr entries = layout->selectNodes(_bstr_t(u"//NavigationArea/Entry"));
    for (LONG i = 0; i < entries->Getlength(); ++i)
        ProcessNavigationEntry(layout, entries->Getitem(i), document, memory, kind, progId);
    return document.GetXML();
}

void CDocumentationService::ProcessNavigationEntry(IXMLDOMDocument2Ptr layout, IXMLDOMNodePtr entry,
                                                   CDocumentation& document, IVirtualMemory* memory, LONG kind,
                                                   const _bstr_t& progId)
{
    const _bstr_t label = CXMLUtilities::GetAttributeValue(entry, _bstr_t(u""), _bstr_t(u"label"), false);
    _bstr_t viewId = CXMLUtilities::GetAttributeValue(entry, _bstr_t(u""), _bstr_t(u"assignedApplicationViewId"),
                                                      false);
    // Tests for the attribute itself, not for an empty value: an entry without an assigned view
    // uses view 0, while one that is present but empty goes on to the number conversion as it is.
    if (!entry->selectSingleNode(_bstr_t(u"./@assignedApplicationViewId")))
        viewId = _bstr_t(u"0");
    // Opened before the view and the child entries are handled, so that both land inside this
    // entry's list. The matching pop is at the end; an exception skips it, which does no harm
    // because GetDocumentation then discards the document.
    document.PushVariableList(label);

    IUserRights* userInfo = m_pDocuments != nullptr ? m_pDocuments->UserInfo() : nullptr;
    const LONG viewNumber = static_cast<LONG>(CConversions::to_uint(viewId, 10));
    IXMLDOMDocument2Ptr viewLayout =
        GetXMLLoader()->LoadFromString(m_pUIService->GetLayoutDescription(userInfo, progId, kind, viewNumber), false);
    // The number as the view's own attribute writes it.
    const _bstr_t path = _bstr_t(u"//ApplicationArea/GenericView[@viewId='") +
                         CConversions::to_string(static_cast<unsigned int>(viewNumber)) + _bstr_t(u"']");
    IXMLDOMNodePtr view = viewLayout->selectSingleNode(path);
    // The layout requested for this view number is preferred; the general layout loaded by
    // BuildFromLayout is the fallback. If neither holds the view, the entry adds no variables, but
    // its list and its children are still written.
    if (!view)
        view = layout->selectSingleNode(path);
    if (view)
    {
        const std::vector<ULONG> ids = CollectParameterTags(view);
        // The read must come before the loop below, which takes the values from the memory.
        // Storing the answer back makes a failed read in one view stop the reading for the views
        // after it. Missing communication leaves the flag as it is, so the next view checks again.
        if (m_readOnlineValues && IsCommunicationSet())
            m_readOnlineValues = UploadParametersForOnlinePrinting(ids, memory);
        for (ULONG id : ids)
            InsertDocumentVariable(id, memory, document);
    }

    IXMLDOMNodeListPtr children = entry->selectNodes(_bstr_t(u"./Entry"));
    for (LONG i = 0; i < children->Getlength(); ++i)
        ProcessNavigationEntry(layout, children->Getitem(i), document, memory, kind, progId);
    document.PopVariableList();
}

std::vector<ULONG> CDocumentationService::CollectParameterTags(IXMLDOMNodePtr view)
{
    std::vector<ULONG> ids;
    // Takes the tag attributes of the view element and everything below it. Repeated ids are kept,
    // so a parameter shown twice in the view is printed twice.
    IXMLDOMNodeListPtr tags = view->selectNodes(_bstr_t(u".//@tag"));
    for (LONG i = 0; i < tags->Getlength(); ++i)
    {
        try
        {
            ids.push_back(CConversions::to_uint(tags->Getitem(i)->Gettext(), 10));
        }
        catch (...)
        {
            // A tag that names no parameter id is no parameter of the view.
        }
    }
    return ids;
}

bool CDocumentationService::IsCommunicationSet()
{
    // Without a status object this counts as no communication, so the document uses the values
    // already in memory.
    return m_pStatus != nullptr && CDTMStateMachine::IsCommunicationSetState(m_pStatus->GetState());
}

// The answer becomes the new m_readOnlineValues: true lets later views read as well, false ends
// the reading for this document. That is also why the frame gets this error at most once per
// document.
bool CDocumentationService::UploadParametersForOnlinePrinting(const std::vector<ULONG>& ids, IVirtualMemory* memory)
{
    // Without the device model's values nothing is read. The device model
    // logs a failed read; the frame hears of it here.
    if (m_pValues == nullptr || m_pValues->ReadOutdatedValues(memory, ids))
        return true;
    if (m_pNotification != nullptr)
        m_pNotification->SignalError(GetText(_bstr_t(u"ERROR_UPLOAD_PRINT")));
    return false;
}

void CDocumentationService::InsertDocumentVariable(ULONG id, IVirtualMemory* memory, CDocumentation& document)
{
    if (m_pValues == nullptr)
        return;
    // The device model answers what it read before a failure (logged there);
    // the parts it answered stay, as the document shows them.
    const SDocumentedParameter parameter = m_pValues->Describe(memory, id);
    // A parameter that is not shown leaves no trace in the document, not even an empty variable.
    if (!parameter.shown)
        return;
    try
    {
        // The unit and the ranges are added without naming a parameter, so they must follow their
        // own variable and come before the next one.
        document.AddDocumentVariable(parameter.name, parameter.display);
        if (parameter.unit.length() > 0)
            document.AddUnit(parameter.unit);
        for (const auto& [lower, upper] : parameter.ranges)
            document.AddRange(lower, upper);
    }
    catch (...)
    {
        // The failure is kept to this one parameter: what was already added stays, and the caller
        // goes on with the next id.
        LogError(_bstr_t(u"CDocumentationService::InsertDocumentVariable - failed to create <DocumentVariable> for "
                         u"Parameter"),
                 _bstr_t(u""));
    }
}

_bstr_t CDocumentationService::BuildFromSections(CDocumentation& document, CDMDocumentation& documentation,
                                                 IVirtualMemory* memory)
{
    // Two or more sections each get a nested list. A single section is written flat into the
    // document's top list, and with no section left the document carries only the data given to
    // Initialize.
    if (documentation.m_sectionOrder.size() > 1)
    {
        for (LONG sectionId : documentation.m_sectionOrder)
        {
            CDocumentSection* section = documentation.FindSection(sectionId);
            if (section == nullptr)
                continue;
            // A nested list needs a heading, so an unnamed section 0 gets one here. The name is
            // written into the section itself and thus stays for later documents until
            // SetDefaultSectionName replaces it.
            if (sectionId == 0 && section->m_name.length() == 0)
                section->m_name = _bstr_t(u"General");
            document.PushVariableList(section->m_name);
            for (ULONG id : section->m_parameterIds)
                InsertDocumentVariable(id, memory, document);
            document.PopVariableList();
        }
    }
    else if (documentation.m_sectionOrder.size() == 1)
    {
        CDocumentSection* section = documentation.FindSection(documentation.m_sectionOrder.front());
        if (section != nullptr)
        {
            // The single section has no list of its own, so its name goes onto the
            // DocumentVariables element. An empty name leaves the attribute untouched.
            if (section->m_name.length() > 0)
                CXMLUtilities::SetAttributeValue(document.GetDocument(), _bstr_t(u"/FDT/DocumentVariables"),
                                                 _bstr_t(u"fdt:name"), _variant_t(section->m_name));
            for (ULONG id : section->m_parameterIds)
                InsertDocumentVariable(id, memory, document);
        }
    }
    return document.GetXML();
}

void CDocumentationService::LogError(const _bstr_t& message, const _bstr_t& details)
{
    // Writes to the device-model log, unlike LogFailure, which uses the framework logger. Without
    // a logger the message is dropped, so the catch blocks can call this unconditionally.
    if (m_pLogger != nullptr)
        m_pLogger->Log(0, message, details);
}
