#include "Dtm/PersistenceManager.h"

#include "Dtm/DeviceType.h"
#include "Dtm/IContainerServices.h"
#include "Dtm/IDTMBaseCallback.h"
#include "Dtm/IDTMStatus.h"
#include "Dtm/IPersistence.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Logger.h"
#include "Framework/StreamWrapper.h"
#include "Platform/WideText.h"

namespace
{

constexpr WORD kInvalidState = 525;
constexpr WORD kNotInitialized = 528;
constexpr WORD kInvalidArgument = 551;
constexpr WORD kStreamError = 522;
constexpr WORD kDeviceTypeNotSupported = 575;

// Status events to the DTM object.
constexpr LONG kLoadBegins = 2;
constexpr LONG kLoadEnded = 3;
constexpr LONG kSaveBegins = 4;
constexpr LONG kSaveEnded = 5;

// A status event is information for the DTM object: its failure is logged
// and does not stop the save or the load.
void SendStatusEvent(IDTMBaseCallback* callback, LONG eventId, const WCHAR* method)
{
    if (callback == nullptr)
        return;
    try
    {
        callback->Callback_OnStatusEvent(eventId);
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
}

template <class T>
T& Required(T* collaborator, const WCHAR* method, int line)
{
    if (collaborator == nullptr)
        throw CBaseException(FormatLocation(method, __FILE__, line), kNotInitialized, _bstr_t(u""));
    return *collaborator;
}

// Whether the DTM's device type holds an fdt:DtmDeviceType element yet.
bool HoldsDeviceType(CDeviceType& deviceType)
{
    try
    {
        return deviceType.GetNode() != nullptr;
    }
    catch (const CBaseException& failure)
    {
        if (failure.GetErrorCode() == kNotInitialized)
            return false;
        throw;
    }
}

// Releases the stream reference it was given.
class StreamReference
{
public:
    explicit StreamReference(IStream* stream) : m_stream(stream) {}
    ~StreamReference()
    {
        if (m_stream)
            m_stream->Release();
    }
    StreamReference(const StreamReference&) = delete;
    StreamReference& operator=(const StreamReference&) = delete;
    IStream* Get() const { return m_stream; }

private:
    IStream* m_stream;
};

} // namespace

CPersistenceManager::CPersistenceManager() = default;

CPersistenceManager::~CPersistenceManager()
{
    if (m_lockCount.load() != 0)
        GetLogger()->Log(1, _bstr_t(u""), KR70_POSITION(u"CPersistenceManager::~CPersistenceManager"),
                         _bstr_t(u"Missing UnlockDataSet!"), _bstr_t(u""));
}

void CPersistenceManager::Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container,
                                     IDTMBaseCallback* callback, CDeviceType* deviceType)
{
    m_pStatus = status;
    m_pNotification = notification;
    m_pContainer = container;
    m_pCallback = callback;
    m_pDeviceType = deviceType;
}

void CPersistenceManager::RegisterPersistentObject(IPersistence* object)
{
    if (object == nullptr)
        throw CBaseException(KR70_POSITION(u"CPersistenceManager::RegisterPersistentObject"), kInvalidArgument,
                             _bstr_t(u""));
    m_objects.push_back(object);
}

void CPersistenceManager::Save(IStream* stream, bool clearDirty)
{
    WriteToStream(stream, clearDirty, false);
}

void CPersistenceManager::Load(IStream* stream)
{
    ReadFromStream(stream);
}

DWORD CPersistenceManager::CalculatePersistSize()
{
    try
    {
        const StreamReference memory(CStreamWrapper::CreateMemoryStream());
        WriteToStream(memory.Get(), false, true);
        LARGE_INTEGER zero{};
        ULARGE_INTEGER end{};
        const HRESULT hr = memory.Get()->Seek(zero, STREAM_SEEK_END, &end);
        if (hr != S_OK)
        {
            WCHAR text[16] = {};
            swprintf_s(text, u"%ld", static_cast<LONG>(hr));
            throw CBaseException(KR70_POSITION(u"CPersistenceManager::CalculatePersistSize"), kStreamError,
                                 _bstr_t(text));
        }
        return static_cast<DWORD>(end.QuadPart & 0xFFFFFFFFu);
    }
    KR70_CATCH_RETHROW(u"CPersistenceManager::CalculatePersistSize")
}

void CPersistenceManager::WriteToStream(IStream* stream, bool clearDirty, bool suppressStatusEvents)
{
    static const WCHAR kMethod[] = u"CPersistenceManager::WriteToStream";
    if (!suppressStatusEvents)
        SendStatusEvent(m_pCallback, kSaveBegins, kMethod);

    CBaseException failure;
    try
    {
        CDeviceType& deviceType = Required(m_pDeviceType, kMethod, __LINE__);
        IDTMStatus& status = Required(m_pStatus, kMethod, __LINE__);
        CStreamWrapper wrapper(stream);

        m_header.SetObjectCount(static_cast<DWORD>(m_objects.size()));
        m_header.WriteToStream(stream);

        wrapper.WriteString(deviceType.WriteToXML());
        if (clearDirty)
            deviceType.ResetDirty();

        wrapper.WriteDWORD(static_cast<DWORD>(status.GetDataSetState()));
        wrapper.WriteDWORD(status.IsModifiedInDevice() ? 1u : 0u);

        m_repository.Save(wrapper);
        if (clearDirty)
            m_repository.ClearDirty();

        for (IPersistence* object : m_objects)
        {
            wrapper.WriteString(object->WriteToXML());
            if (clearDirty)
                object->ResetDirty();
        }

        if (clearDirty)
        {
            m_dirty = false;
            if (m_pNotification != nullptr)
                m_pNotification->SignalParameterChanged();
        }
    }
    KR70_CATCH_CAPTURE(failure, kMethod)

    if (!suppressStatusEvents)
        SendStatusEvent(m_pCallback, kSaveEnded, kMethod);

    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(kMethod));
}

