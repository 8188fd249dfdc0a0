/*
 * Supplies canned FDT XML answers and the threads, status object and exception capture that tests
 * need to drive the communication provider. A test queues work through the fixture, which runs it
 * on the worker or frame thread and hands any exception back as a plain Outcome value. Meanwhile
 * the provider reports state changes to FrameStatus and obtains the channel from it through a
 * cookie shared between threads. The fixture's constructor wires these parts together but leaves
 * the provider uninitialized, so Initialize is a separate step.
 */
#include "CommunicationTestSupport.h"

#include "Framework/BaseException.h"
#include "support/TestFiles.h"

namespace hartsupport
{

namespace
{
// Leaves the FDT element open, so whatever is appended must end with its closing tag.
const std::u16string kRoot = u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
                             u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
std::u16string Number(int value)
{
    return testsupport::Utf16(_bstr_t(std::to_string(value).c_str()));
}
} // namespace

// The reference goes into a single-quoted attribute unescaped, so it must not contain an
// apostrophe or markup characters.
std::u16string ConnectResponse(const std::u16string& reference)
{
    return kRoot + u"<ConnectResponse communicationReference='" + reference + u"'/></FDT>";
}

std::u16string DisconnectResponse(const std::u16string& reference)
{
    return kRoot + u"<DisconnectResponse communicationReference='" + reference + u"'/></FDT>";
}

std::u16string DisconnectErrorResponse(const std::u16string& reference)
{
    return kRoot + u"<DisconnectResponse communicationReference='" + reference +
           u"'><fdt:CommunicationError communicationError='busy' tag='PT-101'/></DisconnectResponse></FDT>";
}

std::u16string DataExchangeResponse(const std::u16string& data, int deviceStatus, int responseCode)
{
    std::u16string body = kRoot + u"<DataExchangeResponse communicationReference='" + kReference + u"'>";
    // Empty data drops the whole CommunicationData element instead of sending an empty byteArray;
    // the status part is still written.
    if (!data.empty())
        body += u"<fdt:CommunicationData byteArray='" + data + u"'/>";
    return body + u"<Status deviceStatus='" + Number(deviceStatus) + u"'><CommandResponse value='" +
           Number(responseCode) + u"'/></Status></DataExchangeResponse></FDT>";
}

std::u16string VersionDocument(int major, int minor, int release, int build)
{
    return u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTConnectResponseSchema.xml' "
           u"xmlns:fdtvers='x-schema:DTMInformationSchema.xml'><ParentVersion><fdtvers:FDTVersion major='" +
           Number(major) + u"' minor='" + Number(minor) + u"' release='" + Number(release) + u"' build='" +
           Number(build) + u"'/></ParentVersion></FDT>";
}

// ---- FrameStatus ----

FrameStatus::FrameStatus()
{
    // Goes straight to the state machine, so this starting state never appears in Changes().
    m_machine.SetState(DTMState_CommunicationSet, true, _bstr_t(u""));
}

void FrameStatus::SetState(DTMState newState, bool skipCheck, const _bstr_t& reason)
{
    // Setting the current state again is neither checked nor recorded. A transition that makes the
    // machine throw is not recorded either, because the entry is added afterwards.
    if (m_machine.GetState() == newState)
        return;
    m_machine.SetState(newState, skipCheck, reason);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.push_back({newState, testsupport::Utf16(reason)});
}

void FrameStatus::VerifyCondition(DTMCondition condition)
{
    // Inside Try, a disallowed condition comes out as code 525 with the condition's name.
    if (!m_machine.IsConditionAllowed(condition))
        throw CBaseException(KR70_POSITION(u"FrameStatus::VerifyCondition"), 525,
                             CDTMStateMachine::GetConditionName(condition));
}

IFdtCommunicationPtr FrameStatus::GetFdtCommunication()
{
    // Read once, so the zero test and the fetch use the same cookie even if another thread changes
    // it in between.
    const DWORD cookie = m_channelCookie.load();
    if (cookie == 0)
        return nullptr;
    return testsupport::GitFetch<IFdtCommunication>(cookie);
}

std::vector<StateChange> FrameStatus::Changes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_changes;
}

std::vector<DTMState> FrameStatus::States()
{
    std::vector<DTMState> states;
    // Iterates over the copy from Changes(), which takes the lock itself; locking m_mutex here as
    // well would deadlock.
    for (const StateChange& change : Changes())
        states.push_back(change.state);
    return states;
}

void FrameStatus::ClearChanges()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.clear();
}

// ---- Outcomes ----

Outcome Try(const std::function<void()>& action)
{
    Outcome outcome;
    try
    {
        action();
    }
    catch (const CBaseException& failure)
    {
        outcome.code = failure.GetErrorCode();
        outcome.description = testsupport::Utf16(failure.GetDescription());
    }
    catch (...)
    {
        // The description stays empty here.
        outcome.code = 1;
    }
    return outcome;
}

// ---- Fixture ----

CommunicationFixture::CommunicationFixture()
    : provider(std::make_unique<CCommunicationProvider>()),
      channel(std::make_unique<testsupport::FakeCommunication>(frame))
{
    status.SetChannelCookie(channel->Cookie());
    access.SetCommunicationProvider(provider.get());
    access.SetConnectParametersNoVersion(u"PT-101", 0, u"");
}

CommunicationFixture::~CommunicationFixture()
{
    // The provider's thread ends once the frame has let go of its sink: the
    // channel goes first.
    status.SetChannelCookie(0);
    channel.reset();
    provider.reset();
}

Outcome CommunicationFixture::OnWorker(const std::function<void()>& action)
{
    // Try runs inside the worker's call, so the exception is already a value when it crosses
    // threads.
    return worker.Run([&] { return Try(action); });
}

std::future<Outcome> CommunicationFixture::OnWorkerLater(std::function<void()> action)
{
    // A helper thread blocks in OnWorker while the caller carries on. The action is moved into the
    // lambda because it outlives this call. Destroying the returned future waits for the action to
    // end.
    return std::async(std::launch::async, [this, action = std::move(action)] { return OnWorker(action); });
}

void CommunicationFixture::Initialize()
{
    frame.Run([&] { provider->Initialize(&status, nullptr); });
}

std::u16string CommunicationFixture::LastInvokeId(const std::string& method)
{
    const auto call = channel->Log().Last("IFdtCommunication::" + method);
    if (!call)
        return {};
    // The invoke id's position depends on the method: 1 for ConnectRequest, 0 otherwise. A method
    // not yet called gives an empty string.
    return call->Text(method == "ConnectRequest" ? 1 : 0);
}

std::u16string CommunicationFixture::LastRequest(const std::string& method)
{
    const auto call = channel->Log().Last("IFdtCommunication::" + method);
    if (!call)
        return {};
    return call->Text(method == "ConnectRequest" ? 3 : 1);
}

} // namespace hartsupport
