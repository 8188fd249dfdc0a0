// CStandardCollectionParameter (kind 4 from the factory): a set of member
// parameters of the same memory, by member id. It has no value of its own:
// the value operations throw a std::exception with the translated
// "DATATYPE_UNSUPPORTED_OPERATION"; its size is 0.
//
// The members describe the collection, not a value: a device description
// that builds the same collection into many memories shares one immutable
// table of members among them (ShareMembers), read without a lock from any
// thread. Adding a member to a collection whose table is shared first gives
// it a table of its own, so the change never reaches another collection.
//
// Lives on: the thread that uses its memory; no lock.
//
// Failure behaviour: a duplicate member id throws the translated
// "COLLECTION_DUPLICATE_PARAMETER", an unknown one the translated
// "COLLECTION_PARAMETER_NOT_FOUND" (std::exception); nothing changes.
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"

#include <map>
#include <memory>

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

    using Members = std::map<ULONG, Member>;

    CStandardCollectionParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory, LONG kind);

    void AddMember(ULONG memberId, ULONG parameterId, const _bstr_t& label, const _bstr_t& help);
    // Reads the table from now on instead of its own members (null: none).
    void ShareMembers(std::shared_ptr<const Members> members);
    // The members `table` holds after AddMember of each (memberId,
    // parameterId) in turn, without label and help; the same failures.
    static void AddTo(Members& table, ULONG memberId, ULONG parameterId, const _bstr_t& label, const _bstr_t& help);
    // The member's parameter from the memory (null when the memory lacks it).
    IParameter* GetMember(ULONG memberId);
    // The member under the member id (GetMember).
    IParameter* GetElement(ULONG index) final { return GetMember(index); }
    // The member parameter's value bytes; a member that is not primitive
    // throws the translated "DATATYPE_NOT_SUPPORTED".
    virtual const BYTE* GetMemberData(ULONG memberId);
    virtual LONG GetMemberCount();
    const Members& GetMembers() const;
    IVirtualMemory* GetMemory() const final { return m_pMemory; }

    bool SetData(const BYTE* data) override;
    ULONG GetSize() override { return 0; }
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    IValueWrapper* GetValueWrapper() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    _bstr_t GetUnitText() override;

private:
    // What the collection reads: its own table (changeable) while
    // m_ownMembers is set, a shared one or null otherwise. (The flag comes
    // first so that it fills the base's last free bytes.)
    bool m_ownMembers = false;
    IVirtualMemory* m_pMemory;
    std::shared_ptr<const Members> m_pMembers;
};

// The failure of every value operation of the parameters without a value.
[[noreturn]] void ThrowUnsupportedDataType();
