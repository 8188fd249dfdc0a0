// Documentation and printing of the DTM's functions.
//
// Lives on: the frame's thread and the DTM worker (print requests).
//
// Failure behaviour: RequestPrinting and RegisterFunctionDocumentation show
// their failures to the user and do not raise; GetDocumentation answers an
// empty text when the function id cannot be read.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDocumentationService
{
public:
    virtual ~IDocumentationService() = default;

    // Asks the frame to print that function's documentation.
    virtual void RequestPrinting(LONG functionId) = 0;
    // Stores the user documentation text for a known function; false for an
    // id that no function has.
    virtual bool RegisterFunctionDocumentation(ULONG functionId, const _bstr_t& text) = 0;
    // The documentation of the function named by the function-call document,
    // with or without the online values.
    virtual _bstr_t GetDocumentation(const _bstr_t& functionCall, bool withOnlineData) = 0;
};
