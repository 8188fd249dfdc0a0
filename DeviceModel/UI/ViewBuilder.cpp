/*
 * Builds one XML answer from a view of a layout or from a list of controls. A tag that converts to
 * a number is described as a parameter by the description builder; other tags are looked up as
 * device methods. The entries are joined in document order, stored untranslated, then translated
 * and stored again. Both builders must work on the same memory, so a change of memory or of
 * description builder is passed on at once.
 */
#include "DeviceModel/UI/ViewBuilder.h"

#include "Common/Conversions.h"
#include "DeviceModel/UI/IMethodLookup.h"
#include "DeviceModel/UI/ElementText.h"
#include "DeviceModel/UI/IParameterDescriptionBuilder.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace
{
constexpr WCHAR kEmpty[] = u"<ViewData />";
constexpr WCHAR kLogSource[] = u"Error in GetViewData()";

// A missing attribute and an empty one both come back as empty text, so callers test only the
// length.
_bstr_t AttributeText(IXMLDOMElementPtr element, const WCHAR* name)
{
    const _variant_t value = element->getAttribute(_bstr_t(name));
    if (value.vt != VT_BSTR || value.bstrVal == nullptr)
        return _bstr_t(u"");
    return _bstr_t(value.bstrVal);
}

// A value that is a key in braces becomes the key's text (as CTranslator does).
void TranslateValue(std::u16string& value)
{
    // The size test comes first because front and back may not be called on an empty string. For
    // "{ABC}", of size 5, the key is the 3 characters from position 1, "ABC"; text with only one
    // brace stays as it is.
    if (value.size() < 2 || value.front() != u'{' || value.back() != u'}')
        return;
    const _bstr_t key(value.substr(1, value.size() - 2).c_str());
    const _bstr_t text = GetText(key);
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    // An empty _bstr_t can give a null pointer, and a string must not be built from one.
    value = chars != nullptr ? std::u16string(chars) : std::u16string();
}

// The entries as text, in order.
_bstr_t AsText(const std::vector<CElementText>& entries)
{
    std::u16string text;
    for (const CElementText& entry : entries)
        entry.AppendText(text);
    return _bstr_t(text.c_str());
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

// The builder is not owned. Passing null detaches the old one, which has to happen before its
// owner destroys it.
void CViewBuilder::SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder)
{
    m_pDescriptionBuilder = builder;
    if (m_pDescriptionBuilder != nullptr)
        m_pDescriptionBuilder->SetMemory(m_pMemory);
}

// Without a description builder the answer is an empty element and no exception, so the tag still
// counts as a parameter and is not tried as a method.
_bstr_t CViewBuilder::Describe(ULONG parameterId, bool enabled)
{
    if (m_pDescriptionBuilder == nullptr)
        return _bstr_t(u"<ControlData />");
    return m_pDescriptionBuilder->GetParameterDescription(parameterId, enabled);
}

void CViewBuilder::AppendMethodEntry(_bstr_t& viewData, const _bstr_t& tag)
{
    if (std::optional<CElementText> entry = MethodEntry(tag))
        viewData += entry->Bstr();
}

std::optional<CElementText> CViewBuilder::MethodEntry(const _bstr_t& tag)
{
    if (m_pMethods == nullptr)
        return std::nullopt;
    IMethodKeys* method = m_pMethods->GetMethodByName(tag);
    if (method == nullptr)
        return std::nullopt;
    CElementText entry(u"ControlData");
    entry.Set(u"tag", tag);
    entry.Set(u"label", u"");
    entry.Set(u"name", u"");
    entry.Set(u"tooltip", u"");
    // The tooltip stays empty for a method without help, and no text is looked up for an empty
    // key.
    const _bstr_t help = method->GetHelp();
    if (help.length() > 0)
        entry.Set(u"tooltip", GetText(help));
    entry.Set(u"label", GetText(method->GetLabel()));
    entry.Set(u"onlineMethod", u"1");
    return entry;
}

// Works on a parsed copy, so the text passed in keeps its keys. Taking the root's XML leaves out
// anything before the root element. Entries that do not form valid XML fail here, and the caller
// turns that into the empty answer.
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
        // A view id that is not in the layout is no failure: the loop is skipped and the answer is
        // a ViewData element without entries.
        if (IXMLDOMNodePtr view = layout->selectSingleNode(ViewQuery(viewId)))
        {
            IXMLDOMNodeListPtr controls = view->selectNodes(_bstr_t(u".//*[@tag]"));
            for (LONG n = 0; n < controls->Getlength(); ++n)
            {
                IXMLDOMElementPtr control = controls->Getitem(n);
                const _bstr_t tag = AttributeText(control, u"tag");
                _bstr_t entry;
                bool isParameter = true;
                // Whatever fails in this block, be it the conversion or the description itself,
                // sends the tag on to the method lookup. The entry is appended only afterwards, so
                // a failure cannot leave half an entry in the text.
                try
                {
                    const _bstr_t enabledText = AttributeText(control, u"enabled");
                    // A control is enabled unless its attribute says otherwise; a missing or empty
                    // attribute counts as enabled.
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
        // Stored before the translation, so if that fails this member already belongs to the new
        // request while the translated one is still from an earlier request.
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
    // Converted before the memory is tested, so a tag that is no number throws even when there is
    // no memory.
    const ULONG id = CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10);
    if (m_pMemory == nullptr)
        return false;
    IParameter* parameter = m_pMemory->GetParameter(id);
    IPrimitiveParameter* primitive = parameter != nullptr ? parameter->AsPrimitive() : nullptr;
    return primitive != nullptr && primitive->GetPreEditAction() != 0;
}

// Stops at the first hit. With the tags "5", "Reset" and "7", where only 7 has an action, 5 gives
// false, "Reset" throws and is skipped, and 7 ends the search with true.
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
        bool preEdit = false;
        // The entries as elements while the description builder gives them
        // so; a builder that answers text only turns the rest into text,
        // read back through a DOM at the end.
        std::vector<CElementText> elements;
        // Unset means that the entries so far are in the vector. Once set, it holds all of them,
        // and the vector is no longer used.
        std::optional<_bstr_t> text;
        IXMLDOMDocument2Ptr list = GetXMLLoader()->LoadFromString(listOfControls, true);
        IXMLDOMNodeListPtr controls = list->selectNodes(_bstr_t(u"/ListOfControls/Control"));
        for (LONG n = 0; n < controls->Getlength(); ++n)
        {
            IXMLDOMElementPtr control = controls->Getitem(n);
            const _bstr_t tag = AttributeText(control, u"tag");
            ULONG id = 0;
            bool isParameter = true;
            try
            {
                // Converted here although HasPreEditAction does it too, because that call is
                // skipped once the flag is set. Without this line a method name after such a
                // parameter would pass as parameter 0.
                id = CConversions::to_ulong(static_cast<const WCHAR*>(tag), 10);
                if (!preEdit)
                    preEdit = HasPreEditAction(tag);
            }
            catch (...)
            {
                isParameter = false;
            }
            if (isParameter)
            {
                CElementText entry(u"ControlData");
                // DescribeInto is not asked again once the text form is in use. If the second of
                // three parameters can only be given as text, the first is turned into text, and
                // the second and third are appended to it, which keeps the order.
                if (!text && m_pDescriptionBuilder != nullptr && m_pDescriptionBuilder->DescribeInto(id, true, entry))
                {
                    elements.push_back(std::move(entry));
                    continue;
                }
                // Done before the new entry is added, so the earlier entries stay in front. An
                // exception from the description is not caught per control here, unlike in the
                // layout form; it ends the request with the empty answer.
                if (!text)
                    text = AsText(elements);
                *text += Describe(id, true);
            }
            else if (tag.length() > 0)
            {
                // An empty tag is never looked up, and a name without a method leaves no entry; in
                // both cases the loop goes on with the next control.
                std::optional<CElementText> entry = MethodEntry(tag);
                if (!entry)
                    continue;
                if (text)
                    *text += entry->Bstr();
                else
                    elements.push_back(std::move(*entry));
            }
        }
        if (text)
            return AssembleText(*text, preEdit);
        CElementText root(u"ViewData");
        root.Set(u"preEditActionFlag", preEdit ? u"1" : u"0");
        for (CElementText& entry : elements)
            root.Adopt(std::move(entry));
        // Taken before the next line, which replaces the keys in the element itself; afterwards
        // the untranslated form is gone.
        m_lastAssembled = root.Bstr();
        root.ForEachValue(TranslateValue);
        m_lastTranslated = root.Bstr();
        return m_lastTranslated;
    }
    catch (...)
    {
        LogCurrentException(_bstr_t(kLogSource), KR70_POSITION(u"CViewBuilder::GetViewData"));
    }
    return _bstr_t(kEmpty);
}

// The entries must be well-formed elements, since they are parsed here as children of one root; a
// parse failure goes to the handler of GetViewData. The flag in the text is only a start value and
// is overwritten through the DOM.
_bstr_t CViewBuilder::AssembleText(const _bstr_t& entries, bool preEdit)
{
    const _bstr_t viewData = _bstr_t(u"<ViewData preEditActionFlag='0'>") + entries + _bstr_t(u"</ViewData>");
    // One document for both answers: the assembled data, then translated.
    IXMLDOMDocument2Ptr assembled = GetXMLLoader()->LoadFromString(viewData, false);
    IXMLDOMElementPtr root = assembled->GetdocumentElement();
    root->setAttribute(_bstr_t(u"preEditActionFlag"), _variant_t(preEdit ? u"1" : u"0"));
    m_lastAssembled = root->Getxml();
    // Changes the document that root belongs to, so the second Getxml gives the translated form;
    // the untranslated one has to be read before this.
    CTranslator().TranslateAttributeValues(assembled);
    m_lastTranslated = root->Getxml();
    return m_lastTranslated.length() > 0 ? m_lastTranslated : _bstr_t(kEmpty);
}
