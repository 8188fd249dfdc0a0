// The reference model of the model-based edit test (EditSequenceModelE2ETest):
// what a user's and a frame's interleaved steps must leave in the DTM's data
// set, its offline working copy, the device, the online value shown, the
// frame's audit trail and the ends of the transfers.
//
// The rules it follows:
// - An edit is a value: the working copy is the data set, then the values of
//   the batches that wait (in their order), then the values typed since the
//   last Apply, the last one per parameter.
// - An Apply owns the values at its click (a batch of its own, shown while it
//   waits); the worker commits exactly those. Cancel drops the typed values
//   at its click, on the frame's thread, also while transfers wait.
// - The worker's order: the transfers in the order asked, then the online
//   writes in the order asked, then the Applies in the order asked.
// - An upload takes the typed values out of the working copy at its request
//   (and drops those typed while it waits or runs, at the end of its run).
//   Completed, it makes the data set the device's and supersedes the batches
//   that waited at its request; failed or cancelled while it runs, the data
//   set stays and those batches commit afterwards.
// - A download asks about unapplied values when the working copy differs
//   from the data set; OK takes the values of the waiting Applies and the
//   typed ones at the click into a batch of its own (a later download does
//   not take it), committed on the worker just before its transfer, as one
//   commit in a transaction of its own; the commit stays when the device
//   refuses the download or it is cancelled while it runs. Cancel refuses it.
// - A transfer cancelled (by its own invoke id) while it waits, or dropped
//   by a release, never runs: what it took is typed again, under the values
//   typed since, and the next download asks again.
// - Every transfer accepted ends once for the frame (true only when it
//   completed), in the order: at once for one cancelled or dropped while it
//   waits, else when the worker has run it. A refused one never ends.
// - A commit audits one event per parameter whose data-set value it changes
//   (from the old value to the new one). An online write sends the value the
//   user set for it; the device refuses it while write protected (a read
//   follows: the value shown is the device's again; the frame hears it not
//   written), and when accepted it is audited from the device's value as the
//   DTM knows it when it runs to its own, unless equal.
// - The online side (the damping): the DTM knows the device's value from
//   the last reply that carried it: a read the online control asks (it
//   waits in turn with the Applies; one asked while another waits is on its
//   way already), a write's echo, a transfer's read or write (a download
//   whose later command the device refuses has written the damping). A
//   change at the device itself is not known until one of these (the
//   consistent online data set built after the communication is set again
//   reads the parameters with relations, not the damping). While no write waits, the
//   online value shown is what the DTM knows; while writes wait, the last
//   value the user set. A value the user set and has not asked to write
//   shows through every reply and transfer (what they bring is the device's
//   value for it) until a write takes it: its own (which sends it, audited
//   from the device's value then), a later value typed and written, or a
//   write the closed queue refuses. A write the device answers with an error
//   response code is refused like one while write protected. An upload the device fails has read the damping
//   before its refused read.
// - The online control's device check (its start) waits with the writes in
//   the order asked; each ends for the control: dropped by a release, it
//   ends its loading page at once. A write dropped by a release is told to
//   the frame as not written, with its value.
// - A release of the communication drops the waiting transfers, writes and
//   methods (a write never sent shows the device's value again; a method
//   that never ran ends for the control that started it), carries out the
//   waiting Applies, and, with an Apply asked while it drains, that Apply
//   after them.
// - Methods a control starts while the worker is busy wait in turn with the
//   Applies (each in the order asked); one that runs holds the worker at its
//   first page.
// - An Apply holds a lock of the data set from its click unless another
//   instance of the data set holds it then (the frame told the DTM); one
//   without a lock that cannot take one when it runs commits nothing: its
//   values are typed again, under those typed since.
// - The frame's parameter document handed back and a Save of the data set
//   change nothing of the above. The DTM in use refuses to load a data set;
//   a new DTM that loads the one saved holds the data set.
// - The offline control shows what the DTM holds, opened at any step: its
//   buttons (Apply, Cancel, OK) are out of reach while a transfer is
//   accepted and not ended; otherwise Cancel and OK are in reach, and Apply
//   is while values are typed or given back and not applied (whether a
//   control was open when they came back or not); its Cancel asks then.
// - A device refuses downloads and writes from the request of a refusing
//   step until the worker is idle again; an upload's refused read fails the
//   first upload that runs after its request (an earlier one that waited).
//
// Pure: no COM, no threads. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace editmodel
{

// The parameters the sequences edit: id, the simulator's name, numeric or text.
struct Param
{
    long id;
    const char* name;
    bool numeric;
    std::vector<std::string> typed; // values a user types (offline)
};

inline const std::vector<Param>& Params()
{
    static const std::vector<Param> params = {
        {21, "pressureDampingValue", true, {"1.5", "2.25", "3", "6.5", "7", "8"}},
        {31, "descriptor", false, {"OLD TEXT", "APPLIEDA", "PUMP 7", "NEW DESC"}},
        {30, "message", false, {"LINE A", "LINE B", "CHECKED"}},
    };
    return params;
}
// Online writes go to the damping.
inline constexpr int kOnlineParam = 0;
inline const std::vector<std::string> kOnlineValues = {"2.5", "4", "5.75", "9"};
// Range values the online control writes (upper, lower; 300 lies above the
// sensor's upper limit of 250: the device refuses it with its response code).
inline const std::vector<std::string> kRangeValues[2] = {{"150", "200", "300"}, {"0", "5", "10"}};
// Values the device starts with (the opening upload brings them into the data set).
inline const std::vector<std::string> kDeviceStart = {"1.5", "OLD TEXT", "LINE A"};

// A value as the model compares it: numbers with three decimals, texts
// without trailing blanks.
inline std::string Canonical(int param, const std::string& value)
{
    if (Params()[param].numeric)
    {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || end == nullptr || *end != '\0')
            return "'" + value + "' (no number)";
        char text[64] = {};
        std::snprintf(text, sizeof text, "%.3f", number);
        return text;
    }
    std::string text = value;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

using Values = std::map<int, std::string>; // parameter index -> canonical value

enum class Kind
{
    TypeOffline,   // the offline control's user types a value
    TypeOnline,    // the online control sets a value and asks its write (Refused: the device is write
                   // protected; RefusedCode: the device answers its write with an error response code)
    SetOnline,     // the online control sets a value and does not ask its write (yet)
    WriteSet,      // the online control asks the write of the value it set (Refused: write protected)
    DeviceChange,  // the value is changed at the device itself (a handheld)
    Apply,         // the offline control's Apply
    Cancel,        // the offline control's Cancel, confirmed: discard, close
    CloseControl,  // the frame closes the offline control (its edit session ends)
    OpenControl,   // the frame opens the offline control again
    Upload,        // the frame's upload
    Download,      // the frame's download
    CancelTransfer, // the frame cancels a transfer (`param`: which of those accepted and not ended)
    Hold,          // a device method starts and waits at its first page
    QueueMethod,   // the online control starts a method while the worker is busy: it waits
    LockElsewhere, // the frame tells the DTM that another instance locked the data set
    UnlockElsewhere, // ... and that it gave the lock back
    ReleaseHold,   // the method is cancelled: the worker is free again
    ReleaseCommunication, // the frame releases the communication and sets it again
    ReadOnline,    // the online control reads the damping
    DeviceCheck,   // the online control starts: its device check
    // ... and the user presses Apply while it drains the worker (held on a
    // read at the wire), once its queue is closed
    ApplyDuringRelease,
    // The frame's upload, held at its first exchange with the device: the
    // user may type, the frame may cancel it or ask transfers meanwhile
    UploadRunning,
    // The wire lets the running upload go on; its end and what waited are done
    Settle,
    // While a release drains the worker (held on a read at the wire), the
    // frame asks an upload and a download and the online control a write:
    // the closed queue refuses them; then the release ends and the
    // communication is set again
    RefusedDuringRelease,
    // The frame takes the DTM's parameter document and hands it back
    ParameterDocument,
    // The frame saves the data set (IPersistStream) and loads what it saved:
    // the DTM in use refuses the load, a new DTM takes it
    SaveLoad,
    // The frame opens the online control (its device check runs) / closes it
    OpenOnline,
    CloseOnline,
    // The user shows the online values' view in the online control: its
    // values are read from the device
    ShowValues,
    // A tick of the online control's cyclic refresh
    Tick,
    // The user types a damping into the online control's field and does
    // not send it (yet): no Enter, the focus stays in the field (until the
    // user types into the offline control or the frame opens it: the field
    // sends it as Enter does)
    TypeUnsent,
    // ... and sends it: Enter in the field
    SendTyped,
    // The user writes a range value in the online control (`param` 0 the
    // upper, 1 the lower); with Answer::Cancel another control has set the
    // other range value first and not written it. The worker is idle.
    WriteRange,
};

enum class Outcome
{
    Completed,
    Failed,  // upload: the device refuses a read
    Refused, // download, online write: the device is write protected
    FailsLater, // download: the damping is written, a later command refused
    RefusedCode, // online write: the device answers it with an error response code
    Busy,        // online write: the device answers busy twice, then carries it out
    BusyRefused, // online write: the device stays busy beyond the retries
};

// The device refuses the online write, whatever else waits.
inline bool RefusedByTheDevice(Outcome outcome)
{
    return outcome == Outcome::RefusedCode || outcome == Outcome::BusyRefused;
}

enum class Answer
{
    Ok,
    Cancel,
};

struct Step
{
    Step(Kind k, int p = 0, std::string v = {}, Outcome o = Outcome::Completed, Answer a = Answer::Ok)
        : kind(k), param(p), value(std::move(v)), outcome(o), answer(a)
    {
    }
    Kind kind;
    int param = 0;
    std::string value;
    Outcome outcome = Outcome::Completed;
    Answer answer = Answer::Ok;
};

inline std::string Describe(const Step& step)
{
    const std::string name = Params()[step.param].name;
    switch (step.kind)
    {
    case Kind::TypeOffline: return "type offline " + name + " = '" + step.value + "'";
    case Kind::TypeOnline:
        return "write online " + name + " = '" + step.value + "'" +
               (step.outcome == Outcome::Refused       ? " (the device is write protected)"
                : step.outcome == Outcome::RefusedCode ? " (the device answers an error response code)"
                : step.outcome == Outcome::Busy        ? " (the device busy twice, then taking it)"
                : step.outcome == Outcome::BusyRefused ? " (the device busy beyond the retries)"
                                                       : "");
    case Kind::SetOnline: return "set online " + name + " = '" + step.value + "', not written";
    case Kind::WriteSet:
        return "write online " + name + " as set" +
               (step.outcome == Outcome::Refused ? " (the device is write protected)" : "");
    case Kind::DeviceChange: return "device changes " + name + " to '" + step.value + "'";
    case Kind::ReadOnline: return "the online control reads " + name;
    case Kind::DeviceCheck: return "the online control starts (its device check)";
    case Kind::Apply: return "Apply";
    case Kind::Cancel: return "Cancel (confirmed; the control closes)";
    case Kind::CloseControl: return "the frame closes the offline control";
    case Kind::OpenControl: return "the frame opens the offline control";
    case Kind::Upload:
        return std::string("upload") + (step.outcome == Outcome::Failed ? " (the device refuses a read)" : "");
    case Kind::Download:
        return std::string("download, apply-first answered ") + (step.answer == Answer::Ok ? "OK" : "Cancel") +
               (step.outcome == Outcome::Refused      ? " (the device is write protected)"
                : step.outcome == Outcome::FailsLater ? " (the damping written, a later command refused)"
                                                      : "");
    case Kind::CancelTransfer:
        return "the frame cancels transfer " + std::to_string(step.param + 1) + " of those not ended";
    case Kind::Hold: return "a method holds the worker at its first page";
    case Kind::QueueMethod: return "the online control starts a method behind the busy worker";
    case Kind::LockElsewhere: return "another instance of the data set locks it (the frame tells the DTM)";
    case Kind::UnlockElsewhere: return "the other instance gives the data set's lock back";
    case Kind::ReleaseHold: return "the method is cancelled (the worker is free)";
    case Kind::ReleaseCommunication: return "release of the communication, then set again";
    case Kind::ApplyDuringRelease: return "release of the communication with an Apply while it drains, then set again";
    case Kind::UploadRunning:
        return std::string("upload, held on the wire while it runs") +
               (step.outcome == Outcome::Failed ? " (the device refuses a read)" : "");
    case Kind::Settle: return "the running upload goes on to its end";
    case Kind::RefusedDuringRelease:
        return std::string("release of the communication; while it drains, an upload, a download (apply-first "
                           "answered ") +
               (step.answer == Answer::Ok ? "OK" : "Cancel") + ") and an online write " + name + " = '" +
               step.value + "' are refused; then set again";
    case Kind::ParameterDocument: return "the frame takes the parameter document and hands it back";
    case Kind::SaveLoad: return "the frame saves the data set and loads it (refused; into a new DTM)";
    case Kind::OpenOnline: return "the frame opens the online control (its device check)";
    case Kind::CloseOnline: return "the frame closes the online control";
    case Kind::ShowValues: return "the online control shows the process values (read from the device)";
    case Kind::Tick: return "a tick of the online control's cyclic refresh";
    case Kind::TypeUnsent: return "type '" + step.value + "' into the online control's damping, not sent";
    case Kind::SendTyped: return "Enter in the online control's damping field";
    case Kind::WriteRange:
        return std::string("write the ") + (step.param == 0 ? "upper" : "lower") + " range value '" + step.value +
               "' in the online control" + (step.answer == Answer::Cancel ? " (the other one set and not written)" : "");
    }
    return "?";
}

struct AuditEvent
{
    int param;
    std::string from;
    std::string to;
    bool online;
    bool operator==(const AuditEvent&) const = default;
};

// The end of a transfer as the frame hears it.
struct TransferEnd
{
    std::string invokeId;
    bool result;
    bool operator==(const TransferEnd&) const = default;
};

// What the DTM must answer to a step at once.
struct Expectation
{
    bool downloadQuestion = false; // the DTM asks about unapplied values
    bool questionOptional = false; // ... or may leave it
    bool accepted = true;          // the request is accepted (TRUE)
    std::string invokeId;          // the transfer's (asked or cancelled)
    bool buttonsInReach = false;   // the offline control's buttons before the step
    bool cancelQuestion = false;   // the control's Cancel asks before it drops values
    int checksDropped = 0;         // a release: the device checks it drops
    bool inControl = false;        // an online write typed into the online control's field
    // A release that drops online writes: the online value shown once they
    // are dropped (before the communication is set again and read).
    std::optional<std::string> shownAfterDrop;
    // A release that drops the online control's own device check: its
    // loading page ends.
    bool onlineCheckDropped = false;
};

class Model
{
public:
    // Requests that may wait in the DTM's queue at once (its own limit is
    // higher: the sequences never reach it).
    static constexpr int kMaxWaiting = 10;
    static constexpr int kMaxTransfers = 3;

    Model()
    {
        for (int p = 0; p < static_cast<int>(Params().size()); ++p)
            device[p] = dataSet[p] = Canonical(p, kDeviceStart[p]);
        known = device[kOnlineParam];
    }

    // The online value the DTM shows: the value set and not written, else
    // the last value of the writes that wait, else the device's as the DTM
    // knows it. The online control's field shows it, or what the user typed
    // into it and has not sent.
    std::string OnlineShown() const
    {
        if (set.has_value())
            return *set;
        for (auto it = m_urgent.rbegin(); it != m_urgent.rend(); ++it)
            if (!it->check)
                return it->value;
        return known;
    }

    // Whether an online write waits (the online control's field shows the
    // value it typed; one another control asked is not shown there).
    bool WritesWait() const
    {
        for (const Urgent& entry : m_urgent)
            if (!entry.check)
                return true;
        return false;
    }

    Values dataSet;
    Values working; // typed since the last Apply
    Values device;
    std::vector<AuditEvent> audit;
    std::vector<TransferEnd> ends;
    bool open = true;
    bool held = false;
    bool lockedElsewhere = false;
    bool running = false; // the first transfer is an upload held on the wire
    bool writeProtected = false;
    bool uploadFault = false;
    int waitingRequests = 0;
    int invokes = 0;
    // The device's damping as the DTM knows it.
    std::string known;
    // The damping the user set and has not asked to write (a later write of
    // the user's takes it); it shows whatever the replies bring.
    std::optional<std::string> set;
    bool downloadFault = false;
    // The online control: open, its process values shown (read, so that its
    // fields take input), and the damping typed into its field and not sent.
    bool onlineOpen = false;
    bool valuesShown = false;
    std::optional<std::string> unsent;
    // Writes told to the frame as not written: dropped by a release, refused
    // by the device; device checks dropped by a release (each ends for the
    // control); checks asked.
    int droppedWrites = 0;
    int refusedWrites = 0;
    // Downloads whose write of the damping the device refused (write protected).
    int refusedDownloads = 0;
    int droppedChecks = 0;
    int checksAsked = 0;

    struct Transfer
    {
        bool upload = true;
        Outcome outcome = Outcome::Completed;
        std::string invokeId;
        bool cancelled = false; // while it runs
        Values typed;           // an upload's: the typed values taken at its request
        std::vector<int> overtaken; // an upload's: the batches waiting at its request
        int batch = -1;         // a download's apply-first batch
    };
    std::vector<Transfer> transfers; // accepted, not ended, in their order (the running one first)

    bool Busy() const { return held || running; }

    // Values typed or given back and not applied: what the DTM tells the control.
    bool Unapplied() const { return !working.empty(); }

    // The offline control's buttons as a person reads them; empty while it is closed.
    std::vector<std::string> Buttons() const
    {
        if (!open)
            return {};
        if (ButtonsOutOfReach())
            return {"Apply (disabled)", "Cancel (disabled)", "OK (disabled)"};
        return {Unapplied() ? "Apply" : "Apply (disabled)", "Cancel", "OK"};
    }

    bool ButtonsOutOfReach() const { return !transfers.empty(); }

    // The methods waiting for the worker.
    int QueuedMethods() const
    {
        int methods = 0;
        for (const InTurn& entry : m_inTurn)
            methods += entry.method ? 1 : 0;
        return methods;
    }
    // Methods started (held at a page or queued) and methods that ended for
    // the control that started them.
    int methodsStarted = 0;

    // The working copy as the control reads it.
    Values WorkingCopy() const
    {
        Values shown = dataSet;
        for (const Batch& b : m_batches)
            for (const auto& [p, v] : b.values)
                shown[p] = v;
        for (const auto& [p, v] : working)
            shown[p] = v;
        return shown;
    }

    // Whether the step may follow now (as the control's and the frame's
    // rules allow it).
    bool Allowed(const Step& step) const
    {
        const bool room = waitingRequests < kMaxWaiting;
        const bool transferRoom = static_cast<int>(transfers.size()) < kMaxTransfers && (!Busy() || room);
        switch (step.kind)
        {
        case Kind::TypeOffline: return open;
        // A response code or the busy device comes for the next command that writes the damping:
        // only while nothing waits, so that it is this write's.
        case Kind::TypeOnline:
            return step.outcome == Outcome::RefusedCode || step.outcome == Outcome::Busy ||
                           step.outcome == Outcome::BusyRefused
                       ? !Busy()
                       : !Busy() || room;
        case Kind::SetOnline: return true;
        case Kind::WriteSet: return set.has_value() && (!Busy() || room);
        case Kind::DeviceChange: return !running;
        case Kind::ReadOnline: return !Busy() || room;
        // The online control's own, at its opening (OpenOnline).
        case Kind::DeviceCheck: return false;
        case Kind::Apply: return open && Unapplied() && (!Busy() || room);
        case Kind::Cancel: return open && (!Busy() || room);
        case Kind::CloseControl: return open && (!Busy() || room);
        // At any step, transfers pending or not (a control opened while
        // another instance holds the data set's lock could not edit).
        case Kind::OpenControl: return !open && (!Busy() || room) && !lockedElsewhere;
        // Transfers take the data set's lock when they run: none is asked
        // while another instance holds it.
        case Kind::Upload: return transferRoom && !uploadFault && !lockedElsewhere;
        case Kind::Download:
            return transferRoom && !lockedElsewhere && (step.outcome != Outcome::FailsLater || !downloadFault);
        case Kind::CancelTransfer:
            return step.param < static_cast<int>(transfers.size()) && !transfers[step.param].cancelled &&
                   !(running && step.param == 0 && uploadFault);
        case Kind::Hold: return !Busy();
        case Kind::QueueMethod: return Busy() && room && QueuedMethods() < 2;
        // Not while the online control is open (it leaves its values then).
        case Kind::LockElsewhere: return !lockedElsewhere && transfers.empty() && !running && !onlineOpen;
        case Kind::UnlockElsewhere: return lockedElsewhere;
        case Kind::ReleaseHold: return held;
        case Kind::ReleaseCommunication: return !running;
        case Kind::ApplyDuringRelease: return !Busy() && open && Unapplied();
        case Kind::UploadRunning: return !Busy() && !uploadFault && !lockedElsewhere;
        case Kind::Settle: return running;
        case Kind::RefusedDuringRelease: return !Busy();
        // The data set takes the frame's document under its lock.
        case Kind::ParameterDocument: return !running && !lockedElsewhere;
        case Kind::SaveLoad: return !running;
        // As the offline control: one opened while another instance holds
        // the data set's lock could not edit.
        case Kind::OpenOnline: return !onlineOpen && (!Busy() || room) && !lockedElsewhere;
        case Kind::CloseOnline: return onlineOpen;
        case Kind::ShowValues: return onlineOpen && !valuesShown && !Busy();
        case Kind::Tick: return !running && (!Busy() || room);
        case Kind::TypeUnsent: return valuesShown && !unsent.has_value();
        case Kind::SendTyped: return unsent.has_value() && (!Busy() || room);
        case Kind::WriteRange: return valuesShown && !unsent.has_value() && !Busy();
        }
        return false;
    }

    enum class Question
    {
        Must,
        MustNot,
        May, // only values equal to the data set's wait: asking is not wrong, nor is not asking
    };
    // Whether a download asked now must ask about unapplied values: it must
    // when the working copy differs from the data set, must not when nothing
    // waits or is typed, and may when only values equal to the data set's do.
    Question DownloadQuestion() const
    {
        bool waits = !working.empty();
        for (const Batch& b : m_batches)
            waits = waits || !b.values.empty();
        return WorkingCopy() != dataSet ? Question::Must : waits ? Question::May : Question::MustNot;
    }

    // Takes the step. `asked`: whether the DTM asked about unapplied values
    // (a download), where the model leaves it open.
    Expectation Take(const Step& step, std::optional<bool> asked = std::nullopt)
    {
        Expectation expected;
        expected.buttonsInReach = open && !ButtonsOutOfReach();
        expected.cancelQuestion = expected.buttonsInReach && Unapplied();
        const int p = step.param;
        // Typing into the offline control, or opening it, takes the keyboard
        // focus: the online control's damping field, left, sends what was
        // typed into it as Enter does.
        if (unsent.has_value() && (step.kind == Kind::TypeOffline || step.kind == Kind::OpenControl))
            SendUnsent();
        switch (step.kind)
        {
        case Kind::TypeOffline:
            working[p] = Canonical(p, step.value);
            break;
        case Kind::TypeOnline:
            expected.inControl = valuesShown && !unsent.has_value();
            writeProtected = writeProtected || step.outcome == Outcome::Refused;
            m_urgent.push_back({false, Canonical(p, step.value), RefusedByTheDevice(step.outcome)});
            set.reset();
            Queued(2);
            break;
        case Kind::SetOnline:
            set = Canonical(p, step.value);
            break;
        case Kind::WriteSet:
            writeProtected = writeProtected || step.outcome == Outcome::Refused;
            m_urgent.push_back({false, *set});
            set.reset();
            Queued(2);
            break;
        case Kind::ReadOnline:
            // One asked while another waits is on its way already (until a
            // device check clears the marks).
            if (!m_readMarked)
            {
                m_inTurn.push_back({false, -1, false, true});
                m_readMarked = true;
                Queued(1);
            }
            break;
        case Kind::DeviceCheck:
            m_urgent.push_back({true, ""});
            m_readMarked = false;
            ++checksAsked;
            Queued(1);
            break;
        case Kind::DeviceChange:
            device[p] = Canonical(p, step.value);
            break;
        case Kind::Apply:
            m_inTurn.push_back({false, NewBatch(working, false), !lockedElsewhere});
            working.clear();
            Queued(1);
            break;
        case Kind::Cancel:
            working.clear();
            open = false;
            Queued(1);
            break;
        case Kind::CloseControl:
            open = false;
            Queued(1);
            break;
        case Kind::OpenControl:
            open = true;
            Queued(1);
            break;
        case Kind::QueueMethod:
            m_inTurn.push_back({true, -1, false});
            ++methodsStarted;
            Queued(1);
            break;
        case Kind::LockElsewhere:
            lockedElsewhere = true;
            break;
        case Kind::UnlockElsewhere:
            lockedElsewhere = false;
            break;
        case Kind::Upload:
        case Kind::UploadRunning:
        {
            Transfer upload;
            upload.invokeId = "upload-" + std::to_string(++invokes);
            upload.outcome = step.outcome;
            upload.typed = working;
            for (const Batch& b : m_batches)
                upload.overtaken.push_back(b.id);
            working.clear();
            uploadFault = uploadFault || step.outcome == Outcome::Failed;
            expected.invokeId = upload.invokeId;
            transfers.push_back(upload);
            running = running || step.kind == Kind::UploadRunning;
            Queued(1);
            break;
        }
        case Kind::Download:
        {
            const std::string invokeId = "download-" + std::to_string(++invokes);
            expected.invokeId = invokeId;
            // The device's refusal of a later command is set up at the step,
            // whether the download is accepted or not.
            downloadFault = downloadFault || step.outcome == Outcome::FailsLater;
            const Question question = DownloadQuestion();
            expected.downloadQuestion = question != Question::MustNot;
            expected.questionOptional = question == Question::May;
            if (asked.has_value() && question == Question::May)
                expected.downloadQuestion = *asked;
            if (expected.downloadQuestion && step.answer == Answer::Cancel)
            {
                expected.accepted = false;
                break;
            }
            Transfer download;
            download.upload = false;
            download.invokeId = invokeId;
            download.outcome = step.outcome;
            writeProtected = writeProtected || step.outcome == Outcome::Refused;
            if (expected.downloadQuestion)
                download.batch = TakeAll();
            transfers.push_back(download);
            Queued(1);
            break;
        }
        case Kind::CancelTransfer:
        {
            expected.invokeId = transfers[p].invokeId;
            if (running && p == 0)
            {
                transfers[0].cancelled = true;
                break;
            }
            // Waiting: it ends at once and never runs.
            const Transfer cancelled = transfers[p];
            transfers.erase(transfers.begin() + p);
            GiveBack(cancelled);
            ends.push_back({cancelled.invokeId, false});
            ReloadOnlineView();
            break;
        }
        case Kind::Hold:
            held = true;
            ++methodsStarted;
            break;
        case Kind::ReleaseHold:
            held = false;
            break;
        case Kind::Settle:
        {
            running = false;
            const Transfer upload = transfers.front();
            transfers.erase(transfers.begin());
            Run(upload, upload.cancelled);
            break;
        }
        case Kind::ReleaseCommunication:
        case Kind::ApplyDuringRelease:
        case Kind::RefusedDuringRelease:
            // The waiting transfers and writes are dropped; the Applies are
            // carried out, one asked while it drains after them.
            for (const Transfer& dropped : transfers)
            {
                GiveBack(dropped);
                ends.push_back({dropped.invokeId, false});
            }
            transfers.clear();
            // The waiting writes and device checks are dropped, each told:
            // the write to the frame, the check to the control. Once they
            // are, the value shown is the value set and not written, else
            // the device's as the DTM knew it (nothing was read meanwhile
            // unless a read holds the worker while the release drains).
            if (WritesWait() && step.kind == Kind::ReleaseCommunication)
                expected.shownAfterDrop = set.has_value() ? *set : known;
            for (const Urgent& entry : m_urgent)
            {
                expected.onlineCheckDropped = expected.onlineCheckDropped || (entry.check && entry.ofControl);
                ++(entry.check ? droppedChecks : droppedWrites);
                // The scripted control's checks; the online control's own
                // ends its loading page.
                expected.checksDropped += entry.check && !entry.ofControl ? 1 : 0;
            }
            m_urgent.clear();
            held = false;
            m_tickMarked = false;
            // The online control hears the DTM leave the online state: its
            // fields take no input, and the next request that reaches the
            // device checks the device's identity first, after which the
            // control shows its first view. Its values are shown again
            // when the user asks for them. What was typed into the damping
            // and not sent goes with the input it took: never sent.
            valuesShown = false;
            unsent.reset();
            std::erase_if(m_inTurn, [](const InTurn& entry) { return entry.method || entry.read; });
            // The read that holds the worker while it drains comes back; a
            // read the online control asked when it heard what the release
            // dropped may bring the device's values after it: the test's
            // own read of the damping, once the communication is set
            // again, ends the step with them.
            Know(device[kOnlineParam]);
            // Set again: the reads' marks are gone.
            m_readMarked = false;
            if (step.kind == Kind::ApplyDuringRelease)
            {
                m_inTurn.push_back({false, NewBatch(working, false), !lockedElsewhere});
                working.clear();
            }
            if (step.kind == Kind::RefusedDuringRelease)
            {
                // The refused write took the value the user set.
                set.reset();
                // Each refused request is told nothing and leaves what it would take.
                const Question question = DownloadQuestion();
                expected.downloadQuestion = question != Question::MustNot;
                expected.questionOptional = question == Question::May;
            }
            break;
        case Kind::ParameterDocument:
        case Kind::SaveLoad:
            break;
        case Kind::WriteRange:
            // The control reads its view's values after the write (the
            // worker is idle): the damping's among them.
            Know(device[kOnlineParam]);
            break;
        case Kind::OpenOnline:
            // Its device check waits with the writes.
            m_urgent.push_back({true, "", false, true});
            m_readMarked = false;
            onlineOpen = true;
            valuesShown = false;
            Queued(1);
            CancelWaitingReads();
            break;
        case Kind::CloseOnline:
        {
            // What the user typed and did not send goes with the control.
            onlineOpen = false;
            valuesShown = false;
            unsent.reset();
            CancelWaitingReads();
            break;
        }
        case Kind::ShowValues:
            // The worker is idle: the view's reads run at once.
            Know(device[kOnlineParam]);
            valuesShown = true;
            break;
        case Kind::Tick:
            // The refreshed values (pressure, percent of range, status) are
            // none of the model's; behind a busy worker they wait, once.
            if (Busy() && valuesShown && !m_tickMarked)
            {
                m_tickMarked = true;
                Queued(3);
            }
            break;
        case Kind::TypeUnsent:
            unsent = Canonical(kOnlineParam, step.value);
            break;
        case Kind::SendTyped:
            SendUnsent();
            break;
        }
        if (!Busy())
        {
            RunQueue();
            // A method that runs from the queue holds the worker: what is
            // left waits behind it, and the device's refusals last.
            waitingRequests = Busy() ? 2 * static_cast<int>(m_inTurn.size()) : 0;
            if (!Busy())
            {
                writeProtected = false;
                uploadFault = false;
                downloadFault = false;
            }
        }
        return expected;
    }

private:
    struct Batch
    {
        int id;
        Values values;
        bool ofTransfer;
    };
    std::vector<Batch> m_batches; // waiting, in their order
    // The Applies (their batches, and whether each holds the data set's
    // lock) and the methods, in the order asked.
    struct InTurn
    {
        bool method;
        int batch;
        bool locked;
        bool read = false; // the online control's read of the damping
    };
    std::vector<InTurn> m_inTurn;
    // The online writes (their values) and device checks, in the order asked.
    struct Urgent
    {
        bool check;
        std::string value;
        bool refusedCode = false; // the device refuses it: an error response code, or busy beyond the retries
        bool ofControl = false;   // a check: the online control's, at its opening
    };
    std::vector<Urgent> m_urgent;
    // A read of the damping waits (a later one is on its way already).
    bool m_readMarked = false;
    // The cyclic refresh's reads wait behind the busy worker.
    bool m_tickMarked = false;

    void Know(const std::string& value) { known = value; }

    // The damping typed into the online control's field is sent: its write
    // takes the value set and not written.
    void SendUnsent()
    {
        m_urgent.push_back({false, *unsent});
        set.reset();
        unsent.reset();
        Queued(2);
    }

    // The online control, its values shown, reads its view again when it
    // hears a transfer end (whatever the end): the reads wait in turn with
    // the Applies and bring the device's damping.
    // The online control cancels the reads that wait, whoever asked them,
    // when it closes and when it shows a view (its first one, as it opens):
    // the DTM learns nothing more of the device from them.
    void CancelWaitingReads()
    {
        int cancelled = static_cast<int>(std::erase_if(m_inTurn, [](const InTurn& entry) { return entry.read; }));
        cancelled += m_tickMarked ? 3 : 0;
        m_tickMarked = false;
        m_readMarked = false;
        if (Busy())
            waitingRequests = std::max(0, waitingRequests - cancelled);
    }

    void ReloadOnlineView()
    {
        if (!onlineOpen || !valuesShown)
            return;
        // Its fields take no input until their values come back: what was
        // typed into the damping and not sent is dropped, never sent.
        unsent.reset();
        if (m_readMarked)
            return;
        m_inTurn.push_back({false, -1, false, true});
        m_readMarked = true;
        Queued(1);
    }

    int m_nextBatch = 0;

    void Queued(int requests)
    {
        if (Busy())
            waitingRequests += requests;
    }

    int NewBatch(const Values& values, bool ofTransfer)
    {
        m_batches.push_back({m_nextBatch, values, ofTransfer});
        return m_nextBatch++;
    }

    Values Remove(int batch)
    {
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it)
            if (it->id == batch)
            {
                Values values = it->values;
                m_batches.erase(it);
                return values;
            }
        return {};
    }

    // "Apply first": the waiting Applies' values and the typed ones, as one
    // batch of the download's.
    int TakeAll()
    {
        Values taken;
        for (auto it = m_batches.begin(); it != m_batches.end();)
        {
            if (it->ofTransfer)
            {
                ++it;
                continue;
            }
            for (const auto& [q, v] : it->values)
                taken[q] = v;
            it = m_batches.erase(it);
        }
        for (const auto& [q, v] : working)
            taken[q] = v;
        working.clear();
        return NewBatch(taken, true);
    }

    // What a transfer that never runs took is typed again, under the values
    // typed since: unapplied, whether a control is open or not.
    void GiveBack(const Transfer& t) { Retype(t.upload ? t.typed : Remove(t.batch)); }
    void Retype(const Values& values)
    {
        for (const auto& [q, v] : values)
            if (working.count(q) == 0)
                working[q] = v;
    }

    void Commit(const Values& values)
    {
        for (const auto& [p, v] : values)
        {
            if (dataSet[p] != v)
                audit.push_back({p, dataSet[p], v, false});
            dataSet[p] = v;
        }
    }

    // The worker, free: the transfers, then the writes, then the Applies.
    void RunQueue()
    {
        while (!transfers.empty())
        {
            const Transfer t = transfers.front();
            transfers.erase(transfers.begin());
            Run(t, false);
        }
        for (const Urgent& entry : m_urgent)
        {
            if (entry.check)
                continue;
            if (writeProtected || entry.refusedCode)
            {
                // Refused: the device keeps its value, which a read shows.
                ++refusedWrites;
                Know(device[kOnlineParam]);
                continue;
            }
            const std::string& value = entry.value;
            if (known != value)
                audit.push_back({kOnlineParam, known, value, true});
            device[kOnlineParam] = value;
            Know(value);
        }
        m_urgent.clear();
        m_tickMarked = false;
        for (std::size_t i = 0; i < m_inTurn.size(); ++i)
        {
            const InTurn entry = m_inTurn[i];
            if (entry.read)
            {
                Know(device[kOnlineParam]);
                m_readMarked = false;
                continue;
            }
            if (entry.method)
            {
                // It runs and holds the worker at its first page.
                m_inTurn.erase(m_inTurn.begin(), m_inTurn.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                held = true;
                return;
            }
            // Without a lock, and refused one now: its values are typed again.
            if (!entry.locked && lockedElsewhere)
                Retype(Remove(entry.batch));
            else
                Commit(Remove(entry.batch));
        }
        m_inTurn.clear();
    }

    void Run(const Transfer& t, bool cancelled)
    {
        bool completed = false;
        if (t.upload)
        {
            // The device's refused read fails the first upload that reads.
            const bool failed = uploadFault && !cancelled;
            uploadFault = uploadFault && cancelled;
            completed = !cancelled && !failed;
            if (completed)
            {
                dataSet = device;
                for (int batch : t.overtaken)
                    Remove(batch);
                Know(device[kOnlineParam]);
            }
            else if (!cancelled)
            {
                // The refused read (the tag's command) comes after the one
                // that brings the damping.
                Know(device[kOnlineParam]);
            }
            // What was typed while it waited or ran goes with its end.
            working.clear();
        }
        else
        {
            Commit(Remove(t.batch));
            // The damping goes first: a later command the device refuses
            // fails the download after it was written.
            const bool failsLater = downloadFault && !writeProtected && !cancelled;
            downloadFault = downloadFault && !failsLater;
            completed = !cancelled && !writeProtected && !failsLater;
            refusedDownloads += !cancelled && writeProtected ? 1 : 0;
            if (completed)
                device = dataSet;
            if (failsLater)
                device[kOnlineParam] = dataSet[kOnlineParam];
            if (completed || failsLater)
                Know(device[kOnlineParam]);
        }
        ends.push_back({t.invokeId, completed});
        ReloadOnlineView();
    }
};

// Scenes of a few steps, each started behind a busy worker with the
// offline control open:
// 0. a value typed, applied (the Apply waits), the same parameter typed
//    again (now and then back to the data set's value), a download
//    applying both first (now and then the control closed and opened while
//    it waits), and mostly the worker freed: one commit handed two values
//    of one parameter (else a release gives them back);
// 1. a value typed, taken by an apply-first download that is cancelled
//    while it waits (the value given back, under one typed since), and an
//    Apply of both: the same;
// 2. two apply-first downloads queued behind a waiting transfer;
// 3. OK: a value typed and applied, the control closed while its Apply
//    waits, then the worker freed: the commit comes after the control gave
//    its lock back;
// 4. the online control's write and its device check (the control opened,
//    closed first when it was open) wait behind the busy worker when the
//    frame releases the communication: both dropped, each told (the write
//    to the frame, the value shown the device's again; the check ends the
//    control's loading page);
// 5. the damping changed at the device itself, the online control reads it
//    and writes another value: audited from what the read brought;
// 6. the damping typed offline, an apply-first download that writes it and
//    fails at a later command, an online write behind it: audited from what
//    the download wrote;
// 7. an online write waits behind the busy worker while a transfer changes
//    the device's damping (an upload after a change at the device, or a
//    download of another value): audited from the transfer's value;
// 8. an online write waits behind the busy worker and the user sets another
//    value (or the same) and does not write it; then one of: the write runs
//    and is refused, and the value set is written (audited from what the
//    device said it holds); a release drops the write, the damping changes
//    at the device and a read brings it; the write runs, the damping
//    changes at the device and an upload brings it. The value set still
//    shows each time and is what its write sends;
// 9. (the worker idle) the damping changed at the device itself, and an
//    upload the device fails: it read the damping before its refused read,
//    and the DTM knows it (the online control, showing its values, is
//    closed first: its reload at the upload's end would read it again);
// 10. (the worker idle) an online write that ends unsent: the device
//    refuses it (write protected, its response code, or busy past the
//    retries), or a release drops it behind a busy worker; then the damping
//    changed at the device itself and read (a read, or a tick of the
//    refresh while the online control shows its values): what the read
//    brings is shown, nothing holds the unsent value against it; or a
//    value set and not sent, the damping changed at the device and an
//    upload: the value set still shows;
// 11. (the worker idle) the online control opened and showing its values,
//    and a range value written there, the other one set by another control
//    and not written.
template <class Pick>
std::vector<Step> Scene(int which, const Model& model, Pick& pick)
{
    const auto typed = [&](int q, const std::string& not_) {
        const std::vector<std::string>& values = Params()[q].typed;
        std::string value = values[pick(static_cast<int>(values.size()))];
        while (Canonical(q, value) == Canonical(q, not_))
            value = values[pick(static_cast<int>(values.size()))];
        return value;
    };
    const int q = pick(static_cast<int>(Params().size()));
    const std::string first = typed(q, model.dataSet.at(q));
    // An online value, and a damping set at the device itself.
    const std::string online = kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))];
    const std::string damping = typed(kOnlineParam, model.device.at(kOnlineParam));
    const std::string second = pick(3) == 0 ? model.dataSet.at(q) : typed(q, first);
    std::vector<Step> steps;
    if (!model.Busy())
        steps.push_back({Kind::Hold});
    switch (which)
    {
    case 0:
        steps.insert(steps.end(), {{Kind::TypeOffline, q, first}, {Kind::Apply}, {Kind::TypeOffline, q, second},
                                   {Kind::Download}});
        // Now and then the frame closes the control and opens it again while
        // the download waits (the control opened must hold its buttons out
        // of reach); then mostly the worker freed: the download runs and
        // commits both values; else a release drops the download, which
        // gives both back.
        if (pick(2) == 0)
            steps.insert(steps.end(), {{Kind::CloseControl}, {Kind::OpenControl}});
        if (pick(5) == 0)
            steps.push_back({Kind::ReleaseCommunication});
        else if (model.held || !model.Busy())
            steps.push_back({Kind::ReleaseHold});
        break;
    case 1:
        steps.insert(steps.end(), {{Kind::TypeOffline, q, first}, {Kind::Download}, {Kind::TypeOffline, q, second},
                                   {Kind::CancelTransfer, -1}, {Kind::Apply}});
        break;
    case 2:
    {
        const int other = pick(static_cast<int>(Params().size()));
        if (pick(2) == 0)
            steps.push_back({Kind::Upload});
        steps.insert(steps.end(), {{Kind::TypeOffline, q, first}, {Kind::Download},
                                   {Kind::TypeOffline, other, typed(other, model.dataSet.at(other))},
                                   {Kind::Download}});
        break;
    }
    case 3:
        steps.insert(steps.end(), {{Kind::TypeOffline, q, first}, {Kind::Apply}, {Kind::CloseControl}});
        if (model.held || !model.Busy())
            steps.push_back({Kind::ReleaseHold});
        break;
    case 4:
        steps.push_back({Kind::TypeOnline, kOnlineParam, online});
        if (model.onlineOpen)
            steps.push_back({Kind::CloseOnline});
        steps.push_back({Kind::OpenOnline});
        if (pick(2) == 0)
            steps.push_back({Kind::TypeOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]});
        steps.push_back({Kind::ReleaseCommunication});
        break;
    case 9:
        steps.clear();
        if (model.valuesShown)
            steps.push_back({Kind::CloseOnline});
        steps.insert(steps.end(), {{Kind::DeviceChange, kOnlineParam, damping}, {Kind::Upload, 0, "", Outcome::Failed}});
        break;
    case 10:
    {
        steps.clear();
        // Mostly the release: the write that never ran. Else a value set and
        // not sent, which an upload of the device's change leaves shown.
        const int variant = pick(6);
        if (variant == 4 || variant == 5)
        {
            steps.insert(steps.end(), {{Kind::SetOnline, kOnlineParam, online},
                                       {Kind::DeviceChange, kOnlineParam, damping},
                                       {Kind::Upload}});
            break;
        }
        if (variant > 1)
            steps.insert(steps.end(), {{Kind::Hold}, {Kind::TypeOnline, kOnlineParam, online}, {Kind::ReleaseCommunication}});
        else
            steps.push_back({Kind::TypeOnline, kOnlineParam, online,
                             variant == 0 ? Outcome::Refused : pick(2) == 0 ? Outcome::RefusedCode : Outcome::BusyRefused});
        steps.push_back({Kind::DeviceChange, kOnlineParam, damping});
        steps.push_back({model.valuesShown && pick(2) == 0 ? Kind::Tick : Kind::ReadOnline, kOnlineParam});
        break;
    }
    case 11:
    {
        steps.clear();
        if (!model.onlineOpen)
            steps.push_back({Kind::OpenOnline});
        if (!model.valuesShown)
            steps.push_back({Kind::ShowValues});
        const int range = pick(2);
        const std::vector<std::string>& values = kRangeValues[range];
        steps.push_back({Kind::WriteRange, range, values[pick(static_cast<int>(values.size()))], Outcome::Completed,
                         Answer::Cancel});
        break;
    }
    case 5:
        // Not behind a busy worker: the change, the read, the write, in turn.
        steps.clear();
        steps.insert(steps.end(), {{Kind::DeviceChange, kOnlineParam, damping}, {Kind::ReadOnline},
                                   {Kind::TypeOnline, kOnlineParam, online}});
        break;
    case 6:
        steps.insert(steps.end(), {{Kind::TypeOffline, kOnlineParam, typed(kOnlineParam, model.dataSet.at(kOnlineParam))},
                                   {Kind::Download, 0, "", Outcome::FailsLater},
                                   {Kind::TypeOnline, kOnlineParam, online}});
        if (model.held || !model.Busy())
            steps.push_back({Kind::ReleaseHold});
        break;
    case 8:
    {
        const std::string later = pick(3) == 0 ? online : kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))];
        // The refused write followed by the value set is played half the time.
        const int roll = pick(4);
        const int variant = roll == 3 ? 0 : roll;
        steps.insert(steps.end(), {{Kind::TypeOnline, kOnlineParam, online, variant == 0 ? Outcome::Refused : Outcome::Completed},
                                   {Kind::SetOnline, kOnlineParam, later}});
        if (variant == 1)
            steps.push_back({Kind::ReleaseCommunication});
        else if (model.held || !model.Busy())
            steps.push_back({Kind::ReleaseHold});
        if (variant != 0)
            steps.push_back({Kind::DeviceChange, kOnlineParam, damping});
        if (variant == 1)
            steps.push_back({Kind::ReadOnline});
        if (variant == 2)
            steps.push_back({Kind::Upload});
        steps.push_back({Kind::WriteSet});
        break;
    }
    default:
        steps.push_back({Kind::TypeOnline, kOnlineParam, online});
        if (pick(2) == 0)
            steps.insert(steps.end(), {{Kind::DeviceChange, kOnlineParam, damping}, {Kind::Upload}});
        else
            steps.insert(steps.end(), {{Kind::TypeOffline, kOnlineParam, typed(kOnlineParam, model.dataSet.at(kOnlineParam))},
                                       {Kind::Download}});
        if (model.held || !model.Busy())
            steps.push_back({Kind::ReleaseHold});
        break;
    }
    return steps;
}

