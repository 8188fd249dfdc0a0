// Helpers of the FDT document tests: the shared test support (files, the
// text of the process-wide log, schema sets for the validating loader, a
// canonical form of XML texts, exceptions) under the names these tests use,
// the fixtures beside them and a recording status interface.
#pragma once

#include "Dtm/Frame/IDTMStatus.h"
#include "Platform/ComDef.h"
#include "support/Exceptions.h"
#include "support/DtmContractStubs.h"
#include "support/ProcessLog.h"
#include "support/SchemaCache.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/XmlCanonical.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace doctest
{
using testsupport::Canonical;
using testsupport::CatchBaseException;
using testsupport::LogEntry;
using testsupport::LogTail;
using testsupport::ReadFile;
using testsupport::ReadText;
using testsupport::SourcePath;
using testsupport::StandardErrorOf;
using testsupport::TempFolder;
using testsupport::UseSchemaSet;
using testsupport::Utf8;
using testsupport::WriteFile;

std::string FixturePath(const std::string& relative); // below tests/Dtm/Documents/data

// A status interface with settable answers (tag, FDT version, state);
// everything else is inert.
using FakeStatus = testsupport::StubStatus;

} // namespace doctest
