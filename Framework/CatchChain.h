// The program-wide catch chain: how a protected block handles a failure.
//
// The chain tells six kinds of failure apart, in this order: the framework
// exception CBaseException, the COM wrapper error _com_error, a thrown text
// (_bstr_t), a standard exception, the exported IBaseExceptionAdapter and
// anything else. Each block uses one position (KR70_POSITION of its method
// at the line of the handler). Three forms:
//
//   rethrowing  (inner methods)   try { ... } KR70_CATCH_RETHROW(u"CLanguageSupportImpl::SetLanguageFromFile")
//       throws a CBaseException carrying the position: a caught CBaseException
//       itself with the position prepended (Rethrow); _com_error -> 549 with the
//       COM error report; a text -> 512 with the text as message; a standard
//       exception -> 550 with its what-text; an adapter -> its code and
//       description, trail "position\n"; anything else -> 516.
//   capturing                      CBaseException failure;
//                                  try { ... } KR70_CATCH_CAPTURE(failure, u"CLanguageSupportImpl::SetLanguageFromFile")
//                                  if (failure.IsSet()) ...
//       stores what the rethrowing form would throw and continues after the block.
//   logging     (boundary methods) try { ... } KR70_CATCH_LOG(source, u"CLanguageSupportImpl::SetLanguageFromFile")
//       writes one level-1 entry (source, position, message, details) through
//       the log seam of ExceptionServices.h and continues after the block; the
//       method then returns the result it prepared before its work. Never throws.
//
// The helpers below implement the handlers; they must be called inside a
// catch block (they inspect the exception in flight).
#pragma once

#include "Framework/BaseException.h"
#include "Platform/ComDef.h"

// The framework exception that the rethrowing form throws for the exception in flight.
CBaseException CaptureCurrentException(const _bstr_t& position);
// Throws CaptureCurrentException(position); a caught CBaseException is rethrown
// with the position added (CBaseException::Rethrow).
[[noreturn]] void RethrowCurrentException(const _bstr_t& position);
// Writes the logging form's level-1 entry for the exception in flight.
void LogCurrentException(const _bstr_t& source, const _bstr_t& position) noexcept;

#define KR70_CATCH_RETHROW(method)                                                                                     \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        ::RethrowCurrentException(KR70_POSITION(method));                                                              \
    }

#define KR70_CATCH_CAPTURE(target, method)                                                                             \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        (target) = ::CaptureCurrentException(KR70_POSITION(method));                                                   \
    }

#define KR70_CATCH_LOG(source, method)                                                                                 \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        ::LogCurrentException((source), KR70_POSITION(method));                                                        \
    }
