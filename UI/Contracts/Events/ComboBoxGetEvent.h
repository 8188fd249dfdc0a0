// A read request of a combo box; no control raises it and no handler sees it.
// CComboBoxGetEvent is what handlers would see; raisers would build CComboBoxGetEventImpl.
#pragma once

#include "UI/Contracts/Events/ControlEvent.h"

using CComboBoxGetEvent = CReadRequestEvent<UIEventComboBoxGet>;
using CComboBoxGetEventImpl = CReadRequestEventImpl<UIEventComboBoxGet>;
