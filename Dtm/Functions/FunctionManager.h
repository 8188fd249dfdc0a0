// The DTM's function list and its function calls, as the DTM object, the
// documentation service and the frame signals use them. One implementation:
// CFunctionManagerImpl (see there for the behaviour).
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CFunctionActiveX;
class CFunctionBase;
class IDeviceSpecificDtm;
class IDTMNotification;
class IDTMStatus;
class IFunction;
class IFunctionUIManager;

class CFunctionManager
{
public:
    virtual ~CFunctionManager() = default;

    virtual void CreateDocument(IDTMStatus* status, IDTMNotification* notification, IFunctionUIManager* uiManager,
                                IDeviceSpecificDtm* callback) = 0;
    virtual _bstr_t FindActiveXClassId(_bstr_t functionCall) = 0;
    virtual _bstr_t FindActiveXProgId(_bstr_t functionCall) = 0;
    virtual void ExecuteFunction(const _bstr_t& invokeId, const _bstr_t& functionCall) = 0;
    virtual EOperationPhase GetOperationPhase(_bstr_t operationPhase) = 0;
    virtual void UpdateFunctionStatus(EOperationPhase phase) = 0;
    virtual void RegisterFunction(IFunction* function) = 0;
    virtual _bstr_t GetXML(const _bstr_t& operationPhase) = 0;
    virtual void LoadTemplate(const _bstr_t& xml) = 0;
    virtual void LoadTemplateFromFile(const _bstr_t& path) = 0;
    virtual IXMLDOMDocument2Ptr GetDocument() = 0;
    // Keeps the document as text until it is next needed (an idle object
    // holds no parsed function list); nothing by default.
    virtual void Compact() {}
    virtual bool CheckFunctionAvailable(LONG functionId, bool printRequest) = 0;
    virtual _bstr_t CreateFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                       EApplicationId applicationId) = 0;
    virtual _bstr_t CreatePrintFunctionCall(LONG functionId, bool check, EOperationPhase phase,
                                            EApplicationId applicationId) = 0;
    // A function without user interface.
    virtual CFunctionBase* AddFunction(LONG functionId, const _bstr_t& labelKey, LONG availability,
                                       bool printable) = 0;
    // A function whose user interface is the control of the ProgID.
    virtual CFunctionActiveX* AddFunction(LONG functionId, const _bstr_t& labelKey, const _bstr_t& progId,
                                          LONG availability, bool printable) = 0;
    // A standard function of an FDT application, opened as the control of the ProgID.
    virtual CFunctionActiveX* AddStandardFunction(LONG functionId, EApplicationId applicationId,
                                                  const _bstr_t& progId, LONG availability, bool printable) = 0;
};
