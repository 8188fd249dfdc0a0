// CDeviceIdentification: the DTM object's IDtmInformation2, the frame's
// question which devices of a device type the DTM identifies for a protocol:
// the device-specific object's identification document for a device type it
// supports, over a protocol the device type has.
//
// Rules:
// - The operation writes its level-5 trace first (the DTM tag as source); a
//   null out-pointer is answered E_POINTER. It is tested against the state
//   machine (a refusal is framework error 525) and changes no state.
// - A protocol the device type lacks (ErrorProtocolNotSupported) or a device
//   type the DTM does not support (ErrorDeviceTypeNotSupported) is reported
//   to the frame as an error message and answered with an empty document.
// - A protocol without its schema in the frame's schema folder ("" means
//   ".\"; ErrorProtocolSchemaNotFound), or a document that is no valid XML
//   (ErrorInvalidXmlFormat, also logged at level 2), is reported to the frame
//   as an error message; the document is answered all the same.
// - Any other failure (without a frame relation: 528) is logged at level 1
//   and answered S_OK with an empty document.
//
// The DTM object (CDTMBase) owns the part from its construction to its
// destruction and hands it out in its interface map
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): its reference count,
// QueryInterface and identity are the DTM object's, and each operation makes
// the object's language table the calling thread's.
//
// Lock: none; the part keeps no state of its own.
// Lives on: the frame's thread.
#pragma once

#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <functional>

class IDeviceSpecificDtm;
class IDTMNotification;
class IDTMStatus;
class ILogSource;

class CDeviceIdentification final : public CComPartImpl<IDtmInformation2>
{
public:
    // The frame's schema folder for the call at hand ("" before the
    // container gave one); throws 528 while there is no relation.
    using SchemaFolder = std::function<_bstr_t()>;

    // `log`: the traces' and failures' source; `texts`: the DTM object's
    // language table; `device`: the supported device types and the
    // identification document; `status`: the state machine; `signals`: the
    // error messages to the frame. None is owned; each outlives the part.
    CDeviceIdentification(ILogSource& log, const Threading::ThreadContextPtr& texts, IDeviceSpecificDtm& device,
                          IDTMStatus& status, IDTMNotification& signals, SchemaFolder schemaFolder);
    ~CDeviceIdentification() = default;
    CDeviceIdentification(const CDeviceIdentification&) = delete;
    CDeviceIdentification& operator=(const CDeviceIdentification&) = delete;

    // ---- IDtmInformation2 (frame's thread) ----
    HRESULT GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* information) override;

private:
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDeviceSpecificDtm& m_device;
    IDTMStatus& m_status;
    IDTMNotification& m_signals;
    SchemaFolder m_schemaFolder;
};
