/*
 * Stands in for the whole device model: a set of fake services that record their calls and answer
 * as a shared Script tells them. A scripted method passes through Enter, which logs the call, runs
 * the test's hook and throws on demand; where a yes or no is wanted, Answer then reads the same
 * log setting. The Script also holds the little state that services share, such as polling
 * addresses and modified flags per memory, under a mutex of its own, so a test can change it from
 * another thread. The getters of FakeDeviceModel hand out borrowed services, and only after
 * Initialize has succeeded and while the service has not been removed.
 */
#include "support/FakeDeviceModel.h"
#include "support/MethodDoubles.h"

#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Dtm/DeviceModel/IParameterAction.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IPersistenceService.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Documents/IPersistence.h"
#include "Framework/BinaryBuffer.h"
#include "Platform/Threads.h"

#include <atomic>
#include <condition_variable>
#include <stdexcept>

namespace testsupport
{
namespace
{
using Script = FakeDeviceModel::Script;

std::optional<std::u16string> Arg(const _bstr_t& text)
{
    return ArgText(static_cast<const WCHAR*>(text));
}

// Records the call, runs its hook and throws when the method is told to fail.
void Enter(Script& script, const std::string& method, std::vector<std::optional<std::u16string>> arguments = {})
{
    // The call is logged before the hook runs, so a test that waits for it in the log can act
    // while the hook still holds the method. The mode is read after the hook, which can therefore
    // still decide the outcome of this very call. A failing call stays in the log.
    RecordedCall call;
    call.method = method;
    call.arguments = std::move(arguments);
    call.threadId = GetCurrentThreadId();
    script.Log().Record(std::move(call));
    script.RunHook(method);
    if (script.Log().Mode(method) == AnswerMode::Fail)
        throw std::runtime_error(method + " failed");
}

// To be called after Enter with the same method name. Enter has then already thrown for Fail, so
// false means that the method is set to something other than Yes.
bool Answer(Script& script, const std::string& method)
{
    return script.Log().Mode(method) == AnswerMode::Yes;
}

// Prefix of the recorded names, so that the same method of the two memories can be scripted apart.
// Every id but 1 maps to the online name; FakeParameters creates ids 1 and 2 only.
const char* MemoryName(ULONG memoryId)
{
    return memoryId == 1 ? "OfflineParameters" : "OnlineParameters";
}

// A value of one byte whose only effect is SetUInt8, which writes the polling address of its
// memory in the Script. It does not know its parameter's id, so the wrapper of each FakeParameter
// in a memory writes to the same place.
class FakeValueWrapper : public IValueWrapper
{
public:
    FakeValueWrapper(Script& script, ULONG memoryId) : m_script(script), m_memoryId(memoryId) {}
    void SetUInt8(BYTE value, USHORT index) override
    {
        // Recorded first: when the method is set to fail, the exception leaves the polling address
        // as it was. The index is recorded but does not influence where the value goes.
        Enter(m_script, std::string(MemoryName(m_memoryId)) + "::SetUInt8", {ArgNumber(value), ArgNumber(index)});
        m_script.SetPollingAddress(m_memoryId, value);
    }
    const BYTE* GetData(USHORT) override { return nullptr; }
    void SetData(const BYTE*, USHORT) override {}
    bool Compare(IValueWrapper&, USHORT) override { return false; }
    bool IsUnchanged(USHORT) override { return true; }
    bool CompareWithBuffer(const CBinaryBuffer&, USHORT) override { return false; }
    bool IsNumeric(USHORT) override { return true; }
    ULONG GetSize(USHORT) override { return 1; }
    ULONG GetOffset() const override { return 0xFFFFFFFF; }

private:
    Script& m_script;
    ULONG m_memoryId;
};

// What every fake parameter answers; only the id and the value wrapper matter
// to the DTM object.
class FakeParameterBase : public IParameter
{
public:
    explicit FakeParameterBase(ULONG id) : m_id(id) {}
    bool SetData(const BYTE*) override { return false; }
    ULONG GetSize() override { return 0; }
    const BYTE* GetData() override { return nullptr; }
    // The default for parameters without a single value; FakeParameter overrides it. A write to a
    // plain parameter thus ends in this exception.
    IValueWrapper* GetValueWrapper() override { throw std::runtime_error("DATATYPE_UNSUPPORTED_OPERATION"); }
    _bstr_t GetEngineeringValue() override { return _bstr_t(u""); }
    bool SetFromEngineeringValue(const _bstr_t&, _bstr_t&) override { return false; }
    _bstr_t GetUnitText() override { return _bstr_t(u""); }
    _bstr_t GetHelp() override { return _bstr_t(u""); }
    _bstr_t GetLabel() override { return _bstr_t(u""); }
    const BYTE* GetRawData() override { return nullptr; }
    LONG GetKind() override { return 4; }
    _bstr_t GetAdditionalDescription() override { return _bstr_t(u"<AdditionalDescription/>"); }
    ULONG GetId() const override { return m_id; }
    const _bstr_t& GetName() const override { return m_name; }
    void SetLabel(const _bstr_t&) override {}
    void SetHelp(const _bstr_t&) override {}
    LONGLONG GetTimeOfLastChange() const override { return 0; }

private:
    ULONG m_id;
    // Kept as a member because GetName returns a reference.
    _bstr_t m_name{u""};
};

// A parameter with a writable value and a post-edit action, reachable through IParameter and
// IParameterAction. It reports kind 1 where the base reports 4, so callers can tell it from a
// plain one.
class FakeParameter : public FakeParameterBase, public IParameterAction
{
public:
    FakeParameter(Script& script, ULONG memoryId, ULONG id)
        : FakeParameterBase(id), m_script(script), m_wrapper(script, memoryId)
    {
    }
    // Borrowed from the parameter; valid as long as the FakeMemory that owns the parameter.
    IValueWrapper* GetValueWrapper() override { return &m_wrapper; }
    LONG GetKind() override { return 1; }
    // Asked of the Script on each call, so a method id set after the parameter was created still
    // takes effect.
    ULONG GetPostEditAction() override { return m_script.PostEditAction(GetId()); }
    void SetPreEditAction(ULONG, IOperations*) override {}
    ULONG GetPreEditAction() override { return 0; }
    void SetPostEditAction(ULONG, IOperations*) override {}
    void SetPreReadAction(ULONG) override {}
    ULONG GetPreReadAction() override { return 0; }
    void SetPreWriteAction(ULONG) override {}
    ULONG GetPreWriteAction() override { return 0; }
    void SetPostReadAction(ULONG) override {}
    ULONG GetPostReadAction() override { return 0; }
    void SetPostWriteAction(ULONG) override {}
    ULONG GetPostWriteAction() override { return 0; }

private:
    Script& m_script;
    FakeValueWrapper m_wrapper;
};

// A parameter that is not primitive (a collection, say).
class FakePlainParameter : public FakeParameterBase
{
public:
    using FakeParameterBase::FakeParameterBase;
};

// One of the two parameter memories, 1 for offline and 2 for online, which is its own buffer
// administration. Polling address and modified flag live in the Script under the memory id, so the
// test can set and read them; parameters and the buffer belong to this object.
class FakeMemory : public IVirtualMemory, public IParameterBufferAdministration
{
public:
    FakeMemory(Script& script, ULONG memoryId) : m_script(script), m_memoryId(memoryId)
    {
        // The first byte is the place of the polling address, the second tells the memories apart:
        // offline starts as 0, 1, 7 and online as 0, 2, 7.
        const BYTE bytes[3] = {0, static_cast<BYTE>(memoryId), 7};
        m_buffer.Assign(3, bytes);
    }

