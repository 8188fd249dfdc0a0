#include "UI/Controls/DefaultLabelWidth.h"

int DefaultLabelWidth = 160;
