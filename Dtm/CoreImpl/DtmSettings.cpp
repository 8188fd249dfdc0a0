#include "Dtm/CoreImpl/DtmSettings.h"

#include "Contracts/ControlNotifications.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/SettingsFile.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/XMLUtilities.h"

#include <memory>
#include <string>

namespace
{
constexpr WCHAR kSettingsFile[] = u".\\XML\\DTMSettings.xml";
constexpr WCHAR kLanguageFile[] = u".\\NLS\\Language.xml";
constexpr WCHAR kLogFolder[] = u"Zenvard\\DTMlogging";
constexpr WCHAR kDefaultLanguage[] = u"1033";

// The text after the first backslash of the name, or the whole name.
_bstr_t AfterFirstBackslash(const _bstr_t& name)
{
    const std::u16string text(name.length() == 0 ? u"" : static_cast<const WCHAR*>(name));
    const std::size_t at = text.find(u'\\');
    return _bstr_t(at == std::u16string::npos ? text.c_str() : text.substr(at + 1).c_str());
}
} // namespace

void CDtmSettings::Read(HMODULE module)
{
    m_folder = GetModuleFolder(module);
    // No logger yet: a failure ends the reading silently, keeping what was read.
    try
    {
        const std::shared_ptr<const CSettingsFile::Values> values =
            CSettingsFile::Read(CombinePath(m_folder, _bstr_t(kSettingsFile)));
        if (values->logLevel)
            m_logLevel = *values->logLevel;
        if (values->logFileName)
            m_logFileName = *values->logFileName;
        if (values->truncate)
            m_truncate = *values->truncate;
        if (values->cyclicInterval)
            m_cyclicInterval = *values->cyclicInterval;
    }
    catch (...)
    {
    }
}

_bstr_t CDtmSettings::LoggerConfiguration() const
{
    // As on Windows 6 or later: the log lives in the per-user application-data
    // folder, named by the part of the file name after its first backslash.
    const _bstr_t name = AfterFirstBackslash(m_logFileName);
    const _bstr_t folder = GetAppDataFolder() + _bstr_t(u"\\") + _bstr_t(kLogFolder);
    const _bstr_t path = CombinePath(folder, name);
    CreateDirectoryPath(folder);
    return _bstr_t(u"<Configuration outFile='") + CXMLUtilities::EscapeAttributeText(path) + _bstr_t(u"' truncate='") +
           CXMLUtilities::EscapeAttributeText(m_truncate) + _bstr_t(u"' logLevel='") +
           CXMLUtilities::EscapeAttributeText(m_logLevel) + _bstr_t(u"'/>");
}

void CDtmSettings::ConfigureLogger() noexcept
{
    try
    {
        // The process's logger is configured by its first object; the
        // configuration (and the log folder's check) is not made again.
        CLogger* logger = GetLogger();
        if (!logger->IsConfigured())
            logger->Configure(LoggerConfiguration());
    }
    catch (...)
    {
    }
}

void CDtmSettings::SetLanguage(const _bstr_t& languageId)
{
    if (GetLanguageSupport()->GetLanguage() == languageId)
        return;
    const _bstr_t file = CombinePath(m_folder, _bstr_t(kLanguageFile));
    CBaseException failure;
    try
    {
        GetLanguageSupport()->SetLanguageFromFile(file, languageId, true);
    }
    KR70_CATCH_CAPTURE(failure, u"CDtmSettings::SetLanguage")
    if (failure.IsSet())
    {
        if (failure.GetErrorCode() != ErrorLanguageNotSupported)
            failure.Rethrow(KR70_POSITION(u"CDtmSettings::SetLanguage"));
        // A language the file does not hold: the default texts instead.
        GetLanguageSupport()->SetLanguageFromFile(file, _bstr_t(kDefaultLanguage), true);
        CoreParts::LogCaptured(KR70_POSITION(u"CDtmSettings::SetLanguage"), failure);
    }
    m_controls.NotifyAll(NotifyDtmInfo, _bstr_t(u"<DTMInfo languageChanged='1'/>"));
}