    IParameter* GetParameter(ULONG parameterId) override
    {
        // Outside the lock, because the hook may block or may ask this memory for a parameter
        // itself, which would deadlock on the mutex.
        Enter(m_script, Name("GetParameter"), {ArgNumber(parameterId)});
        std::lock_guard<std::mutex> lock(m_mutex);
        // Repeated requests for an id return the same object, so pointers handed out stay valid as
        // long as the memory. Its type is settled by the first request: a parameter created as
        // plain stays plain even when a post-edit action is set for it later.
        auto found = m_parameters.find(parameterId);
        if (found != m_parameters.end())
            return found->second.get();
        std::unique_ptr<IParameter> parameter;
        // Parameter 1 is writable without any setup. Others become writable by a post-edit action
        // other than 0, or plain by AddKnownParameter. An unknown id throws before anything is
        // stored, so it can be made known afterwards and requested again.
        if (parameterId == 1 || m_script.PostEditAction(parameterId) != 0)
            parameter = std::make_unique<FakeParameter>(m_script, m_memoryId, parameterId);
        else if (m_script.IsKnownParameter(parameterId))
            parameter = std::make_unique<FakePlainParameter>(parameterId);
        else
            throw std::runtime_error("UISERVICE_NONEXISTENT_PARAM");
        // Taken before the move below empties the unique_ptr.
        IParameter* result = parameter.get();
        m_parameters.emplace(parameterId, std::move(parameter));
        return result;
    }
    CBinaryBuffer* GetBuffer(bool current) override
    {
        Enter(m_script, Name("GetBuffer"), {ArgBool(current ? VARIANT_TRUE : VARIANT_FALSE)});
        // The Script holds the current polling address, so it is copied into the buffer on each
        // request; a change made by SetUInt8 becomes visible here. The buffer is the same one
        // whatever the flag says, and it stays owned by the memory.
        m_buffer.Write(1, &ReadPollingAddress(), 0);
        return &m_buffer;
    }
    IParameterBufferAdministration* GetBufferAdministration() override
    {
        // The service name carries the memory's prefix, so a test can take the administration from
        // one memory alone, for example with "OfflineParameters::BufferAdministration".
        return m_script.HasService(Name("BufferAdministration")) ? this : nullptr;
    }

    bool CommitWholeWorkingCopy() override
    {
        Enter(m_script, Name("CommitWholeWorkingCopy"));
        // Read before it is cleared: the result tells whether there was something to commit. After
        // one scripted edit the first commit returns true and the next one false.
        const bool modified = m_script.EditModified(m_memoryId);
        m_script.SetEditModified(m_memoryId, false);
        return modified;
    }
    bool RevertEdit() override
    {
        Enter(m_script, Name("RevertEdit"));
        // Only the modified flag is dropped; the polling address keeps its value. The answer is
        // true even if nothing was modified.
        m_script.SetEditModified(m_memoryId, false);
        return true;
    }
    bool IsEditModified() override
    {
        Enter(m_script, Name("IsEditModified"));
        return m_script.EditModified(m_memoryId);
    }
    void ImportBuffer(const CBinaryBuffer& buffer) override
    {
        Enter(m_script, Name("ImportBuffer"), {ArgText(buffer.ToHexString())});
        // The bytes are taken over as they are, and the first one also goes to the Script, since
        // GetBuffer would otherwise overwrite it with the old address. Importing 05 01 07 sets the
        // polling address to 5; an empty buffer leaves it unchanged.
        m_buffer.CopyFrom(buffer);
        if (buffer.GetLength() > 0)
            m_script.SetPollingAddress(m_memoryId, buffer.GetData()[0]);
    }

