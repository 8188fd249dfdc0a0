// Small helpers shared by the threading and persistence tests.
#pragma once

#include "Framework/ExceptionServices.h"
#include "Framework/Logger.h"

#include "Platform/Apartment.h"
#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kr70test
{

// Records the entries of the exception log seam while installed.
class LogRecorder : public IExceptionLogSink
{
public:
    struct Entry
    {
        LONG level;
        std::u16string position;
        std::u16string message;
        std::u16string details;
    };

    LogRecorder() { m_previous = SetExceptionLogSink(this); }
    ~LogRecorder() override { SetExceptionLogSink(m_previous); }

    void Log(LONG level, const _bstr_t& /*source*/, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_entries.push_back({level, Text(position), Text(message), Text(details)});
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_entries;
    }

    static std::u16string Text(const _bstr_t& text)
    {
        const WCHAR* p = text;
        return p ? std::u16string(p, text.length()) : std::u16string();
    }

private:
    IExceptionLogSink* m_previous = nullptr;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The process-wide logger, configured once per process to write into a
// temporary file at level 2, which goes when the process ends; a test reads
// what was appended after a mark.
class LoggerFile
{
public:
    LoggerFile() : m_mark(Content().size()) {}

    // What the logger wrote since this object was made.
    std::string NewText() { return Content().substr(m_mark); }

    static size_t Count(const std::string& text, const std::string& pattern)
    {
        size_t count = 0;
        for (size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern, pos + 1))
            ++count;
        return count;
    }

private:
    // The file is made once per process in the test's temporary folder and
    // removed when the process ends (the logger keeps it open until then).
    static const std::string& Path()
    {
        static const struct File
        {
            std::string path;
            ~File()
            {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        } file{[] {
            const std::string name = ::testing::TempDir() + "kr70-fwthreads-" +
                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                     ".log";
            const std::string configuration = "<Configuration outFile='" + name + "' truncate='1' logLevel='2'/>";
            GetLogger()->Configure(_bstr_t(configuration.c_str()));
            return name;
        }()};
        return file.path;
    }

public:
    // The file the logger writes (made on first use).
    static const std::string& FilePath() { return Path(); }

private:
    static std::string Content()
    {
        // The logger gathers lines and writes them on a flush.
        GetLogger()->Flush();
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    size_t m_mark;
};

// Polls `condition` until it holds or a generous real-time bound passes; the
// bound only guards against a hang, it never decides a result.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every byte of the stream, from 0 to its end (the position is left at the end).
inline std::vector<BYTE> StreamBytes(IStream* pStream)
{
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<BYTE> bytes;
    BYTE buffer[256];
    for (;;)
    {
        ULONG got = 0;
        pStream->Read(buffer, sizeof buffer, &got);
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// A memory stream holding `bytes`, positioned at 0.
inline IStream* StreamOf(const std::vector<BYTE>& bytes)
{
    IStream* pStream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
    if (!bytes.empty())
        pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return pStream;
}

// A single-threaded apartment thread with a plain message loop, standing in
// for the frame's thread. Run() executes a function on it and waits for it.
class ApartmentThread
{
public:
    ApartmentThread()
    {
        HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, hReady] {
            CoInitialize(nullptr);
            MSG msg{};
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists from here on
            m_threadId = GetCurrentThreadId();
            SetEvent(hReady);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            {
                if (msg.hwnd == nullptr && msg.message == kRunMessage)
                {
                    (*reinterpret_cast<std::function<void()>*>(msg.wParam))();
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            CoUninitialize();
        });
        WaitForSingleObject(hReady, INFINITE);
        CloseHandle(hReady);
    }
    ~ApartmentThread()
    {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    DWORD ThreadId() const { return m_threadId; }

    // Runs `work` on the apartment thread and returns when it is done.
    void Run(std::function<void()> work)
    {
        HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::function<void()> wrapped = [&] {
            work();
            SetEvent(hDone);
        };
        PostThreadMessageW(m_threadId, kRunMessage, reinterpret_cast<WPARAM>(&wrapped), 0);
        WaitForSingleObject(hDone, INFINITE);
        CloseHandle(hDone);
    }

private:
    static constexpr UINT kRunMessage = WM_APP + 0x3F0;
    std::thread m_thread;
    DWORD m_threadId = 0;
};

} // namespace kr70test
