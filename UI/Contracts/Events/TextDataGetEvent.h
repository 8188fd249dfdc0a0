// A read request of a text control; no control raises it and no handler sees it.
// CTextDataGetEvent is what handlers would see; raisers would build CTextDataGetEventImpl.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

using CTextDataGetEvent = CReadRequestEvent<UIEventTextDataGet>;
using CTextDataGetEventImpl = CReadRequestEventImpl<UIEventTextDataGet>;
