/*
 * Hands out one control's layout from a loaded XML file. LoadLayoutFile has to succeed first;
 * without a document each request gets an empty UILayoutDescription. A request picks one element
 * and translates a reparsed copy of it, so the loaded document keeps its text keys for later
 * requests.
 */
#include "DeviceModel/UI/LayoutBuilder.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"

void CLayoutBuilder::LoadLayoutFile(const _bstr_t& path)
{
    try
    {
        m_document = GetXMLLoader()->LoadFromFile(path, true);
        if (!m_document)
            throw CBaseException(KR70_POSITION(u"CLayoutBuilder::LoadLayoutFile"),
                                 GetText(_bstr_t(u"ID_ERROR_NOPUILAYOUTFILE")) + _bstr_t(u" (") + path +
                                     _bstr_t(u")"),
                                 _bstr_t(u""));
    }
    KR70_CATCH_RETHROW(u"CLayoutBuilder::LoadLayoutFile")
}

_bstr_t CLayoutBuilder::GetLayoutDescription(const _bstr_t& progId)
{
    if (!m_document)
        return _bstr_t(u"<UILayoutDescription />");
    IXMLDOMNodePtr selected;
    IXMLDOMNodeListPtr named = m_document->selectNodes(_bstr_t(u"//UILayoutDescription[@progId]"));
    // The first match ends the search, so of two elements with the same progId the earlier one
    // counts.
    for (LONG n = 0; n < named->Getlength() && !selected; ++n)
    {
        IXMLDOMElementPtr candidate = named->Getitem(n);
        const _variant_t value = candidate->getAttribute(_bstr_t(u"progId"));
        if (value.vt == VT_BSTR && _bstr_t(value.bstrVal) == progId)
            selected = candidate;
    }
    // Fallback for a control without a layout of its own: the first element that has no progId at
    // all.
    if (!selected)
        selected = m_document->selectSingleNode(_bstr_t(u"//UILayoutDescription[not(@progId)]"));
    if (!selected)
        return _bstr_t(u"<UILayoutDescription />");
    m_selectedLayout = selected->Getxml();
    m_translatedLayout = _bstr_t(u"");
    if (m_selectedLayout.length() > 0)
    {
        IXMLDOMDocument2Ptr layout = GetXMLLoader()->LoadFromString(m_selectedLayout, false);
        CTranslator().TranslateAttributeValues(layout);
        m_translatedLayout = layout->GetdocumentElement()->Getxml();
    }
    return m_translatedLayout.length() > 0 ? m_translatedLayout : _bstr_t(u"<UILayoutDescription />");
}
