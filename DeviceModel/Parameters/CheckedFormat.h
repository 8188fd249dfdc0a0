// printf-style formatting of texts that come from data files: translated
// language texts used as formats ("EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"
// with two numbers) and the display formats of the device description.
//
// Every conversion of the format is checked against the argument it would
// consume before anything is formatted: floating-point conversions (e E f F
// g G a A) need a double, integer conversions (d i u o x X c) an integer, %s
// a text; no '*' width, no "%n", no size prefix other than l/h/ll/I64, and
// never more conversions than arguments. A format that fails the check is
// not passed to the runtime: FormatChecked answers false and leaves the
// result empty, so that each caller chooses its fallback. Exponents have at
// least three digits, as everywhere in the system ("%G" of 2e9 is 2E+009).
//
// Thread-safe (no shared state).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <initializer_list>
#include <variant>

// A 32-bit argument is formatted as the runtime formats an int ("%x" of -1
// is ffffffff); a 64-bit one as with the I64 size prefix.
using FormatArgument = std::variant<double, LONG, ULONG, LONGLONG, _bstr_t>;

// True and the formatted text when every conversion matches its argument.
bool FormatChecked(const _bstr_t& format, std::initializer_list<FormatArgument> arguments, _bstr_t& result);

// The format with its arguments, or, when the format does not fit the
// arguments, the format text followed by the arguments in brackets (so that
// a damaged translation still shows its numbers and never crashes).
_bstr_t FormatText(const _bstr_t& format, std::initializer_list<FormatArgument> arguments);
