#include "Framework/AuditTrailEvent.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include "Platform/Mutex.h"

#include <optional>
#include <string>
#include <vector>

namespace Framework
{
namespace
{
// The texts of the last function events that passed the validation, by
// their display, with the schema cache they passed against (held, so that
// its address is not taken by another collection while kept) and its
// number of schemas then. A cache that is another collection, or has
// another number of schemas, drops every kept text. At most kSlots texts,
// each in the slot its display's hash chooses (a later one takes the slot).
//
// Lock: m_mutex guards every member; the loader is never called under it.
// Lives on: any thread (the DTM's worker and the frame's thread make events).
class CValidatedFunctionEvents
{
public:
    static CValidatedFunctionEvents& Instance()
    {
        static CValidatedFunctionEvents* const events = new CValidatedFunctionEvents();
        return *events;
    }

    // The kept text of the function event with this display, validated
    // against `cache` while it had `schemas` schemas.
    std::optional<_bstr_t> Find(const _bstr_t& display, const IXMLDOMSchemaCollectionPtr& cache, LONG schemas)
    {
        const std::u16string key = Key(display);
        Threading::CMutexLock lock(m_mutex);
        if (!SameCache(cache, schemas))
            return std::nullopt;
        const Slot& slot = m_slots[SlotOf(key)];
        if (!slot.used || slot.display != key)
            return std::nullopt;
        return slot.text;
    }

    void Keep(const _bstr_t& display, const _bstr_t& text, const IXMLDOMSchemaCollectionPtr& cache, LONG schemas)
    {
        const std::u16string key = Key(display);
        Threading::CMutexLock lock(m_mutex);
        if (!SameCache(cache, schemas))
        {
            m_slots.assign(kSlots, Slot());
            m_cache = cache;
            m_schemas = schemas;
        }
        Slot& slot = m_slots[SlotOf(key)];
        slot.used = true;
        slot.display = key;
        slot.text = text;
    }

private:
    struct Slot
    {
        bool used = false;
        std::u16string display;
        _bstr_t text;
    };
    static constexpr std::size_t kSlots = 16;

    CValidatedFunctionEvents() { m_slots.resize(kSlots); }

    static std::u16string Key(const _bstr_t& display)
    {
        const WCHAR* text = static_cast<const WCHAR*>(display);
        return text != nullptr ? std::u16string(text, display.length()) : std::u16string();
    }
    static std::size_t SlotOf(const std::u16string& key) { return std::hash<std::u16string>()(key) % kSlots; }
    bool SameCache(const IXMLDOMSchemaCollectionPtr& cache, LONG schemas) const KR70_REQUIRES(m_mutex)
    {
        return m_cache != nullptr && m_cache == cache && m_schemas == schemas;
    }

    Threading::CMutex m_mutex;
    std::vector<Slot> m_slots KR70_GUARDED_BY(m_mutex);
    IXMLDOMSchemaCollectionPtr m_cache KR70_GUARDED_BY(m_mutex);
    LONG m_schemas KR70_GUARDED_BY(m_mutex) = 0;
};

// The loader's schema cache and its number of schemas; null without one.
IXMLDOMSchemaCollectionPtr CurrentSchemaCache(LONG& schemas)
{
    schemas = 0;
    IXMLDOMSchemaCollectionPtr cache = GetXMLLoader()->GetSchemaCache();
    if (cache != nullptr)
        schemas = cache->Getlength();
    return cache;
}
} // namespace

void CAuditTrailEvent::CreateFromTemplate(LONG kind)
{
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
    LONG schemas = 0;
    if (m_functionEvent)
    {
        const IXMLDOMSchemaCollectionPtr cache = CurrentSchemaCache(schemas);
        if (m_keptText.length() != 0 && CValidatedFunctionEvents::Instance().Find(m_display, cache, schemas))
            return CValidatedAuditTrailEvent(m_keptText);
    }
    // (A kept text whose cache changed since InitFunctionEvent is the
    // document's text: validated as it would be.)
    if (m_document == nullptr && m_keptText.length() == 0)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::GetXML"), ErrorClassNotInitialized, u"");
    const _bstr_t xml = m_keptText.length() != 0 ? m_keptText : m_document->Getxml();
    GetXMLLoader()->Validate(u"CAuditTrailEvent::GetXML", xml, true);
    if (m_functionEvent)
    {
        const IXMLDOMSchemaCollectionPtr cache = CurrentSchemaCache(schemas);
        if (cache != nullptr)
            CValidatedFunctionEvents::Instance().Keep(m_display, xml, cache, schemas);
    }
    return CValidatedAuditTrailEvent(xml);
}

void CAuditTrailEvent::InitFunctionEvent(const _bstr_t& display)
{
    LONG schemas = 0;
    const IXMLDOMSchemaCollectionPtr cache = CurrentSchemaCache(schemas);
    if (cache != nullptr)
    {
        if (std::optional<_bstr_t> kept = CValidatedFunctionEvents::Instance().Find(display, cache, schemas))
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
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::InitFunctionEvent"), ErrorClassNotInitialized, u"");
    CXMLUtilities::SetAttributeValue(m_document, u"//AuditTrailFunctionEvent", u"fdt:display", _variant_t(display));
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
    CXMLUtilities::SetAttributeValue(m_document, u"//ChangedFrom/AuditTrailVariable", u"fdt:display",
                                     _variant_t(changedFromDisplay));
    CXMLUtilities::SetAttributeValue(m_document, u"//ChangedTo/AuditTrailVariable", u"fdt:display",
                                     _variant_t(changedToDisplay));
}

} // namespace Framework
