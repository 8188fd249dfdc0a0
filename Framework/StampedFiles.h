// CStampedFiles: what was made of files, kept once per process and taken
// again while the file is unchanged. Each caller owns one table (a
// function-local static) for one kind of file.
//
// Rules:
//  - Get stamps the file (its size, time of last change and identity in the
//    file system) before `read` runs, so a change while it is read shows on
//    the next Get. What `read` made is taken again while the file has that
//    stamp and the time lay at least one file-system clock tick before the
//    read (a change within the tick may keep the time); otherwise the file is
//    read again. A file that cannot be stamped is read each time.
//  - A null result of `read` is not kept; an exception of `read` passes on and
//    keeps nothing. At most kMaxFiles files are kept; past that a file is read
//    for its caller alone. Freed with the table (when the library unloads).
//
// Lock: one mutex guards the table, held only to look up and to insert;
// `read` runs outside it (two threads may read a file at once; the later
// result replaces the earlier). What is kept is immutable.
// Lives on: any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CStampedFiles
{
public:
    static constexpr std::size_t kMaxFiles = 16;

    // What `read` makes of the file at the absolute path, or what it made
    // before while the file is unchanged (see the rules above).
    template <typename T>
    std::shared_ptr<const T> Get(const _bstr_t& absolutePath, const std::function<std::shared_ptr<const T>()>& read)
    {
        return std::static_pointer_cast<const T>(
            GetAny(absolutePath, [&]() -> std::shared_ptr<const void> { return read(); }));
    }

private:
    struct Stamp
    {
        std::int64_t changed = 0;
        std::int64_t size = -1; // -1: the file cannot be stamped
        std::uint64_t identity = 0;

        bool operator==(const Stamp&) const = default;
    };
    struct Kept
    {
        Stamp stamp;
        std::shared_ptr<const void> made;
    };

    static Stamp StampOf(const std::string& path);
    std::shared_ptr<const void> GetAny(const _bstr_t& absolutePath,
                                       const std::function<std::shared_ptr<const void>()>& read);

    Threading::CMutex m_lock;
    std::map<std::u16string, Kept> m_files KR70_GUARDED_BY(m_lock);
};
