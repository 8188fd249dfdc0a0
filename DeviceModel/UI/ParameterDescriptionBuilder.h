// CParameterDescriptionBuilder: the "ControlData" element of a parameter of
// one memory (see IParameterDescriptionBuilder.h), written as text
// (CElementText) without a DOM. It reads the parameter
// model and changes no value (it may create a numeric parameter's default
// options). Texts are translated by key with GetText.
//
// Online availability: in an online memory a value whose time of last
// change lies more than the cyclic interval (10 s at construction, strict
// comparison) before now, or whose value-available flag is false, is
// described with available='0'. The clock is injectable for tests.
//
// Lives on: the request's thread; no lock, no state between requests besides
// the memory, the interval and the clock.
//
// Failure behaviour: GetParameterDescription catches every failure (for
// example a parameter without an engineering value), logs it at level 1 with
// its position and answers "<ControlData />". FillDescription lets failures
// reach its caller.
#pragma once

#include "DeviceModel/UI/IParameterDescriptionBuilder.h"
#include "Platform/MsXml.h"

#include <functional>

class CElementText;
class IParameter;
class IPrimitiveParameter;

class CParameterDescriptionBuilder : public ICustomParameterDescriptionBuilder
{
public:
    // Seconds since 1970 (UTC), the time base of the parameters' time stamps.
    using Clock = std::function<LONGLONG()>;

    explicit CParameterDescriptionBuilder(IVirtualMemory* memory);

    using ICustomParameterDescriptionBuilder::GetParameterDescription;
    _bstr_t GetParameterDescription(ULONG parameterId, bool enabled) override;
    bool DescribeInto(ULONG parameterId, bool enabled, CElementText& element) override;
    void SetMemory(IVirtualMemory* memory) override { m_pMemory = memory; }
    void SetCyclicInterval(LONG seconds) override { m_cyclicInterval = seconds; }
    _bstr_t GetParameterDescription(ULONG parameterId, LONG& descriptionKind) override;

    // Fills an existing "ControlData" element: the common attributes,
    // "parameterType" and, for a primitive parameter, its own attributes and
    // children. Applies neither the availability rules nor an enabled flag.
    void FillDescription(IXMLDOMElementPtr element, IParameter& parameter);
    void FillDescription(CElementText& element, IParameter& parameter);
    // The description kind of the parameter with the id (4 when unknown).
    LONG GetDescriptionKind(ULONG parameterId);

    LONG GetCyclicInterval() const { return m_cyclicInterval; }
    // Replaces the clock (the system clock by default).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The "valueType" and "parameterType" texts.
    static _bstr_t ValueTypeName(ULONG valueType);
    static _bstr_t ParameterTypeName(LONG kind);
    // The "timestamp" text: hour, minute, second and 0, four characters each.
    static _bstr_t TimestampText(LONGLONG seconds);

protected:
    // Hooks for value types this builder does not know: nothing, and kind 4.
    virtual void AddCustomTypeData(IPrimitiveParameter& parameter, CElementText& element);
    virtual LONG GetCustomDescriptionKind(IPrimitiveParameter& parameter);

private:
    void FillPrimitive(CElementText& element, IPrimitiveParameter& parameter);
    bool IsOutdated(IParameter& parameter);

    IVirtualMemory* m_pMemory;
    LONG m_cyclicInterval = 10;
    Clock m_clock;
};
