// The reference model of the model-based edit test (EditSequenceModelE2ETest):
// what a user's and a frame's interleaved steps must leave in the DTM's data
// set, its offline working copy, the device and the frame's audit trail.
//
// The rules it follows:
// - An edit is a value: the working copy is the data set plus the values typed
//   since the last commit, the last one per parameter.
// - An Apply owns the values at its click; the worker commits exactly those.
//   Cancel discards the working copy's values at its click.
// - An upload discards the working copy's values at its request (and those
//   typed while it waits or runs, at its end). Applies asked before it are
//   superseded when it completes, committed afterwards when it is cancelled
//   or fails. A transfer cancelled while it waits never runs.
// - A download asks about unapplied values when an Apply waits or the working
//   copy holds values; OK takes the waiting Applies' values and then the
//   working copy's at the click and commits them, as one commit on the
//   worker, before the transfer (also when the running transfer is then
//   cancelled or the device refuses it; a download cancelled while it waits
//   gives them back as typed values); Cancel refuses the download.
// - A commit audits one event per parameter whose data-set value it changes
//   (from the old value to the new one); an online write one event per value
//   the device accepted.
// - While a method holds the worker, what the control and the frame ask
//   waits: the transfer goes first when the worker is free again, then the
//   Applies and Discards in their order; the release of the communication
//   carries out the waiting Applies and Discards.
//
// Pure: no COM, no threads. Header-only.
#pragma once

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
    TypeOnline,    // the online control writes a value to the device
    DeviceChange,  // the value is changed at the device itself (a handheld)
    Apply,         // the offline control's Apply
    Cancel,        // the offline control's Cancel, confirmed: discard, close
    CloseControl,  // the frame closes the offline control (its edit session ends)
    OpenControl,   // the frame opens the offline control again
    Upload,        // the frame's upload
    Download,      // the frame's download
    CancelTransfer, // the frame cancels the transfer that waits
    Hold,          // a device method starts and waits at its first page
    ReleaseHold,   // the method is cancelled: the worker is free again
    ReleaseCommunication, // the frame releases the communication and sets it again
    // ... and the user presses Apply right after the frame asked the DTM to
    // prepare the release (while it drains its worker)
    ApplyDuringRelease,
    // The frame's upload, held at its first exchange with the device: the
    // user may type, the frame may cancel it or ask a download meanwhile
    UploadRunning,
    // The wire lets the running upload go on; its end and what waited are done
    Settle,
};

enum class Outcome
{
    Completed,
    Failed,  // upload: the device refuses a read
    Refused, // download: the device is write protected
};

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
    case Kind::TypeOnline: return "write online " + name + " = '" + step.value + "'";
    case Kind::DeviceChange: return "device changes " + name + " to '" + step.value + "'";
    case Kind::Apply: return "Apply";
    case Kind::Cancel: return "Cancel (confirmed; the control closes)";
    case Kind::CloseControl: return "the frame closes the offline control";
    case Kind::OpenControl: return "the frame opens the offline control";
    case Kind::Upload:
        return std::string("upload") + (step.outcome == Outcome::Failed ? " (the device refuses a read)" : "");
    case Kind::Download:
        return std::string("download, apply-first answered ") + (step.answer == Answer::Ok ? "OK" : "Cancel") +
               (step.outcome == Outcome::Refused ? " (the device is write protected)" : "");
    case Kind::CancelTransfer: return "the frame cancels the waiting transfer";
    case Kind::Hold: return "a method holds the worker at its first page";
    case Kind::ReleaseHold: return "the method is cancelled (the worker is free)";
    case Kind::ReleaseCommunication: return "release of the communication, then set again";
    case Kind::ApplyDuringRelease: return "release of the communication with an Apply while it drains, then set again";
    case Kind::UploadRunning:
        return std::string("upload, held on the wire while it runs") +
               (step.outcome == Outcome::Failed ? " (the device refuses a read)" : "");
    case Kind::Settle: return "the running upload goes on to its end";
    }
    return "?";
}

struct AuditEvent
{
    int param;
    std::string from; // offline events only
    std::string to;
    bool online;
    bool operator==(const AuditEvent&) const = default;
};

// What the DTM must answer to a step at once.
struct Expectation
{
    bool downloadQuestion = false; // the DTM asks about unapplied values
    bool questionOptional = false; // ... or may leave it
    bool accepted = true;          // the request is accepted (TRUE)
};

class Model
{
public:
    Model()
    {
        for (int p = 0; p < static_cast<int>(Params().size()); ++p)
            device[p] = dataSet[p] = Canonical(p, kDeviceStart[p]);
    }

    Values dataSet;
    Values working;
    Values device;
    std::vector<AuditEvent> audit;
    bool open = true;
    bool modified = false;
    bool held = false;
    bool running = false; // an upload is held on the wire

    enum class Transfer
    {
        None,
        Upload,
        Download,
    };
    Transfer transfer = Transfer::None;
    bool transferCancelled = false;
    Outcome transferOutcome = Outcome::Completed;

