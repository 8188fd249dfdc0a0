/*
 * Wires the simulated transmitter, channel, provider, access object and service together for the
 * tests, and implements the recorders that take the place of the frame, the controls and the user.
 * A test sets parameter bytes or injects faults, runs service calls on the worker thread, then
 * compares what the device received with what the recorders kept. The recorders guard their lists
 * with a mutex and hand out copies, so a test can read them while another thread signals. Setup
 * order matters: the channel must exist before its cookie is passed on, and the provider is
 * initialised after that.
 */
#include "HartTestFixture.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Hart/StandardHartParameterInitializer.h"
#include "support/TestFiles.h"
#include "Framework/LanguageSupportImpl.h"

namespace harttest
{
namespace
{
std::u16string Text(const _bstr_t& text)
{
    // An empty _bstr_t may convert to a null pointer, from which a std::u16string must not be
    // built, so length zero is answered separately.
    return text.length() != 0 ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
}
} // namespace

void Notifications::SignalError(_bstr_t message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.push_back(Text(message));
}

void Notifications::SignalProgress(_bstr_t, LONG percent, bool show)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back({percent, show});
    }
    // Runs after the lock is released, so the callback may call Percents or ProgressSteps, which
    // take the same non-recursive mutex. The step is already recorded by then.
    if (onProgress)
        onProgress(percent);
}

bool Notifications::SignalSaveRequest()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_saveRequests;
    return true;
}

bool Notifications::SignalAuditTrailTransaction(bool)
{
    // The start flag is ignored, so a test that clears acceptAudit refuses the end of a
    // transaction as well as its start.
    return acceptAudit.load();
}

void Notifications::SignalAuditTrailEvent(_bstr_t eventDocument)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audit.push_back(Text(eventDocument));
}

std::vector<std::u16string> Notifications::Errors()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::vector<Progress> Notifications::ProgressSteps()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

std::vector<LONG> Notifications::Percents()
{
    // Takes no lock here: ProgressSteps locks for its copy, and locking twice on one thread would
    // deadlock.
    std::vector<LONG> percents;
    for (const Progress& step : ProgressSteps())
        percents.push_back(step.percent);
    return percents;
}

std::vector<std::u16string> Notifications::AuditEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audit;
}

size_t Notifications::SaveRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saveRequests;
}

void ControlNotifications::NotifyAll(LONG id, const _bstr_t& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.emplace_back(id, Text(text));
}

std::vector<std::pair<LONG, std::u16string>> ControlNotifications::All()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
}

std::vector<LONG> ControlNotifications::Ids()
{
    std::vector<LONG> ids;
    for (const auto& notification : All())
        ids.push_back(notification.first);
    return ids;
}

void ControlNotifications::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.clear();
}

_bstr_t DialogContainer::UserDialog(_bstr_t userMessage)
{
    std::u16string answerText;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(Text(userMessage));
        answerText = answer;
    }
    // The answer goes in unescaped, so it must hold no apostrophe or markup. The default gives
    // resultMessage='buttonOk'.
    const std::u16string document = u"<FDT><UserMessageAnswer resultMessage='" + answerText + u"'/></FDT>";
    return _bstr_t(document.c_str());
}

std::vector<std::u16string> DialogContainer::Messages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

StandInMemories::StandInMemories()
    : offline(nullptr, &common, _bstr_t(u"OfflineParameters"), false),
      online(nullptr, &common, _bstr_t(u"OnlineParameters"), true)
{
    CHARTParameterInitializer<testsupport::StandInDictionary>(&online, &common, nullptr).Initialize();
    CHARTParameterInitializer<testsupport::StandInDictionary>(&offline, &common, nullptr).Initialize();
    // The registry gets the counting decorators, while the initialisers above fill the bare
    // memories, so write counts start without the setup.
    registry.RegisterMemory(&countingOffline, 1);
    registry.RegisterMemory(&countingOnline, 2);
    registry.SelectMemoryById(2);
    offline.BeginEdit();
}

