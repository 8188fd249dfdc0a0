/*
 * Keeps a map from numbers to memories together with one current memory, and stands in for that
 * memory wherever an IVirtualMemory is expected. Memories are registered first, then one is
 * selected by number or by name; until that has happened, Current throws and so does each
 * forwarded operation. The map holds plain pointers, so a memory has to outlive its use through
 * this object.
 */
#include "DeviceModel/Parameters/Parameters.h"

#include "DeviceModel/Parameters/TextException.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Framework/LanguageSupport.h"

CParameters::CParameters() = default;

CParameters::~CParameters() = default;

void CParameters::ThrowUnknown()
{
    throw CTextException(GetText(_bstr_t(u"UNKNOWN_VIRTUAL_MEMORY")));
}

bool CParameters::RegisterMemory(IVirtualMemory* memory, ULONG number)
{
    // A taken number is refused before anything is touched: the first memory keeps it, and the
    // rejected one gets neither registry nor id from here.
    if (m_memories.count(number) != 0)
        return false;
    m_memories.emplace(number, memory);
    memory->SetRegistry(this);
    memory->SetMemoryId(number);
    return true;
}

IVirtualMemory* CParameters::SelectMemoryById(ULONG number)
{
    m_pCurrent = GetMemoryById(number);
    return m_pCurrent;
}

void CParameters::SelectMemory(IVirtualMemory* memory)
{
    for (auto& [number, registered] : m_memories)
    {
        // Memories are matched by name, not by address, and the registered object is selected
        // rather than the argument. If 1 and 2 carry the same name, 1 is taken, as the map runs in
        // ascending order.
        if (registered->GetName() == memory->GetName())
        {
            m_pCurrent = registered;
            return;
        }
    }
    ThrowUnknown();
}

IVirtualMemory* CParameters::GetMemoryById(ULONG number)
{
    auto found = m_memories.find(number);
    if (found == m_memories.end())
        ThrowUnknown();
    return found->second;
}

ULONG CParameters::GetCurrentMemoryId()
{
    if (m_pCurrent != nullptr)
        for (auto& [number, registered] : m_memories)
            if (registered->GetName() == m_pCurrent->GetName())
                return number;
    ThrowUnknown();
}

bool CParameters::IsMemoryModified(ULONG number)
{
    // The lock covers the lookup and the query, so a change made under the same lock cannot fall
    // between them. A memory without buffer administration counts as unmodified.
    CValuesGuard lock(&m_lock);
    IParameterBufferAdministration* buffers = GetMemoryById(number)->GetBufferAdministration();
    return buffers != nullptr && buffers->IsModified();
}

IVirtualMemory& CParameters::Current()
{
    if (m_pCurrent == nullptr)
        ThrowUnknown();
    return *m_pCurrent;
}

// Current is asked anew on each call, so a later selection redirects the next call, while pointers
// already handed out still refer to the earlier memory.
void CParameters::RegisterParameter(IParameter* parameter, ULONG id) { Current().RegisterParameter(parameter, id); }
bool CParameters::HasParameter(ULONG id) { return Current().HasParameter(id); }
IParameter* CParameters::GetParameter(ULONG id) { return Current().GetParameter(id); }
IParameter* CParameters::GetParameterAtIndex(ULONG index) { return Current().GetParameter(index); }
IPrimitiveParameter* CParameters::GetPrimitiveParameter(ULONG id) { return Current().GetPrimitiveParameter(id); }
void CParameters::SetBuffer(CBinaryBuffer* buffer) { Current().SetBuffer(buffer); }
CBinaryBuffer* CParameters::GetBuffer(bool current) { return Current().GetBuffer(current); }
void CParameters::NotifyValueChanged(ULONG id) { Current().NotifyValueChanged(id); }
void CParameters::SetValue(ULONG id, const BYTE* data) { Current().SetValue(id, data); }
void CParameters::SetNotificationSink(IControlNotification* sink) { Current().SetNotificationSink(sink); }
IControlNotification* CParameters::GetNotificationSink() { return Current().GetNotificationSink(); }
const _bstr_t& CParameters::GetName() { return Current().GetName(); }

IParameterBufferAdministration* CParameters::GetBufferAdministration()
{
    return dynamic_cast<IParameterBufferAdministration*>(&Current());
}

void CParameters::SetRegistry(IParameters*) {}
bool CParameters::IsOnline() { return Current().IsOnline(); }
std::list<ULONG> CParameters::GetDifferingParameterIds(IVirtualMemory& other) { return Current().GetDifferingParameterIds(other); }
std::list<ULONG> CParameters::GetModifiedParameterIds() { return Current().GetModifiedParameterIds(); }
void CParameters::EvaluateRelations() { Current().EvaluateRelations(); }
std::list<ULONG> CParameters::GetParameterIdsWithRelations() { return Current().GetParameterIdsWithRelations(); }
std::list<ULONG> CParameters::GetReadableParameterIds() { return Current().GetReadableParameterIds(); }
void CParameters::NotifyClients(LONG id, const _bstr_t& text) { Current().NotifyClients(id, text); }
// Only the memory is told the id; the map key stays. A memory registered under 2 is still found
// under 2 after SetMemoryId(5).
void CParameters::SetMemoryId(ULONG id) { Current().SetMemoryId(id); }
ULONG CParameters::GetMemoryId() { return Current().GetMemoryId(); }
void CParameters::AddObserver(const _bstr_t& name) { Current().AddObserver(name); }
std::list<_bstr_t>& CParameters::GetObservers() { return Current().GetObservers(); }
