/*
 * Gathers small stateless helpers around a DOM parser, number texts and two system queries. The
 * XML calls build on each other: LoadXml yields a document, and the getters and setters then run a
 * query from a node of it and change the tree in place. The system helpers copy their answer into
 * a new text, so no handle or buffer is left to the caller.
 */
#include "Common/GlobalUtilities.h"

#include <cmath>

#include "Common/Conversions.h"
#include "Platform/Module.h"
#include "Platform/ObjBase.h"
#include "Platform/WideText.h"

IXMLDOMDocument2Ptr CGlobalUtilities::LoadXml(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL)) || document == nullptr)
        return nullptr;
    // Both switches must be set before loadXML, since they govern parsing; validation is on by
    // default in this parser.
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(VARIANT_FALSE);
    if (document->loadXML(xml) != VARIANT_TRUE)
        return nullptr;
    return document;
}

namespace
{
// The first node the path selects below the node (null: none); a null node raises E_POINTER.
IXMLDOMNodePtr SelectBelow(IXMLDOMNodePtr node, const _bstr_t& xpath)
{
    if (node == nullptr)
        _com_issue_error(E_POINTER);
    return node->selectSingleNode(xpath);
}
} // namespace

_bstr_t CGlobalUtilities::GetValue(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& defaultValue)
{
    IXMLDOMNodePtr selected = SelectBelow(node, xpath);
    // An element has no node value in the DOM, so the query should end at an attribute or a text
    // node. The default replaces a missing node only; an attribute that is present but empty gives
    // its empty text.
    return selected != nullptr ? _bstr_t(selected->GetnodeValue()) : defaultValue;
}

bool CGlobalUtilities::SetAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& value)
{
    IXMLDOMNodePtr selected = SelectBelow(node, xpath);
    if (selected == nullptr)
        return false;
    selected->PutnodeValue(_variant_t(value));
    return true;
}

bool CGlobalUtilities::SetOrCreateAttribute(IXMLDOMNodePtr node, const _bstr_t& xpath, const _bstr_t& name,
                                            const _bstr_t& value)
{
    if (node == nullptr)
        return false;
    // The DOM gives no owner document for a document node, hence the second step. The owner is
    // needed because an attribute has to be created by a document.
    IXMLDOMDocumentPtr owner = node->GetownerDocument();
    if (owner == nullptr)
        owner = node; // the node is the document itself
    IXMLDOMNodePtr target = xpath.length() != 0 ? node->selectSingleNode(xpath) : node;
    if (target == nullptr)
        return false;
    // Looks for the attribute first, so an existing one is changed in place and a new one is
    // created only when it is missing.
    IXMLDOMNodePtr existing = target->selectSingleNode(_bstr_t(u"./@") + name);
    if (existing != nullptr)
    {
        existing->PutnodeValue(_variant_t(value));
        return true;
    }
    IXMLDOMAttributePtr attribute = owner->createAttribute(name);
    attribute->PutnodeValue(_variant_t(value));
    target->Getattributes()->setNamedItem(attribute);
    return true;
}

ULONG CGlobalUtilities::ToULong(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars != nullptr ? wcstoul(chars, nullptr, 10) : 0;
}

_bstr_t CGlobalUtilities::ULongToString(ULONG value)
{
    return CConversions::to_string(value);
}

// Scales to one digit more than wanted, adds 5 in that digit away from zero, then cuts it off.
// Round(-1.25, 1): -125, -130, -13, -1.3.
double CGlobalUtilities::Round(double value, int decimals)
{
    double scaled = value * std::pow(10.0, decimals + 1);
    scaled += value < 0 ? -5.0 : 5.0;
    scaled = std::trunc(scaled / 10.0);
    return scaled / std::pow(10.0, decimals);
}

_bstr_t CGlobalUtilities::GetModuleDirectory(HMODULE module)
{
    // File names here are not bounded by 260 characters: the buffer grows
    // until the whole name fits, so that the folder is never a cut one.
    std::u16string path(260, u'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return _bstr_t(u"");
        // The returned length excludes the terminator, so a length equal to the buffer size means
        // a cut name; the buffer then doubles, 260 to 520.
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(u"/\\");
    path.erase(separator == std::u16string::npos ? 0 : separator + 1);
    return _bstr_t(path.c_str());
}

_bstr_t CGlobalUtilities::ReadRegistryString(HKEY root, const _bstr_t& subKey, const _bstr_t& valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, static_cast<const WCHAR*>(subKey), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return _bstr_t(u"");
    // 510 bytes of text; the extra element keeps a full buffer terminated.
    WCHAR buffer[255 + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = 510;
    const LSTATUS status = RegQueryValueExW(key, static_cast<const WCHAR*>(valueName), nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer), &size);
    // Closed before the result is examined, so both returns below leave no open key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return _bstr_t(u"");
    return _bstr_t(buffer);
}
