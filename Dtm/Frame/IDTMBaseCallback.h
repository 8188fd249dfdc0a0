// The hooks through which the device-independent DTM object (CDTMBase)
// calls its device-specific subclass. CDTMBase gives every hook a default;
// the device-specific class overrides what it needs. The frame relation, the
// persistence manager, the function manager and the parameter document hold
// it as a plain pointer (the DTM object itself; not owned).
//
// Hooks run on the thread of their caller: the frame's thread for the FDT
// methods, the DTM worker for the device work of the documents. Failures are
// CBaseException, handled by the caller's catch chain.
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CDeviceType;
class CDTMInformationDocumentImpl;
class CDTMParameterDocumentImpl;

class IDTMBaseCallback
{
public:
    virtual ~IDTMBaseCallback() = default;

    // Decimal language id (LCID) of the texts to use.
    virtual void Callback_SetLanguage(const _bstr_t& languageId) = 0;
    virtual bool Callback_IsDeviceTypeSupported(CDeviceType& deviceType) = 0;
    virtual _bstr_t Callback_GetVersionInfo() = 0;
    virtual void Callback_FillInformationDocument(CDTMInformationDocumentImpl& document) = 0;
    // A ready DTM information text, or empty to have it built.
    virtual _bstr_t Callback_GetInformationXML() = 0;
    virtual void Callback_GetClassID(CLSID& classId) = 0;
    virtual void Callback_ConfigureLogger() = 0;
    // The device-type dependent set-up (first IDtm::InitNew or data-set load).
    virtual void Callback_InitializeDTM(CDeviceType& deviceType) = 0;
    // The DTM tag; "_tag_not_available" until one is known.
    virtual _bstr_t Callback_GetTag() = 0;
    virtual bool Callback_SetCommunication() = 0;
    // asynchronous := true tells the caller that the subclass signals the
    // end of the release itself.
    virtual bool Callback_PrepareToReleaseCommunication(bool& asynchronous) = 0;
    virtual bool Callback_ReleaseCommunication() = 0;
    virtual bool Callback_PrepareToRelease() = 0;
    virtual bool Callback_PrepareToDelete() = 0;
    // Executes a function that has neither a control nor a command object.
    // `text`: an error-text holder, empty on entry. handled := true means the
    // DTM reports the end of the function itself.
    virtual bool Callback_ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& handled) = 0;
    virtual void Callback_FillParameterDocument(CDTMParameterDocumentImpl& document) = 0;
    // The accepted parameter document; true when it changed the DTM's data.
    virtual bool Callback_SetParameters(CDTMParameterDocumentImpl& document) = 0;
    // 1 state changed, 2/3 data-set load begins/ends, 4/5 save begins/ends,
    // 6 system GUI label changed.
    virtual void Callback_OnStatusEvent(LONG eventId) = 0;
    virtual void Callback_PrepareFunctionsDocument(IXMLDOMDocument2Ptr document, EOperationPhase phase) = 0;
    // Fills `value` (empty on entry) for the item name; unknown names leave it empty.
    virtual void Callback_GetItem(const _bstr_t& name, _variant_t& value) = 0;
    virtual bool Callback_SetItem(const _bstr_t& name, const _variant_t& value) = 0;
    virtual void Callback_OnChildParameterChanged(const _bstr_t& text) = 0;
    virtual _bstr_t Callback_GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId) = 0;
};
