// The transmitter description's table texts (parameter and command names,
// text keys, units, formats) as BSTRs for the device model.
//
// The tables never change, so each distinct text is converted once per
// process and the one BSTR is shared by every device model of every DTM
// object that the initializers build: copies of a _bstr_t share one
// reference-counted text, safe to hand between threads, and nobody changes
// a table text in place. Holds at most the tables' distinct texts until the
// library is unloaded. Any thread.
#pragma once

#include "Platform/ComDef.h"

#include <string>

// The shared BSTR of a table text (UTF-8). Throws _com_error(E_OUTOFMEMORY) or
// std::bad_alloc when it cannot be made.
_bstr_t TableText(const std::string& text);
