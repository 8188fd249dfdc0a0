/*
 * Decides whether two element trees carry the same attributes by flattening each into a list of
 * strings, sorting both lists and comparing them.
 */
#include "Framework/XMLComparer.h"

#include "Common/StringUtilities.h"

#include <algorithm>

bool CXMLComparer::Compare(IXMLDOMNodePtr a, IXMLDOMNodePtr b)
{
    std::vector<_bstr_t> entriesA;
    std::vector<_bstr_t> entriesB;
    Collect(a, u"", entriesA);
    Collect(b, u"", entriesB);
    // Sorting removes the influence of document order but keeps duplicates, so two identical
    // elements on one side do not equal a single one on the other.
    std::sort(entriesA.begin(), entriesA.end());
    std::sort(entriesB.begin(), entriesB.end());
    return entriesA == entriesB;
}

void CXMLComparer::Collect(IXMLDOMNodePtr node, const _bstr_t& path, std::vector<_bstr_t>& entries)
{
    // A node of another type, such as a document, adds no entry itself, but its child elements are
    // still walked.
    if (node->GetnodeType() == NODE_ELEMENT)
    {
        const _bstr_t attributePath = path + node->GetnodeName();
        IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
        const LONG count = attributes != nullptr ? attributes->Getlength() : 0;
        for (LONG i = 0; i < count; ++i)
        {
            IXMLDOMNodePtr attribute = attributes->Getitem(i);
            const _bstr_t name = attribute->GetnodeName();
            if (CStringUtilities::Contains(name, u"xmlns"))
                continue;
            entries.push_back(attributePath + _bstr_t(u"/") + name + _bstr_t(u":") + attribute->Gettext());
        }
    }
    for (IXMLDOMNodePtr child = node->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
    {
        if (child->GetnodeType() == NODE_ELEMENT)
            Collect(child, path + _bstr_t(u"/") + child->GetnodeName(), entries);
    }
}
