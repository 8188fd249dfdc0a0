#include "Framework/AuditTrailEvent.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace Framework
{

void CAuditTrailEvent::CreateFromTemplate(LONG kind)
{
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
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::GetXML"), ErrorClassNotInitialized, u"");
    const _bstr_t xml = m_document->Getxml();
    GetXMLLoader()->Validate(u"CAuditTrailEvent::GetXML", xml, true);
    return CValidatedAuditTrailEvent(xml);
}

void CAuditTrailEvent::InitFunctionEvent(const _bstr_t& display)
{
    CreateFromTemplate(AuditTrailEventKind_Function);
    if (m_document == nullptr)
        throw CBaseException(KR70_POSITION(u"CAuditTrailEvent::InitFunctionEvent"), ErrorClassNotInitialized, u"");
    CXMLUtilities::SetAttributeValue(m_document, u"//AuditTrailFunctionEvent", u"fdt:display", _variant_t(display));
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
