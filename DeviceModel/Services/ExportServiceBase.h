// The exported-variables section of the FDT parameter document
// (/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables): one fdt:DtmVariable per
// registered parameter with its value, unit, ranges and status, written from
// the offline memory; values that the frame sends back are applied to the
// online memory.
//
// Only the registered exported parameters are imported, and only from the
// exported-variables section: any other variable of a frame's document is
// refused with a log entry. Both memories are addressed directly, never by
// switching the registry's current memory, so a transfer running on the DTM
// worker is not disturbed.
//
// Lives on: the frame's thread; the id list is filled at initialization.
//
// Failure behaviour: nothing is thrown to the caller. An export failure is
// logged and may leave the section partly written; a refused imported value
// goes to the frame as an error message and the other variables are still
// applied; each accepted value is recorded as one audit-trail variable event
// when the audit service can open a transaction.
#pragma once

#include "Dtm/DeviceModel/IExportService.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <set>
#include <vector>

class IAuditService;
class ICommonServices;
class IDTMNotification;
class IParameter;
class IParameters;
class IPrimitiveParameter;
class IVirtualMemory;

class CExportServiceBase : public IExportService
{
public:
    CExportServiceBase(ICommonServices* services, IParameters* parameters, IAuditService* audit,
                       IDTMNotification* notification);
    ~CExportServiceBase() override;
    CExportServiceBase(const CExportServiceBase&) = delete;
    CExportServiceBase& operator=(const CExportServiceBase&) = delete;

    bool AddExportedParameter(ULONG id) override;
    void ExportVariables(IExportDocument& document) override;
    void ImportVariables(IExportDocument& document) override;

protected:
    ICommonServices* m_pServices;
    IParameters* m_pParameters;
    IAuditService* m_pAudit;
    IDTMNotification* m_pNotification;

private:
    void WriteSection(IXMLDOMDocument2Ptr document);
    void WriteVariable(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr parent, IParameter* parameter);
    bool WriteTypedValue(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr variable, IPrimitiveParameter& primitive);
    void ImportVariable(IXMLDOMNodePtr variable, IVirtualMemory& memory);
    bool ApplyValue(IParameter& parameter, const _bstr_t& text, const char16_t* failureMessage,
                    _bstr_t& error);
    void LogError(const _bstr_t& message, const _bstr_t& details);

    std::set<ULONG> m_exportedSet;
    std::vector<ULONG> m_exportedIds;
};
