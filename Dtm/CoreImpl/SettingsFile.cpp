#include "Dtm/CoreImpl/SettingsFile.h"

#include "Common/Conversions.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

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
    std::shared_ptr<const CSettingsFile::Values> values;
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

// The values in the order they are taken; the first failure ends it.
CSettingsFile::Values ReadValues(const _bstr_t& path)
{
    CSettingsFile::Values values;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromFile(path, false);
        if (IXMLDOMNodePtr logger = document->selectSingleNode(_bstr_t(u"//add[@key='Logger']")))
        {
            values.logLevel = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"LogLevel"), true);
            values.logFileName = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"LogFilename"), true);
            values.truncate = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"Truncate"), true);
        }
        if (IXMLDOMNodePtr cyclic = document->selectSingleNode(_bstr_t(u"//add[@key='CyclicParameterReading']")))
        {
            const UINT milliseconds = CConversions::to_uint(
                CXMLUtilities::GetAttributeValue(cyclic, _bstr_t(u""), _bstr_t(u"TimeInterval"), true), 10);
            if (milliseconds != 0)
                values.cyclicInterval = milliseconds;
        }
    }
    catch (...)
    {
        // What was taken before the failure stays.
    }
    return values;
}
} // namespace

std::shared_ptr<const CSettingsFile::Values> CSettingsFile::Read(const _bstr_t& absolutePath)
{
    const std::u16string key = Copy(absolutePath);
    // Stamped before it is read: a change while it is read shows next time.
    const FileStamp stamp = StampOf(ToFileSystemPath(absolutePath));
    Table& table = Files();
    {
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.files.find(key);
        if (found != table.files.end() && stamp.size >= 0 && found->second.stamp == stamp)
            return found->second.values;
    }

    const std::int64_t readAt = Now();
    auto values = std::make_shared<const Values>(ReadValues(absolutePath));
    if (stamp.size >= 0 && stamp.changed + kTimeStampTick < readAt)
    {
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.files.find(key);
        if (found != table.files.end())
            found->second = KeptFile{stamp, values};
        else if (table.files.size() < kMaxFiles)
            table.files.emplace(key, KeptFile{stamp, values});
    }
    return values;
}
