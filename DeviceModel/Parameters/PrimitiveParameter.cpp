/*
 * Moves values in and out of the value wrapper and ties relations, a validator, a unit and edit
 * actions to them. Data from the device enters through SetData, which writes changed bytes, runs
 * the reverse relations and the validator, and then marks where the value came from;
 * EvaluateRelations is the forward counterpart. The rarely used settings sit in two nested blocks
 * that Extra and Checked create on demand, so the readers here test for null rather than call them
 * and allocate.
 */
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
#include <stdexcept>

// The memory is the value wrapper's to keep.
CPrimitiveParameter::CPrimitiveParameter(const CParameterDescriptionRef& description, IVirtualMemory*)
    : CParameterBase(description, EPrimitive)
{
}

IVirtualMemory* CPrimitiveParameter::GetMemory() const
{
    // The wrapper is the concrete class's and lives as long as the parameter.
    return const_cast<CPrimitiveParameter*>(this)->GetValueWrapper()->GetMemory();
}

CPrimitiveParameter::~CPrimitiveParameter() = default;

CPrimitiveParameter::Checks::~Checks()
{
    for (IParameterRelation* relation : relations)
        delete relation;
    delete validator;
}

CPrimitiveParameter::Checks& CPrimitiveParameter::Extras::Checked()
{
    if (!checks)
        checks = std::make_unique<Checks>();
    return *checks;
}

CPrimitiveParameter::Extras& CPrimitiveParameter::Extra()
{
    if (!m_pExtras)
        m_pExtras = std::make_unique<Extras>();
    return *m_pExtras;
}

void CPrimitiveParameter::SetUnitParameter(CPrimitiveParameter* parameter)
{
    // Clearing a unit parameter that was never set must not create the block, so null is stored
    // only where a block already exists.
    if (parameter != nullptr || m_pExtras)
        Extra().unitParameter = parameter;
}

void CPrimitiveParameter::AddRelatedParameter(CPrimitiveParameter* parameter)
{
    Extra().relatedParameters.push_back(parameter);
}

const std::vector<IPrimitiveParameter*>& CPrimitiveParameter::GetRelatedParameters() const
{
    static const std::vector<IPrimitiveParameter*> none;
    return m_pExtras ? m_pExtras->relatedParameters : none;
}

bool CPrimitiveParameter::SetData(const BYTE* data)
{
    const ULONG size = GetSize();
    // Equal bytes cause no write, yet the relations still run and the state still changes. The
    // state is set last, overriding whatever the relations did to it.
    if (std::memcmp(data, GetData(), size) != 0)
        GetValueWrapper()->SetData(data, kWholeValue);
    const bool result = EvaluateReverseRelations();
    m_valueState = ParameterValueState_FromDevice;
    return result;
}

ULONG CPrimitiveParameter::GetSize()
{
    return GetValueWrapper()->GetSize(kWholeValue);
}

const BYTE* CPrimitiveParameter::GetData()
{
    return GetValueWrapper()->GetData(kWholeValue);
}

const BYTE* CPrimitiveParameter::GetRawData()
{
    return GetValueWrapper()->GetData(kWholeValue);
}

void CPrimitiveParameter::AddRelation(IParameterRelation* relation)
{
    // Ownership passes with the call. The smart pointer deletes the relation if creating a block
    // or growing the list throws, and lets go only once the list holds it.
    std::unique_ptr<IParameterRelation> owned(relation);
    Extra().Checked().relations.push_back(relation);
    owned.release();
}

void CPrimitiveParameter::SetValidator(IParameterValidator* validator)
{
    if (validator == nullptr && !(m_pExtras && m_pExtras->checks))
        return;
    Checks& checks = Extra().Checked();
    delete checks.validator;
    checks.validator = validator;
}

bool CPrimitiveParameter::RunForwardRelations()
{
    // True means that relation objects exist, not that they ran: with two relations and
    // m_relationsEnabled off, none is evaluated and the result is still true.
    if (!HasRelations())
        return false;
    if (m_relationsEnabled)
        for (IParameterRelation* relation : m_pExtras->checks->relations)
            relation->Evaluate();
    return true;
}

