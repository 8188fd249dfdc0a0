// Text of the user's (a system tag, a path) and of the run as a terminal
// shows it: nothing in it can move the cursor, clear the screen, end or
// split a line, or turn the direction of the text around it. Escaped: the
// C0 controls and DEL as \xNN; the C1 controls (U+0080-U+009F), the line
// and paragraph separators, the bidirectional overrides, embeddings and
// isolates and the other invisible format characters as \uXXXX (\UXXXXXXXX
// above the BMP); a byte that is no part of UTF-8 as \xNN. Everything else
// (backslashes too) stays as it is.
//
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace testframe
{

std::string TerminalText(std::string_view text);

// Whether a file name made from the user's text must not hold the code
// point `c` as it is: a control (C0, DEL, C1) or an invisible format
// character (bidirectional controls among them) or a line separator.
bool IsControlOrFormat(char32_t c);

// The code point of the UTF-8 sequence at text[i] and its length in bytes;
// length 0 for a byte that starts no well-formed sequence (overlong forms,
// surrogates and values past U+10FFFF included).
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length);

} // namespace testframe