// A failure ends the reading where it happens; what was read before stays
// applied: on a first load the DTM object is set up and the device type
// adopted, then the status values, the repository block and the sections
// read so far. The own dirty flag then keeps its value, or the one the status
// setters gave it. A failure before the set-up (header, device type, support
// check, state check) changes nothing of the DTM.
void CPersistenceManager::ReadFromStream(IStream* stream)
{
    static const WCHAR kMethod[] = u"CPersistenceManager::ReadFromStream";

    CBaseException failure;
    try
    {
        IDTMStatus& status = Required(m_pStatus, kMethod, __LINE__);
        IDTMBaseCallback& callback = Required(m_pCallback, kMethod, __LINE__);
        CDeviceType& ownDeviceType = Required(m_pDeviceType, kMethod, __LINE__);
        CStreamWrapper wrapper(stream);

        wrapper.FindInitialReadPosition();
        m_header.ReadFromStream(stream);
        const DWORD version = m_header.GetVersion();

        // A device type of its own: the DTM's is replaced only once the DTM
        // accepted it.
        CDeviceType loaded(wrapper.ReadString(), &status);
        loaded.ResetDirty();

        if (!callback.Callback_IsDeviceTypeSupported(loaded))
            throw CBaseException(KR70_POSITION(kMethod), kDeviceTypeNotSupported, _bstr_t(u""));

        bool finalDirty = true;
        if (!HoldsDeviceType(ownDeviceType))
        {
            if (status.GetState() == DTMState_Zombie)
                throw CBaseException(KR70_POSITION(kMethod), kInvalidState, _bstr_t(u"Reload in state Zombie not allowed!"));
            callback.Callback_InitializeDTM(loaded);
            loaded.CopyTo(ownDeviceType);
            finalDirty = loaded.IsDirty();
        }

        SendStatusEvent(m_pCallback, kLoadBegins, kMethod);

        if (version >= 2)
            status.SetDataSetState(static_cast<LONG>(wrapper.ReadDWORD()));
        if (version >= 3)
            status.SetIsModifiedInDevice(wrapper.ReadDWORD() != 0);
        if (version >= 4)
            m_repository.Load(wrapper);

        DWORD index = 0;
        for (IPersistence* object : m_objects)
        {
            ++index;
            if (version != 0 && index > m_header.GetObjectCount())
                break;
            object->ReadFromXML(wrapper.ReadString());
        }

        m_dirty = finalDirty;
    }
    KR70_CATCH_CAPTURE(failure, kMethod)

    SendStatusEvent(m_pCallback, kLoadEnded, kMethod);

    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(kMethod));
}

bool CPersistenceManager::IsDirty()
{
    if (m_dirty)
        return true;
    if (m_pDeviceType != nullptr && m_pDeviceType->IsDirty())
        return true;
    if (m_repository.IsDirty())
        return true;
    for (IPersistence* object : m_objects)
        if (object != nullptr && object->IsDirty())
            return true;
    return false;
}

void CPersistenceManager::SetDirty()
{
    m_dirty = true;
}

void CPersistenceManager::RequestSaveIfDirty()
{
    if (m_pNotification == nullptr || !IsDirty())
        return;
    bool lockedHere = false;
    if (!IsDataSetLocked())
        lockedHere = LockDataSet();
    if (IsDataSetLocked())
        m_pNotification->SignalSaveRequest();
    // The last unlock asks once more when the frame did not save meanwhile.
    if (lockedHere)
        UnlockDataSet();
}

bool CPersistenceManager::LockDataSet()
{
    if (m_lockedByOtherInstance || m_pContainer == nullptr)
        return false;
    ULONG count = m_lockCount.load();
    while (count != 0)
        if (m_lockCount.compare_exchange_weak(count, count + 1))
            return true;
    if (!m_pContainer->LockDataSet())
        return false;
    m_lockCount.fetch_add(1);
    return true;
}

bool CPersistenceManager::UnlockDataSet()
{
    if (m_pContainer == nullptr)
        return false;
    ULONG count = m_lockCount.load();
    // Another instance holding the data set stops new locks, but a lock this
    // DTM holds must still go back to the container, or it would stay taken.
    if (count == 0)
        return false;
    while (count > 1)
        if (m_lockCount.compare_exchange_weak(count, count - 1))
            return true;
    if (count == 0)
        return false;

    // The last lock: the data set is still locked, so a save request goes
    // straight to the frame.
    RequestSaveIfDirty();
    if (!m_pContainer->UnlockDataSet())
        return false;
    m_lockCount.fetch_sub(1);
    return true;
}

bool CPersistenceManager::IsDataSetLocked()
{
    return m_lockCount.load() >= 1 && !m_lockedByOtherInstance;
}

void CPersistenceManager::SetLockedByOtherInstance(bool locked)
{
    m_lockedByOtherInstance = locked;
}
