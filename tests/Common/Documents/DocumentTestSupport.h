// Helpers of the common documents' tests: reading back and validating texts
// with the platform parser directly (the common library has no loader).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"

#include <gtest/gtest.h>

#include <string>

namespace doctest
{
inline std::string Utf8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// Parses the text, validating it against the test frame's FDT 1.2.1 schemas
// when asked; null (with the parser's reason in `reason`) when it fails.
inline IXMLDOMDocument2Ptr Parse(const _bstr_t& text, bool validate, std::string* reason = nullptr)
{
    IXMLDOMDocument2Ptr document(CLSID_DOMDocument30);
    document->PutresolveExternals(VARIANT_FALSE);
    document->PutvalidateOnParse(validate ? VARIANT_TRUE : VARIANT_FALSE);
    if (validate)
    {
        static IXMLDOMSchemaCollectionPtr schemas = [] {
            IXMLDOMSchemaCollectionPtr cache(CLSID_XMLSchemaCache30);
            const std::string folder = std::string(KR70_SOURCE_DIR) + "/tools/schemas/FDT1.2.1/";
            for (const char* name : {"FDTDataTypesSchema.xml", "DTMAuditTrailSchema.xml"})
                cache->add(_bstr_t((std::string("x-schema:") + name).c_str()), _variant_t((folder + name).c_str()));
            return cache;
        }();
        document->PutRefschemas(_variant_t(static_cast<IDispatch*>(schemas.GetInterfacePtr())));
    }
    if (document->loadXML(text) != VARIANT_TRUE)
    {
        if (reason)
            *reason = Utf8(document->GetparseError()->Getreason());
        return nullptr;
    }
    return document;
}

inline std::string Value(IXMLDOMNodePtr node, const char16_t* query)
{
    IXMLDOMNodePtr selected = node->selectSingleNode(query);
    return selected != nullptr ? Utf8(selected->Gettext()) : std::string("<none>");
}

inline long Count(IXMLDOMNodePtr node, const char16_t* query)
{
    return node->selectNodes(query)->Getlength();
}
} // namespace doctest
