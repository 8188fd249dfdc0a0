#include "DeviceModel/Parameters/VirtualMemory.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/TextException.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/ParameterTypes.h"
#include "Platform/Mutex.h"

#include <algorithm>

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
_bstr_t IdText(const char16_t* key, ULONG id)
{
    return FormatText(GetText(_bstr_t(key)), {id});
}

// The value's bytes in the buffer; bytes beyond its end read as the zeros
// that growing it would give.
std::vector<BYTE> ReadBytes(const CBinaryBuffer& buffer, ULONG offset, ULONG size)
{
    std::vector<BYTE> bytes(size, 0);
    if (offset < buffer.GetLength())
        buffer.Read(offset, bytes.data(), size);
    return bytes;
}

// The id lists the process's compacted memories share: one per distinct
// list (a process normally has one); entries whose last memory has gone are
// dropped when a list is shared, so the table holds no more lists than the
// memories do.
class SharedIdLists
{
public:
    using List = std::shared_ptr<const std::vector<ULONG>>;

    // The table's list equal to `own`, else `own`, now in the table.
    static List Share(List own)
    {
        SharedIdLists& process = Process();
        Threading::CMutexLock guard(process.m_lock);
        auto& lists = process.m_lists;
        lists.erase(std::remove_if(lists.begin(), lists.end(),
                                   [](const std::weak_ptr<const std::vector<ULONG>>& kept) { return kept.expired(); }),
                    lists.end());
        for (const auto& kept : lists)
            if (List shared = kept.lock(); shared && *shared == *own)
                return shared;
        lists.push_back(own);
        return own;
    }

private:
    static SharedIdLists& Process()
    {
        static SharedIdLists process;
        return process;
    }

    Threading::CMutex m_lock;
    std::vector<std::weak_ptr<const std::vector<ULONG>>> m_lists KR70_GUARDED_BY(m_lock);
};
} // namespace

CVirtualMemory::CVirtualMemory(CBinaryBuffer* buffer, ICommonServices* commonServices, const _bstr_t& name,
                               bool isOnline)
    : m_pBuffer(buffer != nullptr ? buffer : new CBinaryBuffer()),
      m_ownsBuffer(buffer == nullptr),
      m_name(name.length() != 0 ? name : _bstr_t(u"")),
      m_pCommonServices(commonServices),
      m_isOnline(isOnline)
{
    auto own = std::make_shared<std::vector<ULONG>>();
    m_pOwnIds = own.get();
    m_pIds = std::move(own);
}

std::vector<ULONG>& CVirtualMemory::OwnIds()
{
    if (m_pOwnIds == nullptr)
    {
        auto own = std::make_shared<std::vector<ULONG>>(*m_pIds);
        m_pOwnIds = own.get();
        m_pIds = std::move(own);
    }
    return *m_pOwnIds;
}

CVirtualMemory::~CVirtualMemory()
{
    for (CParameterBase* parameter : m_parameters)
        Destroy(parameter);
    for (CParameterBase* parameter : m_replaced)
        Destroy(parameter);
    if (m_ownsBuffer)
        delete m_pBuffer;
    delete m_pWorkingCopy;
}

void CVirtualMemory::Log(LONG level, const _bstr_t& message, const _bstr_t& details)
{
    if (m_pCommonServices != nullptr && m_pCommonServices->GetLogger() != nullptr)
        m_pCommonServices->GetLogger()->Log(level, message, details);
}

std::size_t CVirtualMemory::Find(ULONG id) const
{
    const std::vector<ULONG>& ids = Ids();
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<std::size_t>(found - ids.begin()) : kNotFound;
}

