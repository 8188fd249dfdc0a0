// The time stamp of a parameter's last change: whole seconds since 1970 in
// UTC, read from the system clock. Stamps are only compared with each other
// (the age of a value), so one clock and one time base are used throughout.
#pragma once

#include "Platform/WinTypes.h"

LONGLONG CurrentParameterTime();
