// The offline and online edits among the frame's transfers, checked against
// a reference model (EditSequenceModel.h): seeded random sequences of a
// user's and a frame's steps, each run on a fresh DTM created by ProgID,
// with the fake frame and the simulated KR70 behind the frame's HART
// channel. The offline user works in the real offline control, which the
// frame opens in its host: values typed into its fields, its Apply and its
// Cancel (confirmed) clicked, the control closed and opened by the frame.
// While a transfer holds its buttons out of reach, an Apply or a Cancel is
// made as the control's call on the DTM (the Cancel's discard, then the
// frame closes the control). The online side makes the calls the online
// control makes (IParameterAccess: values set, edit actions Write,
// PostEdit, Read of the damping, Start with its device check; a value set
// and written later or never, as any control may call them), the device's
// damping changes at the device itself (the simulator) and a download may
// write it and fail at a later command; and the frame's (uploads and downloads by invoke id, a download's question
// answered, cancels by invoke id, the release of the communication with
// requests its closed queue refuses, the parameter document handed back, a
// save and load of the data set, another instance of the data set locking it
// and giving it back); a device method waiting at its first page, or an
// upload held on the wire, holds the DTM's worker, so that requests queue
// behind it (also methods the online control starts, which the release
// drops). The frame opens and closes the offline control at any step.
//
// After every step the working copy as the offline control reads it (and,
// after a save, the data set saved), the online value as the online control
// reads it, the offline control's buttons (once the controls have heard
// every transfer's start and end) and its Cancel's question must equal the
// model's; a release must end each device check it drops for the online
// control. After every
// sequence: the data set as the DTM saves it, the working copy, the device's
// values, the online value shown, the frame's audit trail (each event with
// its value before, an online write's from the device's value as the DTM
// knew it when the write ran; whole transactions: each started and ended
// once, none nested, none empty), the writes told to the frame as not
// written (dropped by a release, refused by the device), and the ends of
// the transfers (each accepted one once
// for the frame, with its result, in the model's order; once for the
// controls after its start), and every method's end for the control that
// started it. A failing sequence prints its seed and its
// shortest failing prefix (each prefix re-run on a fresh DTM).
//
// Time: every wait is for an event of the DTM's own (a method page, the
// method's end, the end of the communication's release, an audit entry the
// test queues behind the step on the worker), bounded generously.
//
// Long run (not in CI): KR70_EDIT_MODEL_SEQUENCES=N runs N sequences in the
// test LongRun, from the seed KR70_EDIT_MODEL_SEED_BASE (default 1000000);
// KR70_EDIT_MODEL_MINUTES=M ends it after M minutes with its figures;
// KR70_EDIT_MODEL_NO_SHRINK=1 reports each failing sequence whole instead of
// its shortest failing prefix, and ends a case at its first failing sequence. One seed: KR70_EDIT_MODEL_SEED=N runs
// OneSeedFromTheEnvironment; KR70_EDIT_MODEL_DUMP=1 prints each step's time,
// the view data and every audit event the frame received.
// Timing as on a loaded machine (not in CI): KR70_EDIT_MODEL_LATE_NOTIFICATIONS=M
// hands each of the DTM's notifications to the online control 0 to M ms
// late (LateNotifications.h); KR70_EDIT_MODEL_KEY_PAUSE=M lets the user
// pause 0 to M ms between the click into an online field, the keys and the
// end key, while the control serves what came meanwhile.
#include "Contracts/UiKinds.h"
#include "DtmCallRecorder.h"
#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"
#include "EditSequenceModel.h"
#include "LateNotifications.h"
#include "OfflineE2ESupport.h"

#include "DtmSpecific/TransmitterTestSupport.h"
#include "ControlE2ESupport.h"

#include "support/ApartmentThread.h"
#include "support/ControlHost.h"
#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/MemoryStreams.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"
#include "Platform/WideText.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace modtest;
using namespace editmodel;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;

constexpr char16_t kSystemTag[] = u"PT-101";
// The scripted control: a control of its own beside the real online control
// (the DTM tells the online control's ProgID the device check's progress:
// the first control registered under it would hear the real control's).
constexpr char16_t kOnlineControl[] = u"KR70ScriptedUI.UICtrl";
constexpr char16_t kControlInvokeId[] = u"invoke-online";
// The real online control's, as the frame opens it.
constexpr char16_t kOnlineControlInvokeId[] = u"invoke-online-control";
// The period of the online control's cyclic refresh as the DTM's item reads
// for it: a day, so that it ticks only when a step delivers its timer's tick.
constexpr char16_t kRefreshPeriod[] = u"86400000";
// The online control's fields of the range values: labels, parameter ids, the simulator's names.
constexpr const char16_t* kRangeLabels[2] = {u"Upper range value", u"Lower range value"};
constexpr long kRangeIds[2] = {34, 35};
constexpr char16_t kDampingLabel[] = u"Damping";
// A step the user could not take (the field took no input): left out.
const std::string kNotTaken = "(not taken)";
constexpr std::chrono::milliseconds kInputPatience = 2s;
constexpr const char* kRangeNames[2] = {"upperRange_value", "lowerRange_value"};
// The words of the download's question about unapplied values (the DTM runs in English here).
constexpr char16_t kUnappliedQuestion[] = u"have not been applied yet";
constexpr LONG kMethodPage = 5000;
constexpr LONG kMethodEnded = 5001;
constexpr std::chrono::milliseconds kPatience = 60s;
// The offline control's buttons are read once the controls have heard what
// changes them: a short wait is for the control's own handling of it.
constexpr std::chrono::milliseconds kButtonsPatience = 10s;

// KR70_EDIT_MODEL_LATE_NOTIFICATIONS: at most how late the DTM's
// notifications reach the online control (0, unset: as they come).
std::chrono::milliseconds LateNotificationsMost()
{
    const char* text = std::getenv("KR70_EDIT_MODEL_LATE_NOTIFICATIONS");
    return std::chrono::milliseconds(text != nullptr ? std::strtol(text, nullptr, 10) : 0);
}

const testsupport::TempFolder& AppData()
{
    return ProcessAppData();
}

std::u16string DialogAnswer(const char16_t* button)
{
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
           u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessageResult resultMessage=\"" +
           std::u16string(button) + u"\"/></FDT>";
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::ostringstream text;
    for (std::uint8_t byte : bytes)
        text << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
    return text.str();
}

std::string WireHex(const std::string& memoryHex, long id)
{
    return transmittertest::WireHex(memoryHex, static_cast<std::uint32_t>(id));
}

// The model's value as the device's wire bytes (a scratch transmitter converts it).
std::string WireOf(int param, const std::string& value)
{
    hartsim::SimulatedTransmitter scratch;
    const Param& p = Params()[param];
    if (p.numeric)
        scratch.SetNumber(p.name, std::stod(value));
    else
        scratch.SetText(p.name, value);
    return Hex(scratch.GetBytes(p.name).value_or(std::vector<std::uint8_t>{}));
}

// The device's value of a parameter as the model writes it.
std::string DeviceValue(const hartsim::SimulatedTransmitter& device, int param)
{
    const Param& p = Params()[param];
    if (p.numeric)
    {
        const std::optional<double> number = device.GetNumber(p.name);
        return number ? Canonical(param, std::to_string(*number)) : "<none>";
    }
    return Canonical(param, device.GetText(p.name).value_or("<none>"));
}

std::string Show(const Values& values)
{
    std::string text;
    for (const auto& [p, v] : values)
        text += std::string(text.empty() ? "" : ", ") + Params()[p].name + "='" + v + "'";
    return "{" + text + "}";
}

std::string Show(const std::vector<AuditEvent>& events)
{
    std::string text;
    for (const AuditEvent& e : events)
        text += std::string(text.empty() ? "" : ", ") + (e.online ? "online " : "") + Params()[e.param].name + " " +
                "'" + e.from + "'->" + "'" + e.to + "'";
    return "[" + text + "]";
}

std::string Show(const std::vector<TransferEnd>& ends)
{
    std::string text;
    for (const TransferEnd& e : ends)
        text += std::string(text.empty() ? "" : ", ") + e.invokeId + (e.result ? " done" : " not done");
    return "[" + text + "]";
}

// The events per parameter in their order (the order between parameters is
// not compared).
std::vector<AuditEvent> Ordered(std::vector<AuditEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const AuditEvent& a, const AuditEvent& b) { return a.param < b.param; });
    return events;
}

// The frame's events read as the model's: an online write's event looks
// like a commit's (from the device's value when the write ran).
std::vector<AuditEvent> AsTheModelReads(std::vector<AuditEvent> held, const std::vector<AuditEvent>& expected)
{
    for (std::size_t i = 0; i < held.size() && i < expected.size(); ++i)
        if (expected[i].online && held[i].param == expected[i].param)
            held[i].online = true;
    return held;
}

// One sequence's world: a fresh frame, the scripted online control that
// receives the DTM's notifications and method pages, the simulated
// transmitter behind the frame's HART channel, and the DTM.
class Rig
{
public:
    Rig()
    {
        for (int p = 0; p < static_cast<int>(Params().size()); ++p)
        {
            if (Params()[p].numeric)
                m_device->SetNumber(Params()[p].name, std::stod(kDeviceStart[p]));
            else
                m_device->SetText(Params()[p].name, kDeviceStart[p]);
        }
    }

    ~Rig()
    {
        m_gate->Open();
        m_host.reset();
        if (m_onlineDtm != nullptr)
            m_frame.Run([&] { m_onlineDtm->Release(); });
        if (m_late != nullptr)
            m_frame.Run([&] { m_late->Release(); });
        if (m_dtm != nullptr)
            Dispose();
    }

