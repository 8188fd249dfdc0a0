// CMethodVariableVM: the "MethodLocalVariables" memory of one device-method
// run, a parameter memory that also finds its variables by name. A variable
// whose name is already registered is not registered again (it stays the
// caller's).
//
// Lives on: the thread that runs the method; no lock.
#pragma once

#include "DeviceModel/Parameters/ILocalVariableAccess.h"
#include "DeviceModel/Parameters/VirtualMemory.h"

#include <map>
#include <string>

class CMethodVariableVM : public CVirtualMemory, public ILocalVariableAccess
{
public:
    // A null buffer makes the memory own a new one; never online.
    CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name);

    void RegisterParameter(IParameter* parameter, ULONG id) override;

    IParameter* GetLocalVariable(const _bstr_t& name) override;
    CPrimitiveParameter* GetPrimitiveLocalVariable(const _bstr_t& name) override;
    CNumericParameter* GetNumericLocalVariable(const _bstr_t& name) override;

private:
    // The variable's id; logs and answers false for an unknown name.
    bool Find(const _bstr_t& name, ULONG& id);

    std::map<std::u16string, ULONG> m_names;
};
