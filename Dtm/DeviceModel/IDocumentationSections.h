// The sections of the documentation service's documents: the device model's
// own documentation service answers this besides IDocumentationService
// (found with dynamic_cast).
//
// Lives on: the frame's thread (device-type dependent set-up).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDocumentationSections
{
public:
    virtual ~IDocumentationSections() = default;

    // Adds a documentation section that belongs to the function.
    virtual void AddSection(LONG functionId, LONG sectionNumber, const _bstr_t& label, const _bstr_t& sectionName) = 0;
};
