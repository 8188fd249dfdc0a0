// CBuiltInEmbedVarBase: the second base of every page built-in. It expands
// the references of a message: "%" format "{" reference "}", where a decimal
// reference indexes the variable-id list (a parameter of the online memory)
// and any other reference names a local variable of the run. The format is
// read and not applied: the value is the parameter's engineering text.
//
// Lives on: the method's thread.
//
// Failure behaviour: a reference that names no parameter or local variable
// (an index beyond the list included) throws invalid_message_exception; an
// index reference without an environment throws CBaseException 528.
#pragma once

#include "DeviceModel/Methods/BuiltInLibraryBase.h"
#include "Platform/ComDef.h"

class CHARTMethodEnvironment;
class ILocalVariableAccess;

class CBuiltInEmbedVarBase
{
public:
    CBuiltInEmbedVarBase(CHARTMethodEnvironment* environment, ILocalVariableAccess* localVariables,
                         const VariableIds& variableIds)
        : m_pEnvironment(environment), m_pLocalVariables(localVariables), m_variableIds(variableIds) {}
    virtual ~CBuiltInEmbedVarBase() = default;

    _bstr_t ExpandMessage(const _bstr_t& message);

protected:
    // Set: every index reference is read from the device before it is shown.
    bool m_readFromDevice = false;
    CHARTMethodEnvironment* m_pEnvironment;
    ILocalVariableAccess* m_pLocalVariables;
    VariableIds m_variableIds;
};
