/*
 * Adds a name index to a parameter memory: registration enters name and id in a map, and each
 * lookup turns the name into an id and lets the base memory fetch the parameter by its kind. The
 * names are compared exactly, up to the first NUL.
 */
#include "DeviceModel/Parameters/MethodVariableVM.h"

#include "DeviceModel/Parameters/CheckedFormat.h"

namespace
{
std::u16string Key(const _bstr_t& name)
{
    // A null text has length 0 and becomes the empty key, as a string must not be built from a
    // null pointer.
    return name.length() != 0 ? std::u16string(static_cast<const WCHAR*>(name)) : std::u16string();
}
} // namespace

CMethodVariableVM::CMethodVariableVM(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name)
    : CVirtualMemory(buffer, commonServices, name, false)
{
}

void CMethodVariableVM::RegisterParameter(IParameter* parameter, ULONG id)
{
    if (parameter == nullptr)
        return;
    // A duplicate leaves the map unchanged and returns before the base sees the parameter, so name
    // and id both stay with the first variable.
    if (!m_names.emplace(Key(parameter->GetName()), id).second)
        return;
    CVirtualMemory::RegisterParameter(parameter, id);
}

bool CMethodVariableVM::Find(const _bstr_t& name, ULONG& id)
{
    auto found = m_names.find(Key(name));
    if (found == m_names.end())
    {
        Log(0, _bstr_t(u"Access violation!"), FormatText(_bstr_t(u"Local variable %s does not exist"), {name}));
        return false;
    }
    id = found->second;
    return true;
}

IParameter* CMethodVariableVM::GetLocalVariable(const _bstr_t& name)
{
    ULONG id = 0;
    return Find(name, id) ? GetParameter(id) : nullptr;
}

CPrimitiveParameter* CMethodVariableVM::GetPrimitiveLocalVariable(const _bstr_t& name)
{
    ULONG id = 0;
    return Find(name, id) ? GetPrimitiveParameter(id) : nullptr;
}

CNumericParameter* CMethodVariableVM::GetNumericLocalVariable(const _bstr_t& name)
{
    ULONG id = 0;
    return Find(name, id) ? GetNumericParameter(id) : nullptr;
}
