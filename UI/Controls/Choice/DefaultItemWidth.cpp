#include "UI/Controls/DefaultItemWidth.h"

int DefaultItemWidth = 240;
