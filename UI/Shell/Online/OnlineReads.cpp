#include "UI/Shell/Online/OnlineReads.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Contracts/EditSessionActions.h"

#include "Platform/WinInspect.h"

#include <string>

namespace
{
void Log(const std::string& entry)
{
    Kr70WindowLog("COnlineEditModel: " + entry);
}

// The parameter ids the query selects in the view data, in document order; an
// id that is not a number is skipped.
std::vector<ULONG> IdsSelected(IXMLDOMDocument2Ptr viewData, const OLECHAR* query)
{
    std::vector<ULONG> ids;
    if (viewData == nullptr)
        return ids;
    IXMLDOMNodeListPtr nodes = viewData->selectNodes(_bstr_t(query));
    for (IXMLDOMNodePtr node = nodes != nullptr ? nodes->nextNode() : nullptr; node != nullptr;
         node = nodes->nextNode())
    {
        try
        {
            ids.push_back(CConversions::to_ulong(static_cast<const WCHAR*>(node->Gettext()), 10));
        }
        catch (...)
        {
        }
    }
    return ids;
}
} // namespace

void COnlineReads::ApplyControlData(IXMLDOMDocument2Ptr document)
{
    if (document == nullptr)
        return;
    IXMLDOMNodeListPtr elements = document->selectNodes(_bstr_t(u"//ControlData"));
    for (IXMLDOMNodePtr element = elements != nullptr ? elements->nextNode() : nullptr; element != nullptr;
         element = elements->nextNode())
    {
        const _bstr_t handling = CGlobalUtilities::GetValue(element, _bstr_t(u"./@handling"), _bstr_t(u""));
        if (handling == _bstr_t(u"ParameterHandlingWrite"))
            CGlobalUtilities::SetOrCreateAttribute(element, _bstr_t(u""), _bstr_t(u"available"), _bstr_t(u"0"));
        else
            CGlobalUtilities::SetAttribute(element, _bstr_t(u"./@enabled"), _bstr_t(u"0"));
    }
}

std::vector<ULONG> COnlineReads::RefreshIdsOf(IXMLDOMDocument2Ptr viewData)
{
    return IdsSelected(viewData, u"//*[@refreshing='1']/@parameterID");
}

std::vector<ULONG> COnlineReads::ReadIdsOf(IXMLDOMDocument2Ptr viewData)
{
    // Only parameters the device can be asked for: the DTM reads no
    // write-only parameter, yet a request for one (the pressure unit) would
    // count the other values of its read command as already on their way,
    // and the next read that needs that command (the process value) would
    // be dropped.
    return IdsSelected(
        viewData, u"//*[not(@handling='ParameterHandlingWrite') and not(@handling='ParameterHandlingNone')]/@parameterID");
}

void COnlineReads::Bind(IParameterAccess* parameterAccess, LONG uiKind)
{
    m_parameterAccess = parameterAccess;
    m_uiKind = uiKind;
}

void COnlineReads::ReadParameters(const std::vector<ULONG>& ids, const char* purpose)
{
    if (m_parameterAccess == nullptr)
        return;
    std::string refused;
    std::size_t refusedCount = 0;
    for (const ULONG id : ids)
    {
        if (!ManageEditSession(EditActionRead, CConversions::to_string(static_cast<unsigned int>(id))))
        {
            ++refusedCount;
            refused += (refused.empty() ? "" : ", ") + std::to_string(id);
        }
    }
    if (refusedCount != 0)
        Log("the DTM refused " + std::to_string(refusedCount) + " of " + std::to_string(ids.size()) + " " + purpose +
            " reads (parameters " + refused + ")");
}

bool COnlineReads::ManageEditSession(LONG action, const _bstr_t& argument)
{
    if (m_parameterAccess == nullptr)
        return false;
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = m_parameterAccess->_ManageEditSession(m_uiKind, action, argument, &answer);
    return SUCCEEDED(hr) && answer == VARIANT_TRUE;
}

void COnlineReads::CancelReads()
{
    if (m_parameterAccess != nullptr)
        ManageEditSession(EditActionCancelReads, _bstr_t(u""));
}

_bstr_t COnlineReads::LabelOf(ULONG parameterId, const _bstr_t& tag)
{
    if (m_parameterAccess == nullptr)
        return tag;
    try
    {
        LONG kind = 0;
        BSTR data = nullptr;
        const HRESULT hr =
            m_parameterAccess->_GetParameterDescription(m_uiKind, static_cast<LONG>(parameterId), &kind, &data);
        const _bstr_t controlData(data, false);
        if (FAILED(hr))
            return tag;
        // The parameter's own label, on the description's root (an entry of
        // a choice list below it has a label of its own).
        const _bstr_t shown = CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(controlData),
                                                         _bstr_t(u"/*/@label"), _bstr_t(u""));
        return shown.length() != 0 ? shown : tag;
    }
    catch (...)
    {
        // The message names the parameter by its tag then.
        return tag;
    }
}

void COnlineReads::QueueReadBack(ULONG parameterId)
{
    if (m_parameterAccess == nullptr)
        return;
    VARIANT_BOOL queued = VARIANT_FALSE;
    const HRESULT hr = m_parameterAccess->_QueueParameterRead(m_uiKind, _bstr_t(u""), parameterId, 0, &queued);
    if (FAILED(hr))
        Log("the device's value of parameter " + std::to_string(parameterId) + " could not be asked for (" +
            std::to_string(hr) + ")");
}
