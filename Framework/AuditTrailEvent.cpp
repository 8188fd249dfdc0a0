/*
 * Builds audit-trail event documents from XML templates and gives out their validated text. An
 * Init call comes first: it fills a freshly loaded template or, for a function event whose display
 * is already kept, takes the kept text and no document. GetXML then reads whichever of the two is
 * there, validates it unless the memo still holds it for the current schema cache, and adds a
 * newly passed function event text to the memo.
 */
#include "Framework/AuditTrailEvent.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/SchemaCacheMemo.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <optional>
#include <string>

namespace Framework
{
namespace
{
// The texts of the last function events that passed the validation, by
// their display, with the schema cache they passed against. Destroyed with
// the library that holds it (the DTM module is unloaded before the process
// ends; what it kept would otherwise be left behind unreachable).
CSchemaCacheMemo& ValidatedFunctionEvents()
{
    static CSchemaCacheMemo events(16);
    return events;
}

// A null BSTR and an empty one give the same empty key; the explicit length keeps characters after
// an embedded null in it.
std::u16string Key(const _bstr_t& display)
{
    const WCHAR* text = static_cast<const WCHAR*>(display);
    return text != nullptr ? std::u16string(text, display.length()) : std::u16string();
}
} // namespace

void CAuditTrailEvent::CreateFromTemplate(LONG kind)
{
    // Cleared before the load, so that after a failure GetXML finds neither an earlier event's
    // text nor its document and throws.
    m_functionEvent = false;
    m_keptText = _bstr_t();
    try
    {
        m_document = nullptr;
        m_document = GetXMLLoader()->LoadFromString(GetAuditTrailEventTemplate(kind), false);
        m_kind = kind;
    }
    KR70_CATCH_LOG(u"", u"")
}

CValidatedAuditTrailEvent CAuditTrailEvent::GetXML() const
{
    // Taken once, before validating, so that the lookup and the later Keep name the same schema
    // cache.
    const CSchemaCacheMemo::Cache cache = m_functionEvent ? CSchemaCacheMemo::Current() : CSchemaCacheMemo::Cache();
    if (m_keptText.length() != 0 && ValidatedFunctionEvents().Find(Key(m_display), cache))
        return CValidatedAuditTrailEvent(m_keptText);
    // (A kept text whose cache changed since InitFunctionEvent is the
    // document's text: validated as it would be.)
    if (m_document == nullptr && m_keptText.length() == 0)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::GetXML"), ErrorClassNotInitialized, u"");
    const _bstr_t xml = m_keptText.length() != 0 ? m_keptText : m_document->Getxml();
    GetXMLLoader()->Validate(u"CAuditTrailEvent::GetXML", xml, true);
    if (m_functionEvent)
        ValidatedFunctionEvents().Keep(Key(m_display), xml, cache);
    return CValidatedAuditTrailEvent(xml);
}

void CAuditTrailEvent::InitFunctionEvent(const _bstr_t& display)
{
    const CSchemaCacheMemo::Cache cache = CSchemaCacheMemo::Current();
    if (cache.collection != nullptr)
    {
        if (std::optional<_bstr_t> kept = ValidatedFunctionEvents().Find(Key(display), cache))
        {
            m_document = nullptr;
            m_kind = AuditTrailEventKind_Function;
            m_functionEvent = true;
            m_display = display;
            m_keptText = *kept;
            return;
        }
    }
    CreateFromTemplate(AuditTrailEventKind_Function);
    // CreateFromTemplate logs a load failure instead of passing it on; the missing document is the
    // sign of it here.
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::InitFunctionEvent"), ErrorClassNotInitialized, u"");
    CXMLUtilities::SetAttributeValue(m_document, u"//AuditTrailFunctionEvent", u"fdt:display", _variant_t(display));
    // Set this late because CreateFromTemplate clears the flag, and because a failed attribute
    // write must not let GetXML keep a text under this display.
    m_functionEvent = true;
    m_display = display;
}

void CAuditTrailEvent::InitVariableEvent(const _bstr_t& name, const _bstr_t& changedFromDisplay,
                                         const _bstr_t& changedToDisplay)
{
    CreateFromTemplate(AuditTrailEventKind_Variable);
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::InitVariableEvent"), ErrorClassNotInitialized, u"");
    CXMLUtilities::SetAttributeValue(m_document, u"//AuditTrailVariableEvent", u"fdt:name", _variant_t(name));
    // ChangedFrom and ChangedTo each hold an AuditTrailVariable, so the path has to name the
    // parent to reach the right one.
    CXMLUtilities::SetAttributeValue(m_document, u"//ChangedFrom/AuditTrailVariable", u"fdt:display",
                                     _variant_t(changedFromDisplay));
    CXMLUtilities::SetAttributeValue(m_document, u"//ChangedTo/AuditTrailVariable", u"fdt:display",
                                     _variant_t(changedToDisplay));
}

} // namespace Framework
