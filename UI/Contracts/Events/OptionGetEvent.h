// A read request of an option control; no control raises it and no handler sees it.
// COptionGetEvent is what handlers would see; raisers would build COptionGetEventImpl.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

using COptionGetEvent = CReadRequestEvent<UIEventOptionGet>;
using COptionGetEventImpl = CReadRequestEventImpl<UIEventOptionGet>;
