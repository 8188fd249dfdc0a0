// The input pages of the built-in library: get_dev_var_value edits a
// parameter of the run's memory, get_local_var_value a local variable of the
// run, select_from_list picks one item of a ';'-separated list.
//
// Lives on: the method's thread.
//
// Failure behaviour: an answer without a value attribute throws
// _com_error(E_POINTER); a selection that is not an unsigned decimal number
// throws the conversion's exception.
#pragma once

#include "DeviceModel/Methods/BuiltInEmbedVarBase.h"
#include "DeviceModel/Methods/BuiltInUIBase.h"

class IParameter;
class IPrimitiveParameter;
class LayoutDescriptionWriter;

// Writes the input control of a primitive parameter (nothing for other kinds
// and for bit strings, dates and unknown value types).
void AddParameterControl(const _bstr_t& label, IPrimitiveParameter* primitive, LayoutDescriptionWriter& writer,
                         ULONG controlId);

class CBuiltInGetParameterValue : public CBuiltInUIBase
{
public:
    CBuiltInGetParameterValue(const _bstr_t& title, IPrimitiveParameter* parameter)
        : CBuiltInUIBase(title), m_pParameter(parameter) {}
    bool WaitsForResponse() override { return true; }
    void Finish() override {}

protected:
    ~CBuiltInGetParameterValue() = default;
    IPrimitiveParameter* m_pParameter;
};

class CBuiltInGetDevVarValue : public CBuiltInGetParameterValue, public CBuiltInEmbedVarBase
{
public:
    CBuiltInGetDevVarValue(const _bstr_t& title, const _bstr_t& message, CHARTMethodEnvironment* environment,
                           ILocalVariableAccess* localVariables, const VariableIds& variableIds,
                           IPrimitiveParameter* parameter);
    ~CBuiltInGetDevVarValue() override = default;
    void Finish() override;
};

class CBuiltInGetLocalVarValue : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInGetLocalVarValue(ILocalVariableAccess* localVariables, const _bstr_t& title,
                             CHARTMethodEnvironment* environment, const _bstr_t& message,
                             const VariableIds& variableIds, const _bstr_t& name);
    ~CBuiltInGetLocalVarValue() override = default;
    bool WaitsForResponse() override { return true; }
    void Finish() override;

    void AddNumericControl(const _bstr_t& tag, const _bstr_t& label);

private:
    _bstr_t m_name;
    // The variable, when it is a primitive parameter.
    IParameter* m_pVariable = nullptr;
};

class CBuiltInSelectFromList : public CBuiltInUIBase, public CBuiltInEmbedVarBase
{
public:
    CBuiltInSelectFromList(const _bstr_t& title, CHARTMethodEnvironment* environment,
                           ILocalVariableAccess* localVariables, const _bstr_t& message,
                           const VariableIds& variableIds, const _bstr_t& list);
    ~CBuiltInSelectFromList() override = default;
    bool WaitsForResponse() override { return true; }
    void Finish() override {}

    ULONG GetSelection();
};
