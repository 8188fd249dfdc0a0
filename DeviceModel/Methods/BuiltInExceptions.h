// The exceptions that end a device method's run early, and the one a page
// raises for a message it cannot expand.
//
// cancel_exception: a page was answered with Cancel or the run was cancelled.
// method_abort_exception: the body asked for its abort methods
// (CMethodBase::method_abort). CBuiltInAbortException: a HART built-in gave
// up (wrong protocol, a masked reply, retries used up, a failed exchange).
// The method runtime catches all three and runs the abort-method list.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <exception>

class cancel_exception : public std::exception
{
public:
    const char* what() const noexcept override { return "BuiltIn canceled!"; }
};

class method_abort_exception : public std::exception
{
public:
    const char* what() const noexcept override { return "Method aborted"; }
};

class invalid_message_exception : public std::exception
{
public:
    const char* what() const noexcept override { return "Input message is invalid!"; }
};

class CBuiltInAbortException
{
public:
    // Status codes of the HART built-ins.
    enum : LONG
    {
        WrongProtocol = 1,
        MaskMatched = 2,
        RetriesExceeded = 3,
        ExchangeFailed = 5,
    };

    CBuiltInAbortException(const _bstr_t& message, LONG statusCode) : m_message(message), m_statusCode(statusCode) {}
    CBuiltInAbortException(const CBuiltInAbortException&) = default;
    CBuiltInAbortException& operator=(const CBuiltInAbortException&) = default;
    virtual ~CBuiltInAbortException() = default;

    LONG GetStatusCode() const { return m_statusCode; }
    const _bstr_t& GetMessage() const { return m_message; }

private:
    _bstr_t m_message;
    LONG m_statusCode;
};
