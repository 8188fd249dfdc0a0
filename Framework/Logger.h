// The library's trace log: one process-wide logger (GetLogger) that stays
// silent until it is configured with a small XML element
//
//   <Configuration outFile='<path>' truncate='1' logLevel='LOG_LEVEL_TRACE'/>
//
// outFile: the log file, opened for appending (truncate "1": emptied first);
// without it every line goes to the debugger output. logLevel: a level name
// ("LOG_LEVEL_ERROR" 1 ... "LOG_LEVEL_LIBRARY_TRACE" 5) or a number 1 to 5;
// a word or number outside these gives 1; absent, the level stays 2. Only the
// first successful configuration counts; a file that cannot be opened leaves
// the logger unconfigured (and silent), so a later call may try again.
//
// An entry is written when its level is not above the configured one, as
// lines that each start with "[YYYY-MM-DD hh:mm:ss.mmm] [TID=<id>] " (local
// time, the hour padded with a blank): "Level: <n>[, <source>]", then the
// position (whose own line feeds make further lines), the message and the
// details. Lines are UTF-8 and end with a line feed.
//
// Writing to the file: lines gather in the stream's buffer, so that a line
// costs no system call of its own. What is written reaches the file (is
// flushed) at once with the first line and with an error entry (level 1,
// together with every line before it), with the first line written at least
// kFlushMilliseconds after the last flush, when the buffer is full, on Flush() (the DTM calls it when
// one of its objects is released) and when the logger ends (the library's
// unloading, the process's end). So the file holds every error entry when
// the process dies suddenly; only trace lines of its last moments may be
// missing then.
//
// Failure behaviour: logging never throws; a failure gives false.
// Lives on: any thread. One lock serializes configuration and every written
// line, so lines of different threads never interleave. Entries above the
// level cost neither formatting nor the lock.
//
// The process-wide logger receives the level-1 entries of the framework's
// logging catch chain (installed into ExceptionServices when it is created).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/Threads.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

class CLogger
{
public:
    // Writes the text and a line feed as one line, without a level test.
    virtual bool Log(const _bstr_t& text) = 0;
    virtual bool Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                     const _bstr_t& details) = 0;
    virtual bool Configure(const _bstr_t& configuration) = 0;
    // Hands what was written so far to the file; true when nothing failed.
    virtual bool Flush() { return true; }
    // True once a configuration took: a later Configure changes nothing, so
    // a caller need not build one. A logger that cannot tell answers false.
    virtual bool IsConfigured() const { return false; }
    virtual ~CLogger() = default;
};

class CDefaultLogger : public CLogger
{
public:
    // Receives the lines meant for the debugger output (prefix and text, one
    // call per line, the line feed included).
    using DebugOutput = std::function<void(const _bstr_t& line)>;

    // The debugger output defaults to the process's standard error.
    // Trace lines wait at most this long in the buffer while lines keep coming.
    static constexpr ULONGLONG kFlushMilliseconds = 1000;
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    explicit CDefaultLogger(DebugOutput debugOutput = nullptr);
    ~CDefaultLogger() override;

    CDefaultLogger(const CDefaultLogger&) = delete;
    CDefaultLogger& operator=(const CDefaultLogger&) = delete;

    bool Log(const _bstr_t& text) override;
    bool Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override;
    bool Configure(const _bstr_t& configuration) override;
    bool Flush() override;

    bool IsConfigured() const override { return m_configured.load(); }
    LONG GetLevel() const { return m_level.load(); }

private:
    enum class Urgency
    {
        Trace, // may wait in the buffer
        Error, // flushed at once with everything before it
    };
    // Writes the prefix and the text (its line feeds included).
    bool WriteLine(std::u16string_view text, Urgency urgency) KR70_REQUIRES(m_lock);
    void ReadLogLevel(IXMLDOMDocument2Ptr document);

    std::unique_ptr<char[]> m_buffer KR70_GUARDED_BY(m_lock); // the stream's, from before it opens
    std::ofstream m_output KR70_GUARDED_BY(m_lock);
    // The line being written, as UTF-8; its room is kept for the next line
    // up to kKeptLineBytes.
    static constexpr std::size_t kKeptLineBytes = 4096;
    std::string m_line KR70_GUARDED_BY(m_lock);
    ULONGLONG m_lastFlush KR70_GUARDED_BY(m_lock) = 0;
    bool m_flushed KR70_GUARDED_BY(m_lock) = false; // the first line goes to the file at once
    std::atomic<bool> m_configured{false};
    std::atomic<LONG> m_level{2};
    CRITICAL_SECTION m_lock;
    DebugOutput m_debugOutput;
};

// The process-wide logger: the installed one, else the default logger.
CLogger* GetLogger();
// Installs a logger (not owned; it must outlive its installation; null goes
// back to the default logger) and returns the one installed before (null for
// the default). Meant for start-up and tests; any thread.
CLogger* SetLogger(CLogger* logger);