    // Edits as values: a scripted modified working copy holds one typed
    // value, which a commit changes in the data set.
    EditedValues TakeEditedValues() override
    {
        // Returns no values and leaves the modified flag set, so a later CommitValues still
        // reports its change. ForgetEditedValues is the one that clears the flag.
        Enter(m_script, Name("TakeEditedValues"));
        return {};
    }
    void ForgetEditedValues() override
    {
        Enter(m_script, Name("ForgetEditedValues"));
        m_script.SetEditModified(m_memoryId, false);
    }
    std::vector<CommittedChange> CommitValues(const EditedValues& values, const EditedValues&) override
    {
        // The polling address (parameter 1) committed alone is recorded with its value.
        const bool address = values.size() == 1 && values[0].first == 1 && values[0].second.size() == 1;
        // Stored before the call is recorded, so a hook or a test that sees the commit in the log
        // already finds the new address in the Script. The address also remains when the method is
        // set to fail.
        if (address)
            m_script.SetPollingAddress(m_memoryId, values[0].second[0]);
        // A commit of parameter 1 with the single byte 5 is recorded with the argument 5. Two
        // values, or a value of two bytes, are recorded without arguments.
        Enter(m_script, Name("CommitValues"), address ? std::vector<std::optional<std::u16string>>{ArgNumber(values[0].second[0])}
                                                      : std::vector<std::optional<std::u16string>>{});
        // The reported change depends on the scripted flag alone, not on the values passed in: an
        // address committed without the flag is stored but yields an empty list.
        const bool modified = m_script.EditModified(m_memoryId);
        m_script.SetEditModified(m_memoryId, false);
        if (!modified)
            return {};
        return {CommittedChange{_bstr_t(u"value"), _bstr_t(u"1"), _bstr_t(u"2")}};
    }
    void RebuildWorkingCopy(const EditedValues&) override { Enter(m_script, Name("RebuildWorkingCopy")); }
    void NoteEdited(ULONG) override {}
    void RestoreEdited(const EditedValues&) override { Enter(m_script, Name("RestoreEdited")); }

    const CBinaryBuffer& Buffer() const { return m_buffer; }

    // Not used by the DTM object.
    void BeginEdit() override {}
    void ExportBuffer(CBinaryBuffer& target) override { target.CopyFrom(m_buffer); }
    bool IsModified() override { return false; }
    void ResetModified() override {}
    void RegisterParameter(IParameter*, ULONG) override {}
    bool HasParameter(ULONG id) override { return id == 1 || m_script.IsKnownParameter(id); }
    // The index is taken as a parameter id, so the call is recorded as GetParameter and throws for
    // an unknown one.
    IParameter* GetParameterAtIndex(ULONG index) override { return GetParameter(index); }
    IPrimitiveParameter* GetPrimitiveParameter(ULONG) override { throw std::runtime_error("Parameter is unknown"); }
    void SetBuffer(CBinaryBuffer*) override {}
    void NotifyValueChanged(ULONG) override {}
    void SetValue(ULONG, const BYTE*) override {}
    void SetNotificationSink(IControlNotification*) override {}
    IControlNotification* GetNotificationSink() override { return nullptr; }
    const _bstr_t& GetName() override { return m_name; }
    CValuesLock* ValuesLock() override { return nullptr; }
    void SetRegistry(IParameters*) override {}
    bool IsOnline() override { return m_memoryId == 2; }
    std::list<ULONG> GetDifferingParameterIds(IVirtualMemory&) override { return {}; }
    std::list<ULONG> GetModifiedParameterIds() override { return {}; }
    void EvaluateRelations() override {}
    std::list<ULONG> GetParameterIdsWithRelations() override { return {}; }
    std::list<ULONG> GetReadableParameterIds() override { return {}; }
    void NotifyClients(LONG, const _bstr_t&) override {}
    void SetMemoryId(ULONG) override {}
    ULONG GetMemoryId() override { return m_memoryId; }
    void AddObserver(const _bstr_t& name) override { m_observers.push_back(name); }
    std::list<_bstr_t>& GetObservers() override { return m_observers; }

private:
    std::string Name(const char* method) const { return std::string(MemoryName(m_memoryId)) + "::" + method; }
    // Copies the address into a member first, since the caller needs a byte whose address outlives
    // the Script's return value.
    const BYTE& ReadPollingAddress()
    {
        m_pollingAddress = m_script.PollingAddress(m_memoryId);
        return m_pollingAddress;
    }

