// The bits of a bit enumeration control, in check-box order (see CheckBoxList.h).
#pragma once

#include "UI/Controls/Choice/BitItem.h"
#include "UI/Controls/Choice/CheckBoxButton.h"
#include "UI/Controls/Choice/CheckBoxList.h"

using CBitItemList = CCheckBoxList<CBitItem, CCheckBoxButton>;
