// The application-data folder of a whole test process (the DTM's settings and
// log). The DTM library reads KR70_APPDATA once per process, with its first
// object, and writes its log there from then on: every fixture of one test
// program must name this one folder, or a fixture that runs after another in
// the same process reads a log the DTM no longer writes.
#pragma once

#include "support/TempFolder.h"

#include <cstdlib>

namespace modtest
{

inline const testsupport::TempFolder& ProcessAppData()
{
    static const testsupport::TempFolder folder("kr70-appdata");
    static const bool chosen = ::setenv("KR70_APPDATA", folder.Path().c_str(), 1) == 0;
    (void)chosen;
    return folder;
}

} // namespace modtest
