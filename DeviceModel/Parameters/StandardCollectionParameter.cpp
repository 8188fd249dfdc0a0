#include "DeviceModel/Parameters/StandardCollectionParameter.h"

#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"

void ThrowUnsupportedDataType()
{
    throw CTextException(GetText(_bstr_t(u"DATATYPE_UNSUPPORTED_OPERATION")));
}

CStandardCollectionParameter::CStandardCollectionParameter(const _bstr_t& name, ULONG id, IVirtualMemory* memory,
                                                           LONG kind)
    : CParameterBase(name, kind, memory, id)
{
}

void CStandardCollectionParameter::AddMember(ULONG memberId, ULONG parameterId, const _bstr_t& label,
                                             const _bstr_t& help)
{
    if (m_members.count(memberId) != 0)
        throw CTextException(GetText(_bstr_t(u"COLLECTION_DUPLICATE_PARAMETER")));
    m_members.emplace(memberId, Member{parameterId, label, help, 1});
}

IParameter* CStandardCollectionParameter::GetMember(ULONG memberId)
{
    auto found = m_members.find(memberId);
    if (found == m_members.end())
        throw CTextException(GetText(_bstr_t(u"COLLECTION_PARAMETER_NOT_FOUND")));
    return m_pMemory->GetParameter(found->second.parameterId);
}

const BYTE* CStandardCollectionParameter::GetMemberData(ULONG memberId)
{
    IParameter* member = GetMember(memberId);
    if (member == nullptr || member->GetKind() != EPrimitive)
        throw CTextException(GetText(_bstr_t(u"DATATYPE_NOT_SUPPORTED")));
    return member->GetRawData();
}

LONG CStandardCollectionParameter::GetMemberCount()
{
    return static_cast<LONG>(m_members.size());
}

bool CStandardCollectionParameter::SetData(const BYTE*) { ThrowUnsupportedDataType(); }
const BYTE* CStandardCollectionParameter::GetData() { ThrowUnsupportedDataType(); }
const BYTE* CStandardCollectionParameter::GetRawData() { ThrowUnsupportedDataType(); }
IValueWrapper* CStandardCollectionParameter::GetValueWrapper() { ThrowUnsupportedDataType(); }
_bstr_t CStandardCollectionParameter::GetEngineeringValue() { ThrowUnsupportedDataType(); }
bool CStandardCollectionParameter::SetFromEngineeringValue(const _bstr_t&, _bstr_t&) { ThrowUnsupportedDataType(); }
_bstr_t CStandardCollectionParameter::GetUnitText() { ThrowUnsupportedDataType(); }
