// A read request of a bit enumeration; no control raises it and no handler sees it.
// CBitEnumGetEvent is what handlers would see; raisers would build CBitEnumGetEventImpl.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

using CBitEnumGetEvent = CReadRequestEvent<UIEventBitEnumGet>;
using CBitEnumGetEventImpl = CReadRequestEventImpl<UIEventBitEnumGet>;
