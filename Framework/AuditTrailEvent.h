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
//
// What GetXML gives is a CValidatedAuditTrailEvent: the text that passed the
// validation, which only GetXML can make, so that whoever carries it on to
// the frame (IAuditService::LogEvent, IDTMNotification::SignalValidatedAuditTrailEvent)
// sends it as it is instead of validating the same document again.
//
// Function events repeat (every upload and download begins and ends with
// the same texts): the process keeps the texts of the last function events
// that passed the validation, each with the schema cache it passed against
// (Framework/SchemaCacheMemo.h). InitFunctionEvent with a display kept for the loader's
// current schema cache (the same collection, as many schemas) takes the
// kept text instead of building the document from the template, and GetXML
// gives it without validating it again; any other case builds and validates
// as described above. Without a schema cache nothing is kept (the loader's
// validation logs that it cannot validate, every time). The answers, texts
// and log lines are the same either way.
#pragma once

#include "Common/AuditTrailEvent.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

#include <utility>

namespace Framework
{

class CAuditTrailEvent;

// An event document's text as CAuditTrailEvent::GetXML validated it. A value;
// any thread.
class CValidatedAuditTrailEvent
{
public:
    const _bstr_t& Text() const noexcept { return m_text; }

private:
    friend class CAuditTrailEvent;
    explicit CValidatedAuditTrailEvent(_bstr_t text) : m_text(std::move(text)) {}

    _bstr_t m_text;
};

class CAuditTrailEvent
{
public:
    CAuditTrailEvent() = default;
    virtual ~CAuditTrailEvent() = default;

    void CreateFromTemplate(LONG kind);
    // The document's text after validation with the context "CAuditTrailEvent::GetXML".
    CValidatedAuditTrailEvent GetXML() const;
    void InitFunctionEvent(const _bstr_t& display);
    void InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFromDisplay, const _bstr_t& changedToDisplay);

    LONG GetKind() const { return m_kind; }

private:
    LONG m_kind = AuditTrailEventKind_None;
    IXMLDOMDocument2Ptr m_document;
    // InitFunctionEvent's display (a function event's key among the kept
    // texts), and the kept text it found in place of m_document.
    bool m_functionEvent = false;
    _bstr_t m_display;
    _bstr_t m_keptText;
};

} // namespace Framework
