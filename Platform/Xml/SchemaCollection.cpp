#include "Platform/Xml/SchemaCollection.h"

#include "Platform/Mutex.h"
#include "Platform/Xml/DomNode.h"
#include "Platform/Xml/XdrSchema.h"
#include "Platform/Xml/XmlParser.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>

#include <sys/stat.h>
#include <time.h>

namespace kr70::xml
{
namespace
{
HRESULT Fail(HRESULT hr, const std::string& description)
{
    return ReportError(hr, description, uuidof<IXMLDOMSchemaCollection>());
}

// The schema files of the process, each parsed and compiled once per
// namespace it is added under: every schema cache that adds the same file
// (each DTM object's environment adds the frame's whole schema folder) shares
// the compiled schema and the schema document. A file is taken as unchanged
// while its size and time of last change are those it had when it was read
// and, for a file changed within a tick of the file system's clock before
// that read, while its bytes are the same; a changed file is compiled again.
// One lock guards the list and is held while a file is compiled, so that
// threads adding the same folder at once compile it once. Freed with the
// library (a function-local static).
class CompiledSchemaFiles
{
public:
    static constexpr std::size_t kMaxFiles = 256;

    ~CompiledSchemaFiles()
    {
        for (Entry& e : m_entries)
            e.document->Release();
    }

    // S_OK with the compiled schema and the document (one new reference),
    // or the failure reported as raw_add reports it.
    HRESULT Get(const std::string& path, const std::string& uri, std::shared_ptr<const XdrSchema>& schema,
                DomNode*& document)
    {
        Threading::CMutexLock lock(m_mutex);
        const std::optional<std::string> native = NativeFilePath(path);
        Entry current;
        const bool stamped = native && Stamp(*native, current.size, current.changed);
        for (auto it = m_entries.begin(); stamped && it != m_entries.end(); ++it)
        {
            if (it->path != path || it->uri != uri || it->size != current.size || it->changed != current.changed)
                continue;
            if (it->changed + kTimeStampTick >= it->readAt && !SameBytes(*native, it->bytes))
                break;
            it->lastAsked = ++m_asked;
            schema = it->schema;
            document = it->document;
            document->AddRef();
            return S_OK;
        }

        current.readAt = Now();
        ParseOutcome outcome = ParseFile(path, path);
        if (!outcome.doc)
            return Fail(E_FAIL, "The schema '" + path + "' for '" + uri + "' could not be loaded: " +
                                    outcome.failure.reason + " (line " + std::to_string(outcome.failure.line) + ")");
        XmlTree* tree = XmlTree::Create(outcome.doc, outcome.hadDeclaration);
        DomNode* parsed = DomNode::CreateDocument(tree);
        if (!parsed)
            return E_OUTOFMEMORY;
        std::string error;
        auto compiled = XdrSchema::Compile(parsed->Tree()->Doc(), uri, error);
        if (!compiled)
        {
            parsed->Release();
            return Fail(E_FAIL, "The schema for '" + uri + "' cannot be used: " + error);
        }
        for (auto it = m_entries.begin(); it != m_entries.end();)
        {
            if (it->path == path && it->uri == uri)
            {
                it->document->Release();
                it = m_entries.erase(it);
            }
            else
                ++it;
        }
        if (stamped)
        {
            current.path = path;
            current.uri = uri;
            current.bytes = std::move(outcome.fileContent);
            current.schema = compiled;
            current.document = parsed;
            current.lastAsked = ++m_asked;
            parsed->AddRef();
            m_entries.push_back(std::move(current));
            if (m_entries.size() > kMaxFiles)
            {
                const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
                    return a.lastAsked < b.lastAsked;
                });
                oldest->document->Release();
                m_entries.erase(oldest);
            }
        }
        schema = std::move(compiled);
        document = parsed;
        return S_OK;
    }

private:
    // Times in nanoseconds of the system's clock, the clock of the file system's time stamps.
    using Nanoseconds = std::int64_t;
    // A change this close before the read may share its time stamp with a later change.
    static constexpr Nanoseconds kTimeStampTick = 2'000'000'000;

