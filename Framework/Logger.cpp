#include "Framework/Logger.h"

#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Framework/ExceptionServices.h"
#include "Framework/Paths.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <cstdio>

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
        Threading::CAutoLock lock(&m_lock);
        return WriteLine(text + _bstr_t(u"\n"));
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
        Threading::CAutoLock lock(&m_lock);
        _bstr_t entry = _bstr_t(u"Level: ") + CConversions::to_string(static_cast<int>(level));
        if (source.length() != 0)
            entry += _bstr_t(u", ") + source;
        entry += _bstr_t(u"\n") + position + _bstr_t(u"\n") + message + _bstr_t(u"\n") + details + _bstr_t(u"\n");
        return WriteLine(entry);
    }
    catch (...)
    {
        return false;
    }
}

bool CDefaultLogger::WriteLine(const _bstr_t& text)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR prefix[96];
    swprintf_s(prefix, u"[%04d-%02d-%02d %2d:%02d:%02d.%03d] [TID=%lu] ", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, static_cast<ULONG>(GetCurrentThreadId()));
    if (m_output.is_open())
    {
        m_output << WideToUtf8(prefix) << WideToUtf8(static_cast<const WCHAR*>(text));
        m_output.flush();
        return m_output.good();
    }
    m_debugOutput(_bstr_t(prefix) + text);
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
