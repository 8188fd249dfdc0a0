// The text report of a caught COM error, used as the description of framework
// exceptions made from `_com_error` and as the details of their log entries:
//
//   "Report:\n"
//   "Description: " <description of the attached error information> "\n"
//   "Error Message: " <the platform's text for the HRESULT> "\n"
//   "Source: " <source of the attached error information> "\n"
//
// Description and source are empty when no error information is attached.
#pragma once

#include "Platform/ComDef.h"

_bstr_t FormatComErrorReport(const _com_error& error);
