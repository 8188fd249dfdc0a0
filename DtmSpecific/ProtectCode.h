// The transmitter's protect code as the user types it: eleven characters,
// four hexadecimal byte pairs joined by hyphens ("12-AB-0f-FF"). The first
// pair is the most significant byte of the 32-bit code, so the bytes travel
// on the wire in the order they were typed.
//
// Used by the write-protection methods; stateless, any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

// Eleven characters or more, '-' at positions 2, 5 and 8, hexadecimal
// digits (either case) at the other positions up to 10. Characters after
// position 10 are not examined.
bool IsValidProtectCodeText(_bstr_t text);

// The four bytes b0..b3 of the pairs in text order; a character that is no
// hexadecimal digit counts as 0. A text shorter than 11 characters raises
// _com_error(E_INVALIDARG); IsValidProtectCodeText guards against it.
void ParseProtectCodeBytes(_bstr_t text, BYTE* bytes);

// b0 * 2^24 + b1 * 2^16 + b2 * 2^8 + b3 as a signed 32-bit value (a first
// pair from 80 upwards gives a negative value). Expects a checked text.
LONG ProtectCodeTextToValue(_bstr_t text);
