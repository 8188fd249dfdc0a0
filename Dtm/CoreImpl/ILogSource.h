// ILogSource: the source a part or a request of the DTM core names in its
// log entries: the DTM tag.
//
// Rules: never throws; answers "" when the tag cannot be had.
// Lock: the implementation's (the tag's own small lock).
// Lives on: any thread.
#pragma once

#include "Platform/ComDef.h"

class ILogSource
{
public:
    virtual ~ILogSource() = default;

    virtual _bstr_t LogSource() noexcept = 0;
};
