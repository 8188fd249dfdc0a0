#include "Framework/LanguageFileCache.h"

#include "Framework/BaseException.h"
#include "Framework/LanguageFileReader.h"
#include "Framework/XMLLoaderImpl.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace
{
// A change this close before the read may share its time stamp with a later
// change (file systems count time in ticks of up to two seconds).
constexpr auto kTimeStampTick = std::chrono::seconds(2);

// The path as the parser opens it: "\" as "/", without a "file://" prefix.
std::string NativePath(const _bstr_t& path)
{
    const char* utf8 = static_cast<const char*>(path);
    std::string native = utf8 != nullptr ? utf8 : "";
    for (char& c : native)
        if (c == '\\')
            c = '/';
    if (native.rfind("file://", 0) == 0)
        native.erase(0, 7);
    return native;
}

bool Stamp(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& changed)
{
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    changed = std::filesystem::last_write_time(path, error);
    return !error;
}

bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.clear();
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}
} // namespace

CLanguageFileCache& CLanguageFileCache::Instance()
{
    static CLanguageFileCache cache;
    return cache;
}

std::uint64_t CLanguageFileCache::Reads() const
{
    Threading::CMutexLock lock(m_mutex);
    return m_reads;
}

std::uint64_t CLanguageFileCache::Parses() const
{
    Threading::CMutexLock lock(m_mutex);
    return m_parses;
}

std::shared_ptr<const CLanguageDocument> CLanguageFileCache::Parse(const _bstr_t& path, const std::string* bytes,
                                                                   std::u16string_view languageId)
{
    ++m_parses;
    // A file of a form only the DOM reads, and one that does not parse (the
    // DOM reports why), is loaded through it.
    if (bytes != nullptr)
        if (std::shared_ptr<const CLanguageDocument> document = CLanguageFileReader::Read(*bytes, languageId))
            return document;
    CXMLLoaderImpl loader;
    IXMLDOMDocument2Ptr document = loader.LoadFromFile(path, true);
    if (document == nullptr)
        throw CBaseException(KR70_POSITION(u"CLanguageFileCache::Parse"), ErrorMissingResource,
                             loader.GetLastError());
    return std::make_shared<const CLanguageDocument>(document);
}

std::shared_ptr<const CLanguageDocument> CLanguageFileCache::Get(const _bstr_t& path, const _bstr_t& languageId)
{
    const std::string native = NativePath(path);
    const WCHAR* idChars = static_cast<const WCHAR*>(languageId);
    const std::u16string_view id = idChars != nullptr ? std::u16string_view(idChars, languageId.length())
                                                      : std::u16string_view();
    Threading::CMutexLock lock(m_mutex);

    Entry current;
    current.path = native;
    const bool stamped = Stamp(native, current.size, current.changed);
    for (auto it = m_entries.begin(); stamped && it != m_entries.end(); ++it)
    {
        if (it->path != native || it->size != current.size || it->changed != current.changed)
            continue;
        // Changed within a tick of the read: the time cannot tell a later change apart.
        if (it->changed + kTimeStampTick >= it->readAt &&
            (!ReadBytes(native, current.bytes) || current.bytes != it->bytes))
            break;
        std::rotate(m_entries.begin(), it, it + 1);
        Entry& kept = m_entries.front();
        for (const std::shared_ptr<const CLanguageDocument>& document : kept.documents)
            if (document->Answers(id))
                return document;
        // Another language of the same bytes.
        kept.documents.push_back(Parse(path, &kept.bytes, id));
        return kept.documents.back();
    }

    // Read the bytes before the parser does: should the file change between
    // the two, the bytes kept are the older ones and the next request reads again.
    current.readAt = std::filesystem::file_time_type::clock::now();
    const bool keep = stamped && ReadBytes(native, current.bytes);
    ++m_reads;
    // The bytes kept are the bytes read.
    std::shared_ptr<const CLanguageDocument> result = Parse(path, keep ? &current.bytes : nullptr, id);
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.path == native; });
    if (keep)
    {
        current.documents.push_back(result);
        m_entries.insert(m_entries.begin(), std::move(current));
        if (m_entries.size() > kMaxFiles)
            m_entries.pop_back();
    }
    return result;
}
