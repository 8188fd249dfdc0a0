// CSettingsFile: what the DTM's settings file (XML/DTMSettings.xml beside the
// library) sets, read once per process and shared by every DTM object that
// names the same file while it stays unchanged; each object copies the values
// into its own settings.
//
// Rules:
//  - Read loads the file as the XML loader does (without validation) and
//    takes, in this order, the logger's LogLevel, LogFilename and Truncate
//    (each attribute must be present) and the cyclic reading's TimeInterval
//    (a number; 0 is no value). The first failure (a file that does not load,
//    a missing attribute, an interval that is no number) ends the reading:
//    what was taken before it stays, nothing after it is taken, and nobody is
//    told (there is no logger yet). A value not taken is absent.
//  - What a file gave is kept and taken again while the file is unchanged,
//    by the rules of CStampedFiles (Framework/StampedFiles.h), which also
//    holds the lock; the values kept are immutable.
//
// Lives on: any thread.
#pragma once

#include "Platform/ComDef.h"

#include <memory>
#include <optional>

class CSettingsFile
{
public:
    struct Values
    {
        std::optional<_bstr_t> logLevel;
        std::optional<_bstr_t> logFileName;
        std::optional<_bstr_t> truncate;
        std::optional<ULONG> cyclicInterval;
    };

    // What the file at the absolute path sets (see the rules above); never throws
    // but for a lack of memory.
    static std::shared_ptr<const Values> Read(const _bstr_t& absolutePath);

    CSettingsFile() = delete;
};
