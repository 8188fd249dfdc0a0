#include "DeviceModel/Parameters/HARTIndexArray.h"

#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"

#include <cmath>

CHARTIndexArray::CHARTIndexArray(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CParameterBase(description, EHartIndexArray), m_pMemory(memory)
{
}

void CHARTIndexArray::AddElement(LONG indexValue, ULONG parameterId, LONG memberSelector, bool selectorIsParameter,
                                 const _bstr_t& label, const _bstr_t& help)
{
    for (const ArrayElement& element : m_elements)
        if (element.indexValue == indexValue)
            throw CTextException(GetText(_bstr_t(u"COLLECTION_DUPLICATE_PARAMETER")));
    m_elements.push_back(ArrayElement{indexValue, parameterId, label, help, 4, memberSelector, selectorIsParameter});
    if (m_elementSize == 0)
    {
        // The referenced parameter is normally registered first; one that is
        // not leaves the element size as it is.
        IParameter* referenced = m_pMemory->HasParameter(parameterId) ? m_pMemory->GetParameter(parameterId) : nullptr;
        if (referenced != nullptr && referenced->GetSize() != 0)
            m_elementSize = static_cast<LONG>(referenced->GetSize());
    }
}

IParameter* CHARTIndexArray::GetParameterAtIndex(LONG indexValue)
{
    const ArrayElement* element = nullptr;
    for (const ArrayElement& candidate : m_elements)
    {
        if (candidate.indexValue == indexValue)
        {
            element = &candidate;
            break;
        }
    }
    IParameter* parameter = element != nullptr ? m_pMemory->GetParameter(element->parameterId) : nullptr;
    if (parameter == nullptr)
        throw CBaseException(FormatLocation(u"CHARTIndexArray::GetParameterAtIndex", _bstr_t(__FILE__), 159),
                             GetText(_bstr_t(u"COLLECTION_PARAMETER_NOT_FOUND")), _bstr_t(u""));
    LONG selector = element->memberSelector;
    if (element->selectorIsParameter && element->memberSelector != -1)
    {
        IParameter* holder = m_pMemory->GetParameter(static_cast<ULONG>(element->memberSelector));
        selector = holder != nullptr
                       ? static_cast<LONG>(std::trunc(holder->GetValueWrapper()->GetDouble(kWholeValue)))
                       : -1;
    }
    if (selector == -1)
        return parameter;
    auto* collection = dynamic_cast<CStandardCollectionParameter*>(parameter);
    if (collection == nullptr)
        throw CTextException(GetText(_bstr_t(u"COLLECTION_PARAMETER_NOT_FOUND")));
    return collection->GetMember(static_cast<ULONG>(selector));
}

bool CHARTIndexArray::SetData(const BYTE*) { ThrowUnsupportedDataType(); }
const BYTE* CHARTIndexArray::GetData() { ThrowUnsupportedDataType(); }
const BYTE* CHARTIndexArray::GetRawData() { ThrowUnsupportedDataType(); }
IValueWrapper* CHARTIndexArray::GetValueWrapper() { ThrowUnsupportedDataType(); }
_bstr_t CHARTIndexArray::GetEngineeringValue() { ThrowUnsupportedDataType(); }
bool CHARTIndexArray::SetFromEngineeringValue(const _bstr_t&, _bstr_t&) { ThrowUnsupportedDataType(); }
_bstr_t CHARTIndexArray::GetUnitText() { ThrowUnsupportedDataType(); }