    Script& m_script;
    ULONG m_memoryId;
    // Guards m_parameters; the shared values have the Script's own mutex.
    std::mutex m_mutex;
    std::map<ULONG, std::unique_ptr<IParameter>> m_parameters;
    CBinaryBuffer m_buffer;
    BYTE m_pollingAddress = 0;
    // Initialized from m_memoryId, which must therefore stay declared above it.
    _bstr_t m_name{MemoryName(m_memoryId)};
    std::list<_bstr_t> m_observers;
};

// Owns both memories for the lifetime of the services, so the pointers it returns are borrowed and
// the same each time.
class FakeParameters : public IParameters
{
public:
    // The memories are declared before m_script and so constructed before it, which is why they
    // take the constructor's argument and not the member.
    explicit FakeParameters(Script& script) : m_offline(script, 1), m_online(script, 2), m_script(script) {}
    IVirtualMemory* GetMemoryById(ULONG memoryId) override
    {
        // An id other than 1 or 2 is recorded too before the exception, so a test can see what was
        // asked for.
        Enter(m_script, "IParameters::GetMemoryById", {ArgNumber(memoryId)});
        if (memoryId == 1)
            return &m_offline;
        if (memoryId == 2)
            return &m_online;
        throw std::runtime_error("UNKNOWN_VIRTUAL_MEMORY");
    }
    // Not used by the DTM object.
    bool RegisterMemory(IVirtualMemory*, ULONG) override { return false; }
    // Recorded as GetMemoryById and without lasting effect: the current memory stays the online
    // one.
    IVirtualMemory* SelectMemoryById(ULONG memoryId) override { return GetMemoryById(memoryId); }
    void SelectMemory(IVirtualMemory*) override {}
    IVirtualMemory* GetCurrentMemory() override { return &m_online; }
    ULONG GetCurrentMemoryId() override { return 2; }
    CValuesLock* ValuesLock() override { return nullptr; }
    bool IsMemoryModified(ULONG) override { return false; }
    FakeMemory m_offline;
    FakeMemory m_online;

private:
    Script& m_script;
};

// Keeps no list of parameters. Insert, Remove and ReleaseValue leave only a trace in the log, so
// the answers of ReadCommandBringsNew and HoldValue follow the log's settings and not the calls
// made before.
class FakeOptimizer : public ICommunicationOptimizer
{
public:
    explicit FakeOptimizer(Script& script) : m_script(script) {}
    void Clear() override { Enter(m_script, "ICommunicationOptimizer::Clear"); }
    bool ReadCommandBringsNew(ULONG parameterId) override
    {
        // The recorded name must equal the one given to Answer below; a setting or hook for it
        // would otherwise reach only half of the call.
        Enter(m_script, "ICommunicationOptimizer::ReadCommandBringsNew", {ArgNumber(parameterId)});
        return Answer(m_script, "ICommunicationOptimizer::ReadCommandBringsNew");
    }
    void Insert(ULONG parameterId) override
    {
        Enter(m_script, "ICommunicationOptimizer::Insert", {ArgNumber(parameterId)});
    }
    void RemoveReplyParametersOf(ULONG parameterId) override
    {
        Enter(m_script, "ICommunicationOptimizer::RemoveReplyParametersOf", {ArgNumber(parameterId)});
    }
    void Remove(ULONG parameterId) override { Enter(m_script, "ICommunicationOptimizer::Remove", {ArgNumber(parameterId)}); }
    bool HoldValue(ULONG parameterId) override
    {
        Enter(m_script, "ICommunicationOptimizer::HoldValue", {ArgNumber(parameterId)});
        return Answer(m_script, "ICommunicationOptimizer::HoldValue");
    }
    void ReleaseValue(ULONG parameterId) override
    {
        Enter(m_script, "ICommunicationOptimizer::ReleaseValue", {ArgNumber(parameterId)});
    }

private:
    Script& m_script;
};

// Takes communication requests without doing any communication: a request is finished when its
// hook returns. A test sets a hook to hold a request or to simulate what the device would change.
class FakeCommunication : public ICommunication
{
public:
    explicit FakeCommunication(Script& script) : m_script(script), m_optimizer(script) {}
    void HandleCommunicationRequest(const CommunicationRequest& request) override
    {
        // The request's fields are recorded as separate arguments in the order kind, parameter id,
        // text.
        Enter(m_script, "ICommunication::HandleCommunicationRequest",
              {ArgNumber(request.kind), ArgNumber(request.parameterId), Arg(request.text)});
    }
    ICommunicationOptimizer* GetCommunicationOptimizer() override
    {
        // Can be removed independently of "Communication", for a model that communicates but has
        // no optimizer.
        return m_script.HasService("Optimizer") ? &m_optimizer : nullptr;
    }
    void ReadParameter(ULONG) override {}
    void WriteParameter(ULONG, bool) override {}
    void SetOperations(IOperations*) override {}

private:
    Script& m_script;
    FakeOptimizer m_optimizer;
};

// Answers the user-interface queries with small documents that repeat the view or kind asked for,
// so a test can tell from the text which query produced it. Overloads are recorded under different
// names, as log settings and hooks are found by name alone.
class FakeUIService : public IUIService
{
public:
    explicit FakeUIService(Script& script) : m_script(script) {}
    _bstr_t GetViewData(LONG uiKind, const _bstr_t& listOfControls) override
    {
        // Unlike the other queries for view data and layouts, this overload accepts any kind and
        // returns the text set in the Script.
        Enter(m_script, "IUIService::GetViewData", {ArgNumber(uiKind), Arg(listOfControls)});
        return _bstr_t(m_script.ViewData().c_str());
    }
    _bstr_t GetViewData(IUserRights* /*userInfo*/, const _bstr_t& progId, LONG uiKind, LONG viewId) override
    {
        Enter(m_script, "IUIService::GetViewData(view)", {Arg(progId), ArgNumber(uiKind), ArgNumber(viewId)});
        // Checked after Enter, so a call with a wrong kind is in the log although it throws.
        CheckKind(uiKind);
        // View 3 gives <ViewData view='3'/>.
        return _bstr_t(u"<ViewData view='") + _bstr_t(std::to_string(viewId).c_str()) + _bstr_t(u"'/>");
    }
    _bstr_t GetLayoutDescription(IUserRights* /*userInfo*/, const _bstr_t& progId, LONG uiKind) override
    {
        Enter(m_script, "IUIService::GetLayoutDescription", {Arg(progId), ArgNumber(uiKind)});
        CheckKind(uiKind);
        // Carries the kind, while the overload with a view id carries the view: kind 2 gives
        // <UILayoutDescription kind='2'/>.
        return _bstr_t(u"<UILayoutDescription kind='") + _bstr_t(std::to_string(uiKind).c_str()) + _bstr_t(u"'/>");
    }
    _bstr_t GetLayoutDescription(IUserRights* /*userInfo*/, const _bstr_t& progId, LONG uiKind, LONG viewId) override
    {
        Enter(m_script, "IUIService::GetLayoutDescription(view)", {Arg(progId), ArgNumber(uiKind), ArgNumber(viewId)});
        CheckKind(uiKind);
        return _bstr_t(u"<UILayoutDescription view='") + _bstr_t(std::to_string(viewId).c_str()) + _bstr_t(u"'/>");
    }
    _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind) override
    {
        // Recorded as GetCustomParameterDescription to tell it from the overload without
        // parameterKind, which returns the same document.
        Enter(m_script, "IUIService::GetCustomParameterDescription", {ArgNumber(uiKind), ArgNumber(parameterId)});
        CheckKind(uiKind);
        // The out parameter is optional. It is written only for a valid kind, since CheckKind
        // throws before this point.
        if (parameterKind != nullptr)
            *parameterKind = 60;
        return _bstr_t(u"<ControlData/>");
    }
    _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId) override
    {
        Enter(m_script, "IUIService::GetParameterDescription", {ArgNumber(uiKind), ArgNumber(parameterId)});
        CheckKind(uiKind);
        return _bstr_t(u"<ControlData/>");
    }
    void SetParameterDescriptionBuilder(IParameterDescriptionBuilder*) override
    {
        Enter(m_script, "IUIService::SetParameterDescriptionBuilder");
    }
    void ExecutePreEditActions(LONG uiKind, const _bstr_t& layoutDescription, LONG viewId) override
    {
        Enter(m_script, "IUIService::ExecutePreEditActions(view)", {ArgNumber(uiKind), Arg(layoutDescription), ArgNumber(viewId)});
    }
    _bstr_t SetEngineeringValue(LONG uiKind, LONG parameterId, const _bstr_t& value) override
    {
        Enter(m_script, "IUIService::SetEngineeringValue", {ArgNumber(uiKind), ArgNumber(parameterId), Arg(value)});
        // The Script's text is returned for every parameter and value; the value itself is
        // recorded and not stored.
        return _bstr_t(m_script.EngineeringValueAnswer().c_str());
    }
    void ExecutePreEditActions(LONG uiKind, const _bstr_t& listOfControls) override
    {
        Enter(m_script, "IUIService::ExecutePreEditActions", {ArgNumber(uiKind), Arg(listOfControls)});
    }
    void ExecutePostEditAction(LONG memoryId, ULONG parameterId) override
    {
        Enter(m_script, "IUIService::ExecutePostEditAction", {ArgNumber(memoryId), ArgNumber(parameterId)});
    }
    void SetBrandingManager(IBrandingManager* brandingManager) override
    {
        Enter(m_script, "IUIService::SetBrandingManager", {ArgInterface(brandingManager)});
    }
    void SetCyclicInterval(LONG value) override
    {
        Enter(m_script, "IUIService::SetCyclicInterval", {ArgNumber(value)});
    }

private:
    // Kinds 1 and 2 pass; 0 or 3, for example, throw the same text as an unknown memory id in
    // FakeParameters.
    static void CheckKind(LONG uiKind)
    {
        if (uiKind != 1 && uiKind != 2)
            throw std::runtime_error("UNKNOWN_VIRTUAL_MEMORY");
    }
    Script& m_script;
};

