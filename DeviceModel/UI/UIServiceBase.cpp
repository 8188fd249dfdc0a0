/*
 * Turns requests that carry a UI kind and ids into calls on the memory registered under that kind.
 * Reading requests take the request lock, then the registry lock, hand the memory to a builder and
 * return its XML while both locks are held. Setting a value and running edit actions bypass the
 * builders and work on the parameter itself. The view builder uses the description builder through
 * a plain pointer, so the two have to be created, replaced and dropped with each other in mind.
 */
#include "DeviceModel/UI/UIServiceBase.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/UI/ParameterDescriptionBuilder.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "DeviceModel/UI/ViewBuilder.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/Mutex.h"

#include <cstdio>
#include <stdexcept>

namespace
{
constexpr WCHAR kPreEditSource[] = u"Error in ExecutePreEditActions()";

// The format must take exactly one long. The buffer limits the result to 95 characters, and longer
// text is cut off. The view query below has 61 characters around its number, so it fits even with
// a 20-character value.
_bstr_t Number(const char* format, long value)
{
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return _bstr_t(text);
}
} // namespace

CUIServiceBase::CUIServiceBase(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                               IAuditService* audit, IMethodLookup* methods)
    : m_pParameters(parameters), m_pCommonServices(commonServices), m_pCore(core), m_pAudit(audit),
      m_pMethods(methods)
{
    if (m_pParameters != nullptr)
    {
        IVirtualMemory* selected = m_pParameters->GetCurrentMemory();
        // The description builder comes first because the view builder is given its address. Both
        // start on the registry's current memory, which holds only until a request sets its own.
        m_pDescriptionBuilder = std::make_unique<CParameterDescriptionBuilder>(selected);
        m_pViewBuilder = std::make_unique<CViewBuilder>(m_pDescriptionBuilder.get(), m_pMethods, selected);
    }
}

CUIServiceBase::~CUIServiceBase()
{
    DropBuilders();
}

// Leaves both pointers null, which is the state the requests test before answering an empty
// element. Calling it again does nothing, so a subclass may drop the builders before the base
// destructor does.
void CUIServiceBase::DropBuilders()
{
    m_pDescriptionBuilder.reset();
    m_pViewBuilder.reset();
}

IVirtualMemory* CUIServiceBase::MemoryOf(LONG uiKind)
{
    IVirtualMemory* memory = m_pParameters != nullptr ? m_pParameters->GetMemoryById(static_cast<ULONG>(uiKind))
                                                       : nullptr;
    // A service without a registry ends here too, so callers may use the result without a null
    // test. The exception copies the message, so the temporary text may go away afterwards.
    if (memory == nullptr)
        throw std::runtime_error(static_cast<const char*>(GetText(_bstr_t(u"UNKNOWN_VIRTUAL_MEMORY"))));
    return memory;
}

CValuesLock* CUIServiceBase::RegistryLock() const
{
    return m_pParameters != nullptr ? m_pParameters->ValuesLock() : nullptr;
}

void CUIServiceBase::Log(LONG severity, const _bstr_t& message, const _bstr_t& details)
{
    if (m_pCommonServices == nullptr)
        return;
    if (IDeviceModelLogger* logger = m_pCommonServices->GetLogger())
        logger->Log(severity, message, details);
}

// A missing builder is logged and answered, but an unknown UI kind throws out of this method; the
// two guards release their locks on the way.
_bstr_t CUIServiceBase::GetViewData(LONG uiKind, const _bstr_t& listOfControls)
{
    Threading::CMutexLock lock(m_requestLock);
    if (!m_pViewBuilder)
    {
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetViewData - there is no view builder available"), _bstr_t(u""));
        return _bstr_t(u"<ViewData />");
    }
    // Held until the answer is complete, so that the values read for one document cannot be
    // changed halfway by a writer that takes the same lock.
    CValuesGuard values(RegistryLock());
    m_pViewBuilder->SetMemory(MemoryOf(uiKind));
    return m_pViewBuilder->GetViewData(listOfControls);
}

// Answers 1 or 0 for the flag and -1 when it cannot be determined. That is the case without a view
// builder, and also with one of another class, because the question is not put through the
// IViewBuilder interface.
int CUIServiceBase::PreEditActionFlag(LONG uiKind, const _bstr_t& listOfControls)
{
    Threading::CMutexLock lock(m_requestLock);
    auto* builder = dynamic_cast<CViewBuilder*>(m_pViewBuilder.get());
    if (builder == nullptr)
        return -1;
    CValuesGuard values(RegistryLock());
    builder->SetMemory(MemoryOf(uiKind));
    return builder->AsksForPreEditActions(listOfControls) ? 1 : 0;
}

