/*
 * Builds the report one newline-terminated line at a time, so an empty value still leaves its
 * label in place.
 */
#include "Framework/ComErrorReport.h"

_bstr_t FormatComErrorReport(const _com_error& error)
{
    _bstr_t report(u"Report:\n");
    report += _bstr_t(u"Description: ") + error.Description() + _bstr_t(u"\n");
    report += _bstr_t(u"Error Message: ") + _bstr_t(error.ErrorMessage()) + _bstr_t(u"\n");
    report += _bstr_t(u"Source: ") + error.Source() + _bstr_t(u"\n");
    return report;
}