// Simulates device methods that run on the caller's thread. ExecuteMethodByName can block until
// CancelMethod or MethodResponse arrives from another thread; m_mutex guards the two flags they
// exchange, and m_changed wakes the waiting run.
class FakeOperations : public IOperations
{
public:
    explicit FakeOperations(Script& script) : m_script(script) {}
    bool ExecuteMethod(ULONG methodId, const _bstr_t& callerProgId) override
    {
        // Returns at once and does not count as running; only a run by name sets m_running.
        Enter(m_script, "IOperations::ExecuteMethod", {ArgNumber(methodId), Arg(callerProgId)});
        return true;
    }
    bool ExecuteMethodByName(const _bstr_t& methodName, const _bstr_t& callerProgId) override
    {
        {
            // Both flags are set before the hook runs. An answer left over from an earlier run is
            // thus forgotten, while one given during the hook counts. The block ends the lock
            // before Enter, because a hook may call IsMethodRunning or CancelMethod, which take
            // the same mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = true;
            m_answered = false;
        }
        try
        {
            Enter(m_script, "IOperations::ExecuteMethodByName", {Arg(methodName), Arg(callerProgId)});
        }
        catch (...)
        {
            // A failing method is over as well; without this, IsMethodRunning would stay true. No
            // MethodEnded is recorded in this case.
            Finish();
            throw;
        }
        // Asked after the hook, so the hook can still decide whether this run waits.
        if (m_script.MethodWaitsForAnswer())
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns at once if the answer already came during the hook. Without an answer it
            // gives up after kDefaultWait, and the run then ends like an answered one, so a test
            // cannot hang here.
            m_changed.wait_for(lock, kDefaultWait, [this] { return m_answered; });
        }
        // Cleared before MethodEnded is recorded: a test that waits for that entry then finds
        // IsMethodRunning false.
        Finish();
        Enter(m_script, "IOperations::MethodEnded", {Arg(methodName)});
        return true;
    }
    bool IsMethodRunning() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }
    bool CancelMethod() override
    {
        // Set to fail, it throws before Answered, and the waiting run goes on waiting. Cancel and
        // response end a run in the same way, so only the log tells them apart.
        Enter(m_script, "IOperations::CancelMethod");
        Answered();
        return true;
    }
    bool MethodResponse(const _bstr_t& response) override
    {
        Enter(m_script, "IOperations::MethodResponse", {Arg(response)});
        Answered();
        return true;
    }
    bool CanCancel() override { return true; }
    IMethod* GetMethod(ULONG) override { return nullptr; }
    // Every name names a method (the script decides what a run does).
    IMethod* GetMethodByName(const _bstr_t&) override
    {
        // One stub shared by all names and all models; the caller borrows it.
        static MethodStub method;
        return &method;
    }

private:
    // The flag is set under the mutex of the waiting run, so the wake-up cannot fall between its
    // check and its wait.
    void Answered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answered = true;
        m_changed.notify_all();
    }
    void Finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    Script& m_script;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_answered = false;
};

