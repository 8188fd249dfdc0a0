// CParameterBase: every parameter of the device model. A named object with
// an id and a kind that lives in one parameter memory (not owned), with label
// and help keys and the time of its last change. Kinds: 1 primitive (a value
// of its own, CPrimitiveParameter), 4 standard collection, 5 HART index array.
//
// What never changes about a parameter (its id and name) and its label, help
// and unit keys lie in one immutable description block
// (CParameterDescription). A device description builds one block per
// parameter once per process and every memory that holds that parameter
// refers to it (the factory's description overloads); a parameter made from
// an id and a name alone gets a block of its own. A setter never changes a
// shared block: it gives the parameter a new one of its own (a copy with the
// change), so a change never reaches another parameter. The object itself
// keeps only what changes: the reference, the time of its last change and
// its per-memory flags.
//
// Lives on: the thread that uses its memory; no lock. A shared block is never
// changed, so any thread may read it; a parameter's own is changed in place.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/Parameters/SharedBlock.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"


class CPrimitiveParameter;
class IVirtualMemory;

// The id and name of a parameter with its label, help and unit keys (""
// where it has none). Shared through CParameterDescriptionRef (SharedBlock.h).
class CParameterDescription : public CSharedBlock
{
public:
    // An empty name is kept as the shared empty text.
    CParameterDescription(ULONG parameterId, const _bstr_t& parameterName)
        : name(parameterName.length() != 0 ? parameterName : EmptyText()), id(parameterId) {}
    CParameterDescription(ULONG parameterId, const _bstr_t& parameterName, const _bstr_t& labelKey,
                          const _bstr_t& helpKey, const _bstr_t& unitKey)
        : CParameterDescription(parameterId, parameterName)
    {
        label = labelKey;
        help = helpKey;
        unit = unitKey;
    }
    CParameterDescription(const CParameterDescription& other)
        : CSharedBlock(other), name(other.name), label(other.label), help(other.help), unit(other.unit),
          id(other.id) {}
    CParameterDescription& operator=(const CParameterDescription&) = delete;

    _bstr_t name;
    _bstr_t label{EmptyText()};
    _bstr_t help{EmptyText()};
    _bstr_t unit{EmptyText()};
    ULONG id;
};

// A counted reference to an immutable description block (never null on a
// parameter).
using CParameterDescriptionRef = CSharedRef<CParameterDescription>;

// A new block of its own for a parameter made from an id and a name.
CParameterDescriptionRef DescribeParameter(ULONG id, const _bstr_t& name);

class CParameterBase : public IParameter
{
public:
    // Refers to the description (null: std::invalid_argument) and stamps
    // the time of last change with the current time. (The memory is the
    // concrete class's to keep.)
    CParameterBase(const CParameterDescriptionRef& description, LONG kind);
    ~CParameterBase() override = default;
    CParameterBase(const CParameterBase&) = delete;
    CParameterBase& operator=(const CParameterBase&) = delete;

    LONG GetKind() override { return static_cast<LONG>(m_kind); }
    _bstr_t GetAdditionalDescription() override { return _bstr_t(u"<AdditionalDescription/>"); }
    _bstr_t GetHelp() override { return Texts().help; }
    _bstr_t GetLabel() override { return Texts().label; }

    ULONG GetId() const override { return m_description->id; }
    const _bstr_t& GetName() const override { return m_description->name; }
    void SetLabel(const _bstr_t& key) override;
    void SetHelp(const _bstr_t& key) override;
    // The id, name, label, help and unit keys as they are read.
    const CParameterDescription& Texts() const { return *m_description; }
    // The block the parameter reads (shared or its own).
    const CParameterDescriptionRef& Description() const { return m_description; }
    LONGLONG GetTimeOfLastChange() const override { return m_timeOfLastChange; }
    // Called by the memory when a value arrives from the device.
    void StampTimeOfLastChange();

    // The memory the parameter lives in (kept by the concrete class: a
    // primitive parameter's value wrapper knows it).
    virtual IVirtualMemory* GetMemory() const = 0;
    // The primitive parameter's own class (kind EPrimitive), or null: what
    // AsPrimitive answers, for the memories and the factory of this sub-room.
    virtual CPrimitiveParameter* AsPrimitiveParameter() { return nullptr; }
    bool ChecksAvailability() const final { return m_checkAvailability; }

protected:
    // Its own block, changed by `change`: changed in place when the
    // parameter holds the only reference, else a copy of the shared one.
    template <class TChange>
    void ChangeTexts(TChange change)
    {
        if (CParameterDescription* own = m_description.Alone())
        {
            change(*own);
            return;
        }
        auto* copy = new CParameterDescription(*m_description);
        CParameterDescriptionRef owned(copy);
        change(*copy);
        m_description = std::move(owned);
    }

    // (The members lie largest first and the small ones are packed: each DTM
    // object holds every parameter twice, so what never changes lies in the
    // description block.)
    CParameterDescriptionRef m_description;
    // Whole seconds since 1970 (UTC) as CurrentParameterTime gives them, kept
    // in 32 bits: after 2106 the stamp stays at its largest value.
    ULONG m_timeOfLastChange;
    // eParameterType (1 to 5).
    BYTE m_kind;

public:
    // Consulted by the control-data builder before it marks an online
    // parameter unavailable.
    bool m_checkAvailability = true;
};
