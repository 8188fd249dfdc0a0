/*
 * Loads a settings file into a set of optional values and shares the result by path. Read passes
 * ReadValues as the loader to one process-wide CStampedFiles, so the XML is parsed only when that
 * object asks for it.
 */
#include "Dtm/CoreImpl/SettingsFile.h"

#include "Common/Conversions.h"
#include "Framework/StampedFiles.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
// The values in the order they are taken; the first failure ends it.
CSettingsFile::Values ReadValues(const _bstr_t& path)
{
    // Declared outside the try, so each value already assigned survives a later throw.
    CSettingsFile::Values values;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromFile(path, false);
        if (IXMLDOMNodePtr logger = document->selectSingleNode(_bstr_t(u"//add[@key='Logger']")))
        {
            values.logLevel = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"LogLevel"), true);
            // A missing LogFilename, for example, keeps logLevel but leaves truncate and
            // cyclicInterval absent, because the throw skips all the steps after it.
            values.logFileName = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"LogFilename"), true);
            values.truncate = CXMLUtilities::GetAttributeValue(logger, _bstr_t(u""), _bstr_t(u"Truncate"), true);
        }
        if (IXMLDOMNodePtr cyclic = document->selectSingleNode(_bstr_t(u"//add[@key='CyclicParameterReading']")))
        {
            const UINT milliseconds = CConversions::to_uint(
                CXMLUtilities::GetAttributeValue(cyclic, _bstr_t(u""), _bstr_t(u"TimeInterval"), true), 10);
            // An interval of 500 is stored as 500, while 0 leaves cyclicInterval absent.
            if (milliseconds != 0)
                values.cyclicInterval = milliseconds;
        }
    }
    catch (...)
    {
        // What was taken before the failure stays.
    }
    return values;
}
} // namespace

std::shared_ptr<const CSettingsFile::Values> CSettingsFile::Read(const _bstr_t& absolutePath)
{
    static CStampedFiles files;
    return files.Get<Values>(absolutePath,
                             [&] { return std::make_shared<const Values>(ReadValues(absolutePath)); });
}
