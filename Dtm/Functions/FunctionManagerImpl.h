// CFunctionManagerImpl: the DTM's function list (the FDT function document,
// "x-schema:DTMFunctionsSchema.xml") with one function object behind every
// entry, and the FDT function calls ("x-schema:DTMFunctionCallSchema.xml")
// that invoke a function, name its control or ask for its printout.
//
// The document starts as an empty Functions group (CreateDocument); every
// Add... appends one Function or StandardFunction element with a Status
// child (all flags "0") in the order of the calls and files the new function
// object under its id. GetXML brings every registered function's Status
// (enabled, visible, checked) and dynamic label up to date for the frame's
// operation phase, in ascending id order, and hands out the text.
// CheckFunctionAvailable reads the document as the last GetXML left it.
//
// Function calls: the id is read from "//@func:functionId" of the frame's
// call document (validated against the schema cache once the frame's schemas
// are loaded; the func prefix is bound to its namespace, so any prefix the
// frame chose works). ExecuteFunction refuses an unknown or disabled
// function and any function with a control (the frame opens those itself);
// a command function runs itself; any other function goes to the
// device-specific object's ExecuteFunction and its end is signalled to the frame
// unless the DTM reports it itself.
//
// Ownership: the manager owns the function objects and deletes them in
// ascending id order when it is destroyed. The status, notification and UI
// manager are not owned: parts of the DTM object, wired once at its
// construction (Wire). The device-specific object (not owned) is handed by
// each CreateDocument, the frame relation's Initialize.
//
// Failure behaviour (CBaseException unless noted):
//   526  a function-call or operation-phase text that does not parse, does
//        not validate or lacks its namespace (description: the namespace)
//   528  GetXML before any document exists
//   530  a function not in the list, not enabled, not printable for a print
//        request (description: the decimal id); with " (is user interface!)"
//        from ExecuteFunction for a function with a control; FindActiveX...
//        for an id without a control function (description: the call text)
//   535  a control ProgID the COM registry does not know (description: ProgID)
//   549  a func:functionId that is no 32-bit number
//   523  an id registered twice; the element appended for it is removed again
//        and the new function object deleted, the first function stays
//   _com_error(E_POINTER) from the Add operations and UpdateFunctionStatus
//   before a document exists.
// GetOperationPhase, GetXML, LoadTemplate, LoadTemplateFromFile, Translate,
// GetFunctionId and ExecuteFunction add their position to what passes
// through them (COM errors become 549, standard exceptions 550).
// CheckFunctionAvailable logs a failed lookup at level 1 and refuses (530).
//
// Text while idle: the document is kept as text between uses (from
// CreateDocument on, after Compact, after each GetXML) and parsed again on
// its next use that changes it (UpdateFunctionStatus, GetXML, Translate);
// reading calls (CheckFunctionAvailable) parse a document of their own and
// keep none. The text is the document's own serialization, so every answer
// stays as it was. Once GetDocument has handed the document out it stays
// parsed, so that what its holder changes is never lost.
//
// Shared texts (ListTexts): the empty list's text, and the text an Add...
// makes of a list kept as text, depend on nothing but that text, the
// selection namespaces it is parsed with and the new entry's id, kind,
// printable flag and application (labels are translated when GetXML asks,
// never here). The DTM objects of a process register the same functions on
// the same empty list, so these texts are made once per process and shared
// read-only: an Add... to a list kept as a shared text takes the text the
// same append made before, and the list stays text.
//
// Lives on: the frame's thread; CheckFunctionAvailable and
// CreatePrintFunctionCall are also called from the DTM worker (print
// requests). One re-entrant lock guards the document and the function map,
// so a worker's check never reads the document while GetXML rewrites it. The
// function objects ask the DTM status and the UI manager under that lock;
// neither calls back into the manager. ListTexts is process-wide, with a lock
// of its own, taken inside m_lock and never the other way round.
#pragma once

#include "Dtm/Functions/FunctionManager.h"
#include "Framework/NamespaceManager.h"
#include "Platform/Threads.h"

#include <map>
#include <memory>
#include <string>

class CFunctionManagerImpl : public CFunctionManager
{
public:
    CFunctionManagerImpl();
    ~CFunctionManagerImpl() override;

    CFunctionManagerImpl(const CFunctionManagerImpl&) = delete;
    CFunctionManagerImpl& operator=(const CFunctionManagerImpl&) = delete;

    // The DTM object's construction, once: keeps the three collaborators.
    void Wire(IDTMStatus* status, IDTMNotification* notification, IFunctionUIManager* uiManager);
    // Keeps the device-specific object and replaces the document by the
    // empty function list; registered functions stay registered.
    void CreateDocument(IDeviceSpecificDtm* callback);
    // Wire and CreateDocument in one (a list on its own, without a DTM object).
    void CreateDocument(IDTMStatus* status, IDTMNotification* notification, IFunctionUIManager* uiManager,
                        IDeviceSpecificDtm* callback) override;

