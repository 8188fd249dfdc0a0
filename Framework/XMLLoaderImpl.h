// The XML loader of the library. One process-wide instance (GetXMLLoader)
// serves every reader; the logger and the language support make private ones,
// which never get a schema cache.
//
// Loads: LoadFromString / LoadFromFile create a DOM document, parse, and on
// failure store the parse-error report (GetLastError) and throw
// CBaseException 526 "Invalid XML format" with the report as description:
//
//   "Error #: <code, lower-case hex>\n Line #: <n>\n LinePos #: <n>\n Position in File #: <n>"
//   ["\n Reason in File #: <reason>"]["\n Source Text #: <text>"]["\n Document URL #: <url>"]
//
// A validating load checks every element of an "x-schema:<file>" namespace
// against the schema cache (declared default attributes are filled in);
// without a cache it parses without validation and writes the level-2 warning
// "XML validation not possible. Schema cache is not available yet!". External
// definitions (DTDs, external entities) are never resolved. A document whose
// creation fails gives 534 "CLSID_DOMDocument30"; other failing parser calls
// raise _com_error.
//
// Schema cache: LoadSchemas(folder) adds every "*.xml" file of the folder tree
// (names beginning with "." skipped, sub-folders depth first, names in sorted
// order) under the namespace "x-schema:" + file name; a file the cache refuses
// (unreadable, not XDR, a construct the validator does not know) is logged at
// level 1 with its path and skipped (and tried again, and logged, at the next
// LoadSchemas). Reset releases the cache. The files of a folder tree listed
// before are taken again without listing it while none of its folders changed
// (one look at each folder's time of last change); a file whose namespace the
// cache was found to hold is not asked about again while the cache is the same
// object with the same number of namespaces; and while every file of an
// unchanged listing was found held or added by the last load of that folder
// (none refused), a load of it asks nothing at all.
//
// Kept for the process: when the last DTM goes (SetCacheAside) the cache
// leaves the loader, so that a validating load finds none, as after Reset;
// but a cache that holds exactly the schemas of one folder tree, each added
// from a file of that tree's listing, is kept aside. The next LoadSchemas of
// the same folder takes it back without reading a schema file while no
// folder of the tree changed and every file has the time of last change and
// size it had when it was read (a file read within the file system's
// clock tick of its last change is never trusted: such a cache is not kept).
// Any other folder, a change, SetSchemaCache or Reset drops the kept cache.
//
// Lives on: any thread. One re-entrant lock serializes every load, the
// parse-error report and every change of the cache reference; a load holds its
// own reference to the cache, so a Reset on another thread never pulls the
// cache from under a running validation.
#pragma once

#include "Framework/XMLLoader.h"
#include "Platform/Threads.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

class CXMLLoaderImpl : public CXMLLoader
{
public:
    CXMLLoaderImpl();
    ~CXMLLoaderImpl() override;

    CXMLLoaderImpl(const CXMLLoaderImpl&) = delete;
    CXMLLoaderImpl& operator=(const CXMLLoaderImpl&) = delete;

    // Loads the text and tells whether it parsed (and validated); a failure is
    // logged at level 2 with "XML validation at --><context><-- failed!\n" and the report.
    bool IsValid(const _bstr_t& context, const _bstr_t& xml, bool validate) override;
    // The same, but a failure throws 526 with that text as description.
    void Validate(const _bstr_t& context, const _bstr_t& xml, bool validate) override;
    IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate,
                                     INamespaceManager& namespaceManager = GetNullNamespaceManager()) override;
    IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate,
                                       INamespaceManager& namespaceManager = GetNullNamespaceManager()) override;
    // The report of the last failed load (successful loads keep it).
    _bstr_t GetLastError() override;
    void Reset() override;
    IXMLDOMSchemaCollectionPtr GetSchemaCache() override;
    void SetSchemaCache(IXMLDOMSchemaCollectionPtr schemaCache) override;
    // True when at least one schema was added, or the cache kept aside for
    // this folder was taken back; namespaces already held are skipped.
    bool LoadSchemas(const _bstr_t& folder) override;
    // The cache leaves the loader as with Reset, kept aside when it holds
    // exactly the schemas of an unchanged folder (see above). Without a cache
    // in the loader, one kept aside stays kept.
    void SetCacheAside();
    // The last user's release: under the loader's lock, sets the cache aside
    // when `users` (the users counted, each before its LoadSchemas) is 0 and
    // tells whether it did. A user counted after its release began keeps the
    // cache: counted before this look it is seen here; counted after, its
    // LoadSchemas waits for the lock and takes the kept cache back.
    bool SetCacheAsideWithoutUsers(const std::atomic<LONG>& users);
    // Returns when the document uses the namespace; else 526 with the URI as description.
    void CheckNamespace(IXMLDOMDocument2Ptr document, const _bstr_t& namespaceUri) override;

    IXMLDOMDocument2Ptr CreateDOMDocument(bool validate);
    bool AddSchema(const _bstr_t& path);
    void CollectSchemaFiles(const _bstr_t& folder, std::list<_bstr_t>& paths);
    void FormatParseError(IXMLDOMDocument2Ptr document);
    void ClearLastError();

