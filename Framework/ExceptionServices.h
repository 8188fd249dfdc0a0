// The seam between the framework exception and the services above it.
//
// CBaseException and the catch chain need two things that live higher up in
// the framework: writing a log entry (the logger) and looking up a text of the
// current language (the language support). They reach them only through the
// two small interfaces below, so that the exception does not depend on the
// logger, the XML loader or the language files:
//
//   IExceptionLogSink   receives the level-1 entries of the logging catch
//                       chain: Log(level, source, position, message, details).
//                       The logger installs an adapter that forwards to its
//                       five-argument log operation.
//   IErrorTextSource    answers LookUpText(key) with the text of the key in the
//                       current language, or an empty text when the current
//                       language has none. The language support installs an
//                       adapter; CBaseException::GetMessage asks it for
//                       "ERROR_TEXT_<code>" before the built-in English texts.
//
// With nothing installed, entries are dropped and only the built-in texts are
// used. Installation is meant for start-up; the installed object must stay
// alive until it is uninstalled (Set...(nullptr)). The accessors are
// thread-safe; the installed objects must be callable from any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IExceptionLogSink
{
public:
    virtual ~IExceptionLogSink() = default;
    // Must not throw; failures of the log itself are swallowed by the sink.
    virtual void Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                     const _bstr_t& details) = 0;
};

class IErrorTextSource
{
public:
    virtual ~IErrorTextSource() = default;
    // The text of the key in the current language; empty when there is none.
    virtual _bstr_t LookUpText(const _bstr_t& key) = 0;
};

// Installs (or, with nullptr, removes) the sink; returns the previous one.
IExceptionLogSink* SetExceptionLogSink(IExceptionLogSink* sink);
IErrorTextSource* SetErrorTextSource(IErrorTextSource* source);

// Writes one entry through the installed sink; nothing without one. Never throws.
void LogExceptionEntry(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                       const _bstr_t& details) noexcept;
// The installed source's text for the key, or an empty text.
_bstr_t LookUpErrorText(const _bstr_t& key);