// Records requests for documentation and keeps none of the texts registered. AddDocumentation and
// the calls that edit sections are refused without a log entry.
class FakeDocumentation : public IDocumentationService
{
public:
    explicit FakeDocumentation(Script& script) : m_script(script) {}
    void RequestPrinting(LONG functionId) override
    {
        Enter(m_script, "IDocumentationService::RequestPrinting", {ArgNumber(functionId)});
    }
    bool RegisterFunctionDocumentation(LONG functionId, const _bstr_t& text) override
    {
        Enter(m_script, "IDocumentationService::RegisterFunctionDocumentation", {ArgNumber(functionId), Arg(text)});
        return true;
    }
    bool AddDocumentation(LONG, const _bstr_t&, const _bstr_t&) override { return false; }
    bool AddDocumentationSection(LONG, const _bstr_t&, LONG) override { return false; }
    bool RemoveDocumentationSection(LONG, LONG) override { return false; }
    bool AddSectionParameter(ULONG, LONG, LONG) override { return false; }
    bool RemoveSectionParameter(ULONG, LONG, LONG) override { return false; }
    _bstr_t GetDocumentation(LONG, bool) override { return _bstr_t(u""); }
    _bstr_t GetDocumentationForFunctionCall(const _bstr_t& functionCall, bool withOnlineData) override
    {
        Enter(m_script, "IDocumentationService::GetDocumentationForFunctionCall",
              {Arg(functionCall), ArgNumber(withOnlineData ? 1 : 0)});
        // The document shows which kind of data was asked for, and so proves that the flag
        // arrived: true gives online='1'.
        return _bstr_t(withOnlineData ? u"<Documentation online='1'/>" : u"<Documentation online='0'/>");
    }
    void SetDefaultSectionName(const _bstr_t&, LONG) override {}
    bool RemoveDocumentation(LONG) override { return false; }
    bool AddSection(LONG functionId, LONG uiKind, const _bstr_t& title, const _bstr_t& defaultSectionName) override
    {
        Enter(m_script, "IDocumentationService::AddSection",
              {ArgNumber(functionId), ArgNumber(uiKind), Arg(title), Arg(defaultSectionName)});
        return true;
    }
    void SetUIService(IUIService*) override {}

private:
    Script& m_script;
};

// Records audit events without storing a trail of its own. StartTransaction can be refused through
// the log's settings, whereas StopTransaction succeeds unless it is set to fail.
class FakeAudit : public IAuditService
{
public:
    explicit FakeAudit(Script& script) : m_script(script) {}
    void SetServiceStarted() override {}
    void ResetServiceStarted() override {}
    bool IsServiceStarted() override { return true; }
    bool StartTransaction() override
    {
        Enter(m_script, "IAuditService::StartTransaction");
        return Answer(m_script, "IAuditService::StartTransaction");
    }
    bool StopTransaction() override
    {
        Enter(m_script, "IAuditService::StopTransaction");
        return true;
    }
    void LogStandardEvent(const _bstr_t& text) override
    {
        Enter(m_script, "IAuditService::LogStandardEvent", {Arg(text)});
    }
    void LogEvent(const Framework::CValidatedAuditTrailEvent& event) override
    {
        // Only the event's text is recorded, so a test compares it as it does for
        // LogStandardEvent.
        Enter(m_script, "IAuditService::LogEvent", {Arg(event.Text())});
    }

private:
    Script& m_script;
};

// Records that an export or import took place and leaves the document untouched; the document is
// not among the recorded arguments.
class FakeExport : public IExportService
{
public:
    explicit FakeExport(Script& script) : m_script(script) {}
    bool AddExportedParameter(ULONG /*id*/) override { return true; }
    void ExportVariables(IExportDocument& /*document*/) override
    {
        Enter(m_script, "IExportService::ExportVariables");
    }
    void ImportVariables(IExportDocument& /*document*/) override
    {
        Enter(m_script, "IExportService::ImportVariables");
    }

private:
    Script& m_script;
};

// Follows whether the service is active, as the one state it keeps. The flag is atomic, since
// IsActive may be asked on another thread while a hook holds one of the other calls.
class FakeConsistency : public IOnlineConsistencyService
{
public:
    explicit FakeConsistency(Script& script) : m_script(script) {}
    ULONG GetSubsetMode() override { return 0; }
    void SetSubsetMode(ULONG /*mode*/) override {}
    bool IsActive() override { return m_active.load(); }
    void Activate() override
    {
        // The flag changes only after Enter, so it still has its old value while the hook runs,
        // and a failing call leaves it alone. The same holds for Deactivate and Cancel.
        Enter(m_script, "IOnlineConsistencyService::Activate");
        m_active = true;
    }
    void Deactivate() override
    {
        Enter(m_script, "IOnlineConsistencyService::Deactivate");
        m_active = false;
    }
    void Cancel() override
    {
        Enter(m_script, "IOnlineConsistencyService::Cancel");
        m_active = false;
    }
    bool CreateConsistentOnlineDataSet() override
    {
        Enter(m_script, "IOnlineConsistencyService::CreateConsistentOnlineDataSet");
        const bool built = Answer(m_script, "IOnlineConsistencyService::CreateConsistentOnlineDataSet");
        // A successful build activates the service; a refused one leaves the flag as it was and
        // does not clear it.
        if (built)
            m_active = true;
        return built;
    }

private:
    Script& m_script;
    std::atomic<bool> m_active{false};
};