    // The class id of the control of the called function, as 36 upper-case
    // hexadecimal characters with hyphens, without braces.
    _bstr_t FindActiveXClassId(_bstr_t functionCall) override;
    // The ProgID of the control of the called function, also while the
    // function is disabled.
    _bstr_t FindActiveXProgId(_bstr_t functionCall) override;
    void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) override;

    // The phase of "//@operationPhase"; 0 (notSupported) for a missing or unknown text.
    EOperationPhase GetOperationPhase(_bstr_t operationPhase) override;
    // Rewrites the Status attributes present (enabled, visible, checked) and,
    // for functions with a dynamic label, the label attribute present, of
    // every element of each registered id. Missing attributes are not created.
    void UpdateFunctionStatus(EOperationPhase phase) override;
    // Takes ownership (also when it throws 523: the function is deleted then)
    // and hands a CFunctionBase the DTM status as its state source.
    void RegisterFunction(IFunction* function) override;
    _bstr_t GetXML(const _bstr_t& operationPhase) override;
    // Replaces the document by the DTM's own template text or file (parsed
    // without validation, FDT prefixes declared) and translates braced text
    // keys in its attribute values.
    void LoadTemplate(const _bstr_t& xml) override;
    void LoadTemplateFromFile(const _bstr_t& path) override;
    // A new reference; null before a document exists. The document stays
    // parsed from then on.
    IXMLDOMDocument2Ptr GetDocument() override;
    // Keeps the document as text until it is next needed, unless handed out.
    void Compact() override;
    // True, or throws 530: the first element with the id must have
    // Status/@enabled "1"; for a print request printable "1", or else
    // printableStandardFunction "1".
    bool CheckFunctionAvailable(LONG functionId, bool printRequest) override;
    _bstr_t CreateFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                               EApplicationId applicationId) override;
    _bstr_t CreatePrintFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                    EApplicationId applicationId) override;
    CFunctionBase* AddFunction(LONG functionId, const _bstr_t& labelKey, LONG availability, bool printable) override;
    CFunctionActiveX* AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId, LONG availability,
                                  bool printable) override;
    CFunctionActiveX* AddStandardFunction(LONG functionId, EApplicationId applicationId, const _bstr_t& progId,
                                          LONG availability, bool printable) override;

    // The function id the call document names; 0 when it names none.
    LONG GetFunctionId(const _bstr_t& functionCall);
    IFunction* FindFunctionByCall(_bstr_t functionCall);
    // The registered function, or null.
    IFunction* FindFunction(LONG functionId);
    // The function-call document for the id, phase and (when not 0) application.
    _bstr_t BuildFunctionCall(LONG functionId, EOperationPhase phase, EApplicationId applicationId);
    void Translate();

private:
    enum class ElementKind
    {
        Function,
        FunctionWithControl,
        StandardFunction
    };

    class ListTexts;
    // A text of the list, never changed once made, shared by the managers
    // that keep the same list (see "Shared texts").
    using Text = std::shared_ptr<const std::u16string>;

    // What an append changed, so that a failed registration can undo it: the
    // element appended to the parsed document, or the text the list had
    // while it is kept as text.
    struct Appended
    {
        IXMLDOMNodePtr element;
        Text textBefore;
    };

    // Appends the entry of a new function: to the text kept (through
    // ListTexts) or to the parsed document. Under m_lock.
    Appended AppendFunction(ElementKind kind, LONG functionId, bool printable, EApplicationId applicationId)
        KR70_REQUIRES(m_lock);
    // Appends the element of a new function with its Status (and
    // ApplicationId) children. Under m_lock.
    IXMLDOMNodePtr AppendFunctionElement(ElementKind kind, LONG functionId, bool printable,
                                         EApplicationId applicationId) KR70_REQUIRES(m_lock);
    // Registers the new function; when that fails, takes the entry out of
    // the list again before the failure passes on.
    void RegisterNewFunction(std::unique_ptr<IFunction> function, const Appended& appended);
    _bstr_t DTMTag();
    // The parsed document, parsed again from the text when it is kept as
    // text; null without document. Under m_lock.
    IXMLDOMDocument2Ptr Document() KR70_REQUIRES(m_lock);
    // The document for reading: the parsed one, or a new one of the text
    // that is not kept. Under m_lock.
    IXMLDOMDocument2Ptr DocumentToRead() KR70_REQUIRES(m_lock);
    // The selection namespaces the document was loaded with, for parsing its text again.
    INamespaceManager& NamespacesOfText();

    std::map<LONG, std::unique_ptr<IFunction>> m_functions KR70_GUARDED_BY(m_lock);
    // The document, parsed (m_document) or as text (m_text, while m_document
    // is null; never an empty text); neither before CreateDocument or a load.
    IXMLDOMDocument2Ptr m_document KR70_GUARDED_BY(m_lock);
    Text m_text KR70_GUARDED_BY(m_lock);
    bool m_handedOut = false;
    // Loaded from a template (the FDT prefixes declared for queries), not CreateDocument.
    bool m_fdtPrefixes = false;
    IDTMNotification* m_notification = nullptr;
    IDTMStatus* m_status = nullptr;
    IDeviceSpecificDtm* m_callback = nullptr;
    IFunctionUIManager* m_uiManager = nullptr;
    CRITICAL_SECTION m_lock;
};
