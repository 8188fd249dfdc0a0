#include "DeviceModel/Services/BrandingFile.h"

#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"

#include <cstdint>
#include <ctime>

#include <sys/stat.h>

namespace
{
// A file system may keep the time of last change for this long after a change.
constexpr std::int64_t kTimeStampTick = 2'000'000'000;

struct FileStamp
{
    std::int64_t changed = 0;
    std::int64_t size = -1;
    std::uint64_t identity = 0;

    bool operator==(const FileStamp&) const = default;
};

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The file's stamp; a size of -1 when it cannot be read.
FileStamp StampOf(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {Nanoseconds(info.st_mtim), static_cast<std::int64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_ino) ^ (static_cast<std::uint64_t>(info.st_dev) << 40)};
}

std::int64_t Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

struct KeptFile
{
    FileStamp stamp;
    std::shared_ptr<const CBrandingFile> file;
};

struct Table
{
    std::mutex lock;
    std::map<std::u16string, KeptFile> files;
};

Table& Files()
{
    static Table table;
    return table;
}

std::u16string Copy(const _bstr_t& text)
{
    const WCHAR* chars = text;
    return chars != nullptr ? std::u16string(chars, text.length()) : std::u16string();
}
} // namespace

std::shared_ptr<const CBrandingFile> CBrandingFile::Get(const _bstr_t& absolutePath)
{
    const std::u16string key = Copy(absolutePath);
    const std::string native = ToFileSystemPath(absolutePath);
    // Stamped before it is read: a change while it is read shows next time.
    const FileStamp stamp = StampOf(native);
    Table& table = Files();
    {
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.files.find(key);
        if (found != table.files.end() && stamp.size >= 0 && found->second.stamp == stamp)
            return found->second.file;
    }

    const std::int64_t readAt = Now();
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromFile(absolutePath, false, GetNullNamespaceManager());
    if (document == nullptr || document->selectSingleNode(u"/DTMBrandingData") == nullptr)
        return nullptr;
    auto file = std::make_shared<const CBrandingFile>(Copy(document->Getxml()));

    if (stamp.size >= 0 && stamp.changed + kTimeStampTick < readAt)
    {
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.files.find(key);
        if (found != table.files.end())
            found->second = KeptFile{stamp, file};
        else if (table.files.size() < kMaxFiles)
            table.files.emplace(key, KeptFile{stamp, file});
    }
    return file;
}

IXMLDOMDocument2Ptr CBrandingFile::Parse() const
{
    return GetXMLLoader()->LoadFromString(_bstr_t(m_text.c_str()), false, GetNullNamespaceManager());
}

_bstr_t CBrandingFile::Answer(const std::u16string& key, const std::function<_bstr_t(IXMLDOMDocument2Ptr)>& make) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_answers.find(key);
    if (found == m_answers.end())
        found = m_answers.emplace(key, Copy(make(Parse()))).first;
    return _bstr_t(found->second.c_str());
}
