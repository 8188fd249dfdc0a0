// What the device model's other sub-rooms use of one kind of primitive
// parameter's value, each kind a facet of its own: CNumericFacet (ranges and
// formats), CEnumFacet (the possible values), CBitEnumFacet (the bits) and
// CTextFacet (the length). A primitive parameter answers the typed query of
// its kind (CPrimitiveParameter::AsNumeric, AsEnum, AsBitEnum, AsText) with
// its facet and every other query with an empty one; a facet is true when it
// is not empty, as a pointer is when it is not null.
//
// A facet, not a further base of the parameter classes: a base would cost
// every parameter of both memories a pointer, while a facet is a pointer
// that lives as long as the caller's expression. It names only what its
// callers use; the rest of the class stays in this sub-room.
//
// Lives on: the thread that uses the memory, as the parameter (no lock). A
// facet lives no longer than its parameter; a call on an empty facet is a
// call through a null pointer.
//
// Failure behaviour: as the parameter's own functions (GetBitValueAt throws
// std::runtime_error "Invalid index" beyond the list).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CBitEnumParameter;
class CEnumParameter;
class CNumericParameter;
class CNumericRange;
class CStringParameter;

class CNumericFacet
{
public:
    CNumericFacet() = default;
    explicit CNumericFacet(CNumericParameter& parameter) : m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    // The first range's limits in engineering units, formatted.
    _bstr_t GetMinimumText() const;
    _bstr_t GetMaximumText() const;
    // One limit of a range as GetMinimumText and GetMaximumText show the first's.
    _bstr_t RangeLimitText(const CNumericRange& range, bool maximum) const;
    // The ranges in order (null: none), owned by the parameter or its shared options.
    const CNumericRange* GetRanges() const;
    bool IsFullRange() const;
    // True when the value is within the ranges; otherwise `message` says why.
    bool ValidateValue(_bstr_t& message) const;
    const _bstr_t& GetDisplayFormat() const;
    const _bstr_t& GetEditFormat() const;

private:
    CNumericParameter* m_pParameter = nullptr;
};

class CEnumFacet
{
public:
    CEnumFacet() = default;
    explicit CEnumFacet(CEnumParameter& parameter) : m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    LONG GetPossibleValueCount() const;
    // The value of the entry at `index` in the width of the type (8 or 16
    // bits for the 8- and 16-bit enumerations); false beyond the list.
    bool PossibleValueAt(LONG index, ULONG& value) const;
    // The label / help key of the first entry with the value, or "UNKNOWN_VALUE".
    _bstr_t LabelOf(ULONG value) const;
    _bstr_t HelpOf(ULONG value) const;
    // The position of the first entry holding the current value; 0 when none does.
    LONG GetCurrentValueIndex() const;
    _bstr_t GetCurrentValueLabel() const;

private:
    CEnumParameter* m_pParameter = nullptr;
};

class CBitEnumFacet
{
public:
    CBitEnumFacet() = default;
    explicit CBitEnumFacet(CBitEnumParameter& parameter) : m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    LONG GetBitCount() const;
    // The bit of the entry at `index`; throws beyond the list.
    LONG GetBitValueAt(LONG index) const;
    // The bit of the entry at `index` in the width of the type, for the 8- and
    // 32-bit bit enumerations (the ones the export writes); false beyond the
    // list and for the 16- and 24-bit ones.
    bool PossibleBitAt(LONG index, ULONG& bit) const;
    _bstr_t GetBitLabel(ULONG bit) const;
    _bstr_t GetBitHelp(ULONG bit) const;
    // 2 for a bit without entry.
    LONG GetBitStatus(ULONG bit) const;
    // 1: the bits are shown as LEDs.
    LONG GetPresentation() const;

private:
    CBitEnumParameter* m_pParameter = nullptr;
};

class CTextFacet
{
public:
    CTextFacet() = default;
    explicit CTextFacet(CStringParameter& parameter) : m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    // The length in characters.
    LONG GetLength() const;

private:
    CStringParameter* m_pParameter = nullptr;
};