_bstr_t CUIServiceBase::GetViewData(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId)
{
    Threading::CMutexLock lock(m_requestLock);
    if (!m_pViewBuilder)
    {
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetViewData - there is no view builder available"), _bstr_t(u""));
        return _bstr_t(u"<ViewData />");
    }
    // The subclass supplies the layout while the request lock is held; the mutex is recursive, so
    // an override may take it again. The call comes before the registry lock, which keeps the
    // order of the two locks the same for such an override.
    const _bstr_t layout = GetLayoutDescription(userInfo, progId, uiKind, viewId);
    CValuesGuard values(RegistryLock());
    m_pViewBuilder->SetMemory(MemoryOf(uiKind));
    return m_pViewBuilder->GetViewData(layout, viewId);
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG uiKind, LONG parameterId)
{
    Threading::CMutexLock lock(m_requestLock);
    if (!m_pDescriptionBuilder)
    {
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetParameterDescription - there is no parameter description "
                       u"builder available"),
            _bstr_t(u""));
        return _bstr_t(u"<ControlData />");
    }
    CValuesGuard values(RegistryLock());
    m_pDescriptionBuilder->SetMemory(MemoryOf(uiKind));
    return m_pDescriptionBuilder->GetParameterDescription(static_cast<ULONG>(parameterId), true);
}

_bstr_t CUIServiceBase::GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptionKind)
{
    Threading::CMutexLock lock(m_requestLock);
    if (descriptionKind == nullptr)
    {
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetParameterDescription - the pointer for ParameterType is NULL"),
            _bstr_t(u""));
        return _bstr_t(u"<ControlData />");
    }
    // There is no return here: the cast below gives null for a missing builder, and the branch
    // after it answers. A missing builder therefore leaves two log entries, while one that merely
    // lacks the custom interface leaves one.
    if (!m_pDescriptionBuilder)
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetParameterDescription - there is no parameter description "
                       u"builder available"),
            _bstr_t(u""));
    auto* custom = dynamic_cast<ICustomParameterDescriptionBuilder*>(m_pDescriptionBuilder.get());
    if (custom == nullptr)
    {
        Log(0, _bstr_t(u"Error in CUIServiceBase::GetParameterDescription - there is no custom parameter "
                       u"description builder available"),
            _bstr_t(u""));
        *descriptionKind = DescriptionKind_Structured;
        return _bstr_t(u"<ControlData />");
    }
    CValuesGuard values(RegistryLock());
    custom->SetMemory(MemoryOf(uiKind));
    return custom->GetParameterDescription(static_cast<ULONG>(parameterId), *descriptionKind);
}

// An empty result means success; otherwise the result is the text of the failure. Exceptions do
// not leave the try block but become texts, so an unknown UI kind, thrown as a runtime_error, ends
// in the general handler and not in the one for invalid_argument.
_bstr_t CUIServiceBase::SetEngineeringValue(LONG uiKind, LONG parameterId, const _bstr_t& value)
{
    _bstr_t error(u"");
    // The value and its note as an edit change together: an Apply takes
    // them under the same lock.
    CValuesGuard lock(RegistryLock());
    try
    {
        IVirtualMemory* memory = MemoryOf(uiKind);
        IParameter* parameter = memory->GetParameter(static_cast<ULONG>(parameterId));
        if (parameter == nullptr)
        {
            error = GetText(_bstr_t(u"UISERVICE_NONEXISTENT_PARAM"));
            Log(0, error, Number("ParameterID: %ld", parameterId));
            return error;
        }
        // The parameter may refuse the value without giving a reason. A general text is then
        // filled in, because an empty string would tell the caller that the value was accepted.
        if (!parameter->SetFromEngineeringValue(value, error))
        {
            if (error.length() == 0)
                error = GetText(_bstr_t(u"UISERVICE_UNKNOWN_FAIL"));
            return error;
        }
        // Only a value set in a memory that is not online is noted as an edit, and only when that
        // memory has a buffer administration. A refused value has already returned above, so it is
        // never noted.
        IParameterBufferAdministration* buffers = memory->IsOnline() ? nullptr : memory->GetBufferAdministration();
        if (buffers != nullptr)
            buffers->NoteEdited(static_cast<ULONG>(parameterId));
    }
    catch (const std::invalid_argument&)
    {
        error = GetText(_bstr_t(u"UISERVICE_NONEXISTENT_VIEW"));
        Log(0, _bstr_t(u"Error in CUIServiceBase::SetEngineeringValue"), error);
    }
    catch (...)
    {
        error = GetText(_bstr_t(u"UISERVICE_UNKNOWN_ERROR"));
        Log(0, _bstr_t(u"Error in CUIServiceBase::SetEngineeringValue"), error);
    }
    return error;
}