    // The DTM up, the control registered, the offline session started, and
    // the device's values uploaded; an empty text, or what went wrong.
    std::string SetUp()
    {
        m_dtm = CreateDtmOnFrame(m_frame);
        if (m_dtm == nullptr)
            return "no DTM object";
        if (m_frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(m_dtm)->InitNew(); }) != S_OK ||
            Call([&](VARIANT_BOOL* r) {
                return _com_ptr_t<IDtm2>(m_dtm)->Environment2(Text(kSystemTag), m_frame.Container(),
                                                             Text(kFdt121Version), r);
            }) != VARIANT_TRUE ||
            Call([&](VARIANT_BOOL* r) { return m_dtm->InitNew(Text(kDeviceType), r); }) != VARIANT_TRUE ||
            Call([&](VARIANT_BOOL* r) { return m_dtm->Config(Text(kUserInformation), r); }) != VARIANT_TRUE ||
            !Connect())
            return "the DTM did not come up";
        IDTMBaseServices* services = m_frame.Run([&] {
            IDTMBaseServices* raw = nullptr;
            m_dtm->QueryInterface(uuidof<IDTMBaseServices>(), reinterpret_cast<void**>(&raw));
            return raw;
        });
        const VARIANT_BOOL registered = m_control.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            services->_RegisterActiveXControl(Text(kOnlineControl), Text(kControlInvokeId), m_control.Unknown(),
                                              VARIANT_FALSE, &result);
            return result;
        });
        m_frame.Run([&] { services->Release(); });
        if (registered != VARIANT_TRUE)
            return "the control was not registered";
        // Its close requests are the test's way to learn that the controls
        // heard what the DTM told them (ControlsHeard): the frame refuses them.
        m_frame.RefuseCloseRequestsOf(kControlInvokeId);
        // The offline control, open from the start: it sees the opening upload.
        m_host = std::make_unique<testsupport::ControlHost>(m_frame);
        // The online control gets the DTM through a recorder that gives it the refresh's period.
        m_onlineDtm = m_frame.Run([&] {
            DtmCallRecorder* recorder = DtmCallRecorder::Create(m_dtm);
            recorder->AnswerItem(u"CyclicTimeInterval", kRefreshPeriod);
            // KR70_EDIT_MODEL_LATE_NOTIFICATIONS=M: the DTM's notifications
            // reach the online control 0 to M ms late, as on a loaded machine.
            if (const std::chrono::milliseconds most = LateNotificationsMost(); most.count() > 0)
                recorder->StandInForControls(
                    [this, most](IUnknown* control) -> IUnknown* {
                        if (m_late != nullptr)
                            m_late->Release();
                        m_late = LateNotifications::Create(control, most, std::random_device{}());
                        m_late->AddRef();
                        return static_cast<IDtmActiveXControl*>(m_late);
                    },
                    [this] {
                        if (m_late != nullptr)
                            m_late->Drop();
                    });
            return recorder;
        });
        if (const std::string opened = OpenOffline(); !opened.empty())
            return opened;
        const std::size_t uploads = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
        if (!Transfer(true, u"upload-opening"))
            return "the opening upload was refused";
        if (!m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", uploads + 1, kPatience))
            return "the opening upload did not end";
        // The audit event the upload started with: the model of the test's
        // own checkpoint events.
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
            if (call.Utf8(1).find("Upload started.") != std::string::npos)
                m_eventTemplate = call.Utf8(1);
        if (m_eventTemplate.empty())
            return "the opening upload sent no audit event to take as a model";
        if (!Checkpoint())
            return "the opening upload did not settle";
        m_frame.Log().Clear();
        // The controls hear the opening upload's end after the frame.
        if (!m_control.WaitForNotification(NotifyUploadFinished, 1, kPatience))
            return "the controls did not hear the opening upload's end";
        if (!WaitOnFrame([&] { return ActionButtons(m_offline) == kSessionStart; }))
            return "the offline control's buttons did not come back after the opening upload";
        m_controlEndsBefore = {Count(NotifyUploadStarted), Count(NotifyUploadFinished), Count(NotifyDownloadStarted),
                               Count(NotifyDownloadFinished)};
        return "";
    }

    // Runs one step, then, when neither a method nor a running upload holds
    // the worker, waits until the worker has done what the step asked; an
    // empty text, or how the DTM's answer differs from the model's.
    std::string Run(const Step& step, const Expectation& expected, bool* asked = nullptr)
    {
        const std::string failure = Do(step, expected, asked);
        // A value typed offline or set online and a change at the device queue nothing.
        if (!failure.empty() || Busy() || step.kind == Kind::TypeOffline || step.kind == Kind::DeviceChange ||
            step.kind == Kind::SetOnline || step.kind == Kind::TypeUnsent)
            return failure;
        return Settled();
    }

    std::string Do(const Step& step, const Expectation& expected, bool* asked)
    {
        const Param& param = Params()[step.param];
        switch (step.kind)
        {
        case Kind::TypeOffline:
            return TypeOffline(step.param, step.value);
        case Kind::SetOnline:
            return SetValue(kUiKindOnline, param, step.value);
        case Kind::TypeOnline:
        case Kind::WriteSet:
        {
            m_writeProtected = m_writeProtected || step.outcome == Outcome::Refused;
            m_device->SetWriteProtected(m_writeProtected);
            if (step.outcome == Outcome::RefusedCode)
                m_device->InjectFault({hartsim::FaultKind::ResponseCode, 34, 1, 3});
            // Busy at the first send and at a retry, or at every one of them.
            if (step.outcome == Outcome::Busy || step.outcome == Outcome::BusyRefused)
                m_device->InjectFault({hartsim::FaultKind::Busy, 34, step.outcome == Outcome::Busy ? 2 : 12});
            // Typed into the online control's field and sent with Enter;
            // while the field takes no input (the control does not see the
            // DTM online), as another control calls it.
            // (The control may leave its values' view on its own between the
            // look and the keys: then too.)
            if (expected.inControl && OnlineFieldTakesInput())
                if (const std::string typed = TypeIntoOnline(kDampingLabel, step.value, VK_RETURN); typed != kNotTaken)
                {
                    ++m_typedInControl;
                    return typed;
                }
            if (step.kind == Kind::TypeOnline)
                if (const std::string refused = SetValue(kUiKindOnline, param, step.value); !refused.empty())
                    return refused;
            const std::u16string id = Utf8ToWide(std::to_string(param.id));
            if (!Edit(kUiKindOnline, EditActionWrite, id))
                return "the online write was refused";
            Edit(kUiKindOnline, EditActionPostEdit, id);
            return "";
        }
        case Kind::OpenOnline:
            return OpenOnline();
        case Kind::CloseOnline:
            m_online = nullptr;
            return m_host->Close(kOnlineControlInvokeId) == VARIANT_TRUE ? "" : "the frame could not close the online control";
        case Kind::ShowValues:
            return ShowValues();
        case Kind::Tick:
            return Tick();
        case Kind::TypeUnsent:
            // Only into a field that takes input; else the user cannot type.
            if (!OnlineFieldTakesInput())
                return kNotTaken;
            if (const std::string typed = TypeIntoOnline(kDampingLabel, step.value, 0); !typed.empty())
                return typed;
            ++m_typedInControl;
            return "";
        case Kind::SendTyped:
            return modtest::OnFrameIdle(m_frame, [&] {
                HWND field = FieldOf(m_online, kDampingLabel);
                const bool focused = field != nullptr && ::GetFocus() == field;
                Kr70PressKey(VK_RETURN);
                Kr70PumpUntilIdle();
                return focused;
            }) ? ""
               : "the online control's damping field lost the focus";
        case Kind::WriteRange:
            return WriteRange(step);
        case Kind::ReadOnline:
            // Answered TRUE whether queued or on its way already.
            return Edit(kUiKindOnline, EditActionRead, Utf8ToWide(std::to_string(param.id))) ? ""
                                                                                               : "the online read was refused";
        case Kind::DeviceCheck:
            return Edit(kUiKindOnline, EditActionStart) ? "" : "the device check was refused";
        case Kind::DeviceChange:
            if (param.numeric)
                m_device->SetNumber(param.name, std::stod(step.value));
            else
                m_device->SetText(param.name, step.value);
            return "";
        case Kind::Apply:
            if (expected.buttonsInReach)
                return Click(u"Apply");
            return Edit(kUiKindOffline, EditActionApply) ? "" : "the Apply was refused";
        case Kind::Cancel:
            if (expected.buttonsInReach)
            {
                // The control asks the user (yes) when the DTM holds values
                // not applied, discards, and asks the frame to close it.
                m_frame.Log().SetText("IFdtDialog::UserDialog", DialogAnswer(u"buttonYes"));
                const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
                if (const std::string clicked = Click(u"Cancel"); !clicked.empty())
                    return clicked;
                const bool asked = m_frame.Log().Count("IFdtDialog::UserDialog") > questions;
                m_offline = nullptr;
                if (!m_host->WaitClosed(kOfflineInvokeId, kPatience))
                    return "the control was not closed";
                if (asked != expected.cancelQuestion)
                    return std::string("the control's Cancel ") + (asked ? "asked" : "did not ask") +
                           " before it dropped the values";
                return "";
            }
            if (!Edit(kUiKindOffline, EditActionDiscard))
                return "the Discard was refused";
            return CloseOffline();
        case Kind::CloseControl:
            return CloseOffline();
        case Kind::OpenControl:
            return OpenOffline();
        case Kind::Upload:
        case Kind::UploadRunning:
        {
            if (step.kind == Kind::UploadRunning)
                m_gate->Close();
            if (step.outcome == Outcome::Failed)
                m_device->InjectFault({hartsim::FaultKind::ResponseCode, 13, 1, 64});
            if (!Transfer(true, Utf8ToWide(expected.invokeId)))
            {
                m_gate->Open();
                return "the upload was refused";
            }
            if (step.kind == Kind::Upload)
                return "";
            m_running = true;
            return m_gate->WaitUntilHeld(kPatience) ? "" : "the upload did not reach the device";
        }
        case Kind::Download:
        {
            if (step.outcome == Outcome::Refused)
                m_device->SetWriteProtected(true);
            // The range values' command, after the damping's in the download.
            if (step.outcome == Outcome::FailsLater)
                m_device->InjectFault({hartsim::FaultKind::ResponseCode, 35, 1, 7});
            bool question = false;
            const bool accepted = Download(Utf8ToWide(expected.invokeId), step.answer, question);
            // A refused one writes nothing: the device stays as the steps before left it.
            m_writeProtected = m_writeProtected || (accepted && step.outcome == Outcome::Refused);
            m_device->SetWriteProtected(m_writeProtected);
            if (asked != nullptr)
                *asked = question;
            if (question != expected.downloadQuestion && !expected.questionOptional)
                return std::string("the DTM ") + (question ? "asked" : "did not ask") + " about unapplied values";
            if (accepted != (question ? step.answer == Answer::Ok : true))
                return std::string("the download was ") + (accepted ? "accepted" : "refused");
            return "";
        }
        case Kind::Settle:
            m_gate->Open();
            m_running = false;
            return NextQueuedMethodHolds();
        case Kind::QueueMethod:
            if (Call([&](VARIANT_BOOL* r) {
                    return _com_ptr_t<IMethodInteraction>(m_dtm)->_StartMethod(Text(kOnlineControl),
                                                                             Text(u"menu_zero"), r);
                }) != VARIANT_TRUE)
                return "the method was refused";
            ++m_queuedMethods;
            ++m_methodsStarted;
            return "";
        case Kind::LockElsewhere:
            m_frame.Run([&] {
                return _com_ptr_t<IFdtEvents>(m_dtm)->OnLockDataSet(Text(kSystemTag), Text(u""));
            });
            return "";
        case Kind::UnlockElsewhere:
            m_frame.Run([&] {
                VARIANT_BOOL unlocked = VARIANT_FALSE;
                return _com_ptr_t<IFdtEvents>(m_dtm)->OnUnlockDataSet(Text(kSystemTag), Text(u""), &unlocked);
            });
            return "";
        case Kind::CancelTransfer:
            if (Call([&](VARIANT_BOOL* r) {
                    return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->CancelAction(
                        Text(Utf8ToWide(expected.invokeId).c_str()), r);
                }) != VARIANT_TRUE)
                return "the cancel was refused";
            return "";
        case Kind::Hold:
        {
            const std::size_t pages = Count(kMethodPage);
            if (Call([&](VARIANT_BOOL* r) {
                    return _com_ptr_t<IMethodInteraction>(m_dtm)->_StartMethod(Text(kOnlineControl),
                                                                             Text(u"menu_zero"), r);
                }) != VARIANT_TRUE)
                return "the method was refused";
            if (!m_control.WaitForNotification(kMethodPage, pages + 1, kPatience))
                return "the method showed no page";
            m_pagesSeen = pages + 1;
            m_held = true;
            ++m_methodsStarted;
            return "";
        }
        case Kind::ReleaseHold:
        {
            const std::size_t ends = Count(kMethodEnded);
            Call([&](VARIANT_BOOL* r) { return _com_ptr_t<IMethodInteraction>(m_dtm)->_CancelMethod(Text(u""), r); });
            if (!m_control.WaitForNotification(kMethodEnded, ends + 1, kPatience))
                return "the method did not end";
            m_held = false;
            return NextQueuedMethodHolds();
        }
        case Kind::ReleaseCommunication:
        case Kind::ApplyDuringRelease:
        case Kind::RefusedDuringRelease:
            return Release(step, expected, asked);
        case Kind::ParameterDocument:
        {
            const _com_ptr_t<IDtmParameter> parameters(m_dtm);
            const std::u16string document = m_frame.Run([&] {
                BSTR text = nullptr;
                parameters->GetParameters(Text(u"FDT"), &text);
                return Take(text);
            });
            if (document.find(u"DtmDevice") == std::u16string::npos)
                return "the DTM gave no parameter document";
            if (Call([&](VARIANT_BOOL* r) { return parameters->SetParameters(Text(u"FDT"), Text(document.c_str()), r); }) !=
                VARIANT_TRUE)
                return "the DTM refused its own parameter document";
            return "";
        }
        case Kind::SaveLoad:
        {
            // The DTM in use refuses a load (only a new one takes it); a
            // new DTM that loads the data set holds the same.
            m_saved = SaveDataSet();
            if (Load(m_dtm, m_saved) != E_FAIL)
                return "the DTM in use did not refuse a load";
            return LoadedElsewhere(m_saved, m_reloaded);
        }
        }
        return "unknown step";
    }

    // Frees the worker (when a method holds it) and waits until it has done
    // what was asked; an empty text, or what went wrong.
    std::string Finish()
    {
        if (m_running)
        {
            const std::string settled = Run(Step{Kind::Settle}, {});
            if (!settled.empty())
                return settled;
        }
        // A method that waited runs once the one before it ended.
        while (m_held)
            if (const std::string released = Run(Step{Kind::ReleaseHold}, {}); !released.empty())
                return released;
        return Settled();
    }

    // The worker, free again, runs the first method that waited (after what
    // was asked before it): it holds the worker at its page.
    std::string NextQueuedMethodHolds()
    {
        if (m_queuedMethods == 0)
            return "";
        --m_queuedMethods;
        if (!m_control.WaitForNotification(kMethodPage, m_pagesSeen + 1, kPatience))
            return "a method that waited did not run";
        ++m_pagesSeen;
        m_held = true;
        return "";
    }

    // The data set of the last SaveLoad step, and as a new DTM that loaded it saves it.
    std::string LastSaved() const { return Section(m_saved, "OfflineData"); }
    std::string LastReloaded() const { return Section(m_reloaded, "OfflineData"); }

    // The data set as saved now, read as the model's values.
    Values SavedValues(const Values& expected, const std::string& offline)
    {
        Values saved;
        for (const auto& [p, v] : expected)
        {
            const std::string wire = WireHex(offline, Params()[p].id);
            saved[p] = wire == WireOf(p, v) ? v : "wire " + wire;
        }
        return saved;
    }

    // What the DTM, the device and the frame hold, compared with the model.
    std::string Compare(const Model& model)
    {
        std::string differences;
        const auto note = [&](const std::string& what, const std::string& expected, const std::string& held) {
            if (expected != held)
                differences += "  " + what + ": the model expects " + expected + ", held: " + held + "\n";
        };
        note("data set", Show(model.dataSet), Show(SavedValues(model.dataSet, Section(SaveDataSet(), "OfflineData"))));
        note("working copy", Show(model.WorkingCopy()), Show(WorkingCopy()));
        Values device;
        for (const auto& [p, v] : model.device)
            device[p] = DeviceValue(*m_device, p);
        note("device", Show(model.device), Show(device));
        // The online value shown is the device's, as the DTM knows it, once nothing waits.
        note("online value shown", model.OnlineShown(), OnlineValue());
        const std::vector<AuditEvent> expected = Ordered(model.audit);
        note("audit trail", Show(expected), Show(AsTheModelReads(Ordered(Audited()), expected)));
        note("writes told not written (dropped by a release, refused by the device)",
             std::to_string(model.droppedWrites) + " dropped, " + std::to_string(model.refusedWrites) + " refused",
             std::to_string(NotWritten("it was dropped")) + " dropped, " +
                 std::to_string(NotWritten("the device refused it")) + " refused");
        note("the communication service's errors of the damping's write (one per download refused, none "
             "for an online write)",
             std::to_string(model.refusedDownloads), std::to_string(ServiceWriteErrors()));
        note("audit-trail transactions", "whole", Transactions());
        note("transfer ends (frame)", Show(model.ends), Show(FrameEnds()));
        note("transfer ends (controls)", ControlEnds(model.ends, false), ControlEnds(model.ends, true));
        note("method ends (the control that started them)", std::to_string(m_methodsStarted),
             std::to_string(Count(kMethodEnded)));
        return differences;
    }

    bool Busy() const { return m_held || m_running; }

    // Whether the online control shows its process values' view.
    bool ValuesViewShown()
    {
        return m_online != nullptr && modtest::OnFrameIdle(m_frame, [&] {
                   HWND caption = Kr70FindWindowByText(m_online, u"Process variables");
                   return caption != nullptr && ::IsWindowVisible(caption) != FALSE;
               });
    }

    // The online value the online control reads, as the model expects it; an
    // empty text, or what differs.
    std::string CheckOnlineShown(const Model& model)
    {
        const std::string expected = model.OnlineShown();
        const std::string shown = OnlineValue();
        return shown == expected ? "" : "the online value shown: the model expects " + expected + ", shown: " + shown;
    }

    // The frame's errors that name the damping's write as the communication
    // service words it: a download the device refuses has one; a refused
    // online write tells the frame once, in its own words.
    std::size_t ServiceWriteErrors()
    {
        std::size_t count = 0;
        for (const auto& call : m_frame.Log().Calls("IDtmEvents::OnErrorMessage"))
            count += call.Utf8(1) == "Error writing Damping to the device." ? 1 : 0;
        return count;
    }

    // The frame's errors that tell a damping write not written, for `why`.
    std::size_t NotWritten(const std::string& why)
    {
        std::size_t count = 0;
        for (const auto& call : m_frame.Log().Calls("IDtmEvents::OnErrorMessage"))
        {
            const std::string text = call.Utf8(1);
            count += text.find("of 'Damping' was not written to the device: " + why) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    template <class F>
    auto OnFrameIdle(F&& work)
    {
        return modtest::OnFrameIdle(m_frame, std::forward<F>(work));
    }

    bool WaitOnFrame(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience)
    {
        return modtest::WaitOnFrame(m_frame, condition, patience);
    }

    // The offline control's buttons once the controls have heard the start
    // of every transfer the model has accepted and the end of every one it
    // has ended (the offline control hears them after the scripted one),
    // and the buttons read as the model's or the patience is over; an empty
    // text, or what differs.
    std::string CheckButtons(const Model& model)
    {
        std::array<std::size_t, 4> heard{}; // upload started, ended, download started, ended
        for (const TransferEnd& end : model.ends)
            ++heard[end.invokeId.rfind("upload", 0) == 0 ? 1 : 3];
        for (const Model::Transfer& t : model.transfers)
            ++heard[t.upload ? 0 : 2];
        heard[0] += heard[1];
        heard[2] += heard[3];
        const LONG ids[] = {NotifyUploadStarted, NotifyUploadFinished, NotifyDownloadStarted, NotifyDownloadFinished};
        for (std::size_t i = 0; i < heard.size(); ++i)
            if (heard[i] > m_heard[i] && !m_control.WaitForNotification(ids[i], m_controlEndsBefore[i] + heard[i], kPatience))
                return "the controls did not hear every transfer's start and end";
        m_heard = heard;
        const std::vector<std::string> expected = model.Buttons();
        if (expected.empty())
            return m_offline == nullptr ? "" : "the offline control is open";
        if (m_offline == nullptr)
            return "the offline control is closed";
        WaitOnFrame([&] { return ActionButtons(m_offline) == expected; }, kButtonsPatience);
        const std::vector<std::string> shown = OnFrameIdle([&] { return ActionButtons(m_offline); });
        if (shown == expected)
            return "";
        const auto text = [](const std::vector<std::string>& buttons) {
            std::string joined;
            for (const std::string& b : buttons)
                joined += (joined.empty() ? "" : ", ") + b;
            return "[" + joined + "]";
        };
        return "the offline control's buttons: the model expects " + text(expected) + ", shown: " + text(shown);
    }

    // What the online control shows, once its values are shown: its damping
    // field reads what the user typed and has not sent, else the DTM's online
    // value as the model expects it; an empty text, or what differs.
    std::string CheckOnlineControl(const Model& model)
    {
        // KR70_EDIT_MODEL_DUMP: what the scripted control heard and the
        // online control asked of the DTM since the last step, and its field.
        DumpHeard();
        if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr && m_online != nullptr)
            std::printf("online control: damping field %s, takes input %d, values' view shown %d\n",
                        FieldValue(kDampingLabel).c_str(),
                        OnFrameIdle([&] { return FieldTakesInput(FieldOf(m_online, kDampingLabel)); }) ? 1 : 0,
                        ValuesViewShown() ? 1 : 0);
        if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
            std::printf("ranges: device %.3f / %.3f, shown %s / %s\n",
                        m_device->GetNumber(kRangeNames[0]).value_or(-1), m_device->GetNumber(kRangeNames[1]).value_or(-1),
                        m_online != nullptr ? FieldValue(kRangeLabels[0]).c_str() : "-",
                        m_online != nullptr ? FieldValue(kRangeLabels[1]).c_str() : "-");
        // Nothing of the worker's on its way, the reads of the view's last
        // reload (a write's, a transfer's end) are over: the damping field
        // takes input again, also while it shows a value another control
        // set and has not written (its read's end is told all the same).
        // (A read the DTM refused, its queue full, never comes: the field
        // waits for a later one.)
        if (m_online != nullptr && model.valuesShown && !model.Busy() && model.transfers.empty() &&
            !model.WritesWait() && OnlineInFront() && !ReloadReadRefused() && !OnlineFieldTakesInput())
            return "the online control's damping field takes no input, its reads over";
        // A value another control set and has not written is the DTM's to
        // show; the online control is not told of it until a reply brings
        // the value (not compared).
        if (m_online == nullptr || !model.valuesShown || model.set.has_value() || model.WritesWait())
            return "";
        const std::string expected = model.unsent.value_or(model.OnlineShown());
        std::string shown;
        WaitOnFrame([&] { return (shown = FieldValue(kDampingLabel)) == expected; }, kButtonsPatience);
        if (shown != expected)
            return "the online control's damping field: the model expects " + expected + ", shown: " + shown;
        return "";
    }

    // The device's damping as the model expects it (checked once nothing
    // runs that might write it).
    std::string CheckDevice(const Model& model)
    {
        const std::string held = DeviceValue(*m_device, kOnlineParam);
        return held == model.device.at(kOnlineParam) ? ""
                                                      : "the device's damping: the model expects " +
                                                            model.device.at(kOnlineParam) + ", held: " + held;
    }

    // The frame's audit events when the step began.
    void StepStarts() { m_auditAtStep = m_frame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent"); }

    // A commit into the data set is asked saved: once the DTM holds no lock
    // of it (the offline control closed, the worker idle with nothing
    // waiting), the frame has heard a save request after the last commit
    // (or saved the data set itself). A commit made while another instance
    // held the data set's lock is not asked saved then: not checked. The
    // frame's log is read only at a commit and while one is not yet saved.
    std::string CheckSaveAsked(const std::vector<AuditEvent>& before, const Model& model, bool savedByFrame)
    {
        bool committed = false;
        for (std::size_t e = before.size(); e < model.audit.size(); ++e)
            committed = committed || !model.audit[e].online;
        if (committed && model.lockedElsewhere)
        {
            committed = false;
            m_unsavedCommit.reset();
        }
        const bool check = !model.open && !model.Busy() && model.transfers.empty() && !model.lockedElsewhere;
        if (!committed && (!m_unsavedCommit || !check))
        {
            if (savedByFrame)
                m_unsavedCommit.reset();
            return "";
        }
        const std::vector<testsupport::RecordedCall> calls = m_frame.Log().Calls();
        if (committed)
        {
            // The last audit event of this step that is one of the model's
            // commits: its parameter and its change (an online write of the
            // same parameter audited later in the step is no commit).
            std::size_t events = 0;
            for (std::size_t c = 0; c < calls.size(); ++c)
            {
                if (calls[c].method != "IDtmAuditTrailEvents::OnAuditTrailEvent" || events++ < m_auditAtStep)
                    continue;
                const std::string event = calls[c].Utf8(1);
                for (std::size_t e = before.size(); e < model.audit.size(); ++e)
                    if (!model.audit[e].online && IsChange(event, model.audit[e]))
                        m_unsavedCommit = c;
            }
        }
        if (savedByFrame)
            m_unsavedCommit.reset();
        if (!m_unsavedCommit || !check)
            return "";
        for (std::size_t c = *m_unsavedCommit; c < calls.size(); ++c)
            if (calls[c].method == "IFdtContainer::SaveRequest")
            {
                m_unsavedCommit.reset();
                return "";
            }
        return "a commit into the data set was never asked saved (no lock held any more)";
    }

    // The working copy as the offline control reads it.
    Values WorkingCopy()
    {
        const std::string data = ViewData(kUiKindOffline);
        Values values;
        for (int p = 0; p < static_cast<int>(Params().size()); ++p)
            values[p] = ValueOf(data, p);
        return values;
    }

private:
    VARIANT_BOOL Call(const std::function<HRESULT(VARIANT_BOOL*)>& call) { return CallOnFrame(m_frame, call); }

    // KR70_EDIT_MODEL_DUMP: what the scripted control heard and the online
    // control asked of the DTM since the last dump.
    void DumpHeard()
    {
        if (std::getenv("KR70_EDIT_MODEL_DUMP") == nullptr)
            return;
        const auto all = m_control.Notifications();
        for (std::size_t n = m_dumped; n < all.size(); ++n)
            std::printf("notification %ld %s\n", static_cast<long>(all[n].id), ToUtf8(all[n].text).substr(0, 80).c_str());
        m_dumped = all.size();
        const auto calls = m_onlineDtm->Calls();
        for (std::size_t n = m_dumpedCalls; n < calls.size(); ++n)
            std::printf("control call %s %ld '%s' %ld %d\n", calls[n].name.c_str(), calls[n].action,
                        calls[n].argument.substr(0, 60).c_str(), calls[n].parameterId, calls[n].accepted ? 1 : 0);
        m_dumpedCalls = calls.size();
    }

    // KR70_EDIT_MODEL_KEY_PAUSE=M: the user pauses 0 to M ms between the
    // click into a field of the online control, the keys and the end key, and
    // the control serves what came meanwhile (the frame's thread).
    void PauseBetweenKeys()
    {
        static const long most = [] {
            const char* text = std::getenv("KR70_EDIT_MODEL_KEY_PAUSE");
            return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
        }();
        if (most <= 0)
            return;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<long>(0, most)(m_pauses)));
        Kr70PumpUntilIdle();
    }

    // KR70_EDIT_MODEL_DUMP: a field of the online control as the user types
    // into it (the frame's thread).
    void DumpField(const char* when, HWND field)
    {
        if (std::getenv("KR70_EDIT_MODEL_DUMP") == nullptr)
            return;
        std::printf("online field %s: '%s', changed %d, takes input %d, notifications kept back %zu, waiting %zu\n",
                    when, ToUtf8(Kr70GetWindowText(field)).c_str(),
                    ::SendMessageW(field, EM_GETMODIFY, 0, 0) == TRUE ? 1 : 0, FieldTakesInput(field) ? 1 : 0,
                    m_late != nullptr ? m_late->Kept() : 0, m_late != nullptr ? m_late->Pending() : 0);
    }

    // Whether the DTM refused a read the online control asked since it last
    // loaded its view's data.
    bool ReloadReadRefused() const
    {
        const std::vector<DtmCallRecorder::Call> calls = m_onlineDtm->Calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        {
            if (call->name == "_GetControlsViewData")
                return false;
            if (call->name == "_ManageEditSession" && call->action == EditActionRead && !call->accepted)
                return true;
        }
        return false;
    }

    // Whether the online control's damping field takes input (after a short
    // wait for the values its view read).
    bool OnlineFieldTakesInput()
    {
        return OnlineInFront() &&
               WaitOnFrame([&] { return FieldTakesInput(FieldOf(m_online, kDampingLabel)); }, kInputPatience);
    }

    // The text of the online control's field beside `label`, as the model writes values.
    // (The control may be behind another one the frame opened since: its
    // windows are read all the same.)
    std::string FieldValue(const char16_t* label)
    {
        return OnFrameIdle([&] {
            HWND field = nullptr;
            for (HWND window : Kr70FindWindows(m_online, Kr70WindowQuery{}))
                if (field == nullptr && Kr70GetWindowText(window) == label)
                    if (HWND icon = ::GetWindow(window, GW_HWNDNEXT))
                        field = ::GetWindow(icon, GW_HWNDNEXT);
            return field == nullptr ? std::string("<no field>")
                                    : Canonical(kOnlineParam, ToUtf8(Kr70GetWindowText(field)));
        });
    }

    // The online control is in front (the frame opened no other control since).
    bool OnlineInFront()
    {
        return m_online != nullptr && OnFrameIdle([&] { return ::IsWindowVisible(m_online) != FALSE; });
    }

    // The frame opens the online control in its host (its device check starts).
    std::string OpenOnline()
    {
        const testsupport::ControlHost::Opened opened =
            m_host->Open(m_onlineDtm->Unknown(), kOnlineControlInvokeId, testsupport::FunctionCallOf(kOnlineFunction),
                         testsupport::ControlHost::InitOrder::WindowFirst);
        m_frame.Thread().Flush();
        if (opened.initialized != VARIANT_TRUE || opened.window == nullptr)
            return "the online control did not open";
        m_online = opened.window;
        return "";
    }

    // The user clicks the process values' entry of the online control's tree
    // once its device check has ended.
    std::string ShowValues()
    {
        static const std::u16string view = u"Process variables";
        if (!OnlineInFront())
            return kNotTaken;
        if (!WaitOnFrame([&] {
                HWND progress = Kr70FindWindowByClass(m_online, PROGRESS_CLASSW);
                return NormalLayoutShown(m_online) && (progress == nullptr || !::IsWindowVisible(progress));
            }))
            return "the online control did not come to its normal layout; it shows: " +
                   OnFrameIdle([&] { return ShownTexts(m_online); });
        // The first request after the communication was set again checks
        // the device's identity, after which the control shows its first
        // view (its layout fetched again; the consistent online data set
        // built after the check may do so once more): the user clicks the
        // entry again once the check is over.
        for (int click = 0; click < 4; ++click)
        {
            if (!WaitOnFrame([&] {
                    HWND progress = Kr70FindWindowByClass(m_online, PROGRESS_CLASSW);
                    return NormalLayoutShown(m_online) && (progress == nullptr || !::IsWindowVisible(progress));
                }))
                return "the online control did not come back to its normal layout after its check";
            const std::size_t layouts = m_onlineDtm->Count("_GetLayoutDescription");
            if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
                std::printf("show values: click %d, %zu layouts fetched\n", click + 1, layouts);
            if (!OnFrameIdle([&] { return ClickTreeEntry(m_online, view); }))
                return "the online control's tree has no process values";
            if (const std::string heard = ControlsHeardAll(); !heard.empty())
                return heard;
            // The values shown, or the layout fetched again (the check's end
            // heard late): then the user clicks again.
            const auto relaid = [&] { return m_onlineDtm->Count("_GetLayoutDescription") != layouts; };
            bool shown = false;
            WaitOnFrame([&] {
                HWND caption = Kr70FindWindowByText(m_online, view.c_str());
                shown = caption != nullptr && ::IsWindowVisible(caption) != FALSE &&
                        FieldOf(m_online, kDampingLabel) != nullptr;
                return shown || relaid();
            }, kButtonsPatience);
            if (relaid())
                continue;
            return shown ? "" : (DumpHeard(), "the online control did not show its process values");
        }
        return "the online control did not show its process values after its device check";
    }

    // Once the worker has done what was asked, the online control has heard
    // every notification the DTM sent for it. An empty text, or what went
    // wrong.
    std::string ControlsHeardAll()
    {
        if (!Checkpoint())
            return "the worker did not come back to the test's checkpoint";
        return ControlsHeard() ? "" : "the online control did not hear what the DTM told it";
    }

    // Whether the online control has handled every notification the DTM
    // queued for it before this call. The scripted control asks the DTM to
    // have it closed; the frame refuses, and the DTM tells the scripted
    // control so through its one queue of notifications, which hands them
    // on one at a time, in order, each call returning once the control has
    // handled it: when the refusal arrives, the online control has handled
    // all queued before it. Those the stand-in keeps back have reached it
    // too once it holds none.
    bool ControlsHeard()
    {
        const std::size_t refusals = Count(NotifyCloseRequestRefused);
        const HRESULT asked = m_frame.Run([&] {
            return _com_ptr_t<IDTMBaseServices>(m_dtm)->_CloseRequest(Text(kControlInvokeId));
        });
        if (FAILED(asked) || !m_control.WaitForNotification(NotifyCloseRequestRefused, refusals + 1, kPatience))
            return false;
        return m_late == nullptr || WaitOnFrame([&] { return m_late->Pending() == 0; });
    }

    // A tick of the online control's refresh: its timer view's WM_TIMER, as
    // the window system delivers it when the period is over.
    std::string Tick()
    {
        if (m_online == nullptr)
            return "";
        const int timers = OnFrameIdle([&] {
            // The timer view: the control's hidden dialog without children.
            std::vector<HWND> found;
            for (HWND window : Kr70FindWindows(m_online, Kr70WindowQuery{u"#32770", true, 0, true, u"", nullptr}))
                if (::GetWindow(window, GW_CHILD) == nullptr && ::IsWindowVisible(window) == FALSE)
                    found.push_back(window);
            if (found.size() == 1)
            {
                ::PostMessageW(found.front(), WM_TIMER, 10, 0);
                Kr70PumpUntilIdle();
            }
            return static_cast<int>(found.size());
        });
        // None before the control has loaded a view.
        return timers <= 1 ? "" : "the online control has " + std::to_string(timers) + " timer views";
    }

    // Types into the online control's field beside `label`, ending with `end`
    // (0: none, the focus stays); kNotTaken when the field takes no input
    // when the keys come, or takes the typed text away before the end key
    // sends it: the control handles what the DTM told it whenever the
    // user's input is served, also what it hears late (the end of a
    // transfer, after which its view reloads with its fields read-only and
    // the DTM's values until they are read again). A person sees the field
    // greyed, the typed text gone and nothing sent.
    std::string TypeIntoOnline(const char16_t* label, const std::string& value, int end)
    {
        if (m_online == nullptr)
            return "the online control is closed";
        enum class Typed { Yes, NoInput, Refused, NotSent };
        const long id = label == kDampingLabel ? Params()[kOnlineParam].id : kRangeIds[label == kRangeLabels[0] ? 0 : 1];
        const auto sent = [&] {
            std::size_t count = 0;
            for (const DtmCallRecorder::Call& call : m_onlineDtm->Calls("_SetParameterValue"))
                count += call.parameterId == id ? 1 : 0;
            return count;
        };
        const Typed typed = OnFrameIdle([&] {
            HWND field = FieldOf(m_online, label);
            if (field == nullptr || !FieldTakesInput(field))
                return Typed::NoInput;
            const std::u16string text = Utf8ToWide(value);
            // The field holds what the user typed, to be sent.
            const auto holdsTyped = [&] {
                return FieldTakesInput(field) && Kr70GetWindowText(field) == text &&
                       ::SendMessageW(field, EM_GETMODIFY, 0, 0) == TRUE;
            };
            // The click lets the control handle what the DTM told it before:
            // a view that reloads for it takes its fields' input away until
            // their values come back. A person sees the field greyed and
            // types nothing.
            if (Kr70Click(field) == FALSE)
                return Typed::Refused;
            Kr70PumpUntilIdle();
            if (!FieldTakesInput(field))
                return Typed::NoInput;
            PauseBetweenKeys();
            if (!TypeIntoField(field, text, 0))
            {
                DumpField("refused the keys", field);
                return FieldTakesInput(field) ? Typed::Refused : Typed::NoInput;
            }
            PauseBetweenKeys();
            // A value that reached the field after it was selected and before
            // the first key took the selection with it: the keys went into the
            // value ("150250.000"). A person sees that and types again.
            DumpField("typed", field);
            for (int again = 0; again < 3 && FieldTakesInput(field) && Kr70GetWindowText(field) != text &&
                                ::SendMessageW(field, EM_GETMODIFY, 0, 0) == TRUE;
                 ++again)
            {
                if (!TypeIntoField(field, text, 0))
                    return FieldTakesInput(field) ? Typed::Refused : Typed::NoInput;
            }
            DumpField("before the end key", field);
            if (!holdsTyped())
                return Typed::NoInput;
            const std::size_t sentBefore = sent();
            if (end != 0 && Kr70PressKey(end) == FALSE)
                return Typed::Refused;
            Kr70PumpUntilIdle();
            DumpField("after the end key", field);
            // Enter sends what the field holds; what the control heard while
            // the key waited in the queue may have taken the text away first.
            if (end == VK_RETURN && sent() == sentBefore)
                return holdsTyped() ? Typed::NotSent : Typed::NoInput;
            return Typed::Yes;
        });
        switch (typed)
        {
        case Typed::Yes: return "";
        case Typed::NoInput: return kNotTaken;
        case Typed::NotSent: return "the online control's " + ToUtf8(label) + " did not send the text typed into it";
        case Typed::Refused: break;
        }
        return "the online control's " + ToUtf8(label) + " took no input";
    }

    // A range value written in the online control while the worker is idle:
    // the device holds it and keeps the other range value as it held it (or,
    // when another control set the other one, to a value the device does
    // not hold, and did not write it, that one too once its own write is
    // asked); both fields show the device's
    // values; the audit trail names the range written once, from the
    // device's value to the new one. A value outside the sensor's limits
    // the device refuses with its response code: it keeps both values, the
    // frame is told once (the value and the device's reason), nothing is
    // audited, and both fields show the device's values again.
    std::string WriteRange(const Step& step)
    {
        const int range = step.param;
        const int other = 1 - range;
        const double before[2] = {m_device->GetNumber(kRangeNames[0]).value_or(-1),
                                  m_device->GetNumber(kRangeNames[1]).value_or(-1)};
        // The value the other control sets always differs from what the
        // device holds: a write that sent it along would show.
        const bool heldFirst = before[other] == (range == 0 ? 20.0 : 240.0);
        const std::string otherSet = range == 0 ? (heldFirst ? "25" : "20") : (heldFirst ? "230" : "240");
        const double written = std::stod(step.value);
        const bool outside = written > m_device->GetNumber("pressureUSL").value_or(0) ||
                             written < m_device->GetNumber("pressureLSL").value_or(0);
        // The field takes input once the control has the values of its last
        // reload (after a transfer's end its fields wait for the reads): a
        // step the user cannot take leaves nothing behind, so it is decided
        // before the other control sets its value.
        if (!OnlineInFront() ||
            !WaitOnFrame([&] { return FieldTakesInput(FieldOf(m_online, kRangeLabels[range])); }, kInputPatience))
            return kNotTaken;
        const Param otherParam{kRangeIds[other], kRangeNames[other], true, {}};
        if (step.answer == Answer::Cancel)
            if (const std::string refused = SetValue(kUiKindOnline, otherParam, otherSet); !refused.empty())
                return refused;
        const std::size_t audited = m_frame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent");
        const std::size_t errors = m_frame.Log().Count("IDtmEvents::OnErrorMessage");
        if (const std::string typed = TypeIntoOnline(kRangeLabels[range], step.value, VK_RETURN); !typed.empty())
        {
            // The field took its input away as the keys came: the user's
            // write is left out, and the other control writes what it set, so
            // that no value stays set and unwritten that the model does not know.
            if (typed == kNotTaken && step.answer == Answer::Cancel)
            {
                if (!Edit(kUiKindOnline, EditActionWrite, Utf8ToWide(std::to_string(kRangeIds[other]))))
                    return "the write of the other range value was refused";
                if (const std::string settled = Settled(); !settled.empty())
                    return settled;
            }
            return typed;
        }
        if (const std::string settled = Settled(); !settled.empty())
            return settled;
        const auto number = [](const std::string& text) { return Canonical(0, text); };
        const auto device = [&](int r) {
            const std::optional<double> value = m_device->GetNumber(kRangeNames[r]);
            return value ? number(std::to_string(*value)) : std::string("<none>");
        };
        std::string failure;
        const auto expect = [&](const std::string& what, const std::string& expected, const std::string& held) {
            if (expected != held)
                failure += " " + what + ": expected " + expected + ", held " + held + ";";
        };
        expect(std::string("device ") + kRangeNames[range], outside ? number(std::to_string(before[range])) : number(step.value),
               device(range));
        expect(std::string("device ") + kRangeNames[other] + " (not written)", number(std::to_string(before[other])),
               device(other));
        // The audit trail: the range written, from what the device held.
        std::vector<std::string> changes;
        for (const auto& call : m_frame.Log().CallsFrom("IDtmAuditTrailEvents::OnAuditTrailEvent", audited))
        {
            const std::string event = call.Utf8(1);
            for (int r = 0; r < 2; ++r)
                if (event.find("fdt:name=\"" + std::string(kRangeNames[r]) + "\"") != std::string::npos)
                {
                    std::smatch from;
                    std::smatch to;
                    std::regex_search(event, from, std::regex("<ChangedFrom><AuditTrailVariable fdt:display=\"([^\"]*)\""));
                    std::regex_search(event, to, std::regex("<ChangedTo><AuditTrailVariable fdt:display=\"([^\"]*)\""));
                    changes.push_back(std::string(kRangeNames[r]) + " " + number(from.empty() ? "" : from[1].str()) +
                                      "->" + number(to.empty() ? "" : to[1].str()));
                }
        }
        const std::string from = number(std::to_string(before[range]));
        const std::string expectedChange = outside || from == number(step.value)
                                               ? ""
                                               : std::string(kRangeNames[range]) + " " + from + "->" + number(step.value);
        std::string heldChanges;
        for (const std::string& c : changes)
            heldChanges += (heldChanges.empty() ? "" : ", ") + c;
        expect("audit", expectedChange, heldChanges);
        // A refusal is told once, with the value and the device's reason.
        std::vector<std::string> told;
        for (const auto& call : m_frame.Log().CallsFrom("IDtmEvents::OnErrorMessage", errors))
            told.push_back(call.Utf8(1));
        const std::string refusal = "The value '" + number(step.value) + "' of '" + ToUtf8(kRangeLabels[range]) +
                                    "' was not written to the device: the device refused it (The device answered "
                                    "with the response code " +
                                    (written > m_device->GetNumber("pressureUSL").value_or(0) ? (range == 0 ? "11" : "9")
                                                                                              : (range == 0 ? "12" : "10"));
        expect("errors told to the frame", outside ? "one: " + refusal : "none",
               told.empty() ? "none"
               : told.size() == 1 && told.front().rfind(refusal, 0) == 0 ? "one: " + refusal
                                                                         : std::to_string(told.size()) + ", the first '" + told.front() + "'");
        if (step.answer == Answer::Cancel)
        {
            // What the other field shows is the value set; its write sends it.
            std::string shown;
            WaitOnFrame([&] { return (shown = FieldValue(kRangeLabels[other])) == number(otherSet); }, kButtonsPatience);
            expect(std::string("field ") + kRangeNames[other] + " (set, not written)", number(otherSet), number(shown));
            if (!Edit(kUiKindOnline, EditActionWrite, Utf8ToWide(std::to_string(kRangeIds[other]))))
                return "the write of the other range value was refused";
            if (const std::string settled = Settled(); !settled.empty())
                return settled;
            expect(std::string("device ") + kRangeNames[other] + " (written)", number(otherSet), device(other));
        }
        for (int r = 0; r < 2; ++r)
        {
            std::string shown;
            WaitOnFrame([&] { return number(shown = FieldValue(kRangeLabels[r])) == device(r); }, kButtonsPatience);
            expect(std::string("field ") + kRangeNames[r], device(r), number(shown));
        }
        if (failure.empty())
            return "";
        // What the frame was told meanwhile.
        for (const auto& call : m_frame.Log().CallsFrom("IDtmEvents::OnErrorMessage", errors))
            failure += " the frame was told: '" + call.Utf8(1) + "';";
        return "the range write:" + failure;
    }

    // The frame opens the offline control in its host.
    std::string OpenOffline()
    {
        const testsupport::ControlHost::Opened opened =
            m_host->Open(m_dtm, kOfflineInvokeId, testsupport::FunctionCallOf(kOfflineFunction),
                         testsupport::ControlHost::InitOrder::WindowFirst);
        m_frame.Thread().Flush();
        if (opened.initialized != VARIANT_TRUE || opened.window == nullptr)
            return "the offline control did not open";
        m_offline = opened.window;
        return WaitOnFrame([&] { return ShownView(m_offline) != nullptr; }) ? "" : "the offline control shows no view";
    }

    // The frame closes the offline control.
    std::string CloseOffline()
    {
        m_offline = nullptr;
        return m_host->Close(kOfflineInvokeId) == VARIANT_TRUE ? "" : "the frame could not close the offline control";
    }

    // Clicks the offline control's action button.
    std::string Click(const char16_t* button)
    {
        const bool clicked = OnFrameIdle([&] {
            HWND window = ActionButton(m_offline, button);
            const bool done = window != nullptr && ::IsWindowEnabled(window) != FALSE && Kr70Click(window) != FALSE;
            Kr70PumpUntilIdle();
            return done;
        });
        return clicked ? "" : "the offline control's " + ToUtf8(button) + " is out of reach";
    }

    // Types the value into the parameter's field of the offline control
    // (its view shown first).
    std::string TypeOffline(int param, const std::string& value)
    {
        static const char16_t* const views[] = {u"Signal conditioning", u"Device information", u"Device information"};
        static const char16_t* const labels[] = {u"Damping", u"Descriptor", u"Message"};
        const std::u16string view = views[param];
        const auto viewShown = [&] {
            HWND caption = Kr70FindWindowByText(m_offline, view.c_str());
            return caption != nullptr && ::IsWindowVisible(caption) != FALSE && FieldOf(m_offline, labels[param]) != nullptr;
        };
        if (!OnFrameIdle(viewShown) &&
            (!OnFrameIdle([&] { return ClickTreeEntry(m_offline, view); }) || !WaitOnFrame(viewShown)))
            return "the offline control did not show " + ToUtf8(view);
        const bool typed =
            OnFrameIdle([&] { return TypeIntoField(FieldOf(m_offline, labels[param]), Utf8ToWide(value), VK_TAB); });
        return typed ? "" : "the offline control's field took no input";
    }

    std::string SetValue(LONG kind, const Param& param, const std::string& value)
    {
        const std::u16string error = m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IParameterAccess>(m_dtm)->_SetParameterValue(kind, param.id,
                                                                     Text(Utf8ToWide(value).c_str()), &text);
            return Take(text);
        });
        return error.empty() ? "" : "the value was refused: " + ToUtf8(error);
    }

    // The frame's download; the user answers a question about unapplied
    // values with `answer`. True when accepted; `question`: whether it was asked.
    bool Download(const std::u16string& invokeId, Answer answer, bool& question)
    {
        m_frame.Log().SetText("IFdtDialog::UserDialog",
                              DialogAnswer(answer == Answer::Ok ? u"buttonOk" : u"buttonCancel"));
        const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
        const bool accepted = Transfer(false, invokeId);
        // Only the download's own question counts: a method or the identity
        // check on the worker may show a dialog of its own meanwhile.
        question = false;
        for (const testsupport::RecordedCall& call : m_frame.Log().CallsFrom("IFdtDialog::UserDialog", questions))
            question = question || call.Text(1).find(kUnappliedQuestion) != std::u16string::npos;
        return accepted;
    }

    // The release of the communication and the communication set again;
    // with an Apply while it drains, or with requests the closed queue refuses
    // (the worker held on a read at the wire meanwhile).
    std::string Release(const Step& step, const Expectation& expected, bool* asked)
    {
        const bool drained = step.kind == Kind::RefusedDuringRelease || step.kind == Kind::ApplyDuringRelease;
        if (drained)
        {
            m_gate->Close();
            if (!Edit(kUiKindOnline, EditActionRead, u"21") || !m_gate->WaitUntilHeld(kPatience))
            {
                m_gate->Open();
                return "the online read did not hold the worker";
            }
        }
        const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
        const std::size_t checkEnds = Count(NotifyConsistencyFinished);
        if (Call([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }) != VARIANT_TRUE)
        {
            m_gate->Open();
            return "the release of the communication was refused";
        }
        if (drained)
        {
            // The Apply, refused by the closed queue, is kept for after the drain.
            const std::string refused = !QueueClosed()                             ? "the release did not close the queue"
                                        : step.kind == Kind::ApplyDuringRelease ? Click(u"Apply")
                                                                                : Refused(step, expected, asked);
            m_gate->Open();
            if (!refused.empty())
                return refused;
        }
        if (!m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", prepared + 1, kPatience))
            return "the DTM did not get prepared to release the communication";
        // Each device check it dropped ends for the online control.
        if (expected.checksDropped > 0 &&
            !m_control.WaitForNotification(NotifyConsistencyFinished,
                                           checkEnds + static_cast<std::size_t>(expected.checksDropped),
                                           kButtonsPatience))
            return "a device check the release dropped did not end for the online control";
        // The online control's own check, dropped, ends its loading page.
        if (expected.onlineCheckDropped && OnlineInFront() &&
            !WaitOnFrame([&] {
                HWND progress = Kr70FindWindowByClass(m_online, PROGRESS_CLASSW);
                return NormalLayoutShown(m_online) && (progress == nullptr || !::IsWindowVisible(progress));
            }, kButtonsPatience))
            return "the online control's device check the release dropped did not end; it shows: " +
                   OnFrameIdle([&] { return ShownTexts(m_online); });
        // The writes dropped: the value shown is no longer theirs.
        if (expected.shownAfterDrop.has_value())
            if (const std::string shown = OnlineValue(); shown != *expected.shownAfterDrop)
                return "the online value shown once the release dropped the writes: the model expects " +
                       *expected.shownAfterDrop + ", shown: " + shown;
        // The method at its page is cancelled and the waiting ones dropped:
        // each ends for the control that started it.
        if (m_queuedMethods > 0 || m_held)
        {
            const std::size_t ends = static_cast<std::size_t>(m_methodsStarted);
            m_queuedMethods = 0;
            if (!m_control.WaitForNotification(kMethodEnded, ends, kButtonsPatience))
                return "a method the release dropped did not end for its control";
        }
        m_held = false;
        if (Call([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }) != VARIANT_TRUE)
            return "the communication was not released";
        if (!Connect())
            return "the communication was not set again";
        // The online control may have asked reads when it heard what the
        // release dropped (one answered or kept for after the drain brings
        // the device's values whenever it runs): the test's own read of the
        // damping, after them, leaves the DTM knowing the device's.
        if (!Edit(kUiKindOnline, EditActionRead, u"21") || !Checkpoint())
            return "the read after the communication was set again was not done";
        return "";
    }

    // True once the release's drain has closed the queue: it refuses an
    // online write (taken back at once while the queue still takes it).
    bool QueueClosed()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;)
        {
            const VARIANT_BOOL queued = Call([&](VARIANT_BOOL* r) {
                // The descriptor: the damping's writes told not written are the steps' own.
                return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionWrite,
                                                                                Text(u"31"), r);
            });
            if (queued == VARIANT_FALSE)
                return true;
            Call([&](VARIANT_BOOL* r) { return _com_ptr_t<IParameterAccess>(m_dtm)->_CancelQueuedWrites(nullptr, VARIANT_TRUE, r); });
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    // While the release drains, the queue closed: an upload, a download and
    // an online write are refused.
    std::string Refused(const Step& step, const Expectation& expected, bool* asked)
    {
        const std::u16string number = Utf8ToWide(std::to_string(++m_invokes));
        if (Transfer(true, u"refused-upload-" + number))
            return "the upload was accepted while the queue was closed";
        bool question = false;
        if (Download(u"refused-download-" + number, step.answer, question))
            return "the download was accepted while the queue was closed";
        if (asked != nullptr)
            *asked = question;
        if (question != expected.downloadQuestion && !expected.questionOptional)
            return std::string("the DTM ") + (question ? "asked" : "did not ask") + " about unapplied values";
        const std::string set = SetValue(kUiKindOnline, Params()[step.param], step.value);
        if (!set.empty())
            return set;
        if (Edit(kUiKindOnline, EditActionWrite, Utf8ToWide(std::to_string(Params()[step.param].id))))
            return "the online write was accepted while the queue was closed";
        return "";
    }

    std::string ViewData(LONG kind)
    {
        std::u16string list = u"<ListOfControls id=\"1\">";
        for (const Param& p : Params())
            list += u"<Control tag=\"" + Utf8ToWide(std::to_string(p.id)) + u"\"/>";
        list += u"</ListOfControls>";
        const std::string data = ToUtf8(m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IParameterAccess>(m_dtm)->_GetControlsViewData(kind, Text(list.c_str()), &text);
            return Take(text);
        }));
        if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
            std::printf("view data (%ld): %s\n", static_cast<long>(kind), data.c_str());
        return data;
    }

    // The online damping as the online control reads it.
    std::string OnlineValue() { return ValueOf(ViewData(kUiKindOnline), kOnlineParam); }

    // The value of the parameter's control in the view data.
    static std::string ValueOf(const std::string& data, int param)
    {
        const std::size_t control = data.find("tag=\"" + std::to_string(Params()[param].id) + "\"");
        const std::size_t end = data.find('>', control);
        const std::size_t value = data.find(" value=\"", control);
        if (control == std::string::npos || value == std::string::npos || value > end)
            return "<none>";
        const std::size_t from = value + std::strlen(" value=\"");
        return Canonical(param, data.substr(from, data.find('"', from) - from));
    }

    // "whole" when every audit-trail transaction started once and ended once,
    // none inside another, none without an event, every event inside one,
    // and none with two events of one parameter (a commit audits each
    // parameter it changes once, however many values of it it was handed).
    std::string Transactions()
    {
        int depth = 0;
        int events = 0;
        std::vector<bool> audited(Params().size(), false);
        for (const auto& call : m_frame.Log().Calls())
        {
            if (call.method == "IDtmAuditTrailEvents::OnAuditTrailEvent")
                for (std::size_t p = 0; p < Params().size(); ++p)
                    if (call.Utf8(1).find("fdt:name=\"" + std::string(Params()[p].name) + "\"") != std::string::npos)
                    {
                        if (audited[p])
                            return std::string("a transaction with two events of ") + Params()[p].name;
                        audited[p] = true;
                    }
            if (call.method == "IDtmAuditTrailEvents::OnStartTransaction")
            {
                if (++depth != 1)
                    return "nested transactions";
                events = 0;
                audited.assign(Params().size(), false);
            }
            else if (call.method == "IDtmAuditTrailEvents::OnEndTransaction")
            {
                if (--depth != 0)
                    return "an end without a start";
                if (events == 0)
                    return "a transaction without an event";
            }
            else if (call.method == "IDtmAuditTrailEvents::OnAuditTrailEvent")
            {
                if (depth != 1)
                    return "an event outside a transaction";
                ++events;
            }
        }
        return depth == 0 ? "whole" : "a transaction without its end";
    }

    // The transfer ends the frame received, in their order.
    std::vector<TransferEnd> FrameEnds()
    {
        std::vector<TransferEnd> ends;
        for (const auto& call : m_frame.Log().Calls())
            if (call.method == "IDtmEvents::OnUploadFinished" || call.method == "IDtmEvents::OnDownloadFinished")
                ends.push_back({call.Utf8(0), call.Utf8(1) == "-1"});
        return ends;
    }

    // The ends the controls heard, by kind (once the expected ones have come).
    std::string ControlEnds(const std::vector<TransferEnd>& expected, bool held)
    {
        std::size_t uploads = 0;
        std::size_t downloads = 0;
        for (const TransferEnd& end : expected)
            (end.invokeId.rfind("upload", 0) == 0 ? uploads : downloads)++;
        const auto text = [](std::size_t u, std::size_t d) {
            return "upload ends " + std::to_string(u) + ", download ends " + std::to_string(d);
        };
        if (!held)
            return text(uploads, downloads) + ", each after its start";
        if (uploads > 0)
            m_control.WaitForNotification(NotifyUploadFinished, m_controlEndsBefore[1] + uploads, kPatience);
        if (downloads > 0)
            m_control.WaitForNotification(NotifyDownloadFinished, m_controlEndsBefore[3] + downloads, kPatience);
        const std::size_t uploadStarts = Count(NotifyUploadStarted) - m_controlEndsBefore[0];
        const std::size_t uploadEnds = Count(NotifyUploadFinished) - m_controlEndsBefore[1];
        const std::size_t downloadStarts = Count(NotifyDownloadStarted) - m_controlEndsBefore[2];
        const std::size_t downloadEnds = Count(NotifyDownloadFinished) - m_controlEndsBefore[3];
        return text(uploadEnds, downloadEnds) +
               (uploadStarts == uploadEnds && downloadStarts == downloadEnds
                    ? ", each after its start"
                    : ", starts " + std::to_string(uploadStarts) + " and " + std::to_string(downloadStarts));
    }

    bool Edit(LONG kind, LONG action, const std::u16string& argument = u"")
    {
        return Call([&](VARIANT_BOOL* r) {
                   return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kind, action,
                                                                                   Text(argument.c_str()), r);
               }) == VARIANT_TRUE;
    }

    bool Connect()
    {
        return Call([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(m_channel.Get(), r); }) == VARIANT_TRUE;
    }

    bool Transfer(bool upload, const std::u16string& invokeId)
    {
        return Call([&](VARIANT_BOOL* r) {
                   _com_ptr_t<IDtmOnlineParameter> parameter(m_dtm);
                   return upload ? parameter->UploadRequest(Text(invokeId.c_str()), nullptr, r)
                                 : parameter->DownloadRequest(Text(invokeId.c_str()), nullptr, r);
               }) == VARIANT_TRUE;
    }

    std::size_t Count(LONG notification) const
    {
        std::size_t count = 0;
        for (const auto& n : m_control.Notifications())
            count += n.id == notification ? 1 : 0;
        return count;
    }

    // Queues an audit entry of its own behind what the worker has to do and
    // waits until the frame receives it: the worker has done all before it.
    bool Checkpoint()
    {
        const std::string mark = "Model checkpoint " + std::to_string(++m_checkpoints) + ".";
        std::string event = m_eventTemplate;
        event.replace(event.find("Upload started."), std::strlen("Upload started."), mark);
        if (!Edit(kUiKindOffline, EditActionAuditEntry, Utf8ToWide(event)))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (std::size_t seen = 0;;)
        {
            const auto call = m_frame.Log().WaitForCalls("IDtmAuditTrailEvents::OnAuditTrailEvent", seen + 1,
                                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             deadline - std::chrono::steady_clock::now()));
            if (!call)
            {
                if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
                    for (const auto& c : m_frame.Log().Calls())
                        std::printf("frame: %s %s\n", c.method.c_str(), c.Utf8(0).substr(0, 300).c_str());
                return false;
            }
            ++seen;
            // Its transaction's end too: nothing of the worker's is on its way.
            if (call->Utf8(1).find(mark) != std::string::npos)
                return m_frame.Log().WaitForCalls("IDtmAuditTrailEvents::OnEndTransaction",
                                                  m_frame.Log().Count("IDtmAuditTrailEvents::OnStartTransaction"),
                                                  kPatience)
                    .has_value();
        }
    }

    std::string Settled()
    {
        bool settled = Checkpoint();
        // The online control hears what the worker did (a transfer's end,
        // the communication set again) and may read its view again or
        // cancel the reads that wait: once it has heard all and served its
        // messages, what it asked runs before a second checkpoint, and what
        // that told it is heard and shown before the step's checks.
        if (settled && m_online != nullptr)
        {
            settled = ControlsHeard();
            modtest::OnFrameIdle(m_frame, [] { return true; });
            settled = settled && Checkpoint() && ControlsHeard();
            modtest::OnFrameIdle(m_frame, [] { return true; });
        }
        m_device->ClearFaults();
        m_writeProtected = false;
        m_device->SetWriteProtected(false);
        return settled ? "" : "the worker did not come back to the test's checkpoint";
    }

    HRESULT Load(IDtm* dtm, const std::string& bytes)
    {
        return m_frame.Run([&] {
            IStream* stream = testsupport::NewMemoryStream(bytes.data(), bytes.size());
            const HRESULT hr = _com_ptr_t<IPersistStreamInit>(dtm)->Load(stream);
            stream->Release();
            return hr;
        });
    }

    // The saved data set loaded into a new DTM as a frame opens a stored
    // one (Load, Environment, Config) and saved again by it into `again`;
    // an empty text, or what went wrong.
    std::string LoadedElsewhere(const std::string& saved, std::string& again)
    {
        IDtm* dtm = CreateDtmOnFrame(m_frame);
        if (dtm == nullptr)
            return "no second DTM object";
        std::string failure;
        if (Load(dtm, saved) != S_OK)
            failure = "a new DTM did not load the data set saved";
        else if (Call([&](VARIANT_BOOL* r) {
                     return _com_ptr_t<IDtm2>(dtm)->Environment2(Text(kSystemTag), m_frame.Container(),
                                                                 Text(kFdt121Version), r);
                 }) != VARIANT_TRUE ||
                 Call([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }) != VARIANT_TRUE)
            failure = "the DTM that loaded the data set did not come up";
        else
            again = SaveDataSet(dtm);
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (Call([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, kPatience);
        m_frame.Run([&] { return dtm->Release(); });
        return failure;
    }

    std::string SaveDataSet(IDtm* dtm = nullptr)
    {
        return m_frame.Run([&] {
            IStream* stream = testsupport::NewMemoryStream(nullptr, 0);
            _com_ptr_t<IPersistStreamInit>(dtm != nullptr ? dtm : m_dtm)->Save(stream, TRUE);
            std::string bytes = testsupport::StreamContents(stream);
            stream->Release();
            return bytes;
        });
    }

    // Whether the frame's audit event is the change `expected` (its
    // parameter, from and to, as the model writes them).
    static bool IsChange(const std::string& event, const AuditEvent& expected)
    {
        if (event.find("fdt:name=\"" + std::string(Params()[expected.param].name) + "\"") == std::string::npos)
            return false;
        std::smatch from;
        std::smatch to;
        std::regex_search(event, from, std::regex("<ChangedFrom><AuditTrailVariable fdt:display=\"([^\"]*)\""));
        std::regex_search(event, to, std::regex("<ChangedTo><AuditTrailVariable fdt:display=\"([^\"]*)\""));
        return Canonical(expected.param, from.empty() ? "" : from[1].str()) == expected.from &&
               Canonical(expected.param, to.empty() ? "" : to[1].str()) == expected.to;
    }

    // The parameter changes the frame's audit trail received.
    std::vector<AuditEvent> Audited()
    {
        std::vector<AuditEvent> events;
        const bool dump = std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr;
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            if (dump)
                std::printf("audit: %s\n", event.c_str());
            for (int p = 0; p < static_cast<int>(Params().size()); ++p)
            {
                if (event.find("fdt:name=\"" + std::string(Params()[p].name) + "\"") == std::string::npos)
                    continue;
                std::smatch from;
                std::smatch to;
                std::regex_search(event, from, std::regex("<ChangedFrom><AuditTrailVariable fdt:display=\"([^\"]*)\""));
                std::regex_search(event, to, std::regex("<ChangedTo><AuditTrailVariable fdt:display=\"([^\"]*)\""));
                events.push_back({p, Canonical(p, from.empty() ? "" : from[1].str()),
                                  Canonical(p, to.empty() ? "" : to[1].str()), false});
            }
        }
        return events;
    }

    testsupport::FakeFrame m_frame;
    // The scripted online control (it hears the DTM's notifications before
    // the offline control, which registers after it).
    testsupport::FakeControl m_control{"online control"};
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    // The channel lives on a thread of its own: while the gate holds an
    // exchange, the frame thread stays free for the test's calls.
    std::shared_ptr<GatedWire> m_gate = std::make_shared<GatedWire>(m_device);
    testsupport::ApartmentThread m_channelThread{"edit model hart channel"};
    testsupport::HartChannelHost m_channel{m_channelThread, m_gate};
    IDtm* m_dtm = nullptr;
    // What the online control is handed as its DTM, and its window while open.
    DtmCallRecorder* m_onlineDtm = nullptr;
    // The stand-in the online control's notifications come through when
    // they come late (the frame's thread only).
    LateNotifications* m_late = nullptr;
    std::mt19937 m_pauses{std::random_device{}()};
    HWND m_online = nullptr;
public:
    // The online writes typed into the online control's field.
    int m_typedInControl = 0;
private:
    // The frame's host of the offline control, and the control while open.
    std::unique_ptr<testsupport::ControlHost> m_host;
    HWND m_offline = nullptr;
    bool m_held = false;
    bool m_running = false;
    // Methods started (each must end for the online control), those waiting
    // for the worker, and the method pages the control heard so far.
    int m_methodsStarted = 0;
    int m_queuedMethods = 0;
    std::size_t m_pagesSeen = 0;
    // A step asked the device to refuse writes until the worker is idle.
    bool m_writeProtected = false;
    int m_invokes = 0;
    int m_checkpoints = 0;
    std::size_t m_dumped = 0;
    std::size_t m_dumpedCalls = 0;
    std::string m_eventTemplate;
    // What the last SaveLoad step saved, and what the DTM that loaded it saved.
    std::string m_saved;
    std::string m_reloaded;
    // The controls' transfer notifications after the set-up: upload started,
    // ended, download started, ended; and those heard since, as far as the
    // last check of the buttons waited for them.
    std::array<std::size_t, 4> m_controlEndsBefore{};
    std::array<std::size_t, 4> m_heard{};
    // The frame's audit events at the step's start, and where the last
    // commit's event not yet followed by a save request stands in its log.
    std::size_t m_auditAtStep = 0;
    std::optional<std::size_t> m_unsavedCommit;

    void Dispose()
    {
        Call([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IDTMBaseServices>(m_dtm)->_UnregisterActiveXControl(Text(kControlInvokeId),
                                                                                 VARIANT_FALSE, r);
        });
        const std::string state = DtmState(m_frame, m_dtm);
        if (state == "CommunicationSet" || state == "Online" || state == "GoingOnline")
        {
            const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            Call([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); });
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1, kPatience);
            Call([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); });
        }
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (Call([&](VARIANT_BOOL* r) { return m_dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, kPatience);
        IDtm* dtm = m_dtm;
        m_dtm = nullptr;
        m_frame.Run([&] { return dtm->Release(); });
    }
};

