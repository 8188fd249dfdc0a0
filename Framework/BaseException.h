// CBaseException: the one exception type that carries failures through the
// DTM library, and the catch chain that turns every other kind of failure
// into it.
//
// An exception holds a framework error code (512 "Not specified" unless set;
// the built-in texts cover 512 to 583), a trail of source positions (newest
// first, separated by line feeds) that grows as the exception passes outward,
// a description with technical details and, for code 512 only, a display
// message. At the COM boundary it becomes the HRESULT 0x80040000 + code
// (severity error, FACILITY_ITF) and COM error information whose description
// is the display message.
//
// Display message (GetMessage): code 512 shows the stored message; any other
// code shows the current language's text for "ERROR_TEXT_<code>" when the
// language support has one (looked up through the seam of
// ExceptionServices.h), else the built-in English text, else "_not_found_".
//
// Position texts come from FormatLocation(method, file, line):
// "<method> (<file>:<line>)", the file named relative to the source root
// beginning with ".\" (KR70_POSITION fills in the file and line).
//
// An exception object belongs to the thread that throws or catches it.
#pragma once

#include "Framework/FrameworkErrors.h"
#include "Framework/IBaseExceptionAdapter.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <exception>

class CBaseException
{
public:
    // Code 512, empty texts, not set: the empty target of the capturing chain.
    CBaseException();
    CBaseException(const _bstr_t& position, WORD code, const _bstr_t& description);
    // Code 512: the message is shown unchanged.
    CBaseException(const _bstr_t& position, const _bstr_t& message, const _bstr_t& description);
    // Code 549, the description is the COM error report (FormatComErrorReport).
    CBaseException(const _bstr_t& position, const _com_error& error);
    // Code 550, the description is the exception's what-text.
    CBaseException(const _bstr_t& position, const std::exception& error);
    // A copy of the caught exception with the position prepended to its trail.
    CBaseException(const _bstr_t& position, const CBaseException& caught);
    // The adapter's code and description; the trail is the position and a line
    // feed (the adapter's own position is not kept).
    CBaseException(const _bstr_t& position, const IBaseExceptionAdapter& adapter);
    CBaseException(const CBaseException& other) = default;
    CBaseException& operator=(const CBaseException& other) = default;
    virtual ~CBaseException() = default;

    bool IsSet() const { return m_set; }
    WORD GetErrorCode() const { return m_code; }
    _bstr_t GetPosition() const { return m_trail; }
    _bstr_t GetDescription() const { return m_description; }
    // The description under the name the log's details use.
    _bstr_t GetAdditionalInfo() const { return m_description; }
    void SetDescription(const _bstr_t& description) { m_description = description; }
    // The trail becomes position + line feed + previous trail.
    void AddPosition(const _bstr_t& position);
    // "ERROR_TEXT_" followed by the code in decimal.
    _bstr_t GetErrorTextKey() const;
    // 0x80040000 + code.
    HRESULT GetHResult() const;

    virtual _bstr_t GetMessage() const;
    // Adds the position to this exception's trail and throws a copy of it.
    [[noreturn]] virtual void Rethrow(const _bstr_t& position);

    // Replaces the first "%m" of the format by the display message, the first
    // "%d" by the description and the first "%s" by the trail. Each placeholder
    // is taken from the format itself, never from a text already put in, so a
    // message or description that contains "%d" or "%s" appears unchanged.
    _bstr_t Format(const _bstr_t& format) const;

    // Installs COM error information for the calling thread (GUID = iid, source
    // = the ProgID registered for clsid if any, description = GetMessage) and
    // returns GetHResult(). Reports no failure of its own: when no error object
    // can be made, the thread keeps its previous error information.
    HRESULT SetErrorInfo(REFCLSID clsid, REFIID iid) const;

private:
    _bstr_t m_trail;
    _bstr_t m_description;
    _bstr_t m_message;
    WORD m_code;
    bool m_set;
};

// "<method> (<file>:<line>)"; forward slashes of the file become backslashes.
_bstr_t FormatLocation(const _bstr_t& method, const _bstr_t& file, LONG line);
// The same text, made in one allocation from a method name and a source
// file name as the compiler gives them (UTF-8): what KR70_POSITION calls at
// every boundary method, so no text is made twice on the way.
_bstr_t FormatPosition(const WCHAR* method, const char* file, LONG line);
_bstr_t FormatPosition(const _bstr_t& method, const char* file, LONG line);

// The position of the current line of the calling source file.
#define KR70_POSITION(method) ::FormatPosition(method, __FILE__, __LINE__)
