// Helpers of the frame-relation tests: the shared test support (files and
// sample documents, the process log, the FDT schema cache of the test frame,
// exceptions) under the names these tests use.
#pragma once

#include "Platform/ComDef.h"
#include "support/Exceptions.h"
#include "support/ProcessLog.h"
#include "support/SchemaCache.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace frametest
{
using testsupport::CatchBaseException;
using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::SampleDocument;
using testsupport::SchemaCacheScope;
using testsupport::SourcePath;
using testsupport::Utf8;
} // namespace frametest
