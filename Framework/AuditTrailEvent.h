// The DTM library's form of the FDT audit-trail event document: the function
// and variable events of the common library's CAuditTrailEvent
// (Common/AuditTrailEvent.h), with the same templates, loaded through the
// framework's XML loader and validated when read out.
//
// Failure behaviour: a template that does not load is logged at level 1 and
// leaves no document (the kind stays); GetXML without a document, and the
// Init operations when the template gave none, throw CBaseException 528
// "Class is not initialized"; GetXML passes the loader's 526 on when the
// document does not validate against the schema cache. Belongs to one thread.
#pragma once

#include "Common/AuditTrailEvent.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

namespace Framework
{

class CAuditTrailEvent
{
public:
    CAuditTrailEvent() = default;
    virtual ~CAuditTrailEvent() = default;

    void CreateFromTemplate(LONG kind);
    // The document's text after validation with the context "CAuditTrailEvent::GetXML".
    _bstr_t GetXML() const;
    void InitFunctionEvent(const _bstr_t& display);
    void InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFromDisplay, const _bstr_t& changedToDisplay);

    LONG GetKind() const { return m_kind; }

private:
    LONG m_kind = AuditTrailEventKind_None;
    IXMLDOMDocument2Ptr m_document;
};

} // namespace Framework