// Runs the steps on a fresh DTM and compares; an empty text when the DTM
// holds what the model holds.
std::string RunSequence(const std::vector<Step>& steps)
{
    const auto started = std::chrono::steady_clock::now();
    Rig rig;
    const std::string setUp = rig.SetUp();
    if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
        std::printf("set-up: %.0f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!setUp.empty())
        return "set-up: " + setUp;
    Model model;
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        // Where the model left the DTM a choice, a later step may not be
        // allowed any more: it is left out.
        if (!model.Allowed(steps[i]))
            continue;
        Model before = model;
        const Expectation expected = before.Take(steps[i]);
        bool asked = expected.downloadQuestion;
        rig.StepStarts();
        const auto started = std::chrono::steady_clock::now();
        const std::string failure = rig.Run(steps[i], expected, &asked);
        if (failure == kNotTaken)
            continue;
        if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
            std::printf("step %zu (%s): %.0f ms\n", i + 1, Describe(steps[i]).c_str(),
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (!failure.empty())
            return "step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + failure;
        const std::vector<AuditEvent> auditBefore = model.audit;
        model.Take(steps[i], asked);
        // After every step: the working copy the control reads, and the data
        // set a save holds.
        std::string differences;
        if (const std::string saved = rig.CheckSaveAsked(auditBefore, model, steps[i].kind == Kind::SaveLoad);
            !saved.empty())
            differences += " " + saved;
        if (const Values shown = rig.WorkingCopy(); shown != model.WorkingCopy())
            differences += " working copy: the model expects " + Show(model.WorkingCopy()) + ", held: " + Show(shown);
        if (steps[i].kind == Kind::SaveLoad)
        {
            if (const Values saved = rig.SavedValues(model.dataSet, rig.LastSaved()); saved != model.dataSet)
                differences += " data set saved: the model expects " + Show(model.dataSet) + ", held: " + Show(saved);
            if (const Values loaded = rig.SavedValues(model.dataSet, rig.LastReloaded()); loaded != model.dataSet)
                differences += " data set loaded by a new DTM: the model expects " + Show(model.dataSet) +
                               ", held: " + Show(loaded);
        }
        const auto checked = std::chrono::steady_clock::now();
        if (const std::string buttons = rig.CheckButtons(model); !buttons.empty())
            differences += " " + buttons;
        // The online control may leave its values' view on its own (the
        // device's identity checked again after a transfer or a fault, after
        // which it shows its first view): the user shows them again.
        // What was typed into its damping field and not sent stays there,
        // out of the user's reach: it is not sent (a field typed into again
        // takes the new text).
        if (model.valuesShown && !rig.ValuesViewShown())
        {
            model.valuesShown = false;
            model.unsent.reset();
        }
        if (const std::string online = rig.CheckOnlineShown(model); !online.empty())
            differences += " " + online;
        if (const std::string control = rig.CheckOnlineControl(model); !control.empty())
            differences += " " + control;
        if (!model.Busy())
            if (const std::string device = rig.CheckDevice(model); !device.empty())
                differences += " " + device;
        if (std::getenv("KR70_EDIT_MODEL_DUMP") != nullptr)
            std::printf("check %zu: %.0f ms\n", i + 1, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - checked).count());
        if (!differences.empty())
            return "after step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "):" + differences;
    }
    const std::string finish = rig.Finish();
    if (!finish.empty())
        return "at the end: " + finish;
    if (model.running)
        model.Take(Step{Kind::Settle});
    while (model.held)
        model.Take(Step{Kind::ReleaseHold});
    return rig.Compare(model);
}

