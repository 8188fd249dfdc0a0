/*
 * Builds the namespace declarations that let prefixed XPath queries find nodes in an MSXML
 * document. AddNamespace appends to one growing text, and Apply hands that whole text to the
 * document, so prefixes must be added before Apply to count. The null variant ignores both calls,
 * and the common FDT variant fills its text in the constructor and then refuses additions, which
 * is what lets one shared instance serve many readers.
 */
#include "Framework/NamespaceManager.h"

#include "Common/StringUtilities.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <string_view>

namespace
{
// The view borrows the characters of the text and is valid only while that text lives unchanged. A
// null text gives an empty view.
std::u16string_view TextOf(const _bstr_t& text)
{
    const WCHAR* characters = static_cast<const WCHAR*>(text);
    return characters != nullptr ? std::u16string_view(characters, text.length()) : std::u16string_view();
}
} // namespace

void CNullNamespaceManager::Apply(IXMLDOMDocument2Ptr /*document*/)
{
}

void CNullNamespaceManager::AddNamespace(const _bstr_t& /*prefix*/, const _bstr_t& /*namespaceUri*/)
{
}

void CNamespaceManager::Apply(IXMLDOMDocument2Ptr document)
{
    // With nothing declared, the document keeps whatever selection namespaces it already has.
    if (document == nullptr || m_declarations.length() == 0)
        return;
    document->setProperty(u"SelectionNamespaces", _variant_t(m_declarations));
}

void CNamespaceManager::AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri)
{
    const std::u16string_view prefixText = TextOf(prefix);
    // The declaration is the pattern "xmlns:{0}='{1}' " with the prefix put
    // in first and the URI then in place of the first "{1}": a prefix that
    // holds "{1}" itself takes the URI there, so it takes the pattern's way.
    if (prefixText.find(u"{1}") != std::u16string_view::npos)
    {
        // With prefix "a{1}" and URI "u" the first step gives "xmlns:a{1}='{1}' " and the second
        // "xmlns:au='{1}' ".
        _bstr_t declaration = CStringUtilities::ReplaceFirst(u"xmlns:{0}='{1}' ", u"{0}", prefix);
        declaration = CStringUtilities::ReplaceFirst(declaration, u"{1}", namespaceUri);
        m_declarations += declaration;
        return;
    }
    // Otherwise made in one go: an object's readers add several at set-up.
    const std::u16string_view before = TextOf(m_declarations);
    const std::u16string_view uriText = TextOf(namespaceUri);
    constexpr std::u16string_view kOpen = u"xmlns:";
    constexpr std::u16string_view kBetween = u"='";
    constexpr std::u16string_view kClose = u"' ";
    // For an empty text, "func" and its 31-character URI this is 0 + 6 + 4 + 2 + 31 + 2 = 45.
    const std::size_t length =
        before.size() + kOpen.size() + prefixText.size() + kBetween.size() + uriText.size() + kClose.size();
    BSTR text = ::SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
    WCHAR* next = text;
    for (const std::u16string_view part : {before, kOpen, prefixText, kBetween, uriText, kClose})
        next = std::copy(part.begin(), part.end(), next);
    // Attaches the string without copying, so the text object now frees it. The old text goes
    // here, which is why its view had to be copied first.
    m_declarations = _bstr_t(text, false);
}

CFdtCommonNamespaceManager::CFdtCommonNamespaceManager()
{
    // Prefixes are case-sensitive, so dtmInfo and dtminfo need an entry each although they name
    // the same schema.
    static constexpr const WCHAR* table[][2] = {
        {u"fdt", u"x-schema:FDTDataTypesSchema.xml"},
        {u"dtmInfo", u"x-schema:DTMInformationSchema.xml"},
        {u"fdtvers", u"x-schema:DTMInformationSchema.xml"},
        {u"dtminfo", u"x-schema:DTMInformationSchema.xml"},
        {u"fdtinfo", u"x-schema:DTMInformationSchema.xml"},
        {u"appId", u"x-schema:FDTApplicationIdSchema.xml"},
        {u"fdtappid", u"x-schema:FDTApplicationIdSchema.xml"},
        {u"func", u"x-schema:DTMFunctionsSchema.xml"},
        {u"ops", u"x-schema:FDTOperationPhaseSchema.xml"},
    };
    // The qualified call is needed: unqualified, it would reach this class's own AddNamespace,
    // which does nothing.
    for (const auto& entry : table)
        CNamespaceManager::AddNamespace(entry[0], entry[1]);
}

void CFdtCommonNamespaceManager::AddNamespace(const _bstr_t& /*prefix*/, const _bstr_t& /*namespaceUri*/)
{
}

CNullNamespaceManager& GetNullNamespaceManager()
{
    static CNullNamespaceManager manager;
    return manager;
}

CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager()
{
    // Constructed on the first call; the language makes that initialization happen once even when
    // threads race.
    static CFdtCommonNamespaceManager manager;
    return manager;
}
