// CParameterBase: every parameter of the device model. A named object with
// an id and a kind that lives in one parameter memory (not owned), with label
// and help keys and the time of its last change. Kinds: 1 primitive (a value
// of its own, CPrimitiveParameter), 4 standard collection, 5 HART index array.
//
// The label, help and unit keys lie in one immutable block of texts
// (CParameterTexts) that a device description shares among every memory that
// holds the same parameter (ShareTexts); a parameter without any holds none.
// A setter never changes a block: it gives the parameter a new one of its
// own, so a change never reaches another parameter.
//
// Lives on: the thread that uses its memory; no lock. A block of texts is
// never changed once made, so it may be shared and read on any thread.
#pragma once

#include "Common/SharedText.h"
#include "DeviceModel/Parameters/SharedBlock.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"


class CPrimitiveParameter;
class IVirtualMemory;

// The label, help and unit keys of a parameter ("" where it has none).
// Shared through CParameterTextsRef (SharedBlock.h).
class CParameterTexts : public CSharedBlock
{
public:
    CParameterTexts() = default;
    CParameterTexts(const _bstr_t& labelKey, const _bstr_t& helpKey, const _bstr_t& unitKey)
        : label(labelKey), help(helpKey), unit(unitKey) {}
    CParameterTexts(const CParameterTexts& other)
        : CSharedBlock(other), label(other.label), help(other.help), unit(other.unit) {}
    CParameterTexts& operator=(const CParameterTexts&) = delete;

    _bstr_t label{EmptyText()};
    _bstr_t help{EmptyText()};
    _bstr_t unit{EmptyText()};
};

// A counted reference to an immutable block of texts (null: none).
using CParameterTextsRef = CSharedRef<CParameterTexts>;

class CParameterBase : public IParameter
{
public:
    // Stamps the time of last change with the current time. (The memory is
    // the concrete class's to keep.)
    CParameterBase(const _bstr_t& name, LONG kind, ULONG id);
    ~CParameterBase() override = default;
    CParameterBase(const CParameterBase&) = delete;
    CParameterBase& operator=(const CParameterBase&) = delete;

    LONG GetKind() override { return static_cast<LONG>(m_kind); }
    _bstr_t GetAdditionalDescription() override { return _bstr_t(u"<AdditionalDescription/>"); }
    _bstr_t GetHelp() override { return Texts().help; }
    _bstr_t GetLabel() override { return Texts().label; }

    ULONG GetId() const override { return m_id; }
    const _bstr_t& GetName() const override { return m_name; }
    void SetLabel(const _bstr_t& key) override;
    void SetHelp(const _bstr_t& key) override;
    // Reads the block from now on instead of its own texts.
    void ShareTexts(CParameterTextsRef texts) { m_texts = std::move(texts); }
    // The label, help and unit keys as they are read.
    const CParameterTexts& Texts() const;
    LONGLONG GetTimeOfLastChange() const override { return m_timeOfLastChange; }
    // Called by the memory when a value arrives from the device.
    void StampTimeOfLastChange();

    // The memory the parameter lives in (kept by the concrete class: a
    // primitive parameter's value wrapper knows it).
    virtual IVirtualMemory* GetMemory() const = 0;
    // This parameter as the primitive one it is, or null (a memory's walks
    // over all its parameters ask it instead of a dynamic cast).
    virtual CPrimitiveParameter* AsPrimitive() { return nullptr; }

protected:
    // A new block for the parameter: its texts as they are, changed by `change`.
    template <class TChange>
    void ChangeTexts(TChange change)
    {
        auto* texts = new CParameterTexts(Texts());
        CParameterTextsRef owned(texts);
        change(*texts);
        m_texts = std::move(owned);
    }

    // (The members lie largest first and the small ones are packed: each DTM
    // object holds every parameter twice.)
    _bstr_t m_name;
    CParameterTextsRef m_texts;
    LONGLONG m_timeOfLastChange;
    ULONG m_id;
    // eParameterType (1 to 5).
    BYTE m_kind;

public:
    // Consulted by the control-data builder before it marks an online
    // parameter unavailable.
    bool m_checkAvailability = true;
};
