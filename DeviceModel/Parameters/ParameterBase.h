// CParameterBase: every parameter of the device model. A named object with
// an id and a kind that lives in one parameter memory (not owned), with label
// and help keys and the time of its last change. Kinds: 1 primitive (a value
// of its own, CPrimitiveParameter), 4 standard collection, 5 HART index array.
//
// Lives on: the thread that uses its memory; no lock.
#pragma once

#include "DeviceModel/Parameters/SharedText.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CPrimitiveParameter;
class IVirtualMemory;

class CParameterBase : public IParameter
{
public:
    // Stamps the time of last change with the current time.
    CParameterBase(const _bstr_t& name, LONG kind, IVirtualMemory* memory, ULONG id);
    ~CParameterBase() override = default;
    CParameterBase(const CParameterBase&) = delete;
    CParameterBase& operator=(const CParameterBase&) = delete;

    LONG GetKind() override { return m_kind; }
    _bstr_t GetAdditionalDescription() override { return _bstr_t(u"<AdditionalDescription/>"); }
    _bstr_t GetHelp() override { return m_help; }
    _bstr_t GetLabel() override { return m_label; }

    ULONG GetId() const override { return m_id; }
    const _bstr_t& GetName() const override { return m_name; }
    void SetLabel(const _bstr_t& key) override { m_label = key; }
    void SetHelp(const _bstr_t& key) override { m_help = key; }
    LONGLONG GetTimeOfLastChange() const override { return m_timeOfLastChange; }
    // Called by the memory when a value arrives from the device.
    void StampTimeOfLastChange();

    IVirtualMemory* GetMemory() const { return m_pMemory; }
    // This parameter as the primitive one it is, or null (a memory's walks
    // over all its parameters ask it instead of a dynamic cast).
    virtual CPrimitiveParameter* AsPrimitive() { return nullptr; }

protected:
    // (The members lie largest first: each DTM object holds every parameter
    // twice.)
    _bstr_t m_name;
    IVirtualMemory* m_pMemory;
    _bstr_t m_label{EmptyText()};
    _bstr_t m_help{EmptyText()};
    LONGLONG m_timeOfLastChange;
    LONG m_kind;
    ULONG m_id;

public:
    // Consulted by the control-data builder before it marks an online
    // parameter unavailable.
    bool m_checkAvailability = true;
};
