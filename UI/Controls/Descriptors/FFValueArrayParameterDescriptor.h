// Descriptors of FF value array parameters (kind 7): the common data, the
// array's element and value type texts and its elements (index, value as
// hexadecimal digits, description). The only descriptor that writes: new
// element values go to the DTM as one value text ("count;index:HEX;...").
#pragma once

#include <vector>

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

struct ValueArrayElement
{
    _bstr_t index;
    _bstr_t value;
    _bstr_t description;
};

class CFFValueArrayParameterDescriptor : public CParameterDescriptor
{
public:
    CFFValueArrayParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                                     const _bstr_t& controlData);

    size_t GetElementCount() const { return m_elements.size(); }
    const std::vector<ValueArrayElement>& GetElements() const { return m_elements; }
    const _bstr_t& GetElementType() const { return m_elementType; }
    const _bstr_t& GetArrayValueType() const { return m_arrayValueType; }
    _bstr_t GetControlData() const { return m_controlData; }

    // Each answers true when the DTM accepted the value (an empty error
    // text); bad arguments (an index out of range, lists of different sizes,
    // a null pointer with a length or a pointer with none, a hexadecimal text
    // that does not decode or does not fit the elements) give false and send
    // nothing; a failing DTM call raises its _com_error.
    bool SetAllElements(const BYTE* bytes, UINT length);
    bool SetAllElementsFromHex(const _bstr_t& hex);
    bool SetElement(LONG index, const BYTE* bytes, UINT length);
    bool SetElementFromHex(LONG index, const _bstr_t& hex);
    bool SetElements(const std::vector<LONG>& indices, const std::vector<const BYTE*>& bytes, UINT length);

    // "count;" then "index:HEX;" per element, in the order given.
    static _bstr_t BuildValueText(const std::vector<LONG>& indices, const std::vector<const BYTE*>& bytes,
                                  UINT length);

private:
    void ParseOwn(IXMLDOMNodePtr controlData) override;
    bool WriteValueText(const _bstr_t& valueText);

    _bstr_t m_elementType;
    _bstr_t m_arrayValueType;
    std::vector<ValueArrayElement> m_elements;
    _bstr_t m_controlData;
    LONG m_uiKind;
};
