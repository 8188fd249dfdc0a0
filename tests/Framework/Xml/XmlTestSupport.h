// Helpers of the framework's XML tests: the shared test support (temporary
// folders, files, the text of the process-wide log, exceptions) under the
// names these tests use, and the fixtures beside them.
#pragma once

#include "support/Exceptions.h"
#include "support/ProcessLog.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <string>

namespace xmltest
{
using testsupport::CatchBaseException;
using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempFolder;
using testsupport::Utf8;
using testsupport::WriteFile;

// A fixture file beside these tests.
std::string FixturePath(const std::string& relative);
} // namespace xmltest
