/*
 * Keeps one documentation text with its function id and builds the XML document afresh on each
 * GetXML call from what Set stored last.
 */
#include "Common/UserDocumentation.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

namespace
{
constexpr const WCHAR* kEmptyDocument = u"<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>";
} // namespace

void CUserDocumentation::Set(LONG functionId, const _bstr_t& documentation)
{
    m_functionId = functionId;
    // An own copy (the caller's text may be shared); a null text is stored as empty.
    m_documentation = !documentation ? _bstr_t(u"") : _bstr_t(documentation.copy(), false);
    // Never reset, so even id 0 with an empty text is built through the DOM from now on.
    m_set = true;
}

_bstr_t CUserDocumentation::GetXML() const
{
    if (!m_set)
        return _bstr_t(kEmptyDocument);
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kEmptyDocument);
    IXMLDOMNodePtr functionId = document->selectSingleNode(u"//UserDocumentation/@functionId");
    functionId->PutnodeValue(_variant_t(CConversions::to_string(static_cast<int>(m_functionId))));
    IXMLDOMNodePtr data = document->selectSingleNode(u"//UserDocumentation/DocumentationData");
    // Set as node text, so the DOM escapes markup characters: a<b is serialised as a&lt;b.
    data->Puttext(m_documentation);
    return document->Getxml();
}
