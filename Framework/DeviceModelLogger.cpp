/*
 * Forwards device-model messages to the process-wide logger under a fixed source, with their
 * levels shifted; the entries for creation and destruction take the same path through the
 * three-argument Log.
 */
#include "Framework/DeviceModelLogger.h"

#include "Common/SharedText.h"
#include "Framework/Logger.h"

namespace
{
// Levels outside 0 to 3 are clamped: -5 gives 1 and 7 gives 4, while 2 gives 3.
LONG ToLogLevel(LONG deviceModelLevel)
{
    if (deviceModelLevel <= 0)
        return 1;
    if (deviceModelLevel >= 3)
        return 4;
    return deviceModelLevel + 1;
}
} // namespace

CDeviceModelLogger::CDeviceModelLogger()
{
    Log(2, u"Device Model Logger created.", u"");
}

CDeviceModelLogger::~CDeviceModelLogger()
{
    // A destructor is noexcept by default, so an exception leaving it would terminate the process.
    try
    {
        Log(2, u"Device Model Logger terminated.", u"");
    }
    catch (...)
    {
    }
}

void CDeviceModelLogger::Log(LONG level, const _bstr_t& message, const _bstr_t& details)
{
    static const _bstr_t source(u">>DeviceModel<<");
    GetLogger()->Log(ToLogLevel(level), source, EmptyText(), message, details);
}

void CDeviceModelLogger::Log(const _bstr_t& message, const _bstr_t& details)
{
    Log(2, message, details);
}