std::string Listing(const std::vector<Step>& steps)
{
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i)
        text += "  " + std::to_string(i + 1) + ". " + Describe(steps[i]) + "\n";
    return text;
}

// The length of the sequence of a seed: 5 to 40 steps.
int LengthOf(std::uint32_t seed)
{
    std::mt19937 random(seed ^ 0x5bd1e995u);
    return std::uniform_int_distribution<int>(5, 40)(random);
}

// Runs the seed's sequence; on a failure, the shortest failing prefix.
// Returns an empty text when it passes.
std::string CheckSeed(std::uint32_t seed)
{
    const std::vector<Step> steps = Generate(seed, LengthOf(seed));
    const std::string failure = RunSequence(steps);
    if (failure.empty())
        return "";
    // A set-up that failed says nothing of the steps; without shrinking
    // (KR70_EDIT_MODEL_NO_SHRINK, for a quick survey) the whole sequence.
    if (failure.rfind("set-up", 0) == 0 || std::getenv("KR70_EDIT_MODEL_NO_SHRINK") != nullptr)
        return "seed " + std::to_string(seed) + " fails:\n" + Listing(steps) + failure;
    std::vector<Step> shortest = steps;
    std::string shortestFailure = failure;
    for (std::size_t length = 1; length < steps.size(); ++length)
    {
        const std::vector<Step> prefix(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string prefixFailure = RunSequence(prefix);
        if (!prefixFailure.empty())
        {
            shortest = prefix;
            shortestFailure = prefixFailure;
            break;
        }
    }
    return "seed " + std::to_string(seed) + " fails (" + std::to_string(steps.size()) +
           " steps); its shortest failing prefix:\n" + Listing(shortest) + shortestFailure;
}

class EditSequenceModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        ASSERT_TRUE(m_offlineControl.Loaded()) << ::dlerror();
        ASSERT_EQ(m_offlineControl.Call("DllRegisterServer"), S_OK);
        ASSERT_TRUE(m_onlineControl.Loaded()) << ::dlerror();
        ASSERT_EQ(m_onlineControl.Call("DllRegisterServer"), S_OK);
    }

    void CheckSeeds(std::uint32_t first, std::uint32_t count)
    {
        int failures = 0;
        for (std::uint32_t seed = first; seed < first + count; ++seed)
        {
            const std::string failure = CheckSeed(seed);
            if (!failure.empty())
            {
                ADD_FAILURE() << failure;
                // The shrinking re-runs many prefixes: a few failing seeds
                // say enough (one in a quick survey without shrinking).
                if (++failures >= (std::getenv("KR70_EDIT_MODEL_NO_SHRINK") != nullptr ? 1 : 3))
                    return;
            }
        }
    }

    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    DtmLibrary m_offlineControl{KR70_OFFLINE_UI_LIBRARY_PATH};
    DtmLibrary m_onlineControl{KR70_ONLINE_UI_LIBRARY_PATH};
};

