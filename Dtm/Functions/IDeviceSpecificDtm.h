// IDeviceSpecificDtm: what the device-independent DTM object (the adapter
// CDTMBase, its frame relation, persistence manager, function manager and
// parameter document) asks of the device-specific side of the DTM (what the
// data set asks of it, IDataSetDevice, among it). The
// device-specific object implements it and hands itself to the adapter at
// the adapter's construction; the adapter and its parts hold it as a plain
// reference (not owned) and never derive from it. The device-specific
// object outlives the adapter's frame relation: it is asked nothing after
// the adapter's Terminate returned, nor during the adapter's destruction.
//
// Operations run on the thread of their caller: the frame's thread for the
// FDT methods, the DTM worker for the device work of the documents, any
// thread for GetTag (a log source). Failures are CBaseException (or
// _com_error), handled by the caller's catch chain, unless the operation
// says otherwise.
//
// Lock: none of its own; the implementer guards what other threads read
// (GetTag).
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Dtm/Documents/IDataSetDevice.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CDeviceType;
class CDTMInformationDocumentImpl;
class CDTMParameterDocumentImpl;

class IDeviceSpecificDtm : public IDataSetDevice
{
public:
    // The tag of a DTM that knows none yet.
    static constexpr const WCHAR* kTagNotAvailable = u"_tag_not_available";

    virtual ~IDeviceSpecificDtm() = default;

    // Decimal language id (LCID) of the texts to use.
    virtual void SetLanguage(const _bstr_t& languageId) = 0;
    virtual _bstr_t GetVersionInfo() = 0;
    virtual void FillInformationDocument(CDTMInformationDocumentImpl& document) = 0;
    // A ready DTM information text, or empty to have it built.
    virtual _bstr_t GetInformationXML() = 0;
    virtual void GetClassID(CLSID& classId) = 0;
    // Never throws: a logger that cannot be configured stays silent.
    virtual void ConfigureLogger() = 0;
    // The DTM tag; kTagNotAvailable until one is known (any thread).
    virtual _bstr_t GetTag() = 0;
    virtual bool SetCommunication() = 0;
    // asynchronous := true tells the caller that the device-specific side
    // signals the end of the release itself.
    virtual bool PrepareToReleaseCommunication(bool& asynchronous) = 0;
    virtual bool ReleaseCommunication() = 0;
    virtual bool PrepareToRelease() = 0;
    virtual bool PrepareToDelete() = 0;
    // The frame relation is about to end (the adapter's Terminate): every
    // thread of the device-specific side that uses the relation's contracts
    // has ended when it returns. Never throws.
    virtual void EndThreads() noexcept = 0;
    // Executes a function that has neither a control nor a command object.
    // `text`: an error-text holder, empty on entry. handled := true means the
    // DTM reports the end of the function itself.
    virtual bool ExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& handled) = 0;
    virtual void FillParameterDocument(CDTMParameterDocumentImpl& document) = 0;
    // The accepted parameter document; true when it changed the DTM's data.
    virtual bool SetParameters(CDTMParameterDocumentImpl& document) = 0;
    virtual void PrepareFunctionsDocument(IXMLDOMDocument2Ptr document, EOperationPhase phase) = 0;
    // Fills `value` (empty on entry) for the item name; unknown names leave it empty.
    virtual void GetItem(const _bstr_t& name, _variant_t& value) = 0;
    virtual bool SetItem(const _bstr_t& name, const _variant_t& value) = 0;
    virtual void OnChildParameterChanged(const _bstr_t& text) = 0;
    virtual _bstr_t GetDeviceIdentificationInformation(CDeviceType& deviceType, const _bstr_t& protocolId) = 0;
};
