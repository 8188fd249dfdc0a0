/*
 * Reads an array of values from the control data and writes new bytes for one, several or all of
 * its elements. Each setter checks its arguments, lets BuildValueText form one text for all the
 * elements concerned, and sends it through WriteValueText in a single call. The hex setters first
 * decode their text into bytes. Writing does not touch m_elements: it keeps the texts of the last
 * parse, and later range and length checks go by them.
 */
#include "UI/Controls/Descriptors/FFValueArrayParameterDescriptor.h"

#include <memory>

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

namespace
{
// Decoded bytes of a hexadecimal text, or false for a text that does not decode.
bool DecodeHex(const _bstr_t& hex, std::unique_ptr<BYTE[]>& bytes, UINT& length)
{
    try
    {
        length = 0;
        // The unique_ptr takes over the new array, so the callers' buffers are released on every
        // return path.
        bytes.reset(CConversions::to_byte_array(hex, length, false));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// The bytes of one element: a pointer with its length, or none (null) for no bytes. A null
// pointer with a length, or a pointer without one, is a bad argument.
bool ValidBytes(const BYTE* bytes, UINT length)
{
    // Both sides must agree: null with 0 and a pointer with 4 pass, null with 4 and a pointer with
    // 0 do not.
    return (bytes == nullptr) == (length == 0);
}
} // namespace

CFFValueArrayParameterDescriptor::CFFValueArrayParameterDescriptor(LONG uiKind, LONG parameterId,
                                                                   IParameterAccess* parameterAccess,
                                                                   const _bstr_t& controlData)
    : CParameterDescriptor(parameterId, parameterAccess), m_elementType(u""), m_arrayValueType(u""),
      m_controlData(controlData), m_uiKind(uiKind)
{
    Load(uiKind, controlData);
}

void CFFValueArrayParameterDescriptor::ParseOwn(IXMLDOMNodePtr controlData)
{
    m_elements.clear();
    IXMLDOMNodePtr array = controlData->selectSingleNode(u"//FFValueArray");
    if (array == nullptr)
        return;
    // Both attributes are read before either member is set, so a failing read cannot leave a mixed
    // pair.
    _bstr_t elementType = CGlobalUtilities::GetValue(array, u"./@elementType", u"");
    _bstr_t valueType = CGlobalUtilities::GetValue(array, u"./@valueType", u"");
    m_elementType = elementType;
    m_arrayValueType = valueType;
    IXMLDOMNodeListPtr items = array->selectNodes(u"ArrayElement");
    const LONG count = items != nullptr ? items->Getlength() : 0;
    for (LONG i = 0; i < count; ++i)
    {
        IXMLDOMNodePtr item = items->Getitem(i);
        if (item == nullptr)
            continue;
        // All three stay as text. The setters address an element by its position in this list, not
        // by its index attribute.
        m_elements.push_back({CGlobalUtilities::GetValue(item, u"./@index", u""),
                              CGlobalUtilities::GetValue(item, u"./@value", u""),
                              CGlobalUtilities::GetValue(item, u"./@description", u"")});
    }
}

// The text is the element count, then index and hex bytes for each element, every part closed by a
// semicolon. Indices 0 and 2 with the single bytes 0x10 and 0x25 give "2;0:10;2:25;" when the hex
// text is plain digit pairs. The caller must supply a pointer for each index, and the one length
// applies to all of them.
_bstr_t CFFValueArrayParameterDescriptor::BuildValueText(const std::vector<LONG>& indices,
                                                         const std::vector<const BYTE*>& bytes, UINT length)
{
    _bstr_t text = CConversions::to_string(static_cast<int>(indices.size())) + _bstr_t(u";");
    for (size_t i = 0; i < indices.size(); ++i)
        text += CConversions::to_string(static_cast<int>(indices[i])) + _bstr_t(u":") +
                CConversions::to_hex_string(bytes[i], length) + _bstr_t(u";");
    return text;
}

bool CFFValueArrayParameterDescriptor::WriteValueText(const _bstr_t& valueText)
{
    BSTR errorText = nullptr;
    const HRESULT hr = m_parameterAccess->_SetParameterValue(m_uiKind, m_parameterId, valueText, &errorText);
    // Passing false attaches the string without copying, so it is freed here. This stands before
    // the check of hr so that the string is also released when the error is raised.
    _bstr_t error(errorText, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Failure has two forms: a failed HRESULT raises _com_error, while a call that succeeds but
    // returns an error text gives false.
    return error.length() == 0;
}

bool CFFValueArrayParameterDescriptor::SetAllElements(const BYTE* bytes, UINT length)
{
    if (!ValidBytes(bytes, length))
        return false;
    std::vector<LONG> indices;
    for (size_t i = 0; i < m_elements.size(); ++i)
        indices.push_back(static_cast<LONG>(i));
    // The same pointer is repeated for each element, so all of them receive identical bytes
    // without a copy being made.
    return WriteValueText(BuildValueText(indices, std::vector<const BYTE*>(indices.size(), bytes), length));
}

bool CFFValueArrayParameterDescriptor::SetAllElementsFromHex(const _bstr_t& hex)
{
    const size_t count = m_elements.size();
    // The first element's text length stands for all: three elements of four characters need
    // exactly twelve. The test for zero comes first because front() needs an element and the share
    // below divides by count.
    if (count == 0 || hex.length() != m_elements.front().value.length() * count)
        return false;
    std::unique_ptr<BYTE[]> decoded;
    UINT decodedLength = 0;
    if (!DecodeHex(hex, decoded, decodedLength))
        return false;
    const UINT share = static_cast<UINT>(decodedLength / count);
    if (share == 0 && decodedLength != 0)
        return false; // fewer bytes than elements: no element would get any
    std::vector<LONG> indices;
    std::vector<const BYTE*> parts;
    for (size_t i = 0; i < count; ++i)
    {
        indices.push_back(static_cast<LONG>(i));
        // Six decoded bytes for three elements give a share of 2 and the offsets 0, 2 and 4. The
        // pointers lead into decoded, which must live until the text is built.
        parts.push_back(decoded.get() + i * share);
    }
    return WriteValueText(BuildValueText(indices, parts, share));
}

bool CFFValueArrayParameterDescriptor::SetElement(LONG index, const BYTE* bytes, UINT length)
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size() || !ValidBytes(bytes, length))
        return false;
    return WriteValueText(BuildValueText({index}, {bytes}, length));
}

bool CFFValueArrayParameterDescriptor::SetElementFromHex(LONG index, const _bstr_t& hex)
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size())
        return false;
    // The range check above also guarantees that the list is not empty, which front() relies on.
    if (hex.length() != m_elements.front().value.length())
        return false;
    std::unique_ptr<BYTE[]> decoded;
    UINT decodedLength = 0;
    if (!DecodeHex(hex, decoded, decodedLength))
        return false;
    return WriteValueText(BuildValueText({index}, {decoded.get()}, decodedLength));
}

bool CFFValueArrayParameterDescriptor::SetElements(const std::vector<LONG>& indices,
                                                   const std::vector<const BYTE*>& bytes, UINT length)
{
    // BuildValueText reads both lists by the same position, so unequal sizes would run past the
    // end of one.
    if (indices.size() != bytes.size())
        return false;
    // Everything is checked before anything is sent: one bad index or pointer rejects the whole
    // request, and no element is written.
    for (LONG index : indices)
        if (index < 0 || static_cast<size_t>(index) >= m_elements.size())
            return false;
    for (const BYTE* element : bytes)
        if (!ValidBytes(element, length))
            return false;
    return WriteValueText(BuildValueText(indices, bytes, length));
}
