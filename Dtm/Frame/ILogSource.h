// ILogSource: the source a part or a request of the DTM names in its log
// entries: the DTM tag. The DTM object (CDTMBase) implements it.
//
// Rules: never throws; answers "" when the tag cannot be had. Trace writes
// the level-5 entry an FDT operation writes first and never throws either.
// Lock: the implementation's (the tag's own small lock).
// Lives on: any thread.
#pragma once

#include "Framework/Logger.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class ILogSource
{
public:
    virtual ~ILogSource() = default;

    virtual _bstr_t LogSource() noexcept = 0;

    // The level-5 entry every FDT operation writes first: source the DTM
    // tag, the given position, message and details empty.
    void Trace(const _bstr_t& position) noexcept
    {
        constexpr LONG kLevelLibraryTrace = 5;
        try
        {
            GetLogger()->Log(kLevelLibraryTrace, LogSource(), position, _bstr_t(u""), _bstr_t(u""));
        }
        catch (...)
        {
            // Tracing never fails the traced call.
        }
    }
};