void CVirtualMemory::RegisterParameter(IParameter* given, ULONG id)
{
    // The memory places, finds and destroys the device model's own classes
    // only; it owns what it is given either way.
    CParameterBase* parameter = given != nullptr ? dynamic_cast<CParameterBase*>(given) : nullptr;
    if (given != nullptr && parameter == nullptr)
    {
        delete given;
        throw std::invalid_argument("A parameter memory holds only the device model's own parameters");
    }
    Made();
    const std::vector<ULONG>& known = Ids();
    const auto at = static_cast<std::size_t>(std::lower_bound(known.begin(), known.end(), id) - known.begin());
    if (at != known.size() && known[at] == id)
    {
        if (id == 0xFFFFFFFF)
            Log(1, _bstr_t(u"Parameter with unknwon address used. Is this is a local varisble in a method?"),
                IdText(u"PARAMETER_ID_DUPLICATE", id));
        else
            Log(0, _bstr_t(u"Access violation!"), IdText(u"PARAMETER_ID_DUPLICATE", id));
        // The replaced parameter is no longer found by its id but stays owned
        // (and alive, for whoever kept a pointer to it) until the memory goes.
        if (m_parameters[at] != parameter)
            m_replaced.push_back(m_parameters[at]);
        m_parameters[at] = parameter;
    }
    else
    {
        // Both grow first (doubling), so that a failure leaves the two the
        // same length.
        std::vector<ULONG>& ids = OwnIds();
        if (ids.size() == ids.capacity())
            ids.reserve(std::max<std::size_t>(16, ids.size() * 2));
        if (m_parameters.size() == m_parameters.capacity())
            m_parameters.reserve(std::max<std::size_t>(16, m_parameters.size() * 2));
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
        m_parameters.insert(m_parameters.begin() + static_cast<std::ptrdiff_t>(at), parameter);
    }
    ++m_registrationCount;
}

CParameterRoom* CVirtualMemory::AdoptRoom(std::unique_ptr<CParameterRoom> room)
{
    room->m_pEarlier = std::move(m_pRoom);
    m_pRoom = std::move(room);
    return m_pRoom.get();
}

void CVirtualMemory::Destroy(CParameterBase* parameter) const
{
    for (const CParameterRoom* room = m_pRoom.get(); room != nullptr; room = room->m_pEarlier.get())
        if (room->Holds(parameter))
        {
            parameter->~CParameterBase();
            return;
        }
    delete parameter;
}

void CVirtualMemory::DeferParameters(IParameterMaker* maker, const CBinaryBuffer& values)
{
    CValuesGuard lock(ValuesLock());
    if (maker == nullptr || !m_parameters.empty() || m_pBuffer == nullptr)
        return;
    m_pBuffer->CopyFrom(values);
    m_pMaker = maker;
    m_deferred.store(true, std::memory_order_release);
}

void CVirtualMemory::EndDeferral()
{
    CValuesGuard lock(ValuesLock());
    m_pMaker = nullptr;
}

void CVirtualMemory::MakeDeferred()
{
    CValuesGuard lock(ValuesLock());
    // Made meanwhile by another thread; or this thread's maker registering.
    if (!m_deferred.load(std::memory_order_relaxed) || m_making || m_pMaker == nullptr)
        return;
    // The values as they stand (a data set's, an upload's) outlast the
    // description's resets.
    // The parameters place their values from the buffer's start, as they did
    // in an eager build.
    CBinaryBuffer values;
    values.CopyFrom(*m_pBuffer);
    m_pBuffer->Assign(0, nullptr);
    m_making = true;
    try
    {
        m_pMaker->MakeParameters(*this);
    }
    catch (...)
    {
        // The maker logs its own failures; the parameters made so far stay.
        Log(0, _bstr_t(u"Could not make the parameters of ") + m_name, _bstr_t(u""));
    }
    m_pMaker = nullptr;
    if (m_pBuffer->GetLength() == values.GetLength())
        m_pBuffer->CopyFrom(values);
    else
        Log(0, _bstr_t(u"The values of ") + m_name + _bstr_t(u" do not fit its parameters"), _bstr_t(u""));
    // Relations and the shared id list are settled before the parameters
    // are published: a reader that sees them made takes no lock, so nothing
    // of the list may change after the flag falls (this thread's own calls
    // meanwhile find the maker gone and pass through; the relations run as
    // the making's own).
    if (m_relationsDue)
    {
        m_relationsDue = false;
        EvaluateRelations();
    }
    ShareIds();
    m_making = false;
    m_deferred.store(false, std::memory_order_release);
}

void CVirtualMemory::Compact()
{
    if (m_deferred.load(std::memory_order_acquire))
        return;
    ShareIds();
}

void CVirtualMemory::ShareIds()
{
    m_parameters.shrink_to_fit();
    if (m_pOwnIds == nullptr)
        return;
    m_pOwnIds->shrink_to_fit();
    m_pIds = SharedIdLists::Share(std::move(m_pIds));
    m_pOwnIds = nullptr;
}

