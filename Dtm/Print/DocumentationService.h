// CDocumentationService: the print of the DTM's functions (see
// Dtm/DeviceModel/IDocumentationService.h for the contract). The device model
// creates it among its services and hands it out; it reaches the DTM's
// notification, status and documents (function list, device type, user
// information; looked up at each use, Dtm/DeviceModel/IDtmDocuments.h)
// directly and the device model only through the memories, the UI service and
// IDocumentedParameters, none of which calls back into the DTM.
//
// A function registered with a UI kind is documented as its control shows
// it: every entry of the layout's navigation tree becomes a nested list
// named after the entry's label, holding one variable per parameter of the
// entry's view (translated label, value, unit, ranges) from the memory whose
// number is the UI kind. Before the online control is documented with
// `online` set and while the DTM has communication, the view's values whose
// last change lies more than 10 seconds back are read from the device; the
// first failed read ends the reading for that document ("ERROR_UPLOAD_PRINT"
// to the frame) and the memory's values are documented. Other functions are
// documented from their registered sections over the offline memory.
//
// A stored user documentation text is answered in place of the generated
// document only when it loads as a valid documentation document; a text that
// does not is logged and the generated document is answered instead (the text
// stays stored), so the frame never receives a text that is no document.
//
// Lives on: see IDocumentationService. The maps are written during the device
// model's set-up and by the DTM worker; no lock.
//
// Failure behaviour: no public operation raises (IDocumentationService).
#pragma once

#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <map>
#include <memory>
#include <vector>

class CDocumentation;
class IDeviceModelLogger;
class IDocumentedParameters;
class IDtmDocuments;
class IDTMNotification;
class IDTMStatus;
class IParameters;
class IVirtualMemory;

// One section of a function's documentation: its parameter ids in the order
// they were added (an id added twice is listed twice).
class CDocumentSection
{
public:
    CDocumentSection(LONG id, const _bstr_t& name) : m_id(id), m_name(name) {}

    LONG m_id;
    _bstr_t m_name;
    std::vector<ULONG> m_parameterIds;
};

// The documentation of one function: a title (empty: the device type's name
// and version) and its sections in the order they were added; created with
// section 0.
class CDMDocumentation
{
public:
    CDMDocumentation(const _bstr_t& title, const _bstr_t& defaultSectionName);

    CDocumentSection* FindSection(LONG sectionId);

    _bstr_t m_title;
    std::map<LONG, std::unique_ptr<CDocumentSection>> m_sections;
    std::vector<LONG> m_sectionOrder;
};

class CDocumentationService : public IDocumentationService
{
public:
    // The DTM object's notification, status and documents (looked up at each
    // use, never kept), the device-model logger, and the device model's
    // memories and documented values (none owned; any may be null, the
    // operations that need a missing one fail as the contract says).
    CDocumentationService(IDTMNotification* notification, IDTMStatus* status, IDtmDocuments* documents,
                          IDeviceModelLogger* logger, IParameters* parameters, IDocumentedParameters* values);
    ~CDocumentationService() override;
    CDocumentationService(const CDocumentationService&) = delete;
    CDocumentationService& operator=(const CDocumentationService&) = delete;

    void RequestPrinting(LONG functionId) override;
    bool RegisterFunctionDocumentation(LONG functionId, const _bstr_t& text) override;
    bool AddDocumentation(LONG functionId, const _bstr_t& title, const _bstr_t& defaultSectionName) override;
    bool AddDocumentationSection(LONG sectionId, const _bstr_t& name, LONG functionId) override;
    bool RemoveDocumentationSection(LONG sectionId, LONG functionId) override;
    bool AddSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId) override;
    bool RemoveSectionParameter(ULONG parameterId, LONG functionId, LONG sectionId) override;
    _bstr_t GetDocumentation(LONG functionId, bool online) override;
    _bstr_t GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool online) override;
    void SetDefaultSectionName(const _bstr_t& name, LONG functionId) override;
    bool RemoveDocumentation(LONG functionId) override;
    bool AddSection(LONG functionId, LONG uiKind, const _bstr_t& title, const _bstr_t& defaultSectionName) override;
    void SetUIService(IUIService* uiService) override;

private:
    _bstr_t BuildFromLayout(LONG functionId, CDocumentation& document, bool online);
    void ProcessNavigationEntry(IXMLDOMDocument2Ptr layout, IXMLDOMNodePtr entry, CDocumentation& document,
                                IVirtualMemory* memory, LONG kind, const _bstr_t& progId);
    _bstr_t BuildFromSections(CDocumentation& document, CDMDocumentation& documentation, IVirtualMemory* memory);
    CDMDocumentation* FindDocumentation(LONG functionId);
    static std::vector<ULONG> CollectParameterTags(IXMLDOMNodePtr view);
    bool UploadParametersForOnlinePrinting(const std::vector<ULONG>& ids, IVirtualMemory* memory);
    void InsertDocumentVariable(ULONG id, IVirtualMemory* memory, CDocumentation& document);
    bool IsCommunicationSet();
    bool IsValidDocumentation(const _bstr_t& text);
    void LogError(const _bstr_t& message, const _bstr_t& details);

    std::map<LONG, _bstr_t> m_userDocumentation;
    std::map<LONG, std::unique_ptr<CDMDocumentation>> m_documentations;
    std::map<LONG, LONG> m_uiKinds;

    IDTMNotification* m_pNotification;
    IDTMStatus* m_pStatus;
    IDtmDocuments* m_pDocuments;
    IDeviceModelLogger* m_pLogger;
    IParameters* m_pParameters;
    IDocumentedParameters* m_pValues;
    IUIService* m_pUIService = nullptr;
    bool m_readOnlineValues = false;
};

// The function id of an FDT function-call document (read after a validating
// load); raises on a document it cannot read.
LONG GetFunctionIdFromFunctionCall(const _bstr_t& functionCall);
