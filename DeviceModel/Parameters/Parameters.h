// CParameters: the memory registry of a device model (IParameters) and an
// IVirtualMemory that passes every operation on to the current memory. The
// registry does not own the memories.
//
// Lives on: any thread. Its values lock (re-entrant) guards the
// memories' buffers as a whole; the registry itself takes it only in
// IsMemoryModified. The forwarding operations require a current memory:
// without one they throw the "UNKNOWN_VIRTUAL_MEMORY" text.
#pragma once

#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"

#include <map>

class CParameters : public IParameters, public IVirtualMemory
{
public:
    CParameters();
    ~CParameters() override;
    CParameters(const CParameters&) = delete;
    CParameters& operator=(const CParameters&) = delete;

    // IParameters
    bool RegisterMemory(IVirtualMemory* memory, ULONG number) override;
    IVirtualMemory* SelectMemoryById(ULONG number) override;
    void SelectMemory(IVirtualMemory* memory) override;
    IVirtualMemory* GetMemoryById(ULONG number) override;
    IVirtualMemory* GetCurrentMemory() override { return m_pCurrent; }
    ULONG GetCurrentMemoryId() override;
    CValuesLock* ValuesLock() override { return &m_lock; }
    bool IsMemoryModified(ULONG number) override;

    // IVirtualMemory, forwarded to the current memory
    void RegisterParameter(IParameter* parameter, ULONG id) override;
    bool HasParameter(ULONG id) override;
    IParameter* GetParameter(ULONG id) override;
    // The current memory's GetParameter of the index.
    IParameter* GetParameterAtIndex(ULONG index) override;
    IPrimitiveParameter* GetPrimitiveParameter(ULONG id) override;
    void SetBuffer(CBinaryBuffer* buffer) override;
    CBinaryBuffer* GetBuffer(bool current) override;
    void NotifyValueChanged(ULONG id) override;
    void SetValue(ULONG id, const BYTE* data) override;
    void SetNotificationSink(IControlNotification* sink) override;
    IControlNotification* GetNotificationSink() override;
    const _bstr_t& GetName() override;
    // The current memory as IParameterBufferAdministration, or null.
    IParameterBufferAdministration* GetBufferAdministration() override;
    // Does nothing: the registry is not registered anywhere.
    void SetRegistry(IParameters* registry) override;
    bool IsOnline() override;
    std::list<ULONG> GetDifferingParameterIds(IVirtualMemory& other) override;
    std::list<ULONG> GetModifiedParameterIds() override;
    void EvaluateRelations() override;
    std::list<ULONG> GetParameterIdsWithRelations() override;
    std::list<ULONG> GetReadableParameterIds() override;
    void NotifyClients(LONG id, const _bstr_t& text) override;
    void SetMemoryId(ULONG id) override;
    ULONG GetMemoryId() override;
    void AddObserver(const _bstr_t& name) override;
    std::list<_bstr_t>& GetObservers() override;

private:
    [[noreturn]] static void ThrowUnknown();
    IVirtualMemory& Current();

    std::map<ULONG, IVirtualMemory*> m_memories;
    IVirtualMemory* m_pCurrent = nullptr;
    CValuesLock m_lock;
};
