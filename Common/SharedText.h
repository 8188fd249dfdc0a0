// Texts that many objects hold and nobody changes: one
// reference-counted BSTR for the process instead of one allocation per
// member. Copies of a _bstr_t share its text and its count is atomic, so the
// texts may be copied on any thread; never change one in place (GetBSTR).
// Built on first use, freed when the library is unloaded.
#pragma once

#include "Platform/ComDef.h"

// The empty text ("", not a null text) that members start with.
const _bstr_t& EmptyText();
