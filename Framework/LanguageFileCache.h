// The language files of the process, each read once and parsed once for
// each language shown: the first DTM object that shows a language of a file
// reads the file and gathers that language's texts alone, every later one
// takes the texts gathered then; a switch to another language parses the
// bytes kept of the file for that language (the file is not read again
// while it is unchanged). The file's size, time of last
// change and, for a file changed shortly before it was read (when a change
// within the same tick of the file system's clock would not show in the
// time), its bytes decide whether what is held still is the file: a changed
// file is read again, never served stale.
//
// Lives on: any thread. One lock guards the list and is held while a file is
// read, so that a file is read once however many threads ask for it at once;
// the documents handed out are immutable and read without a lock. Freed with
// the library (the process-wide instance is a function-local static).
//
// Failure behaviour: a file that does not load passes the loader's exception
// on (526 with the parse-error report, a missing file included); nothing is
// kept for it.
#pragma once

#include "Framework/LanguageDocument.h"
#include "Platform/ComDef.h"
#include "Platform/Mutex.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CLanguageFileCache
{
public:
    // The most files held; the one asked for least recently goes first.
    static constexpr std::size_t kMaxFiles = 8;

    static CLanguageFileCache& Instance();

    // The document of the file as it is now, holding the texts of the
    // language id (or answering that its list has no such id).
    std::shared_ptr<const CLanguageDocument> Get(const _bstr_t& path, const _bstr_t& languageId);
    // How often a file was read since the process started, and how often
    // bytes of a file were parsed (for tests).
    std::uint64_t Reads() const;
    std::uint64_t Parses() const;

private:
    struct Entry
    {
        std::string path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed;
        std::filesystem::file_time_type readAt;
        std::string bytes;
        // One for each language parsed (a document the DOM read holds all).
        std::vector<std::shared_ptr<const CLanguageDocument>> documents;
    };
    // The document of the bytes for the language: the reader's, or the DOM's
    // of the file at `path`.
    std::shared_ptr<const CLanguageDocument> Parse(const _bstr_t& path, const std::string* bytes,
                                                   std::u16string_view languageId) KR70_REQUIRES(m_mutex);

    mutable Threading::CMutex m_mutex;
    std::vector<Entry> m_entries KR70_GUARDED_BY(m_mutex); // most recently asked first
    std::uint64_t m_reads KR70_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_parses KR70_GUARDED_BY(m_mutex) = 0;
};
