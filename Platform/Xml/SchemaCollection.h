// SchemaCollection: the XDR schema cache (class XMLSchemaCache30) and the
// namespace list of a document (the same interface, URIs only).
//
// Thread-safe: one collection may be attached to documents on several
// threads; validation takes a snapshot of the compiled schemas, which are
// immutable and shared.
//
// A schema added by its file path is parsed and compiled once per process
// (and namespace): every cache that adds the same file shares the compiled
// schema and its document, until the file changes (its size, time of last
// change or, for a file changed just before it was read, its bytes).
#pragma once

#include "Platform/MsXml.h"
#include "Platform/Mutex.h"
#include "Platform/Xml/ComSupport.h"
#include "Platform/Xml/XdrValidator.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kr70::xml
{
class XdrSchema;

class SchemaCollection final : public DomObject<SchemaCollection, IXMLDOMSchemaCollection>
{
public:
    static SchemaCollection* CreateCache();
    // A read-only list of namespace URIs (the `namespaces` of a document).
    static SchemaCollection* CreateNamespaceList(std::vector<std::string> uris);
    // Our collection behind an interface (one new reference), or null.
    static SchemaCollection* FromInterface(IUnknown* unknown);

    // The compiled schemas by namespace, as they are now: one set, made at
    // the first call after a change of the collection and shared (never
    // changed) until the next change, so that a validating load does not
    // copy it.
    std::shared_ptr<const XdrSchemaSet> Snapshot() const;
    bool Empty() const;

    // Also answers the private id of FromInterface.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    HRESULT raw_add(BSTR namespaceURI, VARIANT schema) override;
    HRESULT raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode) override;
    HRESULT raw_remove(BSTR namespaceURI) override;
    HRESULT get_length(LONG* length) override;
    HRESULT get_namespaceURI(LONG index, BSTR* length) override;
    HRESULT raw_addCollection(IXMLDOMSchemaCollection* otherCollection) override;

private:
    friend DomObject;
    struct Entry
    {
        std::string uri;
        std::shared_ptr<const XdrSchema> schema;
        IXMLDOMNode* node = nullptr; // the schema document (held), for get
    };

    explicit SchemaCollection(bool readOnly) noexcept : m_readOnly(readOnly) {}
    ~SchemaCollection();
    void Put(Entry entry);

    const bool m_readOnly;
    mutable Threading::CMutex m_mutex;
    std::vector<Entry> m_entries KR70_GUARDED_BY(m_mutex);
    // The set of m_entries' schemas Snapshot handed out; null once they changed.
    mutable std::shared_ptr<const XdrSchemaSet> m_snapshot KR70_GUARDED_BY(m_mutex);
};

// Private interface id answering the SchemaCollection itself.
inline constexpr IID IID_Kr70SchemaCollectionImpl = MakeGuid("6A1E32C0-5B7D-4E0B-9F3A-0C7D5E21A902");
} // namespace kr70::xml
