/*
 * Maps member ids to parameter ids with a label and help text, and resolves them through the
 * memory given at construction. A table is either shared with other collections through
 * ShareMembers or owned after the first AddMember, which copies before it changes anything.
 * Readers go through GetMembers, which stands in an empty table when none was set. The collection
 * has no value of its own, so the value operations throw.
 */
#include "DeviceModel/Parameters/StandardCollectionParameter.h"

#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"

void ThrowUnsupportedDataType()
{
    throw CTextException(GetText(_bstr_t(u"DATATYPE_UNSUPPORTED_OPERATION")));
}

CStandardCollectionParameter::CStandardCollectionParameter(const CParameterDescriptionRef& description,
                                                           IVirtualMemory* memory, LONG kind)
    : CParameterBase(description, kind), m_pMemory(memory)
{
}

void CStandardCollectionParameter::AddTo(Members& table, ULONG memberId, ULONG parameterId, const _bstr_t& label,
                                         const _bstr_t& help)
{
    if (table.count(memberId) != 0)
        throw CTextException(GetText(_bstr_t(u"COLLECTION_DUPLICATE_PARAMETER")));
    table.emplace(memberId, Member{parameterId, label, help, 1});
}

void CStandardCollectionParameter::AddMember(ULONG memberId, ULONG parameterId, const _bstr_t& label,
                                             const _bstr_t& help)
{
    const Members& current = GetMembers();
    // The check comes before the copy, so a refused duplicate leaves the shared table in use.
    if (current.count(memberId) != 0)
        throw CTextException(GetText(_bstr_t(u"COLLECTION_DUPLICATE_PARAMETER")));
    if (!m_ownMembers)
    {
        // Copy on first write: if two collections share three entries and one adds a fourth, it
        // alone sees four.
        m_pMembers = std::make_shared<Members>(current);
        m_ownMembers = true;
    }
    // The collection's own table, made above: changing it is safe.
    AddTo(const_cast<Members&>(*m_pMembers), memberId, parameterId, label, help);
}

void CStandardCollectionParameter::ShareMembers(std::shared_ptr<const Members> members)
{
    m_pMembers = std::move(members);
    // Clearing the flag makes the next AddMember copy again, as others may read this table.
    m_ownMembers = false;
}

const CStandardCollectionParameter::Members& CStandardCollectionParameter::GetMembers() const
{
    static const Members none;
    return m_pMembers ? *m_pMembers : none;
}

IParameter* CStandardCollectionParameter::GetMember(ULONG memberId)
{
    const Members& members = GetMembers();
    auto found = members.find(memberId);
    if (found == members.end())
        throw CTextException(GetText(_bstr_t(u"COLLECTION_PARAMETER_NOT_FOUND")));
    // The table holds ids rather than pointers, so collections in different memories can share it
    // and each reaches its own memory's parameter.
    return m_pMemory->GetParameter(found->second.parameterId);
}

const BYTE* CStandardCollectionParameter::GetMemberData(ULONG memberId)
{
    IParameter* member = GetMember(memberId);
    // A member that is itself a collection has no bytes to hand out, so only primitive ones pass.
    if (member == nullptr || member->GetKind() != EPrimitive)
        throw CTextException(GetText(_bstr_t(u"DATATYPE_NOT_SUPPORTED")));
    return member->GetRawData();
}

LONG CStandardCollectionParameter::GetMemberCount()
{
    return static_cast<LONG>(GetMembers().size());
}

bool CStandardCollectionParameter::SetData(const BYTE*) { ThrowUnsupportedDataType(); }
const BYTE* CStandardCollectionParameter::GetData() { ThrowUnsupportedDataType(); }
const BYTE* CStandardCollectionParameter::GetRawData() { ThrowUnsupportedDataType(); }
IValueWrapper* CStandardCollectionParameter::GetValueWrapper() { ThrowUnsupportedDataType(); }
_bstr_t CStandardCollectionParameter::GetEngineeringValue() { ThrowUnsupportedDataType(); }
bool CStandardCollectionParameter::SetFromEngineeringValue(const _bstr_t&, _bstr_t&) { ThrowUnsupportedDataType(); }
_bstr_t CStandardCollectionParameter::GetUnitText() { ThrowUnsupportedDataType(); }
