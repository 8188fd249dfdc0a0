// CPrimitiveParameter: a parameter with a value of its own (kind 1) in its
// memory's buffer, reached through its value wrapper (owned by the concrete
// class, most often inside the parameter object), which also knows the
// memory. It carries what the device description says about the
// value: unit, handling, visibility, dynamic flag, the device methods run
// around edits, reads and writes, related parameters, relation objects and a
// validator (both owned; the transmitter's description creates none).
//
// Memory: every DTM object holds each parameter twice (online and offline
// memory), so what only a few parameters have (the device methods, related
// parameters, the unit parameter, relations and validator) lies in one small
// block created by the first setter that needs it; a parameter without any
// holds a null pointer.
//
// Lives on: the thread that uses its memory. The description is fixed once
// the device model is initialised; the value, the available mark and the
// value state change on the worker (device replies) and on the frame's thread
// (the user's edits, the descriptions for the controls) and are read and
// written only under the registry's lock (IVirtualMemory::ValuesLock).
//
// Failure behaviour: edit actions log their failures and answer false;
// nothing else here catches.
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"
#include "DeviceModel/Parameters/ParameterKinds.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Contracts/ParameterTypes.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"

#include <memory>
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

class CPrimitiveParameter : public CParameterBase, public IPrimitiveParameter
{
public:
    CPrimitiveParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    ~CPrimitiveParameter() override;

    IPrimitiveParameter* AsPrimitive() final { return this; }
    CPrimitiveParameter* AsPrimitiveParameter() final { return this; }
    IParameter& AsParameter() final { return *this; }
    // The typed queries of the kind of value (Dtm/DeviceModel/ParameterFacets.h):
    // the kind's own class answers its query with its facet and its kind
    // (ParameterKinds.h); every other answer is empty.
    CNumericFacet AsNumeric() override { return {}; }
    CEnumFacet AsEnum() override { return {}; }
    CBitEnumFacet AsBitEnum() override { return {}; }
    CTextFacet AsText() override { return {}; }
    IVirtualMemory* GetMemory() const final;

    // The byte view (IParameter)
    // A value from the device: writes only when the bytes differ from the
    // main buffer, runs the reverse relations (their result is the result)
    // and sets the value state to ParameterValueState_FromDevice.
    bool SetData(const BYTE* data) override;
    ULONG GetSize() override;
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    // The concrete class's wrapper.
    CValueWrapper* GetValueWrapper() override = 0;

    // IPrimitiveParameter: the fields below, as the other sub-rooms read them.
    ULONG GetType() const final { return m_type; }
    LONG GetHandling() const final { return m_handling; }
    bool IsVisible() const final { return m_visible; }
    bool IsDynamic() const final { return m_dynamic; }
    LONG GetSignalType() const final { return m_signalType; }
    bool IsAvailable() const final { return m_available; }
    void SetAvailable(bool available) final { m_available = available; }
    bool IsSetFromText() const final { return m_valueState == ParameterValueState_SetFromText; }
    void AddRelation(IParameterRelation* relation);
    void SetValidator(IParameterValidator* validator);
    // Forward relations (true when there is at least one relation object),
    // then the validator (its result ignored).
    virtual bool EvaluateRelations();
    // Reverse relations; a failed validation is written to the DTM log.
    virtual bool EvaluateReverseRelations();
    // Only the forward relations (the memory-wide evaluation).
    bool RunForwardRelations();
    _bstr_t GetUnit() const { return Texts().unit; }
    virtual void ResetToDefault() = 0;
    virtual bool Validate(_bstr_t& message);

    _bstr_t GetUnitText() override;

    void SetHandling(LONG handling) { m_handling = static_cast<signed char>(handling); }
    void SetVisible(bool visible) { m_visible = visible; }
    void SetUnit(const _bstr_t& unit)
    {
        ChangeTexts([&unit](CParameterDescription& texts) { texts.unit = unit; });
    }
    void SetUnitParameter(CPrimitiveParameter* parameter);
    // The parameter whose value is the unit; null when there is none.
    CPrimitiveParameter* GetUnitParameter() const final { return m_pExtras ? m_pExtras->unitParameter : nullptr; }
    void SetSignalType(LONG signalType) { m_signalType = static_cast<signed char>(signalType); }
    void SetDynamic(bool dynamic) { m_dynamic = dynamic; }
    void AddRelatedParameter(CPrimitiveParameter* parameter);
    // The parameters re-read (and notified) when this one's value changes, in
    // the order they were added.
    const std::vector<IPrimitiveParameter*>& GetRelatedParameters() const final;
    bool HasValidator() const { return m_pExtras && m_pExtras->checks && m_pExtras->checks->validator != nullptr; }
    bool ExecutePreEditAction() final;
    bool ExecutePostEditAction() final;
    bool HasRelations() const { return m_pExtras && m_pExtras->checks && !m_pExtras->checks->relations.empty(); }

