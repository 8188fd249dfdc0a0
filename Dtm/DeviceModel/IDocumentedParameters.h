// The device model's part of a printed document: the values a function's
// documentation shows, as the device model holds and formats them. The DTM's
// documentation service (Dtm/Print/DocumentationService.h) asks for them and
// writes the document; nothing here calls back into the DTM.
//
// Lives on: the caller's thread (the documentation service's, the DTM worker
// for documents); no lock of its own (the memories and the communication
// service guard their own state).
//
// Failure behaviour: no operation raises. A failed read is logged through the
// framework logger and ends the reading; a parameter that fails part way is
// logged through the device-model logger and answered with what was read
// before the failure.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <utility>
#include <vector>

class IVirtualMemory;

// One parameter as a document shows it: `shown` false leaves it out (no such
// parameter, not a visible primitive one, or its name or value could not be
// read); the unit when not empty; the limited ranges as (lower, upper) texts.
struct SDocumentedParameter
{
    bool shown = false;
    _bstr_t name;
    _bstr_t display;
    _bstr_t unit;
    std::vector<std::pair<_bstr_t, _bstr_t>> ranges;
};

class IDocumentedParameters
{
public:
    virtual ~IDocumentedParameters() = default;

    // Reads from the device, in order, each of `ids` that `memory` holds and
    // whose value was last changed more than 10 seconds ago (a change stamp in
    // the future never counts as old). False at the first failed read (the
    // rest is not read), true otherwise.
    virtual bool ReadOutdatedValues(IVirtualMemory* memory, const std::vector<ULONG>& ids) = 0;
    // Parameter `id` of `memory` (null: none) as the document shows it.
    virtual SDocumentedParameter Describe(IVirtualMemory* memory, ULONG id) = 0;
};