// Service and persistence in one object, so GetPersistence returns the object itself. What
// ReadFromXML receives is only recorded: WriteToXML returns the same document before and after.
class FakePersistence : public IPersistenceService, public IPersistence
{
public:
    explicit FakePersistence(Script& script) : m_script(script) {}
    IPersistence* GetPersistence() override { return this; }
    void RegisterAdditionalData(IAdditionalData* /*object*/, const _bstr_t& /*name*/) override {}
    IAdditionalData* GetAdditionalData(const _bstr_t& /*name*/) override { return nullptr; }
    void ReadFromXML(const _bstr_t& xml) override { Enter(m_script, "IPersistence::ReadFromXML", {Arg(xml)}); }
    _bstr_t WriteToXML() override
    {
        Enter(m_script, "IPersistence::WriteToXML");
        return _bstr_t(u"<?xml version='1.0'?><DeviceModel version='0'/>");
    }
    bool IsDirty() override { return false; }
    void ResetDirty() override {}

private:
    Script& m_script;
};

// The device counts as the expected one when the log's setting for the method is Yes.
class FakeIdentification : public IIdentificationService
{
public:
    explicit FakeIdentification(Script& script) : m_script(script) {}
    bool IsExpectedDeviceTypeConnected() override
    {
        Enter(m_script, "IIdentificationService::IsExpectedDeviceTypeConnected");
        return Answer(m_script, "IIdentificationService::IsExpectedDeviceTypeConnected");
    }

private:
    Script& m_script;
};

// The common part of the fake upload and download services.
template <class Base>
class FakeTransfer : public Base
{
public:
    // The name is the prefix of every recorded method, for example "UploadService::Abort", so
    // settings for the upload do not touch the download.
    FakeTransfer(Script& script, std::string name) : m_script(script), m_name(std::move(name)) {}
    void SetInvokeId(const _bstr_t& invokeId) override
    {
        Enter(m_script, m_name + "::SetInvokeId", {Arg(invokeId)});
    }
    void Abort(const _bstr_t& invokeId) override
    {
        Enter(m_script, m_name + "::Abort", {Arg(invokeId)});
        // Sets the flag for a transfer that is held in Perform on another thread. The invoke id is
        // recorded but not compared with the one from SetInvokeId.
        m_aborted = true;
    }
    bool HandleUnappliedData() override
    {
        Enter(m_script, m_name + "::HandleUnappliedData");
        return Answer(m_script, m_name + "::HandleUnappliedData");
    }
    void AddParameter(ULONG) override {}

protected:
    // The transfer: its hook may hold it; an abort meanwhile makes it cancelled.
    bool Perform(const std::string& method, bool& cancelled)
    {
        // An abort from before the transfer is dropped here; only one that arrives while Enter
        // runs, in practice during the hook, cancels it.
        m_aborted = false;
        Enter(m_script, m_name + "::" + method);
        // Reads and clears the flag in one step. When Enter throws, this line is not reached and
        // the caller's variable keeps its value.
        cancelled = m_aborted.exchange(false);
        // Being cancelled wins over the setting: with mode Yes and an abort during the hook,
        // cancelled is true and the result false; without the abort, cancelled is false and the
        // result true.
        return !cancelled && Answer(m_script, m_name + "::" + method);
    }

private:
    Script& m_script;
    std::string m_name;
    // Atomic because Abort and Perform run on different threads when a transfer is cancelled.
    std::atomic<bool> m_aborted{false};
};

class FakeUpload : public FakeTransfer<IHartUploadService>
{
public:
    explicit FakeUpload(Script& script) : FakeTransfer(script, "UploadService") {}
    bool PerformUploadFromDevice(bool& cancelled) override { return Perform("PerformUploadFromDevice", cancelled); }
};

class FakeDownload : public FakeTransfer<IDownloadService>
{
public:
    explicit FakeDownload(Script& script) : FakeTransfer(script, "DownloadService") {}
    bool PerformDownloadToDevice(bool& cancelled) override { return Perform("PerformDownloadToDevice", cancelled); }
};
} // namespace

// One instance of each fake service, created with the model, so a getter returns the same pointer
// each time. All of them refer to the Script by reference and must not outlive it; the model holds
// it through a shared_ptr.
struct FakeDeviceModel::Services
{
    explicit Services(Script& script)
        : parameters(script), communication(script), ui(script), operations(script), documentation(script),
          audit(script), exports(script), consistency(script), persistence(script), identification(script),
          upload(script), download(script)
    {
    }
    FakeParameters parameters;
    FakeCommunication communication;
    FakeUIService ui;
    FakeOperations operations;
    FakeDocumentation documentation;
    FakeAudit audit;
    FakeExport exports;
    FakeConsistency consistency;
    FakePersistence persistence;
    FakeIdentification identification;
    FakeUpload upload;
    FakeDownload download;
};

// ---- Script ----

FakeDeviceModel::Script::Script() = default;
FakeDeviceModel::Script::~Script() = default;

// Replaces an earlier hook for the method. An empty function switches the hook off, since RunHook
// skips it.
void FakeDeviceModel::Script::SetHook(const std::string& method, std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks[method] = std::move(hook);
}

void FakeDeviceModel::Script::RunHook(const std::string& method)
{
    // The hook is copied under the lock and called without it. It can therefore block, use the
    // Script or replace itself: the mutex is not recursive, and the copy keeps the running
    // function alive.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_hooks.find(method);
        if (found == m_hooks.end())
            return;
        hook = found->second;
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (hook)
        hook();
}

// Takes effect at the next request for the service; a pointer fetched earlier still works. The
// name must match the one the getter checks, such as "Upload", "Optimizer" or
// "OnlineParameters::BufferAdministration".
void FakeDeviceModel::Script::RemoveService(const std::string& service)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_missing.insert(service);
}

bool FakeDeviceModel::Script::HasService(const std::string& service) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_missing.count(service) == 0;
}

void FakeDeviceModel::Script::SetViewData(std::u16string viewData)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewData = std::move(viewData);
}

// Returns a copy, so the text stays intact when another thread sets a new one.
std::u16string FakeDeviceModel::Script::ViewData() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewData;
}