private:
    enum class Source
    {
        Text,
        File
    };
    IXMLDOMDocument2Ptr Load(Source source, const _bstr_t& textOrPath, bool validate,
                             INamespaceManager& namespaceManager);
    enum class AddOutcome
    {
        Added,
        Held,   // the namespace was in the cache already
        Failed, // refused and logged
    };
    AddOutcome AddSchemaFile(const _bstr_t& path);
    bool CheckValidity(const _bstr_t& context, const _bstr_t& xml, bool validate, _bstr_t& message,
                       _bstr_t& details);
    // A folder of the tree, the time of its last change (nanoseconds) and its
    // identity in the file system.
    struct FolderStamp
    {
        std::string path;
        std::int64_t changed;
        std::uint64_t identity;
    };
    void CollectSchemaFiles(const _bstr_t& folder, std::list<_bstr_t>& paths, int depth,
                            std::vector<FolderStamp>* stamps);
    // Whether the last listing of this folder tree still names its files:
    // every folder of the tree unchanged since (a file added or removed
    // changes its folder's time of last change).
    bool ListingHolds(const _bstr_t& folder) const;
    // A schema file as it was when it was read: its time of last change
    // (nanoseconds) and size, and when it was stamped (the platform's
    // compiled schemas take a file as unchanged by the same marks).
    struct FileStamp
    {
        std::string path;
        std::int64_t changed;
        std::int64_t size;
        std::int64_t stampedAt;
    };
    static FileStamp StampFile(const _bstr_t& path);
    // Every file of the listed folder was added to m_heldCache from its
    // file, which was trusted when it was read, and the cache holds nothing else.
    bool AddedWholeListing() const KR70_REQUIRES(m_lock);
    // Every file added to m_heldCache reads as it did when it was added.
    bool AddedFilesUnchanged() const KR70_REQUIRES(m_lock);
    // Forgets what m_heldCache was found to hold.
    void ForgetHeld() KR70_REQUIRES(m_lock);

    _bstr_t m_lastError{u""};
    IXMLDOMSchemaCollectionPtr m_schemaCache;
    // The last schema folder tree listed, kept only when every folder's time
    // of last change lay well before the listing (a change within the file
    // system's clock tick may keep the time).
    _bstr_t m_listedFolder;
    std::vector<FolderStamp> m_listedStamps;
    std::list<_bstr_t> m_listedFiles;
    // The schema files whose namespaces m_heldCache held when it had
    // m_heldLength namespaces (kept referenced, so that no other cache takes
    // its address).
    IXMLDOMSchemaCollectionPtr m_heldCache;
    LONG m_heldLength = -1;
    // Ordered by length, then by their bytes: the paths of one folder share
    // a long beginning, which a character-wise comparison walks every time.
    struct PathOrder
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept
        {
            if (a.size() != b.size())
                return a.size() < b.size();
            return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
        }
    };
    std::set<std::u16string, PathOrder> m_heldFiles KR70_GUARDED_BY(m_lock);
    // The listed folder whose every file m_heldCache held after the last
    // load (with m_heldLength namespaces); empty when a file was refused.
    _bstr_t m_wholeFolder KR70_GUARDED_BY(m_lock);
    // The schema files added to m_heldCache, each stamped before it was read.
    std::vector<FileStamp> m_addedFiles KR70_GUARDED_BY(m_lock);
    // After the last load that read the listing: every file of m_wholeFolder
    // was added to m_heldCache from its file, trusted (AddedWholeListing).
    bool m_wholeAdded KR70_GUARDED_BY(m_lock) = false;
    // The cache of the last DTM, set aside (m_heldCache, for m_wholeFolder)
    // until the next LoadSchemas; null without.
    IXMLDOMSchemaCollectionPtr m_keptCache KR70_GUARDED_BY(m_lock);
    CRITICAL_SECTION m_lock;
};

// The process-wide loader.
CXMLLoaderImpl* GetXMLLoader();
