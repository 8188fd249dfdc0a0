/*
 * Parses XML text and files into DOM documents and manages the schema cache that validating parses
 * use. IsValid and Validate go through CheckValidity to Load, which creates the document, parses
 * it and turns a parse failure into a stored report and an exception. LoadSchemas takes back a
 * cache set aside if it still fits; otherwise it gets the file list from a remembered listing or a
 * new walk and adds what the cache lacks. What is remembered about a cache counts only for the
 * same object with the same number of namespaces. Locked methods call one another, which relies on
 * the lock being re-entrant.
 */
#include "Framework/XMLLoaderImpl.h"

#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/Threading/AutoLock.h"
#include "Platform/ObjBase.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include <sys/stat.h>
#include <time.h>

namespace
{
// Deeper folder trees than this are not walked (a link cycle would be endless).
constexpr int kMaxFolderDepth = 64;

// Times in nanoseconds of the system's clock, the clock of the file system's time stamps.
constexpr std::int64_t kNoStamp = INT64_MIN;
// A change this close before a listing may share its time stamp with a later change.
constexpr std::int64_t kTimeStampTick = 2'000'000'000;

std::int64_t Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A folder's time of last change and its identity in the file system (a
// folder put in the place of another is another folder, whatever its time);
// kNoStamp when it cannot be read.
std::pair<std::int64_t, std::uint64_t> ChangedAt(const std::string& path)
{
    struct stat info{};
    // A path that now names something other than a folder gives kNoStamp too, so a folder replaced
    // by a file no longer matches its old stamp.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {kNoStamp, 0};
    // The device number is shifted above the usual inode bits, so equal inodes on different
    // devices differ: inode 5 on device 1 gives 2^40 + 5 = 1099511627781.
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(info.st_ino) ^ (static_cast<std::uint64_t>(info.st_dev) << 40)};
}

_bstr_t Decimal(LONG value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 are
    // enough.
    WCHAR text[16];
    swprintf_s(text, u"%ld", value);
    return _bstr_t(text);
}

// Case does not matter: "a.XML" has length 5, its tail starts at index 1 and matches. The length
// test keeps the tail pointer from moving before the start of a short name.
bool EndsWithXmlExtension(const _bstr_t& name)
{
    const WCHAR* chars = static_cast<const WCHAR*>(name);
    const unsigned length = name.length();
    if (chars == nullptr || length < 4)
        return false;
    const WCHAR* tail = chars + length - 4;
    return _wcsicmp(tail, u".xml") == 0;
}

// "x-schema:" followed by the file name of the path: the namespace a schema
// file is added under.
_bstr_t SchemaNamespaceOf(const _bstr_t& path)
{
    // Folders do not enter the namespace: "s\a.xml" and "t/a.xml" both give "x-schema:a.xml", so
    // files of the same name compete for one place in the cache.
    std::u16string uri(u"x-schema:");
    if (const WCHAR* chars = static_cast<const WCHAR*>(path))
    {
        const WCHAR* name = chars;
        for (const WCHAR* p = chars; *p; ++p)
            if (*p == u'\\' || *p == u'/')
                name = p + 1;
        uri.append(name);
    }
    return _bstr_t(uri.c_str());
}
} // namespace

CXMLLoaderImpl::CXMLLoaderImpl()
{
    InitializeCriticalSection(&m_lock);
}

