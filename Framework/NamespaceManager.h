// Namespace managers: they prepare a loaded document for queries with
// prefixes by declaring the prefixes in the document's "SelectionNamespaces"
// property. Without a declaration, a prefix in a query matches the prefix as
// the document writes it.
//
//   CNullNamespaceManager       declares nothing (the default of every load)
//   CNamespaceManager           declares what AddNamespace was given, in call order
//   CFdtCommonNamespaceManager  declares the prefixes of the common FDT schemas
//
// The two process-wide instances (GetNullNamespaceManager,
// GetFdtCommonNamespaceManager) never change after construction and may be
// used from any thread. A CNamespaceManager belongs to the reader that fills it.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class INamespaceManager
{
public:
    virtual ~INamespaceManager() = default;
    // Declares the manager's prefixes on the document (a null document is left alone).
    virtual void Apply(IXMLDOMDocument2Ptr document) = 0;
    virtual void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri) = 0;
};

class CNullNamespaceManager : public INamespaceManager
{
public:
    void Apply(IXMLDOMDocument2Ptr document) override;
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri) override;
};

class CNamespaceManager : public INamespaceManager
{
public:
    // Sets "SelectionNamespaces" to the declarations when there are any.
    // A failing property call raises _com_error.
    void Apply(IXMLDOMDocument2Ptr document) override;
    // Appends "xmlns:<prefix>='<uri>' " (each declaration ends with one blank).
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri) override;

    const _bstr_t& GetDeclarations() const { return m_declarations; }

protected:
    _bstr_t m_declarations{u""};
};

// fdt, dtmInfo, fdtvers, dtminfo, fdtinfo, appId, fdtappid, func and ops.
class CFdtCommonNamespaceManager : public CNamespaceManager
{
public:
    CFdtCommonNamespaceManager();
    // The table is fixed: adding does nothing.
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& namespaceUri) override;
};

CNullNamespaceManager& GetNullNamespaceManager();
CFdtCommonNamespaceManager& GetFdtCommonNamespaceManager();