// A seeded random sequence of `length` steps, each allowed where it stands
// (so that every prefix is a sequence of its own).
inline std::vector<Step> Generate(std::uint32_t seed, int length)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // The busy device, and range values written in place of some online
    // dampings, come from a stream of their own: the draws of the others
    // stay as they were.
    std::mt19937 sideRandom(seed ^ 0x2545f491u);
    auto pickSide = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(sideRandom)); };
    Model model;
    std::vector<Step> steps;
    // The parameter typed last, and whether the frame downloads soon with
    // "apply first": an Apply that waits and a value of the same parameter
    // typed after it go into one commit.
    int lastTyped = 0;
    bool downloadSoon = false;
    // A scene the seam depends on, played out over the next steps.
    std::vector<Step> scene;
    while (static_cast<int>(steps.size()) < length)
    {
        // Scene 0 twice as often as each other one: the one commit handed
        // two values of a parameter needs its download asked and run; scene
        // 8 four times: each of its variants plays out a way of its own.
        if (scene.empty() && model.open && pick(6) == 0)
        {
            const int which = pick(13);
            scene = Scene(which == 9 ? 0 : which >= 10 || which == 7 ? 8 : which == 8 ? 7 : which, model, pick);
        }
        // From the stream of their own: now and then a failed upload after
        // a change at the device, the online control opened behind a busy
        // worker with a write waiting when the frame releases, a write that
        // ends unsent before a change at the device, and a range value
        // written while the other one is set and not written.
        else if (scene.empty() && model.open && !model.Busy() && pickSide(12) == 0)
            scene = Scene(pickSide(3) == 0 ? 9 : 4, model, pick);
        // And an online write that ends unsent, before a change at the
        // device that a read brings; a range value written while another
        // control set the other one.
        else if (scene.empty() && !model.Busy() && pickSide(6) == 0)
            scene = Scene(pickSide(2) == 0 ? 10 : 11, model, pick);
        if (!scene.empty())
        {
            Step next = scene.front();
            scene.erase(scene.begin());
            // The last transfer accepted, as the scene means it.
            if (next.kind == Kind::CancelTransfer)
                next.param = static_cast<int>(model.transfers.size()) - 1;
            // A scene ends where its next step is not allowed.
            if (next.param < 0 || !model.Allowed(next))
            {
                scene.clear();
                continue;
            }
            model.Take(next);
            steps.push_back(next);
            continue;
        }
        // The online control: opened early in most sequences and then used
        // as a person does (its values shown, values typed, sent or not, the
        // refresh ticking, range values written), closed and opened again at
        // any step.
        if (pick(4) == 0)
        {
            Step online{Kind::OpenOnline};
            const int use = pick(12);
            if (model.onlineOpen && use < 2)
                online = {Kind::CloseOnline};
            else if (model.onlineOpen && !model.valuesShown)
                online = {Kind::ShowValues};
            else if (model.onlineOpen && use < 5)
                online = {Kind::Tick};
            else if (model.onlineOpen && use < 7 && model.valuesShown && scene.empty())
            {
                // Typed and not sent; a refresh tick or two; then Enter, or
                // the frame closes the control.
                scene = {{Kind::TypeUnsent, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]}};
                for (int ticks = pick(3); ticks > 0; --ticks)
                    scene.push_back({Kind::Tick});
                scene.push_back({pick(3) == 0 ? Kind::CloseOnline : Kind::SendTyped});
                continue;
            }
            else if (model.onlineOpen && use < 11)
            {
                const int range = pick(2);
                const std::vector<std::string>& values = kRangeValues[range];
                // Mostly another control has set the other range value and
                // not written it: the write does not send it.
                online = {Kind::WriteRange, range, values[pick(static_cast<int>(values.size()))], Outcome::Completed,
                          pick(3) != 0 ? Answer::Cancel : Answer::Ok};
            }
            else if (model.onlineOpen)
                online = {Kind::TypeOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]};
            // More often, with its values shown: a range value written, the
            // other one set by another control and not written.
            if (model.valuesShown && online.kind != Kind::WriteRange && pickSide(3) == 0)
            {
                const int range = pickSide(2);
                const std::vector<std::string>& values = kRangeValues[range];
                online = {Kind::WriteRange, range, values[pickSide(static_cast<int>(values.size()))],
                          Outcome::Completed, Answer::Cancel};
            }
            if (model.Allowed(online))
            {
                model.Take(online);
                steps.push_back(online);
                continue;
            }
        }
        Step step{Kind::TypeOffline};
        const int roll = pick(121);
        const int p = pick(static_cast<int>(Params().size()));
        if (roll < 26)
        {
            step = {Kind::TypeOffline, p};
            // Now and then the data set's own value: typed back.
            step.value = pick(4) == 0 ? model.dataSet[p] : Params()[p].typed[pick(static_cast<int>(Params()[p].typed.size()))];
            // Behind a held worker, mostly a value the device does not hold:
            // what a transfer that goes first makes of it shows.
            if (model.held && Canonical(p, step.value) == model.device[p] && pick(4) != 0)
                continue;
        }
        else if (roll < 33)
        {
            // Now and then a value the device holds already: a write that changes nothing.
            step = {Kind::TypeOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))],
                    pick(4) == 0 ? Outcome::Refused : Outcome::Completed};
            if (pick(6) == 0)
                step.value = model.device[kOnlineParam];
        }
        else if (roll < 35)
        {
            // Mostly the texts at the device itself (the damping: below).
            const int text = 1 + pick(static_cast<int>(Params().size()) - 1);
            step = {Kind::DeviceChange, text, Params()[text].typed[pick(static_cast<int>(Params()[text].typed.size()))]};
        }
        else if (roll < 45)
            step = {Kind::Apply};
        else if (roll < 49)
            step = {Kind::Cancel};
        else if (roll < 51)
            step = {Kind::CloseControl};
        else if (roll < 55)
            step = {Kind::OpenControl};
        else if (roll < 63)
            step = {Kind::Upload, 0, "", pick(4) == 0 ? Outcome::Failed : Outcome::Completed};
        else if (roll < 72)
            step = {Kind::Download, 0, "",
                    pick(4) == 0 ? Outcome::Refused : pick(6) == 0 ? Outcome::FailsLater : Outcome::Completed,
                    pick(3) == 0 ? Answer::Cancel : Answer::Ok};
        else if (roll < 78)
            step = {Kind::CancelTransfer, model.transfers.empty() ? 0 : pick(static_cast<int>(model.transfers.size()))};
        else if (roll < 84)
            step = {Kind::Hold};
        else if (roll < 89)
            step = {Kind::ReleaseHold};
        else if (roll < 92)
            step = {Kind::ReleaseCommunication};
        else if (roll < 94)
            step = {Kind::ApplyDuringRelease};
        else if (roll < 96)
            step = {Kind::RefusedDuringRelease, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))],
                    Outcome::Completed, pick(2) == 0 ? Answer::Cancel : Answer::Ok};
        else if (roll < 98)
            step = {Kind::ParameterDocument};
        else if (roll < 100)
            step = {Kind::SaveLoad};
        else if (roll < 104)
            step = {Kind::QueueMethod};
        else if (roll < 107)
            step = {Kind::LockElsewhere};
        else if (roll < 109)
            step = {Kind::OpenControl};
        else if (roll < 113)
            step = {Kind::ReadOnline};
        else if (roll < 116)
            step = {Kind::DeviceCheck};
        else if (roll < 119)
        {
            // The damping changed at the device itself: the DTM knows it at its next reply.
            const std::vector<std::string>& values = Params()[kOnlineParam].typed;
            step = {Kind::DeviceChange, kOnlineParam, values[pick(static_cast<int>(values.size()))]};
        }
        else
            step = {Kind::TypeOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]};
        // The online damping set and written later (or never), now and then
        // refused by the device's response code.
        if (step.kind == Kind::TypeOnline && pick(4) == 0)
            step = {Kind::SetOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]};
        else if (step.kind == Kind::TypeOnline && !model.Busy() && pick(8) == 0)
            step.outcome = Outcome::RefusedCode;
        else if (step.kind == Kind::TypeOnline && !model.Busy() && pickSide(4) == 0)
            step.outcome = pickSide(2) == 0 ? Outcome::BusyRefused : Outcome::Busy;
        // More transfers that fail, the device's values then differing from
        // the data set's more often.
        if ((step.kind == Kind::Upload || step.kind == Kind::Download) && step.outcome == Outcome::Completed &&
            pickSide(3) == 0)
            step.outcome = step.kind == Kind::Upload ? Outcome::Failed
                           : pickSide(2) == 0          ? Outcome::Refused
                                                       : Outcome::FailsLater;
        // Now and then, where the online control shows its values, a range
        // value in place of the damping, the other one set by another
        // control and not written.
        if (step.kind == Kind::TypeOnline && step.outcome == Outcome::Completed && model.valuesShown &&
            model.Allowed({Kind::WriteRange}) && pickSide(3) == 0)
        {
            const int range = pickSide(2);
            const std::vector<std::string>& values = kRangeValues[range];
            step = {Kind::WriteRange, range, values[pickSide(static_cast<int>(values.size()))], Outcome::Completed,
                    Answer::Cancel};
        }
        else if (model.set.has_value() && pick(8) == 0)
            step = {Kind::WriteSet, kOnlineParam, "", pick(4) == 0 ? Outcome::Refused : Outcome::Completed};
        // While another instance holds the data set's lock, an Apply now
        // and then (it holds no lock), the lock given back later.
        if (model.lockedElsewhere && pick(8) == 0)
            step = {Kind::UnlockElsewhere};
        else if (model.lockedElsewhere && model.open && model.Unapplied() && pick(3) == 0)
            step = {Kind::Apply};
        // The frame closes the control while transfers wait, and opens it
        // again soon, transfers pending or not.
        if (model.open && !model.transfers.empty() && pick(8) == 0)
            step = {Kind::CloseControl};
        else if (!model.open && pick(3) == 0)
            step = {Kind::OpenControl};
        // Behind the busy worker a method started now and then, and a
        // release while methods or transfers wait.
        else if (model.Busy() && model.QueuedMethods() > 0 && pick(3) == 0)
            step = {Kind::ReleaseCommunication};
        else if (model.Busy() && !model.transfers.empty() && pick(8) == 0)
            step = {Kind::ReleaseCommunication};
        else if (model.Busy() && model.QueuedMethods() == 0 && pick(10) == 0)
            step = {Kind::QueueMethod};
        // After a download that waits, another value typed and a second
        // download soon.
        else if (model.Busy() && !steps.empty() && steps.back().kind == Kind::Download && model.open && pick(2) == 0)
        {
            const int q = pick(static_cast<int>(Params().size()));
            const std::vector<std::string>& values = Params()[q].typed;
            step = {Kind::TypeOffline, q, values[pick(static_cast<int>(values.size()))]};
            downloadSoon = true;
        }
        // Behind a busy worker, after an Apply: the same parameter typed
        // again now and then, and a download applying both first.
        if (model.Busy() && !steps.empty() && steps.back().kind == Kind::Apply && model.open && pick(2) == 0)
        {
            const std::vector<std::string>& values = Params()[lastTyped].typed;
            step = {Kind::TypeOffline, lastTyped, values[pick(static_cast<int>(values.size()))]};
            downloadSoon = true;
        }
        else if (downloadSoon && pick(2) == 0)
        {
            step = {Kind::Download};
            downloadSoon = false;
        }
        // Now and then the frame uploads right after an Apply that waits.
        if (model.held && !steps.empty() && steps.back().kind == Kind::Apply && pick(3) != 0)
            step = {Kind::Upload};
        // An upload held on the wire now and then, and its end soon after.
        if (model.running && pick(4) == 0)
            step = {Kind::Settle};
        else if (step.kind == Kind::Upload && pick(3) == 0)
            step = {Kind::UploadRunning, 0, "", step.outcome};
        if (!model.Allowed(step))
            continue;
        if (step.kind == Kind::TypeOffline)
            lastTyped = step.param;
        model.Take(step);
        steps.push_back(step);
    }
    return steps;
}

} // namespace editmodel