bool CVirtualMemory::HasParameter(ULONG id)
{
    Made();
    return Find(id) != kNotFound;
}

CParameterBase* CVirtualMemory::GetParameter(ULONG id)
{
    Made();
    auto found = Find(id);
    if (found == kNotFound)
    {
        Log(0, _bstr_t(u"Access violation!"), IdText(u"PARAMETER_ID_NOT_FOUND", id));
        return nullptr;
    }
    return m_parameters[found];
}

CParameterBase* CVirtualMemory::GetParameterAtIndex(ULONG index)
{
    Made();
    if (index >= m_registrationCount)
        throw CTextException(GetText(_bstr_t(u"INVALID_INDEX")));
    auto found = Find(index);
    return found != kNotFound ? m_parameters[found] : nullptr;
}

CPrimitiveParameter* CVirtualMemory::GetPrimitiveParameter(ULONG id)
{
    Made();
    auto found = Find(id);
    if (found == kNotFound)
    {
        Log(0, _bstr_t(u"Access violation!"), IdText(u"PARAMETER_ID_NOT_FOUND", id));
        throw CTextException(std::string("Parameter is unknown"));
    }
    CPrimitiveParameter* primitive = FindPrimitive(m_parameters[found]);
    if (primitive == nullptr)
    {
        Log(0, _bstr_t(u"Type violation!"), IdText(u"PARAMETER_ID_NOT_FOUND", id));
        throw CTextException(std::string("Parameter is not of type primitive"));
    }
    return primitive;
}

CNumericParameter* CVirtualMemory::GetNumericParameter(ULONG id)
{
    Made();
    auto found = Find(id);
    if (found == kNotFound)
        throw CTextException();
    CPrimitiveParameter* primitive = FindPrimitive(m_parameters[found]);
    if (primitive == nullptr || !primitive->GetValueWrapper()->IsNumeric(kWholeValue))
        throw CTextException();
    auto* numeric = dynamic_cast<CNumericParameter*>(primitive);
    if (numeric == nullptr)
        throw CTextException();
    return numeric;
}

CPrimitiveParameter* CVirtualMemory::FindPrimitive(CParameterBase* parameter) const
{
    if (parameter == nullptr || parameter->GetKind() != EPrimitive)
        return nullptr;
    return parameter->AsPrimitiveParameter();
}

void CVirtualMemory::SetBuffer(CBinaryBuffer* buffer)
{
    m_pBuffer = buffer;
}

CBinaryBuffer* CVirtualMemory::GetBuffer(bool current)
{
    if (current && m_pWorkingCopy != nullptr)
        return m_pWorkingCopy;
    return m_pBuffer;
}

void CVirtualMemory::NotifyValueChanged(ULONG id)
{
    CPrimitiveParameter* primitive = FindPrimitive(GetParameter(id));
    if (primitive == nullptr)
        return;
    if (primitive->EvaluateRelations())
        NotifyClients(NotifyParameterRedisplay, CConversions::to_string(static_cast<unsigned int>(id)));
}

void CVirtualMemory::SetValue(ULONG id, const BYTE* data)
{
    // Device values arrive on the worker while the controls read on the frame's thread.
    CValuesGuard lock(ValuesLock());
    CPrimitiveParameter* primitive = GetPrimitiveParameter(id);
    const ULONG size = primitive->GetValueWrapper()->GetSize(kWholeValue);
    const bool unchanged = std::memcmp(data, primitive->GetValueWrapper()->GetData(kWholeValue), size) == 0;
    primitive->SetData(data);
    primitive->StampTimeOfLastChange();
    if (m_pSink == nullptr)
        return;
    NotifyClients(NotifyParameterChanged, CConversions::to_string(static_cast<unsigned int>(id)));
    if (!unchanged)
        for (IPrimitiveParameter* related : primitive->GetRelatedParameters())
            NotifyClients(NotifyParameterChanged,
                          CConversions::to_string(static_cast<unsigned int>(related->AsParameter().GetId())));
}

CValuesLock* CVirtualMemory::ValuesLock()
{
    return m_pRegistry != nullptr ? m_pRegistry->ValuesLock() : nullptr;
}

