// The entries of a bit enumerated control, in check-box order (see CheckBoxList.h).
#pragma once

#include "UI/Controls/Choice/BitEnumCheckBox.h"
#include "UI/Controls/Choice/BitEnumerator.h"
#include "UI/Controls/Choice/CheckBoxList.h"

using CBitEnumeratorList = CCheckBoxList<CBitEnumerator, CBitEnumCheckBox>;
