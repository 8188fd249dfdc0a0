// Every user-visible text of the controls: by a key of the DTM's language
// table, or by a numeric UI text id ("UI_TEXT_" and the id). A text of "##"
// followed by the key marks a key the DTM does not know.
//
// Lives on: the control's apartment thread. Implemented by CTextProvider.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class ITextResource
{
public:
    virtual ~ITextResource() = default;

    virtual _bstr_t GetText(const _bstr_t& key) = 0;
    virtual _bstr_t GetText(LONG id) = 0;
};
