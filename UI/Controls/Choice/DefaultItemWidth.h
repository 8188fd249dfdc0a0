// The width (pixels) of each check box or radio button of the bit
// enumeration, bit enumerated and option controls, taken when they are
// constructed: 240 when the library loads. The offline control library sets
// 160 when it loads.
//
// Used on the control library's user-interface thread only.
#pragma once

extern int DefaultItemWidth;
