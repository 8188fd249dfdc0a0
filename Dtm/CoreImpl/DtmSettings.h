// CDtmSettings: the DTM's folder and what its settings file sets there (the
// log's file name, level and truncation, the cyclic interval of the online
// views), the logger's configuration built from them, and the texts'
// language read from the folder's language file.
//
// Rules:
// - Read once, at the DTM object's Initialize, before the adapter starts:
//   the folder is the module's, the file is read once per process while it
//   stays as it is (CSettingsFile). A file that cannot be read leaves what
//   was read (defaults: no log settings, 10000 ms); no logger exists yet, so
//   nothing is logged.
// - The log lives in the per-user application-data folder, named by the
//   part of the configured file name after its first backslash; building
//   the configuration creates that folder.
// - A language the language file does not hold gives the default texts
//   (1033) and a log entry; the open controls are told each change of the
//   language (NotifyDtmInfo).
//
// Lock: none. The folder and the log settings are written before the
// adapter starts and only read afterwards; the cyclic interval is an atomic
// (read by the items on any thread).
// Lives on: the frame's thread (Read, ConfigureLogger, SetLanguage); any
// thread (the readers).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <atomic>

class IControlNotification;

class CDtmSettings
{
public:
    // `controls`: told that the language changed.
    explicit CDtmSettings(IControlNotification& controls) : m_controls(controls) {}
    CDtmSettings(const CDtmSettings&) = delete;
    CDtmSettings& operator=(const CDtmSettings&) = delete;

    // The module's folder (null: the program's), then the settings file in it.
    void Read(HMODULE module);
    // The DTM's folder, ending in a backslash (empty before Read).
    const _bstr_t& Folder() const noexcept { return m_folder; }
    // The online views' cyclic interval in milliseconds.
    ULONG CyclicInterval() const noexcept { return m_cyclicInterval.load(); }
    // The logger's Configuration element (XML-escaped texts); creates the log folder.
    _bstr_t LoggerConfiguration() const;
    // Configures the process's logger unless it is configured already (the
    // folder is then not created again). Never throws: a logger that cannot
    // be configured stays silent; nobody is told.
    void ConfigureLogger() noexcept;
    // The texts of the decimal language id, or the default texts when the
    // language file does not hold it; other failures are passed on.
    void SetLanguage(const _bstr_t& languageId);

private:
    IControlNotification& m_controls;
    _bstr_t m_folder;
    _bstr_t m_logFileName;
    _bstr_t m_logLevel;
    _bstr_t m_truncate;
    std::atomic<ULONG> m_cyclicInterval{10000};
};
