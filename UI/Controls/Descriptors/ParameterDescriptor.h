// Parameter descriptors: the control libraries' object form of the
// <ControlData> document the DTM returns for one parameter (label, tooltip,
// value text, unit, name, value type, parameter type and time stamp), with one
// class per kind of parameter derived from CParameterDescriptor.
//
// Lives on: the control's user-interface thread; no locking. The DTM calls are
// synchronous COM calls into the DTM object of the same apartment.
// Failure behaviour: a failing DTM call raises its _com_error; a control data
// text that does not load or has no <ControlData> element changes nothing; a
// bad time stamp raises the conversion error of CConversions (see each class).
#pragma once

#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Contracts/ParameterTypes.h"

// Value types (./@valueType) and parameter types (./@parameterType), compared
// in lower case: EValueType and eParameterType of Contracts/ParameterTypes.h.

// The four groups of ./@timestamp, each cut to its low 16 bits.
struct ParameterTimestamp
{
    USHORT hour = 0;
    USHORT minute = 0;
    USHORT second = 0;
    ULONG millisecond = 0;
};

class IParameterDescription
{
public:
    virtual ~IParameterDescription() = default;
    virtual const _bstr_t& GetLabel() const = 0;
    virtual const _bstr_t& GetTooltip() const = 0;
    virtual const _bstr_t& GetValue() const = 0;
    virtual const _bstr_t& GetUnit() const = 0;
    virtual const _bstr_t& GetName() const = 0;
    virtual EValueType GetValueType() const = 0;
    virtual eParameterType GetParameterType() const = 0;
    // Asks the DTM again for the parameter's control data and parses it.
    virtual void Refresh(LONG uiKind) = 0;
    virtual const ParameterTimestamp& GetTimestamp() const = 0;
};

class CParameterDescriptor : public IParameterDescription
{
public:
    CParameterDescriptor(LONG parameterId, IParameterAccess* parameterAccess);
    CParameterDescriptor(const CParameterDescriptor&) = delete;
    CParameterDescriptor& operator=(const CParameterDescriptor&) = delete;

    const _bstr_t& GetLabel() const override { return m_label; }
    const _bstr_t& GetTooltip() const override { return m_tooltip; }
    const _bstr_t& GetValue() const override { return m_value; }
    const _bstr_t& GetUnit() const override { return m_unit; }
    const _bstr_t& GetName() const override { return m_name; }
    EValueType GetValueType() const override { return m_valueType; }
    eParameterType GetParameterType() const override { return m_parameterType; }
    const ParameterTimestamp& GetTimestamp() const override { return m_timestamp; }

    LONG GetParameterId() const { return m_parameterId; }

    // Parses what the DTM returns as the parameter's control data now.
    void Refresh(LONG uiKind) override;
    // The control data of the kind of parameter: the common attributes, then
    // its own (ParseOwn); a text that does not load or has no ControlData
    // element changes nothing.
    virtual void Parse(const _bstr_t& controlData);

    // The value-type and parameter-type tables; throw std::invalid_argument
    // for a text outside them.
    static EValueType ToValueType(const _bstr_t& text);
    static eParameterType ToParameterType(const _bstr_t& text);

protected:
    // The kind's own part of the control data, after the common attributes.
    virtual void ParseOwn(IXMLDOMNodePtr controlData) = 0;
    // Label, unit, name, value, tooltip and time stamp, in this order. A bad
    // time stamp raises the conversion error after the texts and the groups
    // before the failing one are stored.
    void ParseCommonAttributes(IXMLDOMNodePtr controlData);
    // Parameter and value type; a text outside the tables (or any failure)
    // stores 0.
    void ParseTypes(IXMLDOMNodePtr controlData);
    // Loads the text and selects "//ControlData", then parses the common
    // attributes and the types; null when the text does not load or has no
    // such element (nothing is changed then).
    IXMLDOMNodePtr ParseCommon(const _bstr_t& controlData);
    // The control data text the DTM returns for this parameter now.
    _bstr_t FetchControlData(LONG uiKind);
    // For the derived constructors: parses a non-empty text at once, otherwise
    // asks the DTM (Refresh).
    void Load(LONG uiKind, const _bstr_t& controlData);

    IParameterAccessPtr m_parameterAccess;
    LONG m_parameterId;
    _bstr_t m_label;
    _bstr_t m_tooltip;
    _bstr_t m_value;
    _bstr_t m_unit;
    _bstr_t m_name;
    EValueType m_valueType = EUnknownValueType;
    eParameterType m_parameterType = EUnspecifiedParameterType;
    ParameterTimestamp m_timestamp;
};
