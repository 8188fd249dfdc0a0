// Helpers of the XML facility's tests: documents created the way the
// libraries create them, and a compact signature of selected nodes.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace xmltest
{
inline IXMLDOMDocument2Ptr NewDocument()
{
    IXMLDOMDocument2Ptr doc;
    const HRESULT hr = doc.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER);
    EXPECT_EQ(hr, S_OK);
    if (doc)
        doc->Putasync(VARIANT_FALSE);
    return doc;
}

// Loads `text` (UTF-8) without validation; fails the test when it does not parse.
inline IXMLDOMDocument2Ptr Load(const std::string& text)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->PutvalidateOnParse(VARIANT_FALSE);
    const VARIANT_BOOL ok = doc->loadXML(_bstr_t(text.c_str()));
    EXPECT_EQ(ok, VARIANT_TRUE) << text << "\n" << static_cast<const char*>(doc->GetparseError()->Getreason());
    return doc;
}

inline std::string Utf8(const _bstr_t& text)
{
    const char* s = static_cast<const char*>(text);
    return s ? s : "";
}

// "name(first attribute value)" for elements, "@name=value" for attributes,
// the node name for the others.
inline std::string Signature(IXMLDOMNode* node)
{
    if (!node)
        return "<null>";
    const DOMNodeType type = node->GetnodeType();
    if (type == NODE_ATTRIBUTE)
        return "@" + Utf8(node->GetnodeName()) + "=" + Utf8(node->Gettext());
    std::string out = Utf8(node->GetnodeName());
    if (type == NODE_ELEMENT)
    {
        IXMLDOMNamedNodeMapPtr attributes = node->Getattributes();
        for (LONG i = 0; i < attributes->Getlength(); ++i)
        {
            IXMLDOMNodePtr a = attributes->Getitem(i);
            const std::string name = Utf8(a->GetnodeName());
            if (name.rfind("xmlns", 0) == 0)
                continue;
            out += "(" + Utf8(a->Gettext()) + ")";
            break;
        }
    }
    return out;
}

inline std::string Signatures(IXMLDOMNodeList* list)
{
    std::string out;
    for (LONG i = 0; i < list->Getlength(); ++i)
    {
        if (!out.empty())
            out += " ";
        out += Signature(list->Getitem(i));
    }
    return out;
}

inline std::string DataPath(const std::string& name) { return std::string(KR70_XML_TEST_DATA) + "/" + name; }
} // namespace xmltest
