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
#pragma once

#include "DeviceModel/Parameters/ParameterBase.h"

#include <list>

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
    CHARTIndexArray(const CParameterDescriptionRef& description, IVirtualMemory* memory);

    void AddElement(LONG indexValue, ULONG parameterId, LONG memberSelector, bool selectorIsParameter,
                    const _bstr_t& label, const _bstr_t& help);
    // The element's collection, or the member that its selector names.
    IParameter* GetParameterAtIndex(LONG indexValue);
    std::list<ArrayElement> GetElements() const { return m_elements; }
    IVirtualMemory* GetMemory() const final { return m_pMemory; }
    virtual void SetElementSize(LONG size) { m_elementSize = size; }
    virtual LONG GetElementCount() { return static_cast<LONG>(m_elements.size()); }

    bool SetData(const BYTE* data) override;
    ULONG GetSize() override { return static_cast<ULONG>(m_elementSize); }
    const BYTE* GetData() override;
    const BYTE* GetRawData() override;
    IValueWrapper* GetValueWrapper() override;
    _bstr_t GetEngineeringValue() override;
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;
    _bstr_t GetUnitText() override;

private:
    IVirtualMemory* m_pMemory;
    std::list<ArrayElement> m_elements;
    LONG m_elementSize = 0;
};