bool CPrimitiveParameter::EvaluateRelations()
{
    const bool result = RunForwardRelations();
    if (HasValidator())
    {
        _bstr_t message(u"");
        Validate(message);
    }
    return result;
}

bool CPrimitiveParameter::EvaluateReverseRelations()
{
    bool result = false;
    if (HasRelations())
    {
        if (m_relationsEnabled)
            for (IParameterRelation* relation : m_pExtras->checks->relations)
                relation->EvaluateReverse();
        result = true;
    }
    if (HasValidator())
    {
        _bstr_t message(u"");
        if (!Validate(message))
            GetLogger()->Log(message);
    }
    return result;
}

bool CPrimitiveParameter::Validate(_bstr_t& message)
{
    if (!HasValidator() || !m_validationEnabled)
        return true;
    IParameterValidator& validator = *m_pExtras->checks->validator;
    if (validator.Validate(*this, message))
        return true;
    // A failed check leads to false only through the fallback. With m_validatorFallback off the
    // result is true, and the message stays as the validator left it.
    return m_validatorFallback ? validator.Fallback(*this) : true;
}

_bstr_t CPrimitiveParameter::GetUnitText()
{
    const _bstr_t& unitKey = Texts().unit;
    if (unitKey.length() != 0)
        return GetText(unitKey);
    if (CPrimitiveParameter* unit = GetUnitParameter())
    {
        const ULONG type = unit->GetType();
        // An enumeration used as the unit supplies the label of its current entry as a text key to
        // translate. Should the cast not fit, the engineering value below is used.
        if (type >= EEnum8 && type <= EEnum32)
        {
            if (auto* enumeration = dynamic_cast<CEnumParameter*>(unit))
                return GetText(enumeration->GetCurrentValueLabel());
        }
        return unit->GetEngineeringValue();
    }
    return _bstr_t(u"");
}

void CPrimitiveParameter::SetPreEditAction(ULONG methodId, IOperations* runner)
{
    Extras& extras = Extra();
    extras.preEditAction = methodId;
    // Both edit actions share one runner, and the last setter decides: after SetPreEditAction(5,
    // a) and SetPostEditAction(7, b), action 5 runs on b too.
    extras.editActionRunner = runner;
}

void CPrimitiveParameter::SetPostEditAction(ULONG methodId, IOperations* runner)
{
    Extras& extras = Extra();
    extras.postEditAction = methodId;
    extras.editActionRunner = runner;
}

bool CPrimitiveParameter::ExecutePreEditAction()
{
    return ExecuteEditAction(GetPreEditAction(), u"CPrimitiveParameter::ExecutePreEditAction");
}

bool CPrimitiveParameter::ExecutePostEditAction()
{
    return ExecuteEditAction(GetPostEditAction(), u"CPrimitiveParameter::ExecutePostEditAction");
}

bool CPrimitiveParameter::ExecuteEditAction(ULONG actionId, const WCHAR* method)
{
    IOperations* runner = m_pExtras ? m_pExtras->editActionRunner : nullptr;
    // Nothing to run counts as success; the getters answer 0 where no block exists.
    if (runner == nullptr || actionId == 0)
        return true;
    CBaseException failure;
    try
    {
        std::list<_bstr_t>& observers = GetMemory()->GetObservers();
        // The first observer's name is copied, so the call does not depend on the list staying
        // unchanged while the method runs.
        const _bstr_t caller = observers.empty() ? _bstr_t(u"") : observers.front();
        return runner->ExecuteMethod(actionId, caller);
    }
    KR70_CATCH_CAPTURE(failure, method)
    GetLogger()->Log(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return false;
}

CPrimitiveParameter& PrimitiveParameterOf(IVirtualMemory& memory, ULONG id)
{
    auto* own = dynamic_cast<CPrimitiveParameter*>(memory.GetPrimitiveParameter(id));
    if (own == nullptr)
        throw std::invalid_argument("The parameter is none of the device model's own");
    return *own;
}
