/*
 * Hands out COM class factories for the DOM document and the schema cache. Each exported function
 * asks GetFactory for the factory of its creator type, and a later CreateInstance call runs that
 * creator and queries the new object for the requested interface.
 */
#include "Platform/MsXml.h"

#include "Platform/Com/StaticComObject.h"
#include "Platform/Xml/DomNode.h"
#include "Platform/Xml/SchemaCollection.h"
#include "Platform/Xml/XmlParser.h"

namespace kr70::xml
{
namespace
{
// A stateless factory; one static instance per class (no reference counting needed).
template <class Create>
class XmlClassFactory final : public kr70::com::StaticComObject<IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        EnsureLibraryReady();
        IUnknown* object = Create()();
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        // Gives up the creator's reference. After a successful query the caller's reference keeps
        // the object alive; after a failed one nothing here holds it any longer.
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

struct CreateDocument
{
    IUnknown* operator()() const
    {
        DomNode* document = DomNode::CreateDocument();
        return document ? document->AsNode() : nullptr;
    }
};

struct CreateSchemaCache
{
    // A null from CreateCache stays null through the cast, so CreateInstance still reports
    // E_OUTOFMEMORY.
    IUnknown* operator()() const { return static_cast<IXMLDOMSchemaCollection*>(SchemaCollection::CreateCache()); }
};

template <class Create>
HRESULT GetFactory(REFIID riid, void** ppv)
{
    static XmlClassFactory<Create> factory; // trivial destructor, constructed on first use
    return factory.QueryInterface(riid, ppv);
}
} // namespace
} // namespace kr70::xml

HRESULT Kr70Xml_DOMDocument30_GetClassObject(REFIID riid, void** ppv)
{
    return kr70::xml::GetFactory<kr70::xml::CreateDocument>(riid, ppv);
}

HRESULT Kr70Xml_XMLSchemaCache30_GetClassObject(REFIID riid, void** ppv)
{
    return kr70::xml::GetFactory<kr70::xml::CreateSchemaCache>(riid, ppv);
}
