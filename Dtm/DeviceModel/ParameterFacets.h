// What the device model's users need of one kind of primitive parameter's
// value, each kind a facet of its own: CNumericFacet (ranges and formats),
// CEnumFacet (the possible values), CBitEnumFacet (the bits) and CTextFacet
// (the length). A primitive parameter answers the typed query of its kind
// (IPrimitiveParameter::AsNumeric, AsEnum, AsBitEnum, AsText) with its facet
// and every other query with an empty one; a facet is true when it is not
// empty, as a pointer is when it is not null.
//
// A facet is the parameter and its kind: one stateless object per kind of
// value (INumericKind, IEnumKind, IBitEnumKind, ITextKind), which the device
// model's parameter classes keep and hand out with themselves. So a facet
// costs no parameter a byte (a further base would cost every parameter of
// both memories a pointer), names no class of the device model, and lives
// no longer than the caller's expression.
//
// Lives on: the thread that uses the memory, as the parameter (no lock). A
// facet lives no longer than its parameter; a call on an empty facet is a
// call through a null pointer. A kind is only ever applied to a parameter of
// its own kind: the parameter pairs them, nobody else.
//
// Failure behaviour: as the parameter's own functions (GetBitValueAt throws
// std::runtime_error "Invalid index" beyond the list).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IPrimitiveParameter;

// The calls of a numeric value, applied to a numeric parameter.
class INumericKind
{
public:
    // The first range's limits in engineering units, formatted.
    virtual _bstr_t GetMinimumText(IPrimitiveParameter& parameter) const = 0;
    virtual _bstr_t GetMaximumText(IPrimitiveParameter& parameter) const = 0;
    // The ranges in order (owned by the parameter or its shared options).
    virtual LONG GetRangeCount(IPrimitiveParameter& parameter) const = 0;
    // True when the range at `index` limits neither side.
    virtual bool IsRangeUnlimited(IPrimitiveParameter& parameter, LONG index) const = 0;
    // One limit of the range at `index` as GetMinimumText and GetMaximumText
    // show the first's.
    virtual _bstr_t RangeLimitText(IPrimitiveParameter& parameter, LONG index, bool maximum) const = 0;
    virtual bool IsFullRange(IPrimitiveParameter& parameter) const = 0;
    // True when the value is within the ranges; otherwise `message` says why.
    virtual bool ValidateValue(IPrimitiveParameter& parameter, _bstr_t& message) const = 0;
    virtual const _bstr_t& GetDisplayFormat(IPrimitiveParameter& parameter) const = 0;
    virtual const _bstr_t& GetEditFormat(IPrimitiveParameter& parameter) const = 0;

protected:
    ~INumericKind() = default;
};

// The calls of an enumeration, applied to an enumeration parameter.
class IEnumKind
{
public:
    virtual LONG GetPossibleValueCount(IPrimitiveParameter& parameter) const = 0;
    // The value of the entry at `index` in the width of the type (8 or 16
    // bits for the 8- and 16-bit enumerations); false beyond the list.
    virtual bool PossibleValueAt(IPrimitiveParameter& parameter, LONG index, ULONG& value) const = 0;
    // The label / help key of the first entry with the value, or "UNKNOWN_VALUE".
    virtual _bstr_t LabelOf(IPrimitiveParameter& parameter, ULONG value) const = 0;
    virtual _bstr_t HelpOf(IPrimitiveParameter& parameter, ULONG value) const = 0;
    // The position of the first entry holding the current value; 0 when none does.
    virtual LONG GetCurrentValueIndex(IPrimitiveParameter& parameter) const = 0;
    virtual _bstr_t GetCurrentValueLabel(IPrimitiveParameter& parameter) const = 0;

protected:
    ~IEnumKind() = default;
};

// The calls of a bit enumeration, applied to a bit enumeration parameter.
class IBitEnumKind
{
public:
    virtual LONG GetBitCount(IPrimitiveParameter& parameter) const = 0;
    // The bit of the entry at `index`; throws beyond the list.
    virtual LONG GetBitValueAt(IPrimitiveParameter& parameter, LONG index) const = 0;
    // The bit of the entry at `index` in the width of the type, for the 8- and
    // 32-bit bit enumerations (the ones the export writes); false beyond the
    // list and for the 16- and 24-bit ones.
    virtual bool PossibleBitAt(IPrimitiveParameter& parameter, LONG index, ULONG& bit) const = 0;
    virtual _bstr_t GetBitLabel(IPrimitiveParameter& parameter, ULONG bit) const = 0;
    virtual _bstr_t GetBitHelp(IPrimitiveParameter& parameter, ULONG bit) const = 0;
    // 2 for a bit without entry.
    virtual LONG GetBitStatus(IPrimitiveParameter& parameter, ULONG bit) const = 0;
    // 1: the bits are shown as LEDs.
    virtual LONG GetPresentation(IPrimitiveParameter& parameter) const = 0;

protected:
    ~IBitEnumKind() = default;
};

