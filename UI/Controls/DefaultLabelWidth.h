// The process-wide label width (pixels) that the label-bearing controls take
// when they are constructed: 160 when the library loads. The layout parser
// replaces it while it builds a view with auto-sized labels.
//
// Used on the control library's user-interface thread only.
#pragma once

extern int DefaultLabelWidth;

// The width (pixels) of each item window (bit, enumerator or option) of the
// multi-item controls, taken when they are constructed: 240 when the library
// loads; the offline control library sets 160 when its module is created.
extern int DefaultItemWidth;
