// A primitive parameter (kind EPrimitive, a value of its own) as the device
// model's users see it beside the parameter itself: the kind of value, how the
// user interface and the export show it, whether the device delivered it, the
// parameters read with it, the edit actions and the typed queries of the kind
// (ParameterFacets.h). IParameter::AsPrimitive and
// IVirtualMemory::GetPrimitiveParameter hand it out; AsParameter leads back to
// the byte view and the texts.
//
// One line of inheritance with IParameterAction (the device methods around
// edits, reads and writes): every DTM object holds each parameter twice
// (online and offline memory), and a contract of its own beside it would add
// an interface table pointer to every parameter object.
//
// Lives on: the thread that uses the memory. The available mark is written by
// the worker (device replies) and read by the frame's thread, and the value
// state changes with the user's edits: both are read and written under the
// memory's values lock (IVirtualMemory::ValuesLock). The rest is fixed once
// the device model is initialised.
//
// Failure behaviour: the edit actions log their failures and answer false;
// nothing here throws.
#pragma once

#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/ParameterFacets.h"
#include "Platform/WinTypes.h"

#include <vector>

class IPrimitiveParameter : public IParameterAction
{
public:
    // The parameter this is (the same object).
    virtual IParameter& AsParameter() = 0;

    // EValueType (Contracts/ParameterTypes.h).
    virtual ULONG GetType() const = 0;
    // EParameterHandling (Contracts/ParameterTypes.h).
    virtual LONG GetHandling() const = 0;
    virtual bool IsVisible() const = 0;
    // A value the device changes by itself (refreshed while online).
    virtual bool IsDynamic() const = 0;
    // 0 undefined, 1 input, 2 output (the process channel's signal).
    virtual LONG GetSignalType() const = 0;
    // False once a reply lacked the value, true again when one brought it.
    virtual bool IsAvailable() const = 0;
    virtual void SetAvailable(bool available) = 0;
    // The last value was an 8-bit enumeration's choice the user set as text
    // (the re-read of related values after a write skips it).
    virtual bool IsSetFromText() const = 0;

    // The parameter whose value is this one's unit; null when there is none.
    virtual IPrimitiveParameter* GetUnitParameter() const = 0;
    // The parameters re-read (and notified) when this one's value changes, in
    // the order they were added.
    virtual const std::vector<IPrimitiveParameter*>& GetRelatedParameters() const = 0;

    // The device methods of an edit (IParameterAction names them).
    virtual bool ExecutePreEditAction() = 0;
    virtual bool ExecutePostEditAction() = 0;

    // The typed queries of the kind of value: the kind's own facet, every
    // other answer empty.
    virtual CNumericFacet AsNumeric() = 0;
    virtual CEnumFacet AsEnum() = 0;
    virtual CBitEnumFacet AsBitEnum() = 0;
    virtual CTextFacet AsText() = 0;
};
