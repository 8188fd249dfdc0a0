// A parameter of a parameter memory as every user of a memory sees it: what
// CParameterBase (the device model's parameter classes) implements, so that
// the DTM object and the services reach parameters without the concrete
// classes. A primitive parameter (kind EPrimitive, a value of its own) also
// answers IParameterAction, found with dynamic_cast.
//
// What a user needs of one kind only it asks for with a typed query instead
// of a cast down to the device model's classes: AsPrimitive (the primitive
// parameter's contract, IPrimitiveParameter.h, whose own typed queries answer
// its kind of value) and
// GetElement (an index array's element or a collection's member). A query
// costs no parameter a byte: it is a function of the one table the parameter
// has already.
//
// Kinds (eParameterType, Contracts/ParameterTypes.h): EPrimitive,
// EReferenceStruct (the standard collection), EHartIndexArray.
//
// One interface in one line of inheritance: every DTM object holds each
// parameter twice (online and offline memory), and each further base would
// add an interface table pointer to every parameter object. Its parts:
// - the byte view the HART command assembly uses (SetData, GetSize, GetData);
// - the value wrapper (GetValueWrapper), owned by the parameter;
// - the texts as the user interface shows and edits them.
//
// Failure behaviour: parameters without a value of their own (index arrays,
// collections) throw a std::exception with the translated
// "DATATYPE_UNSUPPORTED_OPERATION" from the byte view, the value wrapper and
// the engineering value. SetFromEngineeringValue reports a bad text by
// answering false with a translated error text; only the 24-bit integer kinds
// let a range error through.
//
// Lives on: the thread that uses the memory; parameters take no lock.
#pragma once

#include "Platform/ComDef.h"
#include "Contracts/ParameterTypes.h"
#include "Platform/WinTypes.h"

// The standard HART parameters, which every memory of a HART device model
// holds beside the transmitter's own: the field device status, the polling
// address and the tag.
inline constexpr ULONG kDeviceStatusParameter = 0;
inline constexpr ULONG kPollingAddressParameter = 1;
inline constexpr ULONG kTagParameter = 2;

class IPrimitiveParameter;
class IValueWrapper;

class IParameter
{
public:
    virtual ~IParameter() = default;

    // ---- The byte view ----
    // Writes the bytes as a value from the device: only when they differ from
    // the main buffer, and the relations that follow a device value run.
    virtual bool SetData(const BYTE* data) = 0;
    // The value's byte count.
    virtual ULONG GetSize() = 0;
    // The value's bytes in the memory's main buffer.
    virtual const BYTE* GetData() = 0;

    // ---- The value wrapper ----
    virtual IValueWrapper* GetValueWrapper() = 0;

    // ---- The texts ----
    virtual _bstr_t GetEngineeringValue() = 0;
    // Converts, checks and stores the text; false with the reason in `error`.
    virtual bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) = 0;
    // The translated fixed unit, else the unit parameter's current value text, else "".
    virtual _bstr_t GetUnitText() = 0;
    // The help and label keys (untranslated).
    virtual _bstr_t GetHelp() = 0;
    virtual _bstr_t GetLabel() = 0;

    // ---- The parameter ----
    // The same bytes as GetData.
    virtual const BYTE* GetRawData() = 0;
    virtual LONG GetKind() = 0;
    // "<AdditionalDescription/>".
    virtual _bstr_t GetAdditionalDescription() = 0;

    virtual ULONG GetId() const = 0;
    // The device-description name, such as "pressureValue".
    virtual const _bstr_t& GetName() const = 0;
    virtual void SetLabel(const _bstr_t& key) = 0;
    virtual void SetHelp(const _bstr_t& key) = 0;
    // Seconds since 1970 (UTC) of the parameter's creation or of the last
    // value that arrived from the device.
    virtual LONGLONG GetTimeOfLastChange() const = 0;

    // ---- Typed queries ----
    // This parameter as the primitive one it is (kind EPrimitive), or null.
    virtual IPrimitiveParameter* AsPrimitive() { return nullptr; }
    // The element of an index array (kind EHartIndexArray) under the index
    // value, or the member of a standard collection (EReferenceStruct) under
    // the member id, as their own lookups answer (one that has none there
    // throws); null from every other kind.
    virtual IParameter* GetElement(ULONG /*index*/) { return nullptr; }
    // False when the control-data builder is not to mark the online value
    // unavailable (an outdated or not received value shown as it is).
    virtual bool ChecksAvailability() const { return true; }
};