// Reset takes the lock, so it must run before the lock is deleted. An exception leaving a
// destructor would end the process, hence the catch around it.
CXMLLoaderImpl::~CXMLLoaderImpl()
{
    try
    {
        Reset();
    }
    catch (...)
    {
    }
    DeleteCriticalSection(&m_lock);
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::CreateDOMDocument(bool validate)
{
    IXMLDOMDocument2Ptr document;
    const HRESULT hr = document.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL);
    if (FAILED(hr) || document == nullptr)
        throw CBaseException(KR70_POSITION(u"CXMLLoaderImpl::CreateDOMDocument"), ErrorComObjectNotCreated,
                             u"CLSID_DOMDocument30");
    OleRun(document);
    // With asynchronous loading off, load and loadXML return only when parsing has finished, so
    // Load can rely on their result and on the parse error at once.
    document->Putasync(VARIANT_FALSE);
    // External definitions (DTDs, external entities) are never resolved: the
    // documents come from the frame and its project files.
    document->PutresolveExternals(VARIANT_FALSE);
    if (validate)
    {
        IXMLDOMSchemaCollectionPtr schemaCache = GetSchemaCache();
        if (schemaCache == nullptr)
        {
            GetLogger()->Log(2, u"", KR70_POSITION(u"CXMLLoaderImpl::LoadFromString"),
                             u"XML validation not possible. Schema cache is not available yet!", u"");
            document->PutvalidateOnParse(VARIANT_FALSE);
        }
        else
        {
            // The cache is attached before parsing because validation happens during the parse.
            document->PutRefschemas(_variant_t(static_cast<IDispatch*>(schemaCache.GetInterfacePtr())));
        }
    }
    else
    {
        document->PutvalidateOnParse(VARIANT_FALSE);
    }
    return document;
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::Load(Source source, const _bstr_t& textOrPath, bool validate,
                                         INamespaceManager& namespaceManager)
{
    // Held from creation to return, so no other thread can replace m_lastError between
    // FormatParseError and the throw that carries it.
    Threading::CAutoLock lock(&m_lock);
    IXMLDOMDocument2Ptr document = CreateDOMDocument(validate);
    const VARIANT_BOOL loaded =
        source == Source::Text ? document->loadXML(textOrPath) : document->load(_variant_t(textOrPath));
    if (loaded != VARIANT_TRUE)
    {
        FormatParseError(document);
        if (source == Source::Text)
            throw CBaseException(KR70_POSITION(u"CXMLLoaderImpl::LoadFromString"), ErrorInvalidXmlFormat, m_lastError);
        throw CBaseException(KR70_POSITION(u"CXMLLoaderImpl::LoadFromFile"), ErrorInvalidXmlFormat, m_lastError);
    }
    // Reached only by a document that parsed; a failed load never touches the namespace manager.
    namespaceManager.Apply(document);
    return document;
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromString(const _bstr_t& xml, bool validate,
                                                   INamespaceManager& namespaceManager)
{
    return Load(Source::Text, xml, validate, namespaceManager);
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromFile(const _bstr_t& path, bool validate,
                                                 INamespaceManager& namespaceManager)
{
    return Load(Source::File, path, validate, namespaceManager);
}

void CXMLLoaderImpl::FormatParseError(IXMLDOMDocument2Ptr document)
{
    Threading::CAutoLock lock(&m_lock);
    // The old report goes first, so a document without a parse error object leaves an empty
    // report, not that of an earlier load.
    ClearLastError();
    IXMLDOMParseErrorPtr error = document != nullptr ? document->GetparseError() : nullptr;
    if (error == nullptr)
        return;
    WCHAR code[16];
    // The cast to unsigned shows a negative error code as its plain bit pattern: E_FAIL prints as
    // "80004005".
    swprintf_s(code, u"%x", static_cast<ULONG>(error->GeterrorCode()));
    _bstr_t report = _bstr_t(u"Error #: ") + _bstr_t(code);
    report += _bstr_t(u"\n Line #: ") + Decimal(error->Getline());
    report += _bstr_t(u"\n LinePos #: ") + Decimal(error->Getlinepos());
    report += _bstr_t(u"\n Position in File #: ") + Decimal(error->Getfilepos());
    const _bstr_t reason = error->Getreason();
    if (reason.length() != 0)
        report += _bstr_t(u"\n Reason in File #: ") + reason;
    const _bstr_t sourceText = error->GetsrcText();
    if (sourceText.length() != 0)
        report += _bstr_t(u"\n Source Text #: ") + sourceText;
    const _bstr_t url = error->Geturl();
    if (url.length() != 0)
        report += _bstr_t(u"\n Document URL #: ") + url;
    // Stored only when complete: if a parser call above throws, the report stays empty instead of
    // half written.
    m_lastError = report;
}

void CXMLLoaderImpl::ClearLastError()
{
    Threading::CAutoLock lock(&m_lock);
    m_lastError = u"";
}

_bstr_t CXMLLoaderImpl::GetLastError()
{
    Threading::CAutoLock lock(&m_lock);
    return _bstr_t(static_cast<const WCHAR*>(m_lastError)); // a copy, not a shared text
}

bool CXMLLoaderImpl::CheckValidity(const _bstr_t& context, const _bstr_t& xml, bool validate, _bstr_t& message,
                                   _bstr_t& details)
{
    Threading::CAutoLock lock(&m_lock);
    CBaseException failure;
    try
    {
        // The parsed document is dropped; only whether the load threw matters. The null namespace
        // manager is passed because nobody will query the result.
        LoadFromString(xml, validate, GetNullNamespaceManager());
    }
    KR70_CATCH_CAPTURE(failure, u"")
    if (!failure.IsSet())
        return true;
    message = failure.GetMessage();
    details = _bstr_t(u"XML validation at -->") + context + _bstr_t(u"<-- failed!\n") + failure.GetDescription();
    return false;
}

bool CXMLLoaderImpl::IsValid(const _bstr_t& context, const _bstr_t& xml, bool validate)
{
    Threading::CAutoLock lock(&m_lock);
    _bstr_t message;
    _bstr_t details;
    if (CheckValidity(context, xml, validate, message, details))
        return true;
    GetLogger()->Log(2, u"", KR70_POSITION(u"CXMLLoaderImpl::IsValid"), message, details);
    return false;
}

void CXMLLoaderImpl::Validate(const _bstr_t& context, const _bstr_t& xml, bool validate)
{
    Threading::CAutoLock lock(&m_lock);
    _bstr_t message;
    _bstr_t details;
    if (!CheckValidity(context, xml, validate, message, details))
        throw CBaseException(KR70_POSITION(u"CXMLLoaderImpl::Validate"), ErrorInvalidXmlFormat, details);
}

void CXMLLoaderImpl::Reset()
{
    Threading::CAutoLock lock(&m_lock);
    ClearLastError();
    // The folder listing is left alone on purpose: it describes the file system, not a cache, and
    // ListingHolds checks it again before the next use.
    m_schemaCache = nullptr;
    m_keptCache = nullptr;
    m_heldCache = nullptr;
    ForgetHeld();
    m_wholeFolder = _bstr_t();
}

void CXMLLoaderImpl::SetCacheAside()
{
    Threading::CAutoLock lock(&m_lock);
    if (m_schemaCache == nullptr && m_keptCache != nullptr)
        return; // set aside already (a second last user's release)
    // The namespace count shows whether the cache was changed outside LoadSchemas: with 12
    // namespaces after the last load and 13 now, it holds something the folder does not account
    // for and is dropped.
    const bool keep = m_schemaCache != nullptr && m_heldCache == m_schemaCache && m_wholeFolder.length() != 0 &&
                      m_heldLength == m_schemaCache->Getlength() && m_wholeAdded;
    if (!keep)
    {
        Reset();
        return;
    }
    ClearLastError();
    // Only the reference moves. m_heldCache, m_wholeFolder and m_addedFiles must stay as they are,
    // because the next LoadSchemas uses them to decide whether the kept cache still fits.
    m_keptCache = m_schemaCache;
    m_schemaCache = nullptr;
}

bool CXMLLoaderImpl::SetCacheAsideWithoutUsers(const std::atomic<LONG>& users)
{
    Threading::CAutoLock lock(&m_lock);
    if (users.load() != 0)
        return false;
    SetCacheAside();
    return true;
}

// These facts belong to one cache object, so they must go whenever m_heldCache changes to another;
// otherwise files would be skipped that the new cache does not hold.
void CXMLLoaderImpl::ForgetHeld()
{
    m_heldFiles.clear();
    m_addedFiles.clear();
    m_wholeAdded = false;
}

CXMLLoaderImpl::FileStamp CXMLLoaderImpl::StampFile(const _bstr_t& path)
{
    // The clock is read before the file is looked at. A file that cannot be read keeps kNoStamp,
    // which AddedWholeListing rejects.
    FileStamp stamp{ToFileSystemPath(path), kNoStamp, 0, Now()};
    struct stat info{};
    if (::stat(stamp.path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    {
        stamp.changed = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        stamp.size = static_cast<std::int64_t>(info.st_size);
    }
    return stamp;
}

bool CXMLLoaderImpl::AddedWholeListing() const
{
    // Listed files, added files and namespaces must be equally many. With 3 files listed, one of
    // them found held already, only 2 were added and the answer is no, since the third schema may
    // have come from elsewhere.
    if (m_heldLength < 0 || static_cast<std::size_t>(m_heldLength) != m_listedFiles.size() ||
        m_addedFiles.size() != m_listedFiles.size())
        return false;
    for (const _bstr_t& file : m_listedFiles)
    {
        const std::string path = ToFileSystemPath(file);
        // A file changed at second 10 counts only if stamped after second 12; at exactly 12 it is
        // rejected. The kNoStamp test is needed because that very small number would otherwise
        // pass as an old change.
        const bool trusted = std::any_of(m_addedFiles.begin(), m_addedFiles.end(), [&](const FileStamp& stamp) {
            return stamp.path == path && stamp.changed != kNoStamp && stamp.changed + kTimeStampTick < stamp.stampedAt;
        });
        if (!trusted)
            return false;
    }
    return true;
}

bool CXMLLoaderImpl::AddedFilesUnchanged() const
{
    for (const FileStamp& added : m_addedFiles)
    {
        struct stat info{};
        if (::stat(added.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        const std::int64_t changed =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        // Any difference counts, an earlier time as well, so a file replaced by an older copy is
        // noticed.
        if (changed != added.changed || static_cast<std::int64_t>(info.st_size) != added.size)
            return false;
    }
    return true;
}

IXMLDOMSchemaCollectionPtr CXMLLoaderImpl::GetSchemaCache()
{
    Threading::CAutoLock lock(&m_lock);
    return m_schemaCache;
}

// The notes about m_heldCache may stay: LoadSchemas compares that pointer with the current cache
// and starts afresh when they differ. A cache set aside is dropped, so it cannot come back later.
void CXMLLoaderImpl::SetSchemaCache(IXMLDOMSchemaCollectionPtr schemaCache)
{
    Threading::CAutoLock lock(&m_lock);
    m_keptCache = nullptr;
    m_schemaCache = schemaCache;
}

bool CXMLLoaderImpl::LoadSchemas(const _bstr_t& folder)
{
    Threading::CAutoLock lock(&m_lock);
    ClearLastError();
    if (m_keptCache != nullptr)
    {
        // The last DTM's cache, taken back only for the folder whose every
        // schema it holds, while no folder and no file of it changed.
        IXMLDOMSchemaCollectionPtr kept = m_keptCache;
        // Cleared before the checks, so the kept cache gets one chance: it is taken back now or
        // released.
        m_keptCache = nullptr;
        // The checks on memory come first, then one look per folder, and the look at each file
        // last, when all else already fits.
        if (m_schemaCache == nullptr && m_heldCache == kept && m_wholeFolder.length() != 0 &&
            m_wholeFolder == folder && ListingHolds(folder) && m_heldLength == kept->Getlength() &&
            AddedFilesUnchanged())
        {
            m_schemaCache = kept;
            return true;
        }
        // The kept cache was turned down, so its notes are cleared with it and the code below
        // starts as if no schema had been loaded.
        m_heldCache = nullptr;
        ForgetHeld();
        m_wholeFolder = _bstr_t();
    }
    std::list<_bstr_t> files;
    if (ListingHolds(folder))
    {
        // A frame's every new object names the same folder: while its files
        // are all in the same cache, there is nothing to add.
        if (m_schemaCache != nullptr && m_heldCache == m_schemaCache && m_wholeFolder.length() != 0 &&
            m_wholeFolder == folder && m_heldLength == m_schemaCache->Getlength())
            return false;
        files = m_listedFiles;
    }
    else
    {
        // Taken before the walk, so a folder changed during it has a stamp too recent to pass the
        // test below.
        const std::int64_t listedAt = Now();
        std::vector<FolderStamp> stamps;
        CollectSchemaFiles(folder, files, 0, &stamps);
        const bool trusted = !stamps.empty() && std::all_of(stamps.begin(), stamps.end(), [&](const FolderStamp& stamp) {
            return stamp.changed != kNoStamp && stamp.changed + kTimeStampTick < listedAt;
        });
        // A folder changed 1 second before the listing fails the 2 second margin. The files found
        // still serve this load, but nothing is remembered and the next load walks the tree again.
        m_listedFolder = trusted ? folder : _bstr_t();
        m_listedStamps = trusted ? std::move(stamps) : std::vector<FolderStamp>();
        m_listedFiles = trusted ? files : std::list<_bstr_t>();
    }
    if (m_schemaCache == nullptr)
    {
        IXMLDOMSchemaCollectionPtr schemaCache;
        if (FAILED(schemaCache.CreateInstance(CLSID_XMLSchemaCache30, nullptr, CLSCTX_ALL)) || schemaCache == nullptr)
            return false;
        m_schemaCache = schemaCache;
    }
    // The files whose namespaces this cache holds (added or found held
    // before) are not asked again while it is the same cache with as many
    // namespaces: a frame's every new object names the same folder.
    const LONG held = m_schemaCache->Getlength();
    // A different count means schemas were added or removed by other means, so each file has to be
    // asked about again.
    if (m_heldCache != m_schemaCache || m_heldLength != held)
    {
        m_heldCache = m_schemaCache;
        ForgetHeld();
    }
    bool added = false;
    bool refused = false;
    for (const _bstr_t& file : files)
    {
        const WCHAR* chars = file;
        // Built from pointer and length, as PathOrder compares lengths and raw bytes; a null text
        // becomes an empty key.
        std::u16string key(chars != nullptr ? chars : u"", file.length());
        if (m_heldFiles.count(key) != 0)
            continue;
        // Stamped before it is read: a change while it is read shows next time.
        FileStamp stamp = StampFile(file);
        const AddOutcome outcome = AddSchemaFile(file);
        if (outcome == AddOutcome::Added)
            m_addedFiles.push_back(std::move(stamp));
        added = outcome == AddOutcome::Added || added;
        refused = outcome == AddOutcome::Failed || refused;
        // A held file is noted like an added one, but only added files get a stamp in
        // m_addedFiles, which is what AddedWholeListing counts.
        if (outcome != AddOutcome::Failed)
            m_heldFiles.insert(std::move(key));
    }
    // Read after the additions, so the next load compares with the state this one leaves: 4
    // namespaces before and 2 added are remembered as 6.
    m_heldLength = m_schemaCache->Getlength();
    // Only a listing that is kept (m_listedFolder) can be taken as whole again.
    m_wholeFolder = !refused && m_listedFolder == folder ? folder : _bstr_t();
    // Found here, not when the last DTM goes: a load that reads the listing
    // is rare, a DTM's release is not.
    m_wholeAdded = m_wholeFolder.length() != 0 && AddedWholeListing();
    return added;
}

// False covers both a namespace already held and a refused file. A success changes the namespace
// count, which makes the next LoadSchemas check its files anew.
bool CXMLLoaderImpl::AddSchema(const _bstr_t& path)
{
    return AddSchemaFile(path) == AddOutcome::Added;
}

CXMLLoaderImpl::AddOutcome CXMLLoaderImpl::AddSchemaFile(const _bstr_t& path)
{
    Threading::CAutoLock lock(&m_lock);
    const _bstr_t namespaceUri = SchemaNamespaceOf(path);
    CBaseException failure;
    try
    {
        // Asking first keeps the schema already in the cache: of two files with the same name in
        // different folders, the first one listed stays and the second is reported as Held.
        if (m_schemaCache != nullptr && m_schemaCache->get(namespaceUri) != nullptr)
            return AddOutcome::Held;
        m_schemaCache->add(namespaceUri, _variant_t(path));
    }
    KR70_CATCH_CAPTURE(failure, u"CXMLLoaderImpl::AddSchema")
    if (!failure.IsSet())
        return AddOutcome::Added;
    CLogger* logger = GetLogger();
    logger->Log(1, u"", failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    logger->Log(path);
    return AddOutcome::Failed;
}

// Lists without stamps, so the result is not remembered and the members about the last listing do
// not change.
void CXMLLoaderImpl::CollectSchemaFiles(const _bstr_t& folder, std::list<_bstr_t>& paths)
{
    CollectSchemaFiles(folder, paths, 0, nullptr);
}

void CXMLLoaderImpl::CollectSchemaFiles(const _bstr_t& folder, std::list<_bstr_t>& paths, int depth,
                                        std::vector<FolderStamp>* stamps)
{
    // The starting folder has depth 0, so depths 0 to 64 are walked and a folder at 65 adds
    // neither files nor a stamp.
    if (depth > kMaxFolderDepth)
        return;
    // Stamped before it is read: a change while it is read shows next time.
    if (stamps != nullptr)
    {
        std::string native = ToFileSystemPath(folder);
        const auto [changed, identity] = ChangedAt(native);
        stamps->push_back(FolderStamp{std::move(native), changed, identity});
    }
    for (const FolderEntry& entry : ListFolder(folder))
    {
        const WCHAR* name = static_cast<const WCHAR*>(entry.name);
        if (name == nullptr || name[0] == u'.')
            continue;
        // The recursion shares one list of paths and one of stamps, so each folder walked leaves
        // its own stamp, even one without schema files.
        if (entry.isFolder)
            CollectSchemaFiles(CombinePath(folder, entry.name), paths, depth + 1, stamps);
        else if (EndsWithXmlExtension(entry.name))
            paths.push_back(CombinePath(folder, entry.name));
    }
}

bool CXMLLoaderImpl::ListingHolds(const _bstr_t& folder) const
{
    // Empty stamps mean that no listing was kept. The folder is compared as text, so another
    // spelling of the same path leads to a new walk.
    if (m_listedStamps.empty() || m_listedFolder != folder)
        return false;
    // Each folder is checked because a new file changes the time of its own folder only, not of
    // those above. Editing a file in place may change none of them, so this vouches for names, not
    // contents.
    for (const FolderStamp& stamp : m_listedStamps)
        if (ChangedAt(stamp.path) != std::make_pair(stamp.changed, stamp.identity))
            return false;
    return true;
}

void CXMLLoaderImpl::CheckNamespace(IXMLDOMDocument2Ptr document, const _bstr_t& namespaceUri)
{
    // A null document raises _com_error, not the CBaseException used for a namespace that is not
    // found.
    if (document == nullptr)
        _com_issue_error(E_POINTER);
    IXMLDOMSchemaCollectionPtr namespaces = document->Getnamespaces();
    if (namespaces != nullptr)
    {
        const LONG count = namespaces->Getlength();
        for (LONG i = 0; i < count; ++i)
            if (namespaces->GetnamespaceURI(i) == namespaceUri)
                return;
    }
    throw CBaseException(KR70_POSITION(u"CXMLLoaderImpl::CheckNamespace"), ErrorInvalidXmlFormat, namespaceUri);
}

// The loader is built on the first call, which C++ makes safe across threads, and lives until the
// process ends; callers must not delete the pointer.
CXMLLoaderImpl* GetXMLLoader()
{
    static CXMLLoaderImpl loader;
    return &loader;
}
