// Access by name to the local variables of a running device method.
//
// Failure behaviour: an unknown name is logged ("Access violation!") and
// answers null; a variable of the wrong kind makes the memory throw.
#pragma once

#include "Platform/ComDef.h"

class CNumericParameter;
class CPrimitiveParameter;
class IParameter;

class ILocalVariableAccess
{
public:
    virtual ~ILocalVariableAccess() = default;

    virtual IParameter* GetLocalVariable(const _bstr_t& name) = 0;
    virtual CPrimitiveParameter* GetPrimitiveLocalVariable(const _bstr_t& name) = 0;
    virtual CNumericParameter* GetNumericLocalVariable(const _bstr_t& name) = 0;
};
