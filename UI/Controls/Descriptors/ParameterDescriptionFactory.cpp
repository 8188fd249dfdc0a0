/*
 * Turns a parameter id into a descriptor object. The DTM is asked for the kind and the control
 * data text, the kind picks the class, and the new object parses the text while it is constructed.
 * Results are kept in a map by parameter id, so a later request refreshes the same object in place
 * and earlier pointers to it see the new data.
 */
#include "UI/Controls/Descriptors/ParameterDescriptionFactory.h"

#include "UI/Controls/Descriptors/BitEnumParameterDescriptor.h"
#include "UI/Controls/Descriptors/DateOrTimeParameterDescriptor.h"
#include "UI/Controls/Descriptors/EnumParameterDescriptor.h"
#include "UI/Controls/Descriptors/FFValueArrayParameterDescriptor.h"
#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"
#include "UI/Controls/Descriptors/StringParameterDescriptor.h"

CParameterDescriptionFactory::CParameterDescriptionFactory(IParameterAccess* parameterAccess)
    : m_parameterAccess(parameterAccess)
{
}

CParameterDescriptionFactory::~CParameterDescriptionFactory()
{
    // Kinds without a class leave null entries here; deleting null does nothing.
    for (auto& [id, descriptor] : m_cache)
        delete descriptor;
    m_cache.clear();
    m_parameterAccess = nullptr;
}

IParameterDescription* CParameterDescriptionFactory::GetParameterDescription(LONG uiKind, LONG parameterId)
{
    auto cached = m_cache.find(parameterId);
    if (cached != m_cache.end())
    {
        // A null entry stays null: the DTM is not asked again for that id, even with another
        // uiKind.
        if (cached->second != nullptr)
            cached->second->Refresh(uiKind);
        return cached->second;
    }
    IParameterDescription* created = CreateParameterDescription(uiKind, parameterId);
    // Reached only when creation did not throw, so after a failure the next request starts afresh.
    m_cache[parameterId] = created;
    return created;
}

IParameterDescription* CParameterDescriptionFactory::CreateParameterDescription(LONG uiKind, LONG parameterId)
{
    LONG kind = 0;
    BSTR text = nullptr;
    const HRESULT hr = m_parameterAccess->_GetParameterDescription(uiKind, parameterId, &kind, &text);
    // Takes over the BSTR without copying it, ahead of the result check, so the text is freed on
    // the throwing path too.
    const _bstr_t controlData(text, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    IParameterAccess* access = m_parameterAccess;
    switch (kind)
    {
    case 0:
        return new CNumericParameterDescriptor(uiKind, parameterId, access, controlData);
    case 1:
        return new CStringParameterDescriptor(uiKind, parameterId, access, controlData);
    case 2:
        return new CEnumParameterDescriptor(uiKind, parameterId, access, controlData);
    case 3:
        return new CBitEnumParameterDescriptor(uiKind, parameterId, access, controlData);
    case 6:
        return CDateOrTimeParameterDescriptor::Create(uiKind, parameterId, access, controlData);
    case 7:
        return new CFFValueArrayParameterDescriptor(uiKind, parameterId, access, controlData);
    default:
        return nullptr;
    }
}
