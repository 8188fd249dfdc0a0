// The XML loader interface: every XML text and file the library reads is
// parsed through it into a DOM document of the platform parser, optionally
// validated against the FDT XDR schemas of the schema cache, and prepared for
// prefixed queries by a namespace manager. See XMLLoaderImpl.h.
#pragma once

#include "Framework/NamespaceManager.h"
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class CXMLLoader
{
public:
    virtual bool IsValid(const _bstr_t& context, const _bstr_t& xml, bool validate) = 0;
    virtual void Validate(const _bstr_t& context, const _bstr_t& xml, bool validate) = 0;
    virtual IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate,
                                             INamespaceManager& namespaceManager = GetNullNamespaceManager()) = 0;
    virtual IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate,
                                               INamespaceManager& namespaceManager = GetNullNamespaceManager()) = 0;
    virtual _bstr_t GetLastError() = 0;
    virtual void Reset() = 0;
    virtual IXMLDOMSchemaCollectionPtr GetSchemaCache() = 0;
    virtual void SetSchemaCache(IXMLDOMSchemaCollectionPtr schemaCache) = 0;
    virtual bool LoadSchemas(const _bstr_t& folder) = 0;
    virtual void CheckNamespace(IXMLDOMDocument2Ptr document, const _bstr_t& namespaceUri) = 0;
    virtual ~CXMLLoader() = default;
};
