#include "Framework/Logger.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Framework/ExceptionServices.h"
#include "Framework/Paths.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Clock.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace
{
// Appends the characters of a text (none for a null one).
void Append(std::u16string& out, const _bstr_t& text)
{
    if (const WCHAR* characters = text)
        out.append(characters, text.length());
}

// UTF-8 of UTF-16 text: a pair of surrogates is one character, a lone
// surrogate becomes U+FFFD (as the platform's conversion does).
void AppendUtf8(std::string& out, std::u16string_view text)
{
    // At most three bytes for each UTF-16 unit (a pair makes four of two).
    // ASCII, the common case, one byte for each unit.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    const std::size_t start = out.size();
    out.resize(start + ascii + 3 * (text.size() - ascii));
    char* next = out.data() + start;
    for (std::size_t i = 0; i < ascii; ++i)
        *next++ = static_cast<char>(text[i]);
    for (std::size_t i = ascii; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c < 0x80)
        {
            *next++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x800)
        {
            *next++ = static_cast<char>(0xC0 | (c >> 6));
        }
        else if (c < 0x10000)
        {
            *next++ = static_cast<char>(0xE0 | (c >> 12));
            *next++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        else
        {
            *next++ = static_cast<char>(0xF0 | (c >> 18));
            *next++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *next++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *next++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
}

// Writes `value` as `width` decimal digits, padded on the left with `pad`
// (a wider value keeps all its digits); returns the end.
char* PutNumber(char* out, unsigned long value, int width, char pad)
{
    char digits[24];
    int count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i)
        *out++ = pad;
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// "[YYYY-MM-DD hh:mm:ss.mmm] [TID=<id>] ", the hour padded with a blank.
std::string_view LinePrefix(char (&buffer)[96])
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char* out = buffer;
    *out++ = '[';
    out = PutNumber(out, now.wYear, 4, '0');
    *out++ = '-';
    out = PutNumber(out, now.wMonth, 2, '0');
    *out++ = '-';
    out = PutNumber(out, now.wDay, 2, '0');
    *out++ = ' ';
    out = PutNumber(out, now.wHour, 2, ' ');
    *out++ = ':';
    out = PutNumber(out, now.wMinute, 2, '0');
    *out++ = ':';
    out = PutNumber(out, now.wSecond, 2, '0');
    *out++ = '.';
    out = PutNumber(out, now.wMilliseconds, 3, '0');
    for (const char c : std::string_view("] [TID="))
        *out++ = c;
    out = PutNumber(out, static_cast<unsigned long>(GetCurrentThreadId()), 1, '0');
    *out++ = ']';
    *out++ = ' ';
    return std::string_view(buffer, static_cast<std::size_t>(out - buffer));
}
}

namespace
{
void WriteToStandardError(const _bstr_t& line)
{
    const std::string text = WideToUtf8(static_cast<const WCHAR*>(line));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Forwards the catch chain's entries to the process-wide logger, the one
// GetLogger answers at each entry (an installed logger or the default).
class CLoggerExceptionSink final : public IExceptionLogSink
{
public:
    CLoggerExceptionSink() { SetExceptionLogSink(this); }
    ~CLoggerExceptionSink() override
    {
        // Uninstall only ourselves; another sink installed meanwhile stays.
        IExceptionLogSink* previous = SetExceptionLogSink(nullptr);
        if (previous != this)
            SetExceptionLogSink(previous);
    }

    void Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override
    {
        GetLogger()->Log(level, source, position, message, details);
    }
};
} // namespace

CDefaultLogger::CDefaultLogger(DebugOutput debugOutput)
    : m_debugOutput(debugOutput ? std::move(debugOutput) : DebugOutput(WriteToStandardError))
{
    InitializeCriticalSection(&m_lock);
}

CDefaultLogger::~CDefaultLogger()
{
    try
    {
        if (m_output.is_open())
            m_output.close();
    }
    catch (...)
    {
    }
    DeleteCriticalSection(&m_lock);
}

bool CDefaultLogger::Configure(const _bstr_t& configuration)
{
    Threading::CAutoLock lock(&m_lock);
    if (m_configured.load())
        return true;

    bool configured = false;
    try
    {
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr document = loader.LoadFromString(configuration, false);
        if (document != nullptr)
        {
            IXMLDOMNodePtr outFile = document->selectSingleNode(u"//Configuration/@outFile");
            if (outFile != nullptr)
            {
                const _bstr_t path = outFile->Gettext();
                const bool truncate = CXMLUtilities::GetNodeValue(document, u"//@truncate", false) == _bstr_t(u"1");
                if (!m_buffer)
                {
                    m_buffer = std::make_unique<char[]>(kBufferBytes);
                    m_output.rdbuf()->pubsetbuf(m_buffer.get(), static_cast<std::streamsize>(kBufferBytes));
                }
                m_output.open(ToFileSystemPath(path),
                              std::ios::out | std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
                configured = m_output.is_open();
            }
            else
            {
                configured = true; // debugger output
            }
            ReadLogLevel(document);
        }
    }
    catch (...)
    {
        // A configuration that cannot be read leaves the logger as far as it got.
    }
    m_configured.store(configured);
    return configured;
}

void CDefaultLogger::ReadLogLevel(IXMLDOMDocument2Ptr document)
{
    IXMLDOMNodePtr attribute = document->selectSingleNode(u"//Configuration/@logLevel");
    if (attribute == nullptr)
        return;
    const _bstr_t text = attribute->Gettext();
    ELogLevel level = LogLevel_Error;
    CFdtEnumConverter::FromString(text, level);
    LONG result = level;
    try
    {
        const UCHAR number = CConversions::to_uchar(text, 10);
        if (number >= 1 && number <= 5)
            result = number;
    }
    catch (...)
    {
        // Not a number: the name decides.
    }
    m_level.store(result);
}

bool CDefaultLogger::Log(const _bstr_t& text)
{
    if (!m_configured.load())
        return false;
    try
    {
        std::u16string line;
        line.reserve(text.length() + 1);
        Append(line, text);
        line.push_back(u'\n');
        Threading::CAutoLock lock(&m_lock);
        return WriteLine(line, Urgency::Trace);
    }
    catch (...)
    {
        return false;
    }
}

bool CDefaultLogger::Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                         const _bstr_t& details)
{
    if (!m_configured.load() || level > m_level.load())
        return false;
    try
    {
        // The entry is put together before the lock is taken; only the
        // time stamp and the write are made under it.
        std::u16string entry;
        entry.reserve(24 + source.length() + position.length() + message.length() + details.length());
        entry.append(u"Level: ");
        const std::string number = std::to_string(level);
        entry.append(number.begin(), number.end());
        if (source.length() != 0)
        {
            entry.append(u", ");
            Append(entry, source);
        }
        entry.push_back(u'\n');
        Append(entry, position);
        entry.push_back(u'\n');
        Append(entry, message);
        entry.push_back(u'\n');
        Append(entry, details);
        entry.push_back(u'\n');
        Threading::CAutoLock lock(&m_lock);
        return WriteLine(entry, level <= 1 ? Urgency::Error : Urgency::Trace);
    }
    catch (...)
    {
        return false;
    }
}

bool CDefaultLogger::Flush()
{
    try
    {
        Threading::CAutoLock lock(&m_lock);
        if (!m_output.is_open())
            return true;
        m_output.flush();
        m_lastFlush = GetTickCount64();
        m_flushed = true;
        return m_output.good();
    }
    catch (...)
    {
        return false;
    }
}

bool CDefaultLogger::WriteLine(std::u16string_view text, Urgency urgency)
{
    char prefix[96];
    const std::string_view head = LinePrefix(prefix);
    if (m_output.is_open())
    {
        // The line as UTF-8, cut at a null character as a C string would be;
        // a cut entry still ends its line, so that the next starts on its own.
        // Made in the logger's own text, whose room the lines share.
        std::string& line = m_line;
        line.assign(head);
        const std::size_t end = std::min(text.size(), text.find(u'\0'));
        AppendUtf8(line, text.substr(0, end));
        if (end < text.size() && (line.empty() || line.back() != '\n'))
            line.push_back('\n');
        m_output.write(line.data(), static_cast<std::streamsize>(line.size()));
        // A line far longer than the usual ones does not keep its room.
        if (line.capacity() > kKeptLineBytes)
            std::string().swap(line);
        const ULONGLONG now = GetTickCount64();
        if (urgency == Urgency::Error || !m_flushed || now - m_lastFlush >= kFlushMilliseconds)
        {
            m_output.flush();
            m_lastFlush = now;
            m_flushed = true;
        }
        return m_output.good();
    }
    std::u16string line(head.begin(), head.end());
    line.append(text);
    BSTR copy = SysAllocStringLen(line.data(), static_cast<UINT>(line.size()));
    if (copy == nullptr)
        return false;
    m_debugOutput(_bstr_t(copy, false));
    return true;
}

namespace
{
std::atomic<CLogger*> g_installedLogger{nullptr};
}

CLogger* GetLogger()
{
    if (CLogger* installed = g_installedLogger.load())
        return installed;
    static CDefaultLogger logger;
    static CLoggerExceptionSink sink;
    return &logger;
}

CLogger* SetLogger(CLogger* logger)
{
    return g_installedLogger.exchange(logger);
}
