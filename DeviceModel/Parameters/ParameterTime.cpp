/*
 * Reads the system clock and cuts the time to whole seconds.
 */
#include "DeviceModel/Parameters/ParameterTime.h"

#include <chrono>

LONGLONG CurrentParameterTime()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
