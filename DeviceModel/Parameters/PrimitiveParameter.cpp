#include "DeviceModel/Parameters/PrimitiveParameter.h"

#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Contracts/ParameterTypes.h"

#include <cstring>

CPrimitiveParameter::CPrimitiveParameter(const _bstr_t& name, IVirtualMemory* memory, ULONG id)
    : CParameterBase(name, EPrimitive, memory, id)
{
}

CPrimitiveParameter::~CPrimitiveParameter()
{
    delete m_pValueWrapper;
    for (IParameterRelation* relation : m_relations)
        delete relation;
    delete m_pValidator;
}

bool CPrimitiveParameter::SetData(const BYTE* data)
{
    const ULONG size = GetSize();
    if (std::memcmp(data, GetData(), size) != 0)
        m_pValueWrapper->SetData(data, kWholeValue);
    const bool result = EvaluateReverseRelations();
    m_valueState = ParameterValueState_FromDevice;
    return result;
}

ULONG CPrimitiveParameter::GetSize()
{
    return m_pValueWrapper->GetSize(kWholeValue);
}

const BYTE* CPrimitiveParameter::GetData()
{
    return GetValueWrapper()->GetData(kWholeValue);
}

const BYTE* CPrimitiveParameter::GetRawData()
{
    return m_pValueWrapper->GetData(kWholeValue);
}

void CPrimitiveParameter::AddRelation(IParameterRelation* relation)
{
    m_relations.push_back(relation);
}

void CPrimitiveParameter::SetValidator(IParameterValidator* validator)
{
    delete m_pValidator;
    m_pValidator = validator;
}

bool CPrimitiveParameter::RunForwardRelations()
{
    if (m_relations.empty())
        return false;
    if (m_relationsEnabled)
        for (IParameterRelation* relation : m_relations)
            relation->Evaluate();
    return true;
}

bool CPrimitiveParameter::EvaluateRelations()
{
    const bool result = RunForwardRelations();
    if (m_pValidator != nullptr)
    {
        _bstr_t message(u"");
        Validate(message);
    }
    return result;
}

bool CPrimitiveParameter::EvaluateReverseRelations()
{
    bool result = false;
    if (!m_relations.empty())
    {
        if (m_relationsEnabled)
            for (IParameterRelation* relation : m_relations)
                relation->EvaluateReverse();
        result = true;
    }
    if (m_pValidator != nullptr)
    {
        _bstr_t message(u"");
        if (!Validate(message))
            GetLogger()->Log(message);
    }
    return result;
}

bool CPrimitiveParameter::Validate(_bstr_t& message)
{
    if (m_pValidator == nullptr || !m_validationEnabled)
        return true;
    if (m_pValidator->Validate(*this, message))
        return true;
    return m_validatorFallback ? m_pValidator->Fallback(*this) : true;
}

_bstr_t CPrimitiveParameter::GetUnitText()
{
    if (m_unit.length() != 0)
        return GetText(m_unit);
    if (m_pUnitParameter != nullptr)
    {
        const ULONG type = m_pUnitParameter->GetType();
        if (type >= EEnum8 && type <= EEnum32)
        {
            if (auto* enumeration = dynamic_cast<CEnumParameter*>(m_pUnitParameter))
                return GetText(enumeration->GetCurrentValueLabel());
        }
        return m_pUnitParameter->GetEngineeringValue();
    }
    return _bstr_t(u"");
}

void CPrimitiveParameter::SetPreEditAction(ULONG methodId, IOperations* runner)
{
    m_preEditAction = methodId;
    m_pEditActionRunner = runner;
}

void CPrimitiveParameter::SetPostEditAction(ULONG methodId, IOperations* runner)
{
    m_postEditAction = methodId;
    m_pEditActionRunner = runner;
}

bool CPrimitiveParameter::ExecutePreEditAction()
{
    return ExecuteEditAction(m_preEditAction, u"CPrimitiveParameter::ExecutePreEditAction");
}

bool CPrimitiveParameter::ExecutePostEditAction()
{
    return ExecuteEditAction(m_postEditAction, u"CPrimitiveParameter::ExecutePostEditAction");
}

bool CPrimitiveParameter::ExecuteEditAction(ULONG actionId, const WCHAR* method)
{
    if (m_pEditActionRunner == nullptr || actionId == 0)
        return true;
    CBaseException failure;
    try
    {
        std::list<_bstr_t>& observers = m_pMemory->GetObservers();
        const _bstr_t caller = observers.empty() ? _bstr_t(u"") : observers.front();
        return m_pEditActionRunner->ExecuteMethod(actionId, caller);
    }
    KR70_CATCH_CAPTURE(failure, method)
    GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return false;
}
