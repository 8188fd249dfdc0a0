// The builders of the "ControlData" element of one parameter: everything a
// control needs to show and edit it (tag, texts, value, unit, access, state,
// time of the value, value and parameter type) with its range, choices or
// bits as children.
//
// `EDescriptionKind` tells the control which descriptor to build:
// 0 numeric, 1 string, 2 enumeration, 3 bit enumeration, 4 none,
// 5 structured, 6 date or time.
//
// Lives on: the thread of the request (the UI service's callers); no lock.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CElementText;
class IVirtualMemory;

enum EDescriptionKind : LONG
{
    DescriptionKind_Numeric = 0,
    DescriptionKind_String = 1,
    DescriptionKind_Enumeration = 2,
    DescriptionKind_BitEnumeration = 3,
    DescriptionKind_None = 4,
    DescriptionKind_Structured = 5,
    DescriptionKind_DateOrTime = 6,
};

class IParameterDescriptionBuilder
{
public:
    virtual ~IParameterDescriptionBuilder() = default;

    // The "ControlData" text of the parameter, or "<ControlData />" when
    // there is none; enabled = false forces "enabled" to "0". Never throws.
    virtual _bstr_t GetParameterDescription(ULONG parameterId, bool enabled) = 0;
    // The same description as an element, for a caller that assembles
    // several into one answer: true when `element` holds it (a description
    // of "<ControlData />" leaves an element without attributes), false when
    // this builder answers text only (the default).
    virtual bool DescribeInto(ULONG /*parameterId*/, bool /*enabled*/, CElementText& /*element*/) { return false; }
    // The memory whose parameters later descriptions read (not owned).
    virtual void SetMemory(IVirtualMemory* memory) = 0;
    // Seconds after which an online value counts as outdated.
    virtual void SetCyclicInterval(LONG seconds) = 0;
};

class ICustomParameterDescriptionBuilder : public IParameterDescriptionBuilder
{
public:
    using IParameterDescriptionBuilder::GetParameterDescription;
    // Stores the description kind, then answers the description (enabled).
    virtual _bstr_t GetParameterDescription(ULONG parameterId, LONG& descriptionKind) = 0;
};
