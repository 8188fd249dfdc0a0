// Where the test frame keeps the data set of its device instance: a file in
// the work folder named after the system tag, written whole through
// ReplaceFile (FileReplace.h).
//
// Pure functions, any thread.
#pragma once

#include <string>

namespace testframe
{

// The file of the data set of the device instance `systemTag` in the work
// folder: the tag with '/', '\\', ':', control characters (C0, DEL, C1) and
// invisible format characters (bidirectional controls among them) replaced
// by '_', then ".kr70data" (UTF-8).
std::string DataSetFileName(const std::u16string& systemTag);
// Why the system tag cannot name a device instance of this frame (empty,
// or its data set's file name longer than `nameLimit` bytes); empty when it can.
std::string CheckSystemTag(const std::u16string& systemTag, long nameLimit);

} // namespace testframe
