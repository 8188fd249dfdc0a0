/*
 * Defines the two shared, writable widths with their load-time values.
 */
#include "UI/Controls/DefaultLabelWidth.h"

int DefaultLabelWidth = 160;
int DefaultItemWidth = 240;
