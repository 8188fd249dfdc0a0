// CHARTIndexArray (kind 5): maps index values to elements, each referring to
// a parameter (a standard collection) of the same memory. No value of its
// own: the value operations throw the translated
// "DATATYPE_UNSUPPORTED_OPERATION"; its size is the element size (0 until an
// element's referenced parameter has a size, or SetElementSize sets it).
//
// Failure behaviour: a duplicate index value throws std::exception with the
// translated "COLLECTION_DUPLICATE_PARAMETER"; an unknown index (or an
// element whose parameter the memory lacks) throws CBaseException with the
// translated "COLLECTION_PARAMETER_NOT_FOUND".
//
// Memory: every DTM object holds each index array twice (online and offline
// memory) with the same elements, so a description may give many arrays one
// immutable list of elements (ShareElements), read without a lock from any
// thread. Adding an element to an array whose list is shared first gives it
// a list of its own, so the change never reaches another array.
//
// Lives on: the thread that uses its memory; no lock.
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"

#include <list>
#include <memory>

struct ArrayElement
{
    LONG indexValue = 0;
    ULONG parameterId = 0;
    _bstr_t label;
    _bstr_t help;
    LONG kind = 4;
    // -1: none; else a member id, or the id of the parameter holding it.
    LONG memberSelector = -1;
    bool selectorIsParameter = false;
};

class CHARTIndexArray : public CParameterBase
{
public:
    using Elements = std::list<ArrayElement>;

    CHARTIndexArray(const CParameterDescriptionRef& description, IVirtualMemory* memory);

    void AddElement(LONG indexValue, ULONG parameterId, LONG memberSelector, bool selectorIsParameter,
                    const _bstr_t& label, const _bstr_t& help);
    // Takes the list (not null) in place of the array's elements, with the
    // element size each AddElement of them in turn would have found.
    void ShareElements(std::shared_ptr<const Elements> elements);
    // The elements `list` holds after AddElement of each in turn; the same
    // failure for a duplicate index value.
    static void AddTo(Elements& list, LONG indexValue, ULONG parameterId, LONG memberSelector,
                      bool selectorIsParameter, const _bstr_t& label, const _bstr_t& help);
    // The element's collection, or the member that its selector names.
    IParameter* GetParameterAtIndex(LONG indexValue);
    // The element under the index value (GetParameterAtIndex).
    IParameter* GetElement(ULONG index) final { return GetParameterAtIndex(static_cast<LONG>(index)); }
    Elements GetElements() const { return *m_pElements; }
    IVirtualMemory* GetMemory() const final { return m_pMemory; }
    virtual void SetElementSize(LONG size) { m_elementSize = size; }
    virtual LONG GetElementCount() { return static_cast<LONG>(m_pElements->size()); }

    bool SetData(const BYTE* data) override;
    ULONG GetSize() override { return static_cast<ULONG>(m_elementSize); }
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    IValueWrapper* GetValueWrapper() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    _bstr_t GetUnitText() override;

private:
    // The element size from the element's referenced parameter while none is known.
    void TakeElementSize(const ArrayElement& element);

    IVirtualMemory* m_pMemory;
    // Never null: the array's own list, or a shared one (m_ownElements false).
    std::shared_ptr<const Elements> m_pElements;
    LONG m_elementSize = 0;
    bool m_ownElements = true;
};