// The suite's 108 sequences, in cases of six seeds each (a case took 12 to
// 15 s beside a loaded machine's other work) so that CTest can run them
// apart.
constexpr std::uint32_t kSequencesPerCase = 6;
constexpr std::uint32_t kCases = 18;

class EditSequenceSeeds : public EditSequenceModel, public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P(EditSequenceSeeds, TheDtmHoldsWhatTheModelHolds)
{
    CheckSeeds(1 + GetParam() * kSequencesPerCase, kSequencesPerCase);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditSequenceSeeds, ::testing::Range<std::uint32_t>(0, kCases),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             const std::uint32_t first = 1 + info.param * kSequencesPerCase;
                             return "Seeds" + std::to_string(first) + "To" +
                                    std::to_string(first + kSequencesPerCase - 1);
                         });

// One seed, for a look at a failure: KR70_EDIT_MODEL_SEED=N (with
// KR70_EDIT_MODEL_DUMP=1 the view data and the audit events are printed).
TEST_F(EditSequenceModel, OneSeedFromTheEnvironment)
{
    const char* seed = std::getenv("KR70_EDIT_MODEL_SEED");
    if (seed == nullptr)
        GTEST_SKIP() << "KR70_EDIT_MODEL_SEED is not set";
    const auto value = static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10));
    std::printf("%s", Listing(Generate(value, LengthOf(value))).c_str());
    const std::string failure = CheckSeed(value);
    EXPECT_EQ(failure, "");
}

