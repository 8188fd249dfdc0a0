/*
 * Holds the one definition of the label width that controls share.
 */
#include "UI/Controls/Base/DefaultLabelWidth.h"

int DefaultLabelWidth = 160;