    // The working copy as the control reads it.
    Values WorkingCopy() const
    {
        Values shown = dataSet;
        for (const auto& [p, v] : working)
            shown[p] = v;
        return shown;
    }

    // Whether the step may follow now (as the control's and the frame's
    // rules allow it).
    bool Allowed(const Step& step) const
    {
        if (running)
        {
            // The control's commands are disabled while the upload runs; the
            // frame may cancel it or ask one download.
            switch (step.kind)
            {
            case Kind::TypeOffline: return open;
            case Kind::OpenControl: return !open;
            case Kind::CloseControl: return open;
            case Kind::CancelTransfer: return !transferCancelled && !m_secondDownload;
            case Kind::Download: return !m_secondDownload;
            case Kind::Settle: return true;
            default: return false;
            }
        }
        switch (step.kind)
        {
        case Kind::TypeOffline: return open;
        case Kind::TypeOnline: return !held;
        case Kind::DeviceChange: return true;
        case Kind::Apply: return open && modified && transfer == Transfer::None;
        case Kind::Cancel: return open && transfer == Transfer::None;
        case Kind::CloseControl: return open && transfer == Transfer::None;
        case Kind::OpenControl: return !open;
        case Kind::Upload: return transfer == Transfer::None;
        case Kind::Download: return transfer == Transfer::None;
        case Kind::CancelTransfer: return held && transfer != Transfer::None && !transferCancelled;
        case Kind::Hold: return !held;
        case Kind::ReleaseHold: return held;
        case Kind::ReleaseCommunication: return transfer == Transfer::None;
        case Kind::ApplyDuringRelease: return transfer == Transfer::None && open && modified;
        case Kind::UploadRunning: return !held && transfer == Transfer::None;
        case Kind::Settle: return false;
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
    // when what waits (the Applies' values in their order, then the typed
    // ones) would change the data set, must not when nothing waits, and may
    // when only values equal to the data set's wait.
    Question DownloadQuestion() const
    {
        Values after = dataSet;
        bool waits = !working.empty();
        for (const Waiting& w : m_waiting)
        {
            waits = waits || !w.values.empty();
            for (const auto& [p, v] : w.values)
                after[p] = v;
        }
        for (const auto& [p, v] : working)
            after[p] = v;
        return after != dataSet ? Question::Must : waits ? Question::May : Question::MustNot;
    }

    // Takes the step. `asked`: whether the DTM asked about unapplied values
    // (a download), where the model leaves it open.
    Expectation Take(const Step& step, std::optional<bool> asked = std::nullopt)
    {
        Expectation expected;
        const int p = step.param;
        switch (step.kind)
        {
        case Kind::TypeOffline:
            working[p] = Canonical(p, step.value);
            modified = true;
            break;
        case Kind::TypeOnline:
        {
            // A write that leaves the device's value as it was changes nothing to audit.
            const std::string written = Canonical(p, step.value);
            if (device[p] != written)
                audit.push_back({p, "", written, true});
            device[p] = written;
            break;
        }
        case Kind::DeviceChange:
            device[p] = Canonical(p, step.value);
            break;
        case Kind::Apply:
            Queue({Waiting::Apply, working});
            working.clear();
            modified = false;
            break;
        case Kind::Cancel:
            working.clear();
            modified = false;
            open = false;
            Queue({Waiting::Discard, {}});
            break;
        case Kind::CloseControl:
            open = false;
            break;
        case Kind::OpenControl:
            open = true;
            modified = false;
            break;
        case Kind::Upload:
            working.clear();
            transfer = Transfer::Upload;
            transferOutcome = step.outcome;
            transferCancelled = false;
            if (!held)
                RunTransfer();
            break;
        case Kind::Download:
        {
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
            m_applyFirst.clear();
            if (expected.downloadQuestion)
            {
                for (Waiting& w : m_waiting)
                {
                    for (const auto& [q, v] : w.values)
                        m_applyFirst[q] = v;
                    w.values.clear();
                }
                for (const auto& [q, v] : working)
                    m_applyFirst[q] = v;
                working.clear();
            }
            if (running)
            {
                m_secondDownload = true;
                m_secondOutcome = step.outcome;
                break;
            }
            transfer = Transfer::Download;
            transferOutcome = step.outcome;
            transferCancelled = false;
            if (!held)
                RunTransfer();
            break;
        }
        case Kind::CancelTransfer:
            transferCancelled = true;
            break;
        case Kind::Hold:
            held = true;
            break;
        case Kind::ReleaseHold:
            held = false;
            RunTransfer();
            RunWaiting();
            break;
        case Kind::ReleaseCommunication:
            held = false;
            RunWaiting();
            break;
        case Kind::UploadRunning:
            working.clear();
            transfer = Transfer::Upload;
            transferOutcome = step.outcome;
            transferCancelled = false;
            running = true;
            break;
        case Kind::Settle:
            RunTransfer();
            running = false;
            if (m_secondDownload)
            {
                m_secondDownload = false;
                transfer = Transfer::Download;
                transferOutcome = m_secondOutcome;
                RunTransfer();
            }
            RunWaiting();
            break;
        case Kind::ApplyDuringRelease:
            // Taken at its click, carried out after those that waited.
            m_waiting.push_back({Waiting::Apply, working});
            working.clear();
            modified = false;
            held = false;
            RunWaiting();
            break;
        }
        return expected;
    }

private:
    struct Waiting
    {
        enum KindOf
        {
            Apply,
            Discard,
        } kind;
        Values values;
    };
    std::vector<Waiting> m_waiting;
    Values m_applyFirst;
    // A download asked while an upload runs: it goes after the upload.
    bool m_secondDownload = false;
    Outcome m_secondOutcome = Outcome::Completed;

    void Queue(Waiting waiting)
    {
        m_waiting.push_back(std::move(waiting));
        if (!held)
            RunWaiting();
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

    void RunWaiting()
    {
        for (const Waiting& w : m_waiting)
            if (w.kind == Waiting::Apply)
                Commit(w.values);
        m_waiting.clear();
    }

    void RunTransfer()
    {
        const bool cancelled = transferCancelled;
        if (transfer == Transfer::Upload)
        {
            if (!cancelled && transferOutcome == Outcome::Completed)
            {
                dataSet = device;
                m_waiting.clear(); // every Apply that waits was asked before the upload
            }
            // What was typed while it waited goes with its end; an upload
            // cancelled while it waits never runs.
            if (!cancelled || running)
                working.clear();
        }
        else if (transfer == Transfer::Download)
        {
            // Cancelled while it waits, it never runs: what it took to apply
            // first is typed again, under the values typed since.
            if (cancelled && !running)
            {
                for (const auto& [q, v] : m_applyFirst)
                    if (working.count(q) == 0)
                        working[q] = v;
                modified = modified || !m_applyFirst.empty();
            }
            else
                Commit(m_applyFirst);
            m_applyFirst.clear();
            if (!cancelled && transferOutcome == Outcome::Completed)
                device = dataSet;
        }
        transfer = Transfer::None;
        transferCancelled = false;
    }
};

// A seeded random sequence of `length` steps, each allowed where it stands
// (so that every prefix is a sequence of its own).
inline std::vector<Step> Generate(std::uint32_t seed, int length)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    Model model;
    std::vector<Step> steps;
    while (static_cast<int>(steps.size()) < length)
    {
        Step step{Kind::TypeOffline};
        const int roll = pick(100);
        const int p = pick(static_cast<int>(Params().size()));
        if (roll < 30)
        {
            step = {Kind::TypeOffline, p};
            // Now and then the data set's own value: typed back.
            step.value = pick(4) == 0 ? model.dataSet[p] : Params()[p].typed[pick(static_cast<int>(Params()[p].typed.size()))];
        }
        else if (roll < 36)
        {
            // A value the device does not hold: a write that changes it.
            step = {Kind::TypeOnline, kOnlineParam, kOnlineValues[pick(static_cast<int>(kOnlineValues.size()))]};
            if (Canonical(kOnlineParam, step.value) == model.device[kOnlineParam])
                continue;
        }
        else if (roll < 39)
        {
            // At the device itself only the texts change: the DTM's last
            // online value of the damping stays the device's.
            const int text = 1 + pick(static_cast<int>(Params().size()) - 1);
            step = {Kind::DeviceChange, text, Params()[text].typed[pick(static_cast<int>(Params()[text].typed.size()))]};
        }
        else if (roll < 51)
            step = {Kind::Apply};
        else if (roll < 55)
            step = {Kind::Cancel};
        else if (roll < 57)
            step = {Kind::CloseControl};
        else if (roll < 62)
            step = {Kind::OpenControl};
        else if (roll < 70)
            step = {Kind::Upload, 0, "", pick(4) == 0 ? Outcome::Failed : Outcome::Completed};
        else if (roll < 79)
            step = {Kind::Download, 0, "", pick(4) == 0 ? Outcome::Refused : Outcome::Completed,
                    pick(3) == 0 ? Answer::Cancel : Answer::Ok};
        else if (roll < 83)
            step = {Kind::CancelTransfer};
        else if (roll < 91)
            step = {Kind::Hold};
        else if (roll < 97)
            step = {Kind::ReleaseHold};
        else if (roll < 98)
            step = {Kind::ReleaseCommunication};
        else
            step = {Kind::ApplyDuringRelease};
        // An upload held on the wire now and then, and its end soon after.
        if (model.running && pick(4) == 0)
            step = {Kind::Settle};
        else if (step.kind == Kind::Upload && pick(3) == 0)
            step = {Kind::UploadRunning, 0, "", step.outcome};
        if (!model.Allowed(step))
            continue;
        model.Take(step);
        steps.push_back(step);
    }
    return steps;
}

} // namespace editmodel
