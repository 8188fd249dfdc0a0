// CStandardCollectionParameter (kind 4 from the factory): a set of member
// parameters of the same memory, by member id. It has no value of its own:
// the value operations throw a std::exception with the translated
// "DATATYPE_UNSUPPORTED_OPERATION"; its size is 0.
//
// Failure behaviour: a duplicate member id throws the translated
// "COLLECTION_DUPLICATE_PARAMETER", an unknown one the translated
// "COLLECTION_PARAMETER_NOT_FOUND" (std::exception); nothing changes.
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"

#include <map>

class CStandardCollectionParameter : public CParameterBase
{
public:
    struct Member
    {
        ULONG parameterId = 0;
        _bstr_t label;
        _bstr_t help;
        LONG kind = 1;
    };

    CStandardCollectionParameter(const _bstr_t& name, ULONG id, IVirtualMemory* memory, LONG kind);

    void AddMember(ULONG memberId, ULONG parameterId, const _bstr_t& label, const _bstr_t& help);
    // The member's parameter from the memory (null when the memory lacks it).
    IParameter* GetMember(ULONG memberId);
    // The member parameter's value bytes; a member that is not primitive
    // throws the translated "DATATYPE_NOT_SUPPORTED".
    virtual const BYTE* GetMemberData(ULONG memberId);
    virtual LONG GetMemberCount();
    const std::map<ULONG, Member>& GetMembers() const { return m_members; }

    bool SetData(const BYTE* data) override;
    ULONG GetSize() override { return 0; }
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    IValueWrapper* GetValueWrapper() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    _bstr_t GetUnitText() override;

private:
    std::map<ULONG, Member> m_members;
};

// The failure of every value operation of the parameters without a value.
[[noreturn]] void ThrowUnsupportedDataType();
