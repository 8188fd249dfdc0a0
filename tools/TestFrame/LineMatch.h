// The few line formats the test frame reads back, matched by hand: the
// header of an entry of the DTM's log, a number after a fixed text in an
// entry, and the channel's reply and failure lines. Each matcher gives
// exactly what the pattern in its comment gives under the ECMAScript rules
// of std::regex in the classic locale ("\d" is an ASCII digit, "." any byte
// but LF and CR), at a small part of the cost: the frame runs them over
// every line of the log the run wrote.
//
// Pure functions, any thread; the views returned point into the text given.
#pragma once

#include <string_view>

namespace testframe
{

// regex_match of ^\[\d{4}-\d{2}-\d{2} [ \d]\d:\d{2}:\d{2}\.\d{3}\] \[TID=\d+\] (.*)$
// `rest` is the first sub-match.
bool MatchLogEntryHeader(std::string_view line, std::string_view& rest);

// regex_search of PREFIX(\d+) (PREFIX taken literally): the leftmost place
// where `prefix` is followed by a digit; `digits` is the sub-match.
bool SearchNumberAfter(std::string_view text, std::string_view prefix, std::string_view& digits);

// regex_match of
// ^command (\d+): response code (\d+), device status 0x([0-9A-Fa-f]{2})(.*)$
struct ReplyLine
{
    std::string_view command, code, status, tail;
};
bool MatchReplyLine(std::string_view line, ReplyLine& reply);

// regex_match of ^command (\d+): the device reports a communication error
// 0x([0-9A-Fa-f]{2}), device status 0x([0-9A-Fa-f]{2})(.*)$
struct FailureLine
{
    std::string_view command, error, status, tail;
};
bool MatchFailureLine(std::string_view line, FailureLine& failure);

} // namespace testframe
