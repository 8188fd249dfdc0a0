#include "Framework/ExceptionServices.h"

#include <atomic>

namespace
{
std::atomic<IExceptionLogSink*>& LogSink()
{
    static std::atomic<IExceptionLogSink*> sink{nullptr};
    return sink;
}

std::atomic<IErrorTextSource*>& TextSource()
{
    static std::atomic<IErrorTextSource*> source{nullptr};
    return source;
}
} // namespace

IExceptionLogSink* SetExceptionLogSink(IExceptionLogSink* sink)
{
    return LogSink().exchange(sink);
}

IErrorTextSource* SetErrorTextSource(IErrorTextSource* source)
{
    return TextSource().exchange(source);
}

void LogExceptionEntry(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                       const _bstr_t& details) noexcept
{
    IExceptionLogSink* sink = LogSink().load();
    if (!sink)
        return;
    try
    {
        sink->Log(level, source, position, message, details);
    }
    catch (...)
    {
        // A log entry that cannot be written is dropped; the caller is a handler.
    }
}

_bstr_t LookUpErrorText(const _bstr_t& key)
{
    IErrorTextSource* source = TextSource().load();
    return source ? source->LookUpText(key) : _bstr_t(u"");
}