TEST_F(EditSequenceModel, LongRun)
{
    const char* count = std::getenv("KR70_EDIT_MODEL_SEQUENCES");
    if (count == nullptr)
        GTEST_SKIP() << "KR70_EDIT_MODEL_SEQUENCES is not set (a long run, not in CI)";
    const char* base = std::getenv("KR70_EDIT_MODEL_SEED_BASE");
    const auto first = static_cast<std::uint32_t>(base != nullptr ? std::strtoul(base, nullptr, 10) : 1000000);
    const auto sequences = static_cast<std::uint32_t>(std::strtoul(count, nullptr, 10));
    // KR70_EDIT_MODEL_MINUTES ends the run early, with its figures.
    const char* minutes = std::getenv("KR70_EDIT_MODEL_MINUTES");
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::minutes(minutes != nullptr ? std::strtoul(minutes, nullptr, 10) : 100000);
    int failures = 0;
    std::uint32_t run = 0;
    for (std::uint32_t seed = first; seed < first + sequences && std::chrono::steady_clock::now() < end; ++seed, ++run)
    {
        const std::string failure = CheckSeed(seed);
        if (!failure.empty())
        {
            ++failures;
            ADD_FAILURE() << failure;
        }
    }
    std::printf("long run: %u sequences from seed %u, %d failing, %.1f s\n", run, first, failures,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace
