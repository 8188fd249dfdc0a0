#include "DeviceModel/UI/ViewBuilder.h"

#include "Common/Conversions.h"
#include "DeviceModel/Methods/IMethodLookup.h"
#include "DeviceModel/UI/ElementText.h"
#include "DeviceModel/UI/IParameterDescriptionBuilder.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"

#include <cstdio>

namespace
{
constexpr WCHAR kEmpty[] = u"<ViewData />";
constexpr WCHAR kLogSource[] = u"Error in GetViewData()";

_bstr_t AttributeText(IXMLDOMElementPtr element, const WCHAR* name)
{
    const _variant_t value = element->getAttribute(_bstr_t(name));
    if (value.vt != VT_BSTR || value.bstrVal == nullptr)
        return _bstr_t(u"");
    return _bstr_t(value.bstrVal);
}

_bstr_t ViewQuery(LONG viewId)
{
    char query[96];
    std::snprintf(query, sizeof query, "//UILayoutDescription/ApplicationArea/GenericView[@viewId='%ld']",
                  static_cast<long>(viewId));
    return _bstr_t(query);
}
} // namespace

CViewBuilder::CViewBuilder(IParameterDescriptionBuilder* descriptionBuilder, IMethodLookup* methods,
                           IVirtualMemory* memory)
    : m_pMemory(memory), m_pDescriptionBuilder(descriptionBuilder), m_pMethods(methods)
{
    if (m_pDescriptionBuilder != nullptr)
        m_pDescriptionBuilder->SetMemory(memory);
}

void CViewBuilder::SetMemory(IVirtualMemory* memory)
{
    m_pMemory = memory;
    if (m_pDescriptionBuilder != nullptr)
        m_pDescriptionBuilder->SetMemory(memory);
}

void CViewBuilder::SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder)
{
    m_pDescriptionBuilder = builder;
    if (m_pDescriptionBuilder != nullptr)
        m_pDescriptionBuilder->SetMemory(m_pMemory);
}

_bstr_t CViewBuilder::Describe(ULONG parameterId, bool enabled)
{
    if (m_pDescriptionBuilder == nullptr)
        return _bstr_t(u"<ControlData />");
    return m_pDescriptionBuilder->GetParameterDescription(parameterId, enabled);
}

void CViewBuilder::AppendMethodEntry(_bstr_t& viewData, const _bstr_t& tag)
{
    if (m_pMethods == nullptr)
        return;
    IMethod* method = m_pMethods->GetMethodByName(tag);
    if (method == nullptr)
        return;
    CElementText entry(u"ControlData");
    entry.Set(u"tag", tag);
    entry.Set(u"label", u"");
    entry.Set(u"name", u"");
    entry.Set(u"tooltip", u"");
    const _bstr_t help = method->GetHelp();
    if (help.length() > 0)
        entry.Set(u"tooltip", GetText(help));
    entry.Set(u"label", GetText(method->GetLabel()));
    entry.Set(u"onlineMethod", u"1");
    viewData += entry.Bstr();
}

_bstr_t CViewBuilder::Translate(const _bstr_t& viewData)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(viewData, false);
    CTranslator().TranslateAttributeValues(document);
    return document->GetdocumentElement()->Getxml();
}

_bstr_t CViewBuilder::GetViewData(const _bstr_t& layoutDescription, LONG viewId)
{
    try
    {
        _bstr_t viewData(u"<ViewData>");
        IXMLDOMDocument2Ptr layout = GetXMLLoader()->LoadFromString(layoutDescription, false);
        if (IXMLDOMNodePtr view = layout->selectSingleNode(ViewQuery(viewId)))
        {
            IXMLDOMNodeListPtr controls = view->selectNodes(_bstr_t(u".//*[@tag]"));
            for (LONG n = 0; n < controls->Getlength(); ++n)
            {
                IXMLDOMElementPtr control = controls->Getitem(n);
                const _bstr_t tag = AttributeText(control, u"tag");
                _bstr_t entry;
                bool isParameter = true;
                try
                {
                    const _bstr_t enabledText = AttributeText(control, u"enabled");
                    const bool enabled = enabledText.length() == 0 || CConversions::to_bool(enabledText);
                    const ULONG id = CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10);
                    entry = Describe(id, enabled);
                }
                catch (...)
                {
                    isParameter = false;
                }
                if (isParameter)
                    viewData += entry;
                else
                    AppendMethodEntry(viewData, tag);
            }
        }
        viewData += _bstr_t(u"</ViewData>");
        m_lastAssembled = viewData;
        m_lastTranslated = Translate(viewData);
        return m_lastTranslated.length() > 0 ? m_lastTranslated : _bstr_t(kEmpty);
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(kLogSource), KR70_POSITION(u"CViewBuilder::GetViewData"));
    }
    return _bstr_t(kEmpty);
}

bool CViewBuilder::HasPreEditAction(const _bstr_t& tag)
{
    const ULONG id = CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10);
    if (m_pMemory == nullptr)
        return false;
    auto* primitive = dynamic_cast<CPrimitiveParameter*>(m_pMemory->GetParameter(id));
    return primitive != nullptr && primitive->GetPreEditAction() != 0;
}

bool CViewBuilder::AsksForPreEditActions(const _bstr_t& listOfControls)
{
    try
    {
        IXMLDOMDocument2Ptr list = GetXMLLoader()->LoadFromString(listOfControls, true);
        IXMLDOMNodeListPtr controls = list->selectNodes(_bstr_t(u"/ListOfControls/Control"));
        for (LONG n = 0; n < controls->Getlength(); ++n)
        {
            IXMLDOMElementPtr control = controls->Getitem(n);
            try
            {
                if (HasPreEditAction(AttributeText(control, u"tag")))
                    return true;
            }
            catch (...)
            {
                // A tag that is no parameter id (a method name) asks for nothing.
            }
        }
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(kLogSource), KR70_POSITION(u"CViewBuilder::GetViewData"));
    }
    return false;
}

_bstr_t CViewBuilder::GetViewData(const _bstr_t& listOfControls)
{
    try
    {
        _bstr_t viewData(u"<ViewData preEditActionFlag='0'>");
        bool preEdit = false;
        IXMLDOMDocument2Ptr list = GetXMLLoader()->LoadFromString(listOfControls, true);
        IXMLDOMNodeListPtr controls = list->selectNodes(_bstr_t(u"/ListOfControls/Control"));
        for (LONG n = 0; n < controls->Getlength(); ++n)
        {
            IXMLDOMElementPtr control = controls->Getitem(n);
            const _bstr_t tag = AttributeText(control, u"tag");
            _bstr_t entry;
            bool isParameter = true;
            try
            {
                const ULONG id = CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10);
                if (!preEdit)
                    preEdit = HasPreEditAction(tag);
                entry = Describe(id, true);
            }
            catch (...)
            {
                isParameter = false;
            }
            if (isParameter)
                viewData += entry;
            else if (tag.length() > 0)
                AppendMethodEntry(viewData, tag);
        }
        viewData += _bstr_t(u"</ViewData>");
        // One document for both answers: the assembled data, then translated.
        IXMLDOMDocument2Ptr assembled = GetXMLLoader()->LoadFromString(viewData, false);
        IXMLDOMElementPtr root = assembled->GetdocumentElement();
        root->setAttribute(_bstr_t(u"preEditActionFlag"), _variant_t(preEdit ? u"1" : u"0"));
        m_lastAssembled = root->Getxml();
        CTranslator().TranslateAttributeValues(assembled);
        m_lastTranslated = root->Getxml();
        return m_lastTranslated.length() > 0 ? m_lastTranslated : _bstr_t(kEmpty);
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(kLogSource), KR70_POSITION(u"CViewBuilder::GetViewData"));
    }
    return _bstr_t(kEmpty);
}