    struct Entry
    {
        std::string path;
        std::string uri;
        std::uintmax_t size = 0;
        Nanoseconds changed = 0;
        Nanoseconds readAt = 0;
        std::string bytes;
        std::shared_ptr<const XdrSchema> schema;
        DomNode* document = nullptr; // held
        std::uint64_t lastAsked = 0; // m_asked when it was last asked for
    };

    static Nanoseconds Now()
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<Nanoseconds>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    // The size and the time of last change of a regular file, with one look at the file system.
    static bool Stamp(const std::string& path, std::uintmax_t& size, Nanoseconds& changed)
    {
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = static_cast<std::uintmax_t>(info.st_size);
        changed = static_cast<Nanoseconds>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        return true;
    }

    static bool SameBytes(const std::string& path, const std::string& bytes)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::string now;
        char block[16384];
        while (in.read(block, sizeof block) || in.gcount() > 0)
            now.append(block, static_cast<std::size_t>(in.gcount()));
        return !in.bad() && now == bytes;
    }

    Threading::CMutex m_mutex;
    // In the order they were read; the one asked for longest ago goes first
    // when there are too many (entries are not moved when asked for: a
    // frame's every new object asks for the whole folder again).
    std::vector<Entry> m_entries KR70_GUARDED_BY(m_mutex);
    std::uint64_t m_asked KR70_GUARDED_BY(m_mutex) = 0;
};

CompiledSchemaFiles& SchemaFiles()
{
    static CompiledSchemaFiles files;
    return files;
}
} // namespace

SchemaCollection* SchemaCollection::CreateCache() { return new (std::nothrow) SchemaCollection(false); }

SchemaCollection* SchemaCollection::CreateNamespaceList(std::vector<std::string> uris)
{
    auto* list = new (std::nothrow) SchemaCollection(true);
    if (!list)
        return nullptr;
    try
    {
        Threading::CMutexLock lock(list->m_mutex);
        for (std::string& uri : uris)
            list->m_entries.push_back(Entry{std::move(uri), nullptr, nullptr});
    }
    catch (...)
    {
        list->Release();
        return nullptr;
    }
    return list;
}

SchemaCollection* SchemaCollection::FromInterface(IUnknown* unknown)
{
    if (!unknown)
        return nullptr;
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(IID_Kr70SchemaCollectionImpl, &p)))
        return nullptr;
    return static_cast<SchemaCollection*>(p);
}

SchemaCollection::~SchemaCollection()
{
    for (Entry& e : m_entries)
        if (e.node)
            e.node->Release();
}

std::shared_ptr<const XdrSchemaSet> SchemaCollection::Snapshot() const
{
    Threading::CMutexLock lock(m_mutex);
    if (!m_snapshot)
    {
        auto set = std::make_shared<XdrSchemaSet>();
        for (const Entry& e : m_entries)
            if (e.schema)
                set->emplace(e.uri, e.schema);
        m_snapshot = std::move(set);
    }
    return m_snapshot;
}

bool SchemaCollection::Empty() const
{
    Threading::CMutexLock lock(m_mutex);
    return m_entries.empty();
}

HRESULT SchemaCollection::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv && riid == IID_Kr70SchemaCollectionImpl)
    {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    return DomObject::QueryInterface(riid, ppv);
}

void SchemaCollection::Put(Entry entry)
{
    Threading::CMutexLock lock(m_mutex);
    m_snapshot.reset();
    for (Entry& e : m_entries)
        if (e.uri == entry.uri)
        {
            if (e.node)
                e.node->Release();
            e = std::move(entry);
            return;
        }
    m_entries.push_back(std::move(entry));
}

