#include "DtmSpecific/InitializerFailure.h"

#include "Framework/BaseException.h"
#include "Framework/ExceptionServices.h"

void LogInitializerFailure(const CBaseException& failure) noexcept
{
    if (!failure.IsSet())
        return;
    try
    {
        LogExceptionEntry(1, _bstr_t(u""), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    }
    catch (...)
    {
        // The message texts could not be built; the failure stays unlogged.
    }
}
