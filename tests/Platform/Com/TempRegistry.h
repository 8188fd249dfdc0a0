// The Com tests use the shared registry fixture of tests/support.
#pragma once

#include "support/TempRegistry.h"

using testsupport::TempRegistry;