void FakeDeviceModel::Script::SetEngineeringValueAnswer(std::u16string answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engineeringValueAnswer = std::move(answer);
}

std::u16string FakeDeviceModel::Script::EngineeringValueAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_engineeringValueAnswer;
}

// A method id of 0 is the same as no action, because PostEditAction also returns 0 for a parameter
// without an entry. Any other id makes GetParameter create a writable parameter, if it has not
// created one for that id yet.
void FakeDeviceModel::Script::SetPostEditAction(ULONG parameterId, ULONG methodId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_postEditActions[parameterId] = methodId;
}

ULONG FakeDeviceModel::Script::PostEditAction(ULONG parameterId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_postEditActions.find(parameterId);
    return found == m_postEditActions.end() ? 0 : found->second;
}

// Makes the id exist as a plain parameter; with a post-edit action as well, the action decides and
// the parameter is writable.
void FakeDeviceModel::Script::AddKnownParameter(ULONG parameterId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_knownParameters.insert(parameterId);
}

bool FakeDeviceModel::Script::IsKnownParameter(ULONG parameterId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_knownParameters.count(parameterId) != 0;
}

// Read by ExecuteMethodByName after its hook; changing it while a run is already waiting does not
// release that run.
void FakeDeviceModel::Script::SetMethodWaitsForAnswer(bool waits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_methodWaits = waits;
}

bool FakeDeviceModel::Script::MethodWaitsForAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_methodWaits;
}

BYTE FakeDeviceModel::Script::PollingAddress(ULONG memoryId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The memory id is the index itself, so 1 and 2 are the entries for offline and online. Ids
    // from 3 on lie outside and read as 0.
    return memoryId < 3 ? m_pollingAddress[memoryId] : 0;
}

void FakeDeviceModel::Script::SetPollingAddress(ULONG memoryId, BYTE value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (memoryId < 3)
        m_pollingAddress[memoryId] = value;
    // Compared only when the online address is written, so the result describes that moment. With
    // offline at 5, writing 5 online gives true; writing 6 offline afterwards leaves it true until
    // the next online write.
    if (memoryId == 2)
        m_onlineEqualsOffline = value == m_pollingAddress[1];
}

bool FakeDeviceModel::Script::OnlineEqualsOffline() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_onlineEqualsOffline;
}

void FakeDeviceModel::Script::SetEditModified(ULONG memoryId, bool modified)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids from 3 on are ignored here and read as not modified in EditModified.
    if (memoryId < 3)
        m_editModified[memoryId] = modified;
}

bool FakeDeviceModel::Script::EditModified(ULONG memoryId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return memoryId < 3 && m_editModified[memoryId];
}

// ---- FakeDeviceModel ----

FakeDeviceModel::FakeDeviceModel(std::shared_ptr<Script> script)
    : m_script(std::move(script)), m_services(std::make_unique<Services>(*m_script))
{
}

// Leaves a last entry with the destroying thread's id. The log is reached through the Script,
// which the test may share, so it can check when and on which thread the model was released.
FakeDeviceModel::~FakeDeviceModel()
{
    RecordedCall call;
    call.method = "FakeDeviceModel::~FakeDeviceModel";
    call.threadId = GetCurrentThreadId();
    m_script->Log().Record(std::move(call));
}

void FakeDeviceModel::Initialize(const CDeviceModelEnvironment& /*environment*/, IHartAccess& /*hartAccess*/,
                                 LONG uiMode, const _bstr_t& offlineProgId, const _bstr_t& onlineProgId)
{
    // Set to fail, this throws before the flag is set, and the getters keep returning null as they
    // do before Initialize. The environment and the HART access are neither used nor recorded.
    Enter(*m_script, "IHARTDeviceModel::Initialize", {ArgNumber(uiMode), Arg(offlineProgId), Arg(onlineProgId)});
    m_initialized = true;
}

// Defines one getter: it returns the address of the given member of Services, or null before
// Initialize or once the name is removed. The getters are not recorded. The check is made on each
// call, so RemoveService("Upload") turns GetUploadService to null even after it has returned the
// service.
#define KR70_FAKE_SERVICE(getter, type, name, member)                                                                  \
    type* FakeDeviceModel::getter()                                                                                    \
    {                                                                                                                  \
        return m_initialized && m_script->HasService(name) ? &m_services->member : nullptr;                           \
    }

// The quoted names are the keys for RemoveService, and some are shorter than the getters:
// GetUploadService answers to "Upload", GetUIService to "UIService".
KR70_FAKE_SERVICE(GetParameters, IParameters, "Parameters", parameters)
KR70_FAKE_SERVICE(GetCommunication, ICommunication, "Communication", communication)
KR70_FAKE_SERVICE(GetUIService, IUIService, "UIService", ui)
KR70_FAKE_SERVICE(GetOperations, IOperations, "Operations", operations)
KR70_FAKE_SERVICE(GetExportService, IExportService, "Export", exports)
KR70_FAKE_SERVICE(GetDocumentationService, IDocumentationService, "Documentation", documentation)
KR70_FAKE_SERVICE(GetPersistenceService, IPersistenceService, "Persistence", persistence)
KR70_FAKE_SERVICE(GetIdentificationService, IIdentificationService, "Identification", identification)
KR70_FAKE_SERVICE(GetUploadService, IHartUploadService, "Upload", upload)
KR70_FAKE_SERVICE(GetDownloadService, IDownloadService, "Download", download)
KR70_FAKE_SERVICE(GetAuditService, IAuditService, "Audit", audit)
KR70_FAKE_SERVICE(GetOnlineConsistencyService, IOnlineConsistencyService, "OnlineConsistency", consistency)

#undef KR70_FAKE_SERVICE
} // namespace testsupport
