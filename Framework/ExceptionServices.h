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
//   IErrorTextSource    answers LookUpText(key, text): whether the current
//                       language holds the key, and its text (which may be
//                       empty: an empty language text still wins). The
//                       language support installs an adapter;
//                       CBaseException::GetMessage asks it for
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
    // True when the current language holds the key; `text` then receives
    // its text (possibly empty) and is left alone otherwise.
    virtual bool LookUpText(const _bstr_t& key, _bstr_t& text) = 0;
};

// Installs (or, with nullptr, removes) the sink; returns the previous one.
IExceptionLogSink* SetExceptionLogSink(IExceptionLogSink* sink);
IErrorTextSource* SetErrorTextSource(IErrorTextSource* source);

// Writes one entry through the installed sink; nothing without one. Never throws.
void LogExceptionEntry(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
                       const _bstr_t& details) noexcept;
// True when the installed source holds the key; `text` then receives its text.
bool LookUpErrorText(const _bstr_t& key, _bstr_t& text);
