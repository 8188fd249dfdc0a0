/*
 * Keeps the objects made from files and hands them out again while the file's stamp is unchanged.
 * GetAny stamps the file, looks in the table under the lock, and on a miss runs the reader
 * unlocked before storing the result under the stamp taken first.
 */
#include "Framework/StampedFiles.h"

#include "Framework/Paths.h"

#include <ctime>

#include <sys/stat.h>

namespace
{
// A file system may keep the time of last change for this long after a change.
constexpr std::int64_t kTimeStampTick = 2'000'000'000;

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

std::u16string Copy(const _bstr_t& text)
{
    // A null _bstr_t yields a null pointer, from which a u16string must not be built.
    const WCHAR* chars = text;
    return chars != nullptr ? std::u16string(chars, text.length()) : std::u16string();
}
} // namespace

CStampedFiles::Stamp CStampedFiles::StampOf(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // The device number is mixed in so that equal inode numbers on two file systems normally
    // differ.
    return {Nanoseconds(info.st_mtim), static_cast<std::int64_t>(info.st_size),
            static_cast<std::uint64_t>(info.st_ino) ^ (static_cast<std::uint64_t>(info.st_dev) << 40)};
}

std::shared_ptr<const void> CStampedFiles::GetAny(const _bstr_t& absolutePath,
                                                  const std::function<std::shared_ptr<const void>()>& read)
{
    const std::u16string key = Copy(absolutePath);
    // Stamped before it is read: a change while it is read shows next time.
    const Stamp stamp = StampOf(ToFileSystemPath(absolutePath));
    {
        Threading::CMutexLock lock(m_lock);
        const auto found = m_files.find(key);
        // Two failed stamps compare equal, so the size test must rule them out.
        if (found != m_files.end() && stamp.size >= 0 && found->second.stamp == stamp)
            return found->second.made;
    }

    const std::int64_t readAt = Now();
    std::shared_ptr<const void> made = read();
    // A file changed at 10 s and read at 11 s is not kept (12 < 11 fails); read at 13 s it is.
    if (made != nullptr && stamp.size >= 0 && stamp.changed + kTimeStampTick < readAt)
    {
        Threading::CMutexLock lock(m_lock);
        const auto found = m_files.find(key);
        if (found != m_files.end())
            found->second = Kept{stamp, made};
        else if (m_files.size() < kMaxFiles)
            m_files.emplace(key, Kept{stamp, made});
    }
    return made;
}