std::list<ULONG> CVirtualMemory::GetDifferingParameterIds(IVirtualMemory& other)
{
    Made();
    std::list<ULONG> ids;
    for (std::size_t at = 0; at < Ids().size(); ++at)
    {
        const ULONG id = Ids()[at];
        CPrimitiveParameter* mine = FindPrimitive(m_parameters[at]);
        if (mine == nullptr)
            continue;
        IPrimitiveParameter* theirs = other.GetPrimitiveParameter(id);
        if (!theirs->AsParameter().GetValueWrapper()->Compare(*mine->GetValueWrapper(), kWholeValue))
            ids.push_back(id);
    }
    return ids;
}

std::list<ULONG> CVirtualMemory::GetModifiedParameterIds()
{
    Made();
    std::list<ULONG> ids;
    for (std::size_t at = 0; at < Ids().size(); ++at)
        if (CPrimitiveParameter* primitive = FindPrimitive(m_parameters[at]))
            if (!primitive->GetValueWrapper()->IsUnchanged(kWholeValue))
                ids.push_back(Ids()[at]);
    return ids;
}

void CVirtualMemory::EvaluateRelations()
{
    if (m_deferred.load(std::memory_order_acquire))
    {
        CValuesGuard lock(ValuesLock());
        // Still without parameters: evaluated once they are made. The
        // making's own evaluation (this thread) runs over what it made.
        if (m_deferred.load(std::memory_order_relaxed) && !m_making)
        {
            m_relationsDue = true;
            return;
        }
    }
    for (CParameterBase* parameter : m_parameters)
        if (CPrimitiveParameter* primitive = FindPrimitive(parameter))
            primitive->RunForwardRelations();
}

std::list<ULONG> CVirtualMemory::GetParameterIdsWithRelations()
{
    Made();
    std::list<ULONG> ids;
    for (std::size_t at = 0; at < Ids().size(); ++at)
        if (CPrimitiveParameter* primitive = FindPrimitive(m_parameters[at]))
            if (primitive->HasRelations())
                ids.push_back(Ids()[at]);
    return ids;
}

std::list<ULONG> CVirtualMemory::GetReadableParameterIds()
{
    Made();
    std::list<ULONG> ids;
    for (std::size_t at = 0; at < Ids().size(); ++at)
        if (CPrimitiveParameter* primitive = FindPrimitive(m_parameters[at]))
            if (primitive->m_handling == ParameterHandling_Read || primitive->m_handling == ParameterHandling_ReadWrite)
                ids.push_back(Ids()[at]);
    return ids;
}

void CVirtualMemory::NotifyClients(LONG id, const _bstr_t& text)
{
    if (m_pSink == nullptr)
        return;
    for (const _bstr_t& observer : m_observers)
        m_pSink->Notify(observer, id, text);
}

void CVirtualMemory::BeginEdit()
{
    CValuesGuard lock(ValuesLock());
    if (m_pBuffer == nullptr)
    {
        delete m_pWorkingCopy;
        m_pWorkingCopy = nullptr;
        return;
    }
    // An open session's working copy is refilled in place rather than
    // replaced: a reader that took the current buffer before this (the
    // upload's copy into the online memory) never holds a deleted object.
    if (m_pWorkingCopy == nullptr)
        m_pWorkingCopy = new CBinaryBuffer();
    m_pWorkingCopy->CopyFrom(*m_pBuffer);
}

bool CVirtualMemory::RevertEdit()
{
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy == nullptr)
        return false;
    BeginEdit();
    return true;
}

bool CVirtualMemory::CommitWholeWorkingCopy()
{
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy == nullptr || m_pBuffer == nullptr)
        return false;
    const bool changed = IsEditModified();
    if (changed)
        m_modified = true;
    m_pBuffer->CopyFrom(*m_pWorkingCopy);
    return changed;
}

bool CVirtualMemory::IsEditModified()
{
    // Asked on the frame's thread (unapplied data before a transfer) while the
    // worker may commit or revert the session and replace the working copy.
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy == nullptr && m_pBuffer == nullptr)
        return true;
    if (m_pWorkingCopy == nullptr || m_pBuffer == nullptr)
        return false;
    return !m_pWorkingCopy->IsEqual(*m_pBuffer);
}

void CVirtualMemory::ExportBuffer(CBinaryBuffer& target)
{
    CValuesGuard lock(ValuesLock());
    target.CopyFrom(*GetBuffer(true));
}

