/*
 * Maps index values to parameters held in the virtual memory, and can go one step further to a
 * member of a collection. The array keeps only ids and selectors, so each lookup asks the memory
 * again. Its element list may be shared with others and is copied before the first addition. It
 * has no value of its own: the data, text and unit calls all end in ThrowUnsupportedDataType.
 */
#include "DeviceModel/Parameters/HARTIndexArray.h"

#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"

#include <cmath>
#include <memory>

// Starting with an empty list rather than none lets the other methods dereference m_pElements
// without a null check.
CHARTIndexArray::CHARTIndexArray(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CParameterBase(description, EHartIndexArray), m_pMemory(memory), m_pElements(std::make_shared<Elements>())
{
}

void CHARTIndexArray::AddTo(Elements& list, LONG indexValue, ULONG parameterId, LONG memberSelector,
                            bool selectorIsParameter, const _bstr_t& label, const _bstr_t& help)
{
    // Only the index value must be unique; the same parameter may appear under several indexes.
    // Checking before push_back matters because the list may be the array's live one.
    for (const ArrayElement& element : list)
        if (element.indexValue == indexValue)
            throw CTextException(GetText(_bstr_t(u"COLLECTION_DUPLICATE_PARAMETER")));
    list.push_back(ArrayElement{indexValue, parameterId, label, help, 4, memberSelector, selectorIsParameter});
}

void CHARTIndexArray::AddElement(LONG indexValue, ULONG parameterId, LONG memberSelector, bool selectorIsParameter,
                                 const _bstr_t& label, const _bstr_t& help)
{
    // A shared list is never changed: the array first takes a copy of its
    // own (its own list was made as a changeable one). A refused element
    // changes nothing.
    std::shared_ptr<Elements> own = m_ownElements ? std::const_pointer_cast<Elements>(m_pElements)
                                                  : std::make_shared<Elements>(*m_pElements);
    // Must precede the assignments: if it throws, the array still refers to the shared list and
    // the copy is dropped.
    AddTo(*own, indexValue, parameterId, memberSelector, selectorIsParameter, label, help);
    m_pElements = std::move(own);
    m_ownElements = true;
    TakeElementSize(m_pElements->back());
}

void CHARTIndexArray::ShareElements(std::shared_ptr<const Elements> elements)
{
    // The pointer must not be null, as the loop below dereferences it. Clearing m_ownElements
    // makes the next AddElement copy the list.
    m_pElements = std::move(elements);
    m_ownElements = false;
    for (const ArrayElement& element : *m_pElements)
        TakeElementSize(element);
}

void CHARTIndexArray::TakeElementSize(const ArrayElement& element)
{
    // The first non-zero size found is kept: if the first parameter is not registered and the next
    // two have sizes 4 and 2, the result is 4.
    if (m_elementSize != 0)
        return;
    // The referenced parameter is normally registered first; one that is
    // not leaves the element size as it is.
    const ULONG parameterId = element.parameterId;
    IParameter* referenced = m_pMemory->HasParameter(parameterId) ? m_pMemory->GetParameter(parameterId) : nullptr;
    if (referenced != nullptr && referenced->GetSize() != 0)
        m_elementSize = static_cast<LONG>(referenced->GetSize());
}

IParameter* CHARTIndexArray::GetParameterAtIndex(LONG indexValue)
{
    const ArrayElement* element = nullptr;
    // indexValue is a key, not a position: with indexes 1 and 5, asking for 5 finds the second
    // element.
    for (const ArrayElement& candidate : *m_pElements)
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
    // The selector is either the member number itself or the id of a parameter holding it; a
    // holder value of 3.7 selects member 3. -1 means no member, so it is never looked up as an id.
    if (element->selectorIsParameter && element->memberSelector != -1)
    {
        IParameter* holder = m_pMemory->GetParameter(static_cast<ULONG>(element->memberSelector));
        selector = holder != nullptr
                       ? static_cast<LONG>(std::trunc(holder->GetValueWrapper()->GetDouble(kWholeValue)))
                       : -1;
    }
    // Reached with -1 also when the holder parameter is missing; the whole parameter is then
    // returned instead of a member.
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