HRESULT SchemaCollection::raw_add(BSTR namespaceURI, VARIANT schema)
{
    return Guarded([&] {
        if (m_readOnly)
            return Fail(E_FAIL, "This namespace list cannot be changed.");
        const std::string uri = ArgText(namespaceURI);
        const VARIANT* source = &schema;
        if (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal)
            source = source->pvarVal;
        DomNode* document = nullptr;
        if (source->vt == VT_BSTR)
        {
            std::shared_ptr<const XdrSchema> compiled;
            const HRESULT hr = SchemaFiles().Get(ArgText(source->bstrVal), uri, compiled, document);
            if (FAILED(hr))
                return hr;
            Put(Entry{uri, std::move(compiled), document->AsNode()});
            return S_OK;
        }
        else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal)
        {
            document = DomNode::FromInterface(source->punkVal);
            if (!document)
                return Fail(E_INVALIDARG, "The schema must be a file path or a document of this parser.");
        }
        else
            return Fail(E_INVALIDARG, "The schema must be a file path or a document.");
        std::string error;
        auto compiled = XdrSchema::Compile(document->Tree()->Doc(), uri, error);
        if (!compiled)
        {
            document->Release();
            return Fail(E_FAIL, "The schema for '" + uri + "' cannot be used: " + error);
        }
        Put(Entry{uri, std::move(compiled), document->AsNode()});
        return S_OK;
    });
}

HRESULT SchemaCollection::raw_get(BSTR namespaceURI, IXMLDOMNode** schemaNode)
{
    if (!schemaNode)
        return E_POINTER;
    *schemaNode = nullptr;
    return Guarded([&] {
        const std::string uri = ArgText(namespaceURI);
        Threading::CMutexLock lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.uri == uri && e.node)
            {
                e.node->AddRef();
                *schemaNode = e.node;
                return S_OK;
            }
        return S_FALSE;
    });
}

HRESULT SchemaCollection::raw_remove(BSTR namespaceURI)
{
    return Guarded([&] {
        if (m_readOnly)
            return Fail(E_FAIL, "This namespace list cannot be changed.");
        const std::string uri = ArgText(namespaceURI);
        IXMLDOMNode* node = nullptr;
        {
            Threading::CMutexLock lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->uri == uri)
                {
                    node = it->node;
                    m_entries.erase(it);
                    m_snapshot.reset();
                    break;
                }
        }
        if (node)
            node->Release();
        return S_OK;
    });
}

HRESULT SchemaCollection::get_length(LONG* length)
{
    if (!length)
        return E_POINTER;
    Threading::CMutexLock lock(m_mutex);
    *length = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT SchemaCollection::get_namespaceURI(LONG index, BSTR* uri)
{
    if (!uri)
        return E_POINTER;
    *uri = nullptr;
    return Guarded([&] {
        std::string text;
        {
            Threading::CMutexLock lock(m_mutex);
            if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
                return Fail(E_INVALIDARG, "Index " + std::to_string(index) + " is out of range.");
            text = m_entries[static_cast<std::size_t>(index)].uri;
        }
        return ReturnText(text, uri);
    });
}

HRESULT SchemaCollection::raw_addCollection(IXMLDOMSchemaCollection* otherCollection)
{
    return Guarded([&] {
        if (m_readOnly)
            return Fail(E_FAIL, "This namespace list cannot be changed.");
        SchemaCollection* other = FromInterface(otherCollection);
        if (!other)
            return Fail(E_INVALIDARG, "The collection is missing or not a schema collection of this parser.");
        std::vector<Entry> copies;
        {
            Threading::CMutexLock lock(other->m_mutex);
            for (const Entry& e : other->m_entries)
            {
                if (!e.schema)
                    continue;
                if (e.node)
                    e.node->AddRef();
                copies.push_back(e);
            }
        }
        other->Release();
        for (Entry& e : copies)
            Put(std::move(e));
        return S_OK;
    });
}
} // namespace kr70::xml
