#include "Dtm/Core/PersistenceManager.h"

#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Documents/IDataSetDevice.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Documents/IPersistence.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/Logger.h"
#include "Framework/StreamWrapper.h"
#include "Framework/Threading/MessagePump.h"
#include "Platform/Apartment.h"
#include "Platform/Mutex.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"
#include "Platform/WideText.h"

namespace
{
// Status events to the DTM object.
constexpr LONG kLoadBegins = 2;
constexpr LONG kLoadEnded = 3;
constexpr LONG kSaveBegins = 4;
constexpr LONG kSaveEnded = 5;

// A status event is information for the DTM object: its failure is logged
// and does not stop the save or the load.
void SendStatusEvent(IDataSetDevice* callback, LONG eventId, const WCHAR* method)
{
    if (callback == nullptr)
        return;
    try
    {
        callback->OnStatusEvent(eventId);
    }
    KR70_CATCH_LOG(_bstr_t(u""), method)
}

template <class T>
T& Required(T* collaborator, const WCHAR* method, int line)
{
    if (collaborator == nullptr)
        throw CBaseException(FormatLocation(method, __FILE__, line), ErrorClassNotInitialized, _bstr_t(u""));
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
        if (failure.GetErrorCode() == ErrorClassNotInitialized)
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

CPersistenceManager::CPersistenceManager()
{
    m_hTransitionDone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (m_hTransitionDone == nullptr)
        throw std::bad_alloc();
}

CPersistenceManager::~CPersistenceManager()
{
    if (m_lockCount.load() != 0)
        GetLogger()->Log(1, _bstr_t(u""), KR70_POSITION(u"CPersistenceManager::~CPersistenceManager"),
                         _bstr_t(u"Missing UnlockDataSet!"), _bstr_t(u""));
    CloseHandle(m_hTransitionDone);
}

void CPersistenceManager::Wire(IDTMStatus& status, IDTMNotification& notification, IContainerServices& container,
                               CDeviceType& deviceType) noexcept
{
    m_pStatus = &status;
    m_pNotification = &notification;
    m_pContainer = &container;
    m_pDeviceType = &deviceType;
}

void CPersistenceManager::Open(IDataSetDevice* callback) noexcept
{
    m_pCallback = callback;
    m_inRelation = true;
}

void CPersistenceManager::Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container,
                                     IDataSetDevice* callback, CDeviceType* deviceType)
{
    m_pStatus = status;
    m_pNotification = notification;
    m_pContainer = container;
    m_pDeviceType = deviceType;
    Open(callback);
}

void CPersistenceManager::Terminate()
{
    m_inRelation = false;
    if (m_lockCount.exchange(0) != 0)
        GetLogger()->Log(1, _bstr_t(u""), KR70_POSITION(u"CPersistenceManager::Terminate"),
                         _bstr_t(u"Missing UnlockDataSet!"), _bstr_t(u""));
    m_objects.clear();
}

void CPersistenceManager::VerifyInRelation() const
{
    if (!m_inRelation)
        throw CBaseException(KR70_POSITION(u"CDTMBase::GetPersistenceManager"), ErrorClassNotInitialized,
                             _bstr_t(u""));
}

void CPersistenceManager::RegisterPersistentObject(IPersistence* object)
{
    if (object == nullptr)
        throw CBaseException(KR70_POSITION(u"CPersistenceManager::RegisterPersistentObject"), ErrorInvalidArgument,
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
            throw CBaseException(KR70_POSITION(u"CPersistenceManager::CalculatePersistSize"), ErrorStream,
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

// Sections taken back after a failed load: each object reads the text it
// wrote just before, and one that had unsaved changes keeps the data set
// marked as unsaved (reading clears the object's own flag).
struct CPersistenceManager::SectionBackup
{
    IPersistence* object;
    _bstr_t text;
    bool dirty;
};

bool CPersistenceManager::StandsAsBefore(const SectionBackup& backup)
{
    try
    {
        return backup.object->IsDirty() == backup.dirty && backup.object->WriteToXML() == backup.text;
    }
    catch (...)
    {
        return false;
    }
}

void CPersistenceManager::RestoreSections(const std::vector<SectionBackup>& backups)
{
    for (const SectionBackup& backup : backups)
    {
        try
        {
            backup.object->ReadFromXML(backup.text);
            if (backup.dirty)
                m_dirty = true;
        }
        KR70_CATCH_LOG(_bstr_t(u""), u"CPersistenceManager::RestoreSections")
    }
}

// A data set is applied only when all of it could be read: a failure leaves
// the DTM as it was before the load (status values, repository, device type
// and every object section), so that a damaged or cut data set neither mixes
// with the one the DTM holds nor leaves a half-loaded DTM behind. The one
// thing a failed first load keeps is the DTM object's set-up for the stream's
// device type, which runs before the sections are read because it registers
// the objects they belong to; the DTM object repeats it harmlessly on the
// next InitNew or load. A failure before the set-up (header, device type,
// support check, state check) changes nothing at all.
void CPersistenceManager::ReadFromStream(IStream* stream)
{
    static const WCHAR kMethod[] = u"CPersistenceManager::ReadFromStream";

    CBaseException failure;
    try
    {
        IDTMStatus& status = Required(m_pStatus, kMethod, __LINE__);
        IDataSetDevice& callback = Required(m_pCallback, kMethod, __LINE__);
        CDeviceType& ownDeviceType = Required(m_pDeviceType, kMethod, __LINE__);
        CStreamWrapper wrapper(stream);

        wrapper.FindInitialReadPosition();
        m_header.ReadFromStream(stream);
        const DWORD version = m_header.GetVersion();

        // A device type of its own: the DTM's is replaced only once the DTM
        // accepted it and the whole data set was read.
        CDeviceType loaded(wrapper.ReadString(), &status);
        loaded.ResetDirty();

        if (!callback.IsDeviceTypeSupported(loaded))
            throw CBaseException(KR70_POSITION(kMethod), ErrorDeviceTypeNotSupported, _bstr_t(u""));

        const bool firstLoad = !HoldsDeviceType(ownDeviceType);
        if (firstLoad)
        {
            if (status.GetState() == DTMState_Zombie)
                throw CBaseException(KR70_POSITION(kMethod), ErrorRejectedByStateMachine,
                                     _bstr_t(u"Reload in state Zombie not allowed!"));
            callback.InitializeDTM(loaded);
        }

        SendStatusEvent(m_pCallback, kLoadBegins, kMethod);

        // Everything is read before anything is applied.
        const DWORD dataSetState = version >= 2 ? wrapper.ReadDWORD() : 0;
        const bool modifiedInDevice = version >= 3 && wrapper.ReadDWORD() != 0;
        CRepository repository = m_repository;
        if (version >= 4)
            repository.Load(wrapper);

        std::vector<_bstr_t> sections;
        for (std::size_t index = 1; index <= m_objects.size(); ++index)
        {
            if (version != 0 && index > m_header.GetObjectCount())
                break;
            sections.push_back(wrapper.ReadString());
        }

        std::vector<SectionBackup> backups;
        backups.reserve(sections.size());
        try
        {
            for (std::size_t i = 0; i < sections.size(); ++i)
            {
                IPersistence* object = m_objects[i];
                backups.push_back({object, object->WriteToXML(), object->IsDirty()});
                object->ReadFromXML(sections[i]);
            }
        }
        catch (...)
        {
            // The object that refused its section and stands as it was needs
            // no restore: reading its text again would only lose what the
            // text does not hold (the unapplied edits of the data set).
            if (!backups.empty() && StandsAsBefore(backups.back()))
                backups.pop_back();
            RestoreSections(backups);
            throw;
        }

        if (version >= 4)
            m_repository = repository;
        if (version >= 2)
            status.SetDataSetState(static_cast<LONG>(dataSetState));
        if (version >= 3)
            status.SetIsModifiedInDevice(modifiedInDevice);

        bool finalDirty = true;
        if (firstLoad)
        {
            loaded.CopyTo(ownDeviceType);
            finalDirty = loaded.IsDirty();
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
    VerifyInRelation();
    m_dirty = true;
}

void CPersistenceManager::RequestSaveIfDirty()
{
    VerifyInRelation();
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

bool CPersistenceManager::WaitForOtherTransition()
{
    const DWORD me = GetCurrentThreadId();
    while (m_transitionThread != 0)
    {
        if (m_transitionThread == me)
            return true;
        m_lockMutex.unlock();
        // The transition's container call may be waiting for this very thread
        // to serve it.
        if (Kr70IsApartmentThread())
            Threading::WaitWithMessagePump(1, &m_hTransitionDone, FALSE, INFINITE);
        else
            WaitForSingleObject(m_hTransitionDone, INFINITE);
        m_lockMutex.lock();
    }
    return false;
}

void CPersistenceManager::BeginTransition()
{
    m_transitionThread = GetCurrentThreadId();
    ResetEvent(m_hTransitionDone);
}

void CPersistenceManager::EndTransition()
{
    m_transitionThread = 0;
    SetEvent(m_hTransitionDone);
}

bool CPersistenceManager::LockDataSet()
{
    VerifyInRelation();
    if (m_lockedByOtherInstance || m_pContainer == nullptr)
        return false;
    Threading::CMutexLock guard(m_lockMutex);
    if (WaitForOtherTransition())
    {
        GetLogger()->Log(1, _bstr_t(u""), KR70_POSITION(u"CPersistenceManager::LockDataSet"),
                         _bstr_t(u"LockDataSet refused while this thread's lock change is under way"), _bstr_t(u""));
        return false;
    }
    // Another instance may have taken the data set while this thread waited.
    if (m_lockedByOtherInstance)
        return false;
    if (m_lockCount.load() != 0)
    {
        m_lockCount.fetch_add(1);
        return true;
    }

    return ChangeContainerLock(true);
}

bool CPersistenceManager::UnlockDataSet()
{
    VerifyInRelation();
    if (m_pContainer == nullptr)
        return false;
    Threading::CMutexLock guard(m_lockMutex);
    // Another instance holding the data set stops new locks, but a lock this
    // DTM holds must still go back to the container, or it would stay taken.
    for (bool saveRequested = false;;)
    {
        if (WaitForOtherTransition())
        {
            GetLogger()->Log(1, _bstr_t(u""), KR70_POSITION(u"CPersistenceManager::UnlockDataSet"),
                             _bstr_t(u"UnlockDataSet refused while this thread's lock change is under way"),
                             _bstr_t(u""));
            return false;
        }
        const ULONG count = m_lockCount.load();
        if (count == 0)
            return false;
        if (count > 1)
        {
            m_lockCount.fetch_sub(1);
            return true;
        }
        if (saveRequested)
            break;
        // The last lock: the data set is still locked, so a save request goes
        // straight to the frame. Meanwhile others may lock or unlock; decided
        // anew afterwards.
        guard.unlock();
        RequestSaveIfDirty();
        guard.lock();
        saveRequested = true;
    }

    return ChangeContainerLock(false);
}

bool CPersistenceManager::ChangeContainerLock(bool lock)
{
    BeginTransition();
    m_lockMutex.unlock();
    bool changed = false;
    try
    {
        changed = lock ? m_pContainer->LockDataSet() : m_pContainer->UnlockDataSet();
    }
    catch (...)
    {
        m_lockMutex.lock();
        EndTransition();
        throw;
    }
    m_lockMutex.lock();
    if (changed && lock)
        m_lockCount.fetch_add(1);
    else if (changed)
        m_lockCount.fetch_sub(1);
    EndTransition();
    return changed;
}

bool CPersistenceManager::IsDataSetLocked()
{
    return m_lockCount.load() >= 1 && !m_lockedByOtherInstance;
}

void CPersistenceManager::SetLockedByOtherInstance(bool locked)
{
    m_lockedByOtherInstance = locked;
}