// The calls of a text, applied to a text parameter.
class ITextKind
{
public:
    // The length in characters.
    virtual LONG GetLength(IPrimitiveParameter& parameter) const = 0;

protected:
    ~ITextKind() = default;
};

class CNumericFacet
{
public:
    CNumericFacet() = default;
    CNumericFacet(const INumericKind& kind, IPrimitiveParameter& parameter) : m_pKind(&kind), m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    _bstr_t GetMinimumText() const { return m_pKind->GetMinimumText(*m_pParameter); }
    _bstr_t GetMaximumText() const { return m_pKind->GetMaximumText(*m_pParameter); }
    LONG GetRangeCount() const { return m_pKind->GetRangeCount(*m_pParameter); }
    bool IsRangeUnlimited(LONG index) const { return m_pKind->IsRangeUnlimited(*m_pParameter, index); }
    _bstr_t RangeLimitText(LONG index, bool maximum) const
    {
        return m_pKind->RangeLimitText(*m_pParameter, index, maximum);
    }
    bool IsFullRange() const { return m_pKind->IsFullRange(*m_pParameter); }
    bool ValidateValue(_bstr_t& message) const { return m_pKind->ValidateValue(*m_pParameter, message); }
    const _bstr_t& GetDisplayFormat() const { return m_pKind->GetDisplayFormat(*m_pParameter); }
    const _bstr_t& GetEditFormat() const { return m_pKind->GetEditFormat(*m_pParameter); }

private:
    const INumericKind* m_pKind = nullptr;
    IPrimitiveParameter* m_pParameter = nullptr;
};

class CEnumFacet
{
public:
    CEnumFacet() = default;
    CEnumFacet(const IEnumKind& kind, IPrimitiveParameter& parameter) : m_pKind(&kind), m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    LONG GetPossibleValueCount() const { return m_pKind->GetPossibleValueCount(*m_pParameter); }
    bool PossibleValueAt(LONG index, ULONG& value) const
    {
        return m_pKind->PossibleValueAt(*m_pParameter, index, value);
    }
    _bstr_t LabelOf(ULONG value) const { return m_pKind->LabelOf(*m_pParameter, value); }
    _bstr_t HelpOf(ULONG value) const { return m_pKind->HelpOf(*m_pParameter, value); }
    LONG GetCurrentValueIndex() const { return m_pKind->GetCurrentValueIndex(*m_pParameter); }
    _bstr_t GetCurrentValueLabel() const { return m_pKind->GetCurrentValueLabel(*m_pParameter); }

private:
    const IEnumKind* m_pKind = nullptr;
    IPrimitiveParameter* m_pParameter = nullptr;
};

class CBitEnumFacet
{
public:
    CBitEnumFacet() = default;
    CBitEnumFacet(const IBitEnumKind& kind, IPrimitiveParameter& parameter) : m_pKind(&kind), m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    LONG GetBitCount() const { return m_pKind->GetBitCount(*m_pParameter); }
    LONG GetBitValueAt(LONG index) const { return m_pKind->GetBitValueAt(*m_pParameter, index); }
    bool PossibleBitAt(LONG index, ULONG& bit) const { return m_pKind->PossibleBitAt(*m_pParameter, index, bit); }
    _bstr_t GetBitLabel(ULONG bit) const { return m_pKind->GetBitLabel(*m_pParameter, bit); }
    _bstr_t GetBitHelp(ULONG bit) const { return m_pKind->GetBitHelp(*m_pParameter, bit); }
    LONG GetBitStatus(ULONG bit) const { return m_pKind->GetBitStatus(*m_pParameter, bit); }
    LONG GetPresentation() const { return m_pKind->GetPresentation(*m_pParameter); }

private:
    const IBitEnumKind* m_pKind = nullptr;
    IPrimitiveParameter* m_pParameter = nullptr;
};

class CTextFacet
{
public:
    CTextFacet() = default;
    CTextFacet(const ITextKind& kind, IPrimitiveParameter& parameter) : m_pKind(&kind), m_pParameter(&parameter) {}
    explicit operator bool() const { return m_pParameter != nullptr; }

    LONG GetLength() const { return m_pKind->GetLength(*m_pParameter); }

private:
    const ITextKind* m_pKind = nullptr;
    IPrimitiveParameter* m_pParameter = nullptr;
};