void CVirtualMemory::ImportBuffer(const CBinaryBuffer& source)
{
    CValuesGuard lock(ValuesLock());
    GetBuffer(true)->CopyFrom(source);
}

// ---- Edits as values ----

CPrimitiveParameter* CVirtualMemory::ValueAt(ULONG id, ULONG& offset, ULONG& size) const
{
    const auto found = Find(id);
    CPrimitiveParameter* primitive = found != kNotFound ? FindPrimitive(m_parameters[found]) : nullptr;
    CValueWrapper* wrapper = primitive != nullptr ? primitive->GetValueWrapper() : nullptr;
    if (wrapper == nullptr || wrapper->GetOffset() == 0xFFFFFFFF)
        return nullptr;
    offset = wrapper->GetOffset();
    size = wrapper->GetSize(kWholeValue);
    return primitive;
}

void CVirtualMemory::NoteEdited(ULONG id)
{
    Made();
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy != nullptr)
        m_edited.insert(id);
}

EditedValues CVirtualMemory::ReadEditedValues() const
{
    EditedValues values;
    const CBinaryBuffer* current = m_pWorkingCopy != nullptr ? m_pWorkingCopy : m_pBuffer;
    for (ULONG id : m_edited)
    {
        ULONG offset = 0;
        ULONG size = 0;
        if (current == nullptr || ValueAt(id, offset, size) == nullptr)
            continue;
        values.emplace_back(id, ReadBytes(*current, offset, size));
    }
    return values;
}

EditedValues CVirtualMemory::TakeEditedValues()
{
    Made();
    CValuesGuard lock(ValuesLock());
    EditedValues values = ReadEditedValues();
    m_edited.clear();
    return values;
}

void CVirtualMemory::ForgetEditedValues()
{
    CValuesGuard lock(ValuesLock());
    m_edited.clear();
}

void CVirtualMemory::RestoreEdited(const EditedValues& values)
{
    Made();
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy == nullptr)
        return;
    EditedValues restored;
    for (const auto& value : values)
        if (m_edited.count(value.first) == 0)
            restored.push_back(value);
    WriteCurrent(restored);
    for (const auto& value : restored)
        m_edited.insert(value.first);
}

void CVirtualMemory::WriteCurrent(const EditedValues& values)
{
    CBinaryBuffer* current = GetBuffer(true);
    for (const auto& [id, bytes] : values)
    {
        ULONG offset = 0;
        ULONG size = 0;
        if (current == nullptr || ValueAt(id, offset, size) == nullptr || size != bytes.size())
            continue;
        current->EnsureSize(offset + size);
        current->Write(size, bytes.data(), offset);
    }
}

void CVirtualMemory::RebuildWorkingCopy(const EditedValues& shown)
{
    Made();
    CValuesGuard lock(ValuesLock());
    if (m_pWorkingCopy == nullptr)
        return;
    const EditedValues typed = ReadEditedValues();
    BeginEdit();
    WriteCurrent(shown);
    WriteCurrent(typed);
}

std::vector<CommittedChange> CVirtualMemory::CommitValues(const EditedValues& values, const EditedValues& shown)
{
    Made();
    CValuesGuard lock(ValuesLock());
    std::vector<CommittedChange> changes;
    if (m_pWorkingCopy == nullptr || m_pBuffer == nullptr)
        return changes;
    const EditedValues typed = ReadEditedValues();
    // The working copy is the main buffer while the values go in, so that
    // each parameter reads its committed value before and after; a later
    // value of the same parameter wins, and one equal to the main buffer's
    // changes nothing.
    BeginEdit();
    std::map<ULONG, std::vector<BYTE>> last;
    for (const auto& [id, bytes] : values)
        last[id] = bytes;
    for (const auto& [id, bytes] : last)
    {
        ULONG offset = 0;
        ULONG size = 0;
        CPrimitiveParameter* parameter = ValueAt(id, offset, size);
        if (parameter == nullptr || size != bytes.size())
            continue;
        if (ReadBytes(*m_pWorkingCopy, offset, size) == bytes)
            continue;
        const _bstr_t oldValue = parameter->GetEngineeringValue();
        WriteCurrent({{id, bytes}});
        changes.push_back(CommittedChange{parameter->GetName(), oldValue, parameter->GetEngineeringValue()});
    }
    CommitWholeWorkingCopy();
    WriteCurrent(shown);
    WriteCurrent(typed);
    return changes;
}
