/*
 * Looks up translations for attribute values written as a key in braces and writes the results
 * back into the same document.
 */
#include "Framework/Translator.h"

#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"

void CTranslator::TranslateAttributeValues(IXMLDOMNodePtr node)
{
    if (node == nullptr)
        throw CBaseException(KR70_POSITION(u"CTranslator::TranslateAttributeValues"), ErrorInvalidArgument, u"");
    // The path starts at the document root, so the position of the node passed in has no
    // influence.
    IXMLDOMNodeListPtr attributes = node->selectNodes(u"//@*");
    for (IXMLDOMNodePtr attribute = attributes->nextNode(); attribute != nullptr; attribute = attributes->nextNode())
    {
        const _bstr_t value = attribute->Gettext();
        const unsigned length = value.length();
        const WCHAR* chars = static_cast<const WCHAR*>(value);
        // The length test keeps a lone brace from counting as both ends.
        if (length > 1 && chars[0] == u'{' && chars[length - 1] == u'}')
        {
            // For "{Ok}", length 4, this copies 2 characters from index 1; the _bstr_t below takes
            // over the string and frees it.
            BSTR key = SysAllocStringLen(chars + 1, length - 2);
            if (key == nullptr)
                _com_issue_error(E_OUTOFMEMORY);
            attribute->PutnodeValue(_variant_t(GetText(_bstr_t(key, false))));
        }
    }
}
