/*
 * Holds the two installed services as atomic pointers and passes log entries and text lookups on
 * to them. The objects are not owned: exchanging a pointer frees nothing and does not wait for
 * calls still running on the old object.
 */
#include "Framework/ExceptionServices.h"

#include <atomic>

namespace
{
// A function-local static is initialized on first use, so a sink can be installed even during
// another file's static initialization.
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
    // Read once, so that the null test and the call use the same pointer if another thread
    // exchanges it in between.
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

// An exception from the source passes on to the caller here, unlike one from the sink in
// LogExceptionEntry.
bool LookUpErrorText(const _bstr_t& key, _bstr_t& text)
{
    IErrorTextSource* source = TextSource().load();
    return source != nullptr && source->LookUpText(key, text);
}
