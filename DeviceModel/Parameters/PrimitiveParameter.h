// CPrimitiveParameter: a parameter with a value of its own (kind 1) in its
// memory's buffer, reached through its value wrapper (owned, created by the
// concrete class). It carries what the device description says about the
// value: unit, handling, visibility, dynamic flag, the device methods run
// around edits, reads and writes, related parameters, relation objects and a
// validator (both owned; the transmitter's description creates none).
//
// Lives on: the thread that uses its memory. The description is fixed once
// the device model is initialised; the value, the available mark and the
// value state change on the worker (device replies) and on the frame's thread
// (the user's edits, the descriptions for the controls) and are read and
// written only under the registry's lock (IVirtualMemory::GetLock).
//
// Failure behaviour: edit actions log their failures and answer false;
// nothing else here catches.
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Contracts/ParameterTypes.h"
#include "Dtm/DeviceModel/IParameterAction.h"

#include <list>
#include <vector>

class CPrimitiveParameter;
class IOperations;

// Where a value last came from (CPrimitiveParameter::m_valueState).
enum EParameterValueState : LONG
{
    ParameterValueState_Initial = 0,
    // An 8-bit enumeration set from a text (the user's choice): the re-read of
    // related values after a write skips it.
    ParameterValueState_SetFromText = 1,
    // Through SetData, from the device or from a copied data set.
    ParameterValueState_FromDevice = 4,
};

// A relation between parameter values: forward after a user edit, reverse
// after a value from the device.
class IParameterRelation
{
public:
    virtual ~IParameterRelation() = default;
    virtual void Evaluate() = 0;
    virtual void EvaluateReverse() = 0;
};

// A check of a parameter's value.
class IParameterValidator
{
public:
    virtual ~IParameterValidator() = default;
    // True when valid; otherwise `message` says why.
    virtual bool Validate(CPrimitiveParameter& parameter, _bstr_t& message) = 0;
    // The final word on a failed validation when the fallback flag is set.
    virtual bool Fallback(CPrimitiveParameter& parameter) = 0;
};

class CPrimitiveParameter : public CParameterBase, public IParameterAction
{
public:
    CPrimitiveParameter(const _bstr_t& name, IVirtualMemory* memory, ULONG id);
    ~CPrimitiveParameter() override;

    // ITransmittable
    // A value from the device: writes only when the bytes differ from the
    // main buffer, runs the reverse relations (their result is the result)
    // and sets the value state to ParameterValueState_FromDevice.
    bool SetData(const BYTE* data) override;
    ULONG GetSize() override;
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    CValueWrapper* GetValueWrapper() override { return m_pValueWrapper; }

    ULONG GetType() const { return m_type; }
    void AddRelation(IParameterRelation* relation);
    void SetValidator(IParameterValidator* validator);
    // Forward relations (true when there is at least one relation object),
    // then the validator (its result ignored).
    virtual bool EvaluateRelations();
    // Reverse relations; a failed validation is written to the DTM log.
    virtual bool EvaluateReverseRelations();
    // Only the forward relations (the memory-wide evaluation).
    bool RunForwardRelations();
    _bstr_t GetUnit() const { return m_unit; }
    virtual void ResetToDefault() = 0;
    virtual bool Validate(_bstr_t& message);

    _bstr_t GetUnitText() override;

    void SetHandling(LONG handling) { m_handling = handling; }
    void SetVisible(bool visible) { m_visible = visible; }
    void SetUnit(const _bstr_t& unit) { m_unit = unit; }
    void SetUnitParameter(CPrimitiveParameter* parameter) { m_pUnitParameter = parameter; }
    void SetSignalType(LONG signalType) { m_signalType = signalType; }
    void SetDynamic(bool dynamic) { m_dynamic = dynamic; }
    void AddRelatedParameter(CPrimitiveParameter* parameter) { m_relatedParameters.push_back(parameter); }
    bool ExecutePreEditAction();
    bool ExecutePostEditAction();
    bool HasRelations() const { return !m_relations.empty(); }

    // IParameterAction
    void SetPreEditAction(ULONG methodId, IOperations* runner) override;
    ULONG GetPreEditAction() override { return m_preEditAction; }
    void SetPostEditAction(ULONG methodId, IOperations* runner) override;
    ULONG GetPostEditAction() override { return m_postEditAction; }
    void SetPreReadAction(ULONG methodId) override { m_preReadAction = methodId; }
    ULONG GetPreReadAction() override { return m_preReadAction; }
    void SetPreWriteAction(ULONG methodId) override { m_preWriteAction = methodId; }
    ULONG GetPreWriteAction() override { return m_preWriteAction; }
    void SetPostReadAction(ULONG methodId) override { m_postReadAction = methodId; }
    ULONG GetPostReadAction() override { return m_postReadAction; }
    void SetPostWriteAction(ULONG methodId) override { m_postWriteAction = methodId; }
    ULONG GetPostWriteAction() override { return m_postWriteAction; }

    // Read directly by the command handling, the services and the
    // user-interface description.
    ULONG m_type = 0;
    CValueWrapper* m_pValueWrapper = nullptr;
    std::vector<IParameterRelation*> m_relations;
    IParameterValidator* m_pValidator = nullptr;
    bool m_relationsEnabled = true;
    bool m_validationEnabled = true;
    bool m_validatorFallback = false;
    ULONG m_preEditAction = 0;
    ULONG m_postEditAction = 0;
    ULONG m_preReadAction = 0;
    ULONG m_preWriteAction = 0;
    ULONG m_postReadAction = 0;
    ULONG m_postWriteAction = 0;
    bool m_dynamic = false;
    std::list<CPrimitiveParameter*> m_relatedParameters;
    // EParameterHandling.
    LONG m_handling = ParameterHandling_ReadWrite;
    bool m_visible = true;
    _bstr_t m_unit{EmptyText()};
    CPrimitiveParameter* m_pUnitParameter = nullptr;
    // 0 undefined, 1 input, 2 output.
    LONG m_signalType = 0;
    IOperations* m_pEditActionRunner = nullptr;
    bool m_available = true;
    // EParameterValueState.
    LONG m_valueState = ParameterValueState_Initial;

private:
    bool ExecuteEditAction(ULONG actionId, const WCHAR* method);
};
