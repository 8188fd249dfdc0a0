/*
 * Turns the exception in flight into a framework exception or a log entry. Each helper rethrows it
 * with a bare throw inside its own try block, so that typed handlers can sort a failure which the
 * caller caught as catch (...). With no exception in flight, that throw ends in std::terminate.
 */
#include "Framework/CatchChain.h"

#include "Common/Conversions.h"
#include "Framework/ComErrorReport.h"
#include "Framework/ExceptionServices.h"
#include "Framework/IBaseExceptionAdapter.h"

#include <exception>

namespace
{
constexpr LONG kErrorLevel = 1;
} // namespace

// The new exception is returned, not thrown, which lets the capturing form store it and
// RethrowCurrentException throw it.
CBaseException CaptureCurrentException(const _bstr_t& position)
{
    try
    {
        throw;
    }
    catch (const CBaseException& caught)
    {
        return CBaseException(position, caught);
    }
    catch (const _com_error& error)
    {
        return CBaseException(position, error);
    }
    catch (const _bstr_t& text)
    {
        return CBaseException(position, text, _bstr_t(u""));
    }
    catch (const std::exception& error)
    {
        return CBaseException(position, error);
    }
    catch (const IBaseExceptionAdapter& adapter)
    {
        return CBaseException(position, adapter);
    }
    catch (...)
    {
        return CBaseException(position, ErrorUnknown, _bstr_t(u""));
    }
}

void RethrowCurrentException(const _bstr_t& position)
{
    try
    {
        throw;
    }
    catch (CBaseException& caught)
    {
        caught.Rethrow(position);
        throw; // only reached when an override of Rethrow returns
    }
    catch (...)
    {
        // The original is still in flight here, so CaptureCurrentException can rethrow and sort
        // it; the framework exception then takes its place.
        throw CaptureCurrentException(position);
    }
}

void LogCurrentException(const _bstr_t& source, const _bstr_t& position) noexcept
{
    // The outer try is needed because the function is noexcept: an exception from building the
    // texts would otherwise terminate the process.
    try
    {
        try
        {
            throw;
        }
        catch (const CBaseException& caught)
        {
            // The entry shows the position the exception brought along; the position argument is
            // left out, as it is for an adapter below.
            LogExceptionEntry(kErrorLevel, source, caught.GetPosition(), caught.GetMessage(), caught.GetDescription());
        }
        catch (const _com_error& error)
        {
            LogExceptionEntry(kErrorLevel, source, position, _bstr_t(u"COM exception"), FormatComErrorReport(error));
        }
        catch (const _bstr_t& text)
        {
            LogExceptionEntry(kErrorLevel, source, position, text, _bstr_t(u""));
        }
        catch (const std::exception& error)
        {
            LogExceptionEntry(kErrorLevel, source, position, _bstr_t(u"C++ Exception"), _bstr_t(error.what()));
        }
        catch (const IBaseExceptionAdapter& adapter)
        {
            LogExceptionEntry(kErrorLevel, source, adapter.GetPosition(),
                              _bstr_t(u"IBaseExceptionAdapter Exception, ErrorCode=") +
                                  CConversions::to_string(static_cast<unsigned int>(adapter.GetErrorCode())),
                              adapter.GetDescription());
        }
        catch (...)
        {
            LogExceptionEntry(kErrorLevel, source, position, _bstr_t(u"Unhandled Exception"), _bstr_t(u""));
        }
    }
    catch (...)
    {
        // Building the entry failed (no memory for its texts): a logging handler throws nothing.
    }
}
