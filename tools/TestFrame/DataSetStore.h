// Where the test frame keeps the data set of its device instance: a file in
// the work folder named after the system tag, written whole through
// ReplaceFile (FileReplace.h).
//
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace testframe
{

// The file of the data set of the device instance whose system tag the
// user gave as `tagText` (UTF-8 as typed) in the work folder: the tag with
// '/', '\\', ':', control characters (C0, DEL, C1), invisible format
// characters (bidirectional controls among them) and each byte that is no
// part of UTF-8 replaced by '_', then ".kr70data".
std::string DataSetFileName(std::string_view tagText);
// Why the system tag cannot name a device instance of this frame (empty,
// or its data set's file name longer than `nameLimit` bytes); empty when it can.
std::string CheckSystemTag(std::string_view tagText, long nameLimit);

} // namespace testframe