HartFixture::HartFixture() : device(std::make_shared<hartsim::SimulatedTransmitter>())
{
    // The tests run without the language file (a text reads as its key); the
    // texts that name a command or carry a reason get formats that show them.
    GetLanguageSupport()->SetText(_bstr_t(u"HART_COMMUNICATION_COMMAND_FAILED"),
                                  _bstr_t(u"HART_COMMUNICATION_COMMAND_FAILED %d %d %s"));
    GetLanguageSupport()->SetText(_bstr_t(u"COMMUNICATION_HART_RETRIES_EXCEEDED"),
                                  _bstr_t(u"COMMUNICATION_HART_RETRIES_EXCEEDED %d %d"));
    GetLanguageSupport()->SetText(_bstr_t(u"IDENTIFICATION_DEVICE_NOT_REACHED"),
                                  _bstr_t(u"IDENTIFICATION_DEVICE_NOT_REACHED %s"));
    frame.Run([&] { channel = std::make_unique<testsupport::HartChannelHost>(frame, device); });
    provider = std::make_unique<CCommunicationProvider>();
    status.SetChannelCookie(channel->Cookie());
    access.SetCommunicationProvider(provider.get());
    access.SetConnectParametersNoVersion(u"PT-101", 0, u"");
    frame.Run([&] { provider->Initialize(&status, nullptr); });

    service = std::make_unique<CHARTCommunicationService>(&memories.registry, &memories.common, &controls,
                                                          &notifications, &container);
    testsupport::AddStandInCommands(*service->GetCommandAssembler(), *service->GetCommandSelector());
    CHartBaseLibraryInterfaces interfaces(nullptr, nullptr, _bstr_t(u""), &container, &notifications, nullptr,
                                          &access);
    service->SetBaseLibraryInterfaces(&interfaces);
    // Records the wait and returns at once: a device that stays busy for twelve sends leaves
    // eleven entries and costs no real time.
    service->SetSleeper([this](DWORD milliseconds) {
        std::lock_guard<std::mutex> lock(sleepMutex);
        sleeps.push_back(milliseconds);
    });
}

HartFixture::~HartFixture()
{
    // The provider's thread ends once the frame has let go of its sink: the
    // channel goes first.
    status.SetChannelCookie(0);
    // The channel is destroyed on the frame thread, where it was created, and Run has finished
    // before the provider goes.
    frame.Run([&] { channel.reset(); });
    provider.reset();
}

// Try runs inside the worker's call, so a failure is turned into an outcome on that thread; code 0
// means success.
hartsupport::Outcome HartFixture::OnWorker(const std::function<void()>& action)
{
    return worker.Run([&] { return hartsupport::Try(action); });
}

// Has no Try around the call, so commands expected to throw go through OnWorker. Exhausted busy
// retries come back in the returned status instead.
DataExchangeStatus HartFixture::Execute(ULONG command, ULONG transaction)
{
    return worker.Run([&] { return service->ExecuteCommand(CCommandIdentifier(command, transaction)); });
}

// Counts each send, retries included: two busy replies followed by a good one give 3. Clearing the
// device's history restarts the count.
size_t HartFixture::Sent(int command)
{
    size_t count = 0;
    for (const auto& request : device->ReceivedRequests())
        if (request.command == command)
            ++count;
    return count;
}

// The bytes come in memory order, low byte first for floats: 2.5 reads 00 00 20 40, the reverse of
// the order on the wire. The id must exist in the current memory.
std::vector<BYTE> HartFixture::Bytes(ULONG id)
{
    IParameter* parameter = memories.registry.GetCurrentMemory()->GetParameter(id);
    const BYTE* data = parameter->GetData();
    return std::vector<BYTE>(data, data + parameter->GetSize());
}

void HartFixture::SetBytes(ULONG id, std::vector<BYTE> bytes)
{
    IParameter& parameter = memories.registry.GetCurrentMemory()->GetPrimitiveParameter(id)->AsParameter();
    // Only the pointer is passed, not the vector's length, so the vector must hold the whole
    // value, four bytes for the damping.
    parameter.GetValueWrapper()->SetData(bytes.data(), kWholeValue);
}

bool HartFixture::Available(ULONG id)
{
    return memories.registry.GetCurrentMemory()->GetPrimitiveParameter(id)->IsAvailable();
}

// With skip, faults can be chained: Busy with count 1 plus BadChecksum with count 1 and skip 1
// makes the first send busy and its retry broken.
void HartFixture::Inject(hartsim::FaultKind kind, int command, int count, std::uint32_t value, int skip)
{
    hartsim::InjectedFault plan;
    plan.kind = kind;
    plan.command = command;
    plan.count = count;
    plan.value = value;
    plan.skip = skip;
    // ASSERT_TRUE needs a void function and leaves only this one; the calling test records the
    // failure but runs on.
    ASSERT_TRUE(device->InjectFault(plan));
}

} // namespace harttest