    // IParameterAction
    void SetPreEditAction(ULONG methodId, IOperations* runner) override;
    ULONG GetPreEditAction() override { return m_pExtras ? m_pExtras->preEditAction : 0; }
    void SetPostEditAction(ULONG methodId, IOperations* runner) override;
    ULONG GetPostEditAction() override { return m_pExtras ? m_pExtras->postEditAction : 0; }
    void SetPreReadAction(ULONG methodId) override { Extra().preReadAction = methodId; }
    ULONG GetPreReadAction() override { return m_pExtras ? m_pExtras->preReadAction : 0; }
    void SetPreWriteAction(ULONG methodId) override { Extra().preWriteAction = methodId; }
    ULONG GetPreWriteAction() override { return m_pExtras ? m_pExtras->preWriteAction : 0; }
    void SetPostReadAction(ULONG methodId) override { Extra().postReadAction = methodId; }
    ULONG GetPostReadAction() override { return m_pExtras ? m_pExtras->postReadAction : 0; }
    void SetPostWriteAction(ULONG methodId) override { Extra().postWriteAction = methodId; }
    ULONG GetPostWriteAction() override { return m_pExtras ? m_pExtras->postWriteAction : 0; }

private:
    struct Checks;
    struct Extras;
    std::unique_ptr<Extras> m_pExtras;

public:
    // Read directly by the command handling, the services and the
    // user-interface description. (Packed: every DTM object holds each
    // parameter twice. The type code, the handling, the signal type and the
    // value state are small numbers; the flags that are set only while the
    // device model is built are single bits.)
    // EValueType (below 256).
    BYTE m_type = 0;
    // EParameterHandling.
    signed char m_handling = ParameterHandling_ReadWrite;
    // 0 undefined, 1 input, 2 output.
    signed char m_signalType = 0;
    // EParameterValueState.
    signed char m_valueState = ParameterValueState_Initial;
    bool m_relationsEnabled : 1 = true;
    bool m_validationEnabled : 1 = true;
    bool m_validatorFallback : 1 = false;
    bool m_dynamic : 1 = false;
    bool m_visible : 1 = true;
    // A byte of its own, never a bit beside the flags above: the worker sets
    // it from every reply (under the memory's lock) while the frame's thread
    // reads the others, and a bit's write rewrites its neighbours.
    bool m_available = true;

private:
    // The relation objects and the validator (owned), which still fewer
    // parameters have: a block of their own inside the extras.
    struct Checks
    {
        Checks() = default;
        Checks(const Checks&) = delete;
        Checks& operator=(const Checks&) = delete;
        ~Checks();

        std::vector<IParameterRelation*> relations;
        IParameterValidator* validator = nullptr;
    };

    struct Extras
    {
        // The checks, created on the first call.
        Checks& Checked();

        std::unique_ptr<Checks> checks;
        std::vector<IPrimitiveParameter*> relatedParameters;
        CPrimitiveParameter* unitParameter = nullptr;
        IOperations* editActionRunner = nullptr;
        ULONG preEditAction = 0;
        ULONG postEditAction = 0;
        ULONG preReadAction = 0;
        ULONG preWriteAction = 0;
        ULONG postReadAction = 0;
        ULONG postWriteAction = 0;
    };

    // The block, created on the first call.
    Extras& Extra();
    bool ExecuteEditAction(ULONG actionId, const WCHAR* method);
};

// The primitive parameter under `id` of one of the device model's memories as
// its own class, for the code that builds the device model (units, related
// parameters, actions). Throws as IVirtualMemory::GetPrimitiveParameter does,
// and std::invalid_argument for a parameter of another class.
CPrimitiveParameter& PrimitiveParameterOf(IVirtualMemory& memory, ULONG id);
