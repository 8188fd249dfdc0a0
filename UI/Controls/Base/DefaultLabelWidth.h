// The process-wide label width (pixels) that the label-bearing controls take
// when they are constructed: 160 when the library loads. The layout parser
// replaces it while it builds a view with auto-sized labels.
//
// Used on the control library's user-interface thread only.
#pragma once

extern int DefaultLabelWidth;

// The item width of the multi-item controls lives beside it.
#include "UI/Controls/Choice/DefaultItemWidth.h"