// Takes ownership of the builder, so it must come from new and must not be the one already held,
// which reset would delete. Null is accepted and leaves the service without a description builder.
void CUIServiceBase::SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder)
{
    Threading::CMutexLock lock(m_requestLock);
    // The view builder never keeps the builder that is destroyed here.
    if (m_pViewBuilder)
        m_pViewBuilder->SetParameterDescriptionBuilder(nullptr);
    m_pDescriptionBuilder.reset(builder);
    // This also hands the new builder the memory the view builder is using, so both continue on
    // the same one.
    if (m_pViewBuilder)
        m_pViewBuilder->SetParameterDescriptionBuilder(m_pDescriptionBuilder.get());
}

// The interval goes to the present builder only and is not stored here. A builder set later does
// not receive it, and without a builder the call has no effect.
void CUIServiceBase::SetCyclicInterval(LONG seconds)
{
    Threading::CMutexLock lock(m_requestLock);
    if (m_pDescriptionBuilder)
        m_pDescriptionBuilder->SetCyclicInterval(seconds);
}

// An id without a parameter, or a parameter that is not primitive, is passed over silently. A tag
// that cannot be converted throws, and the callers catch that for each control.
void CUIServiceBase::RunPreEditAction(IVirtualMemory& memory, const _bstr_t& tag)
{
    const LONG id = CConversions::to_long(static_cast<const WCHAR*>(tag), 10);
    IParameter* parameter = memory.GetParameter(static_cast<ULONG>(id));
    if (IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr)
        primitive->ExecutePreEditAction();
}

void CUIServiceBase::ExecutePreEditActions(LONG uiKind, const _bstr_t& layoutDescription, LONG viewId)
{
    try
    {
        IXMLDOMDocument2Ptr layout = GetXMLLoader()->LoadFromString(layoutDescription, false);
        IXMLDOMNodePtr view = layout->selectSingleNode(
            Number("//UILayoutDescription/ApplicationArea/GenericView[@viewId='%ld']", viewId));
        if (!view)
            return;
        // The leading dot keeps the search below the chosen view; without it, controls of the
        // other views would have their actions run as well.
        IXMLDOMNodeListPtr controls = view->selectNodes(_bstr_t(u".//*[@tag]"));
        for (LONG n = 0; n < controls->Getlength(); ++n)
        {
            try
            {
                IXMLDOMElementPtr control = controls->Getitem(n);
                const _variant_t tag = control->getAttribute(_bstr_t(u"tag"));
                // The memory is looked up inside the inner try, so an unknown UI kind is swallowed
                // for each control and does not reach the logging handler below.
                RunPreEditAction(*MemoryOf(uiKind), _bstr_t(tag.bstrVal));
            }
            catch (...)
            {
                // A tag that is no parameter id (a method name) is no failure.
            }
        }
    }
    KR70_CATCH_LOG(_bstr_t(kPreEditSource), u"CUIServiceBase::ExecutePreEditActions")
}

void CUIServiceBase::ExecutePreEditActions(LONG uiKind, const _bstr_t& listOfControls)
{
    try
    {
        IXMLDOMDocument2Ptr list = GetXMLLoader()->LoadFromString(listOfControls, false);
        IXMLDOMNodeListPtr controls = list->selectNodes(_bstr_t(u"/ListOfControls/Control"));
        for (LONG n = 0; n < controls->Getlength(); ++n)
        {
            try
            {
                IXMLDOMElementPtr control = controls->Getitem(n);
                const _variant_t tag = control->getAttribute(_bstr_t(u"tag"));
                // A control without a tag attribute gives a null variant, whose bstrVal must not
                // be read.
                if (tag.vt != VT_BSTR)
                    continue;
                RunPreEditAction(*MemoryOf(uiKind), _bstr_t(tag.bstrVal));
            }
            catch (...)
            {
                // One control's failure does not stop the others.
            }
        }
    }
    KR70_CATCH_LOG(_bstr_t(kPreEditSource), u"CUIServiceBase::ExecutePreEditActions")
}

// Nothing is caught here, unlike in the pre-edit methods: an unknown UI kind or a failing action
// reaches the caller. A missing or non-primitive parameter is ignored.
void CUIServiceBase::ExecutePostEditAction(LONG uiKind, ULONG parameterId)
{
    IParameter* parameter = MemoryOf(uiKind)->GetParameter(parameterId);
    if (IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr)
        primitive->ExecutePostEditAction();
}
