/*
 * Runs each phase once without a fault, then repeats it with a fault planted at a chosen exchange
 * and judges the outcome against the first run. Run drives this: Exchanges records commands,
 * reference data sets and pages in m_sound, RunCase plants the fault, Operate performs the
 * operation, Check names the first broken rule and EndPhase releases the frame. Exchanges must
 * succeed for a phase before RunCase accepts a case of it, because fault positions and expected
 * results come from that recording. The cases share the transmitter in m_device and, while they
 * pass, the frame in m_frame, so the order of preparing, clearing and injecting matters
 * throughout.
 */
#include "tools/FaultCampaign/FaultCampaign.h"

#include "Platform/WideText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

namespace campaign
{
namespace
{
using namespace std::chrono_literals;
using hartsim::FaultKind;

// A frame call that takes longer than this counts as unanswered.
constexpr auto kCallBound = 10s;
// The damping parameter of the data set (a value every download writes).
constexpr long kDamping = 21;

// Builds the tail of a report sentence. The last error takes precedence over the last page, and
// succeeded is looked at only for an operation that ended.
std::string Describe(const Outcome& outcome)
{
    std::string text = outcome.ended ? (outcome.succeeded ? "succeeded" : "failed") : "did not end";
    if (!outcome.errors.empty())
        text += ", error \"" + outcome.errors.back() + "\"";
    else if (!outcome.pages.empty())
        text += ", last page \"" + outcome.pages.back().substr(0, 60) + "\"";
    return text;
}

// Where two hexadecimal data-set texts part (byte offset), for the report.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    // Two digits make a byte. If the texts part at digit 13, the report says byte 6 and quotes
    // from digit 12, so the four bytes shown start on a byte boundary. When one text is a prefix
    // of the other, the position is the shorter length, which substr still accepts.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return " (byte " + std::to_string(at / 2) + ": " + a.substr(at & ~std::size_t(1), 8) + " instead of " +
           b.substr(at & ~std::size_t(1), 8) + ")";
}

// Methods are judged by the pages they show, transfers by the success their outcome reports;
// Exchanges, Operate and Check all depend on this division.
bool IsMethod(Phase phase)
{
    return phase == Phase::ZeroTrim || phase == Phase::DacTrim;
}

// A warning of the command (the transmitter carried it out): 8 of commands
// 1, 2, 3, 34 and 48, 14 of command 37. A transfer reports it and goes on.
bool IsWarning(const FaultCase& fault, int command)
{
    // The value of a fault means something else for other kinds, such as the milliseconds of a
    // delay, so it is compared only for response codes.
    if (fault.kind != FaultKind::ResponseCode)
        return false;
    if (fault.value == 8)
        return command == 1 || command == 2 || command == 3 || command == 34 || command == 48;
    return fault.value == 14 && command == 37;
}
} // namespace

const char* PhaseName(Phase phase)
{
    switch (phase)
    {
    case Phase::Connect:
        return "connect";
    case Phase::Upload:
        return "upload";
    case Phase::Download:
        return "download";
    case Phase::ZeroTrim:
        return "zero trim";
    case Phase::DacTrim:
        return "DAC trim";
    }
    // Reached only by a value outside the enumeration. Without a default label a compiler can warn
    // when a new phase has no name here.
    return "?";
}

// The order here is also the column order of Table and the running order when the command line
// names no phase.
const std::vector<Phase>& AllPhases()
{
    static const std::vector<Phase> phases = {Phase::Connect, Phase::Upload, Phase::Download, Phase::ZeroTrim,
                                              Phase::DacTrim};
    return phases;
}

std::vector<FaultCase> AllFaults()
{
    // The fields are name, kind, number of exchanges affected, value and expectation. The name is
    // also the row key in Table, so two faults with the same name would be counted together.
    std::vector<FaultCase> faults = {
        {"busy once", FaultKind::Busy, 1, 0, Expectation::Succeeds},
        {"busy always", FaultKind::Busy, hartsim::kUntilCleared, 0, Expectation::RecoversOrFails},
    };
    // The response codes of the HART commands: errors leave the command
    // undone; 8 and 14 are warnings of some commands (carried out) and
    // errors of the others.
    for (std::uint32_t code : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 16u, 64u})
        faults.push_back({"response code " + std::to_string(code), FaultKind::ResponseCode, 1, code,
                          Expectation::RecoversOrFails});
    faults.push_back({"status 0x80", FaultKind::DeviceStatus, 1, 0x80, Expectation::RecoversOrFails});
    // In HART this bit says that the configuration has changed. It is a notice and not an error,
    // so the operation has to succeed.
    faults.push_back({"status 0x40", FaultKind::DeviceStatus, 1, 0x40, Expectation::Succeeds});
    // Bit 7 of the first status byte: the device saw a broken request (checksum).
    faults.push_back({"communication error", FaultKind::ResponseCode, 1, 0x88, Expectation::RecoversOrFails});
    faults.push_back({"no answer", FaultKind::NoAnswer, 1, 0, Expectation::RecoversOrFails});
    faults.push_back({"lost reply", FaultKind::LostReply, 1, 0, Expectation::RecoversOrFails});
    faults.push_back({"cut short", FaultKind::CutShort, 1, 0, Expectation::RecoversOrFails});
    faults.push_back({"bad checksum", FaultKind::BadChecksum, 1, 0, Expectation::RecoversOrFails});
    faults.push_back({"garbage", FaultKind::Garbage, 1, 7, Expectation::RecoversOrFails});
    // A well-framed reply with zero bytes after the command's own (a device of
    // a later revision sends more).
    faults.push_back({"extra data bytes", FaultKind::DataBytes, 1, 200, Expectation::Succeeds});
    // A well-framed reply that carries no data bytes at all: no answer to a
    // command whose reply carries values.
    faults.push_back({"no data bytes", FaultKind::DataBytes, 1, 0, Expectation::RecoversOrFails});
    // The channel waits 256 ms for the start of a reply.
    faults.push_back({"delay 100 ms", FaultKind::Delay, 1, 100, Expectation::Succeeds});
    // 400 ms is past the 256 ms wait, so the reply starts after the channel has given up on it;
    // sending again and reporting a failure are both accepted.
    faults.push_back({"delay 400 ms", FaultKind::Delay, 1, 400, Expectation::RecoversOrFails});
    return faults;
}

// The recording of one fault-free run. It is installed in m_sound only when complete, and a null
// m_sound tells Operate that there is nothing to compare with yet.
struct FaultCampaign::Sound
{
    Phase phase = Phase::Connect;
    // The commands in the order received; the index into this list is the exchange number of a
    // case.
    std::vector<int> exchanges;
    int skipped = 0;           // exchanges before the first a fault hits (the connect's, for a later phase)
    std::string reference[2];  // an upload's data set, for each value set of the transmitter
    std::vector<bool> status;  // hexadecimal digits of the data set that hold a reply's device status
    Strings pages;             // a method's pages
};

// Keeps the transmitter's starting values as set 0. A name the transmitter does not know yields no
// value and is left out, so SetValues writes only names that could be read.
FaultCampaign::FaultCampaign(const LibrarySetup& libraries, std::shared_ptr<hartsim::SimulatedTransmitter> device)
    : m_libraries(libraries), m_device(std::move(device))
{
    // Values that the upload's commands read: tag, descriptor and message,
    // range, damping, the final assembly number, the sensor's and the seal's
    // data of the device-specific commands.
    for (const char* name : {"pressureDampingValue", "upperRange_value", "lowerRange_value", "final_assembly_number",
                             "nominal_pressure", "static_pressure", "length_capillary_H", "length_capillary_L",
                             "eep_max_temp_value", "eep_min_temp_value", "eep_max_work_press",
                             "current_lower_trim_point", "current_upper_trim_point"})
        if (const auto value = m_device->GetNumber(name))
            m_numbers.emplace_back(name, *value);
    for (const char* name : {"tag", "descriptor", "message", "long_tag"})
        if (const auto text = m_device->GetText(name))
            m_texts.emplace_back(name, *text);
}

void FaultCampaign::SetValues(int set)
{
    // Must follow the device at every change, because Operate picks the reference data set by this
    // index.
    m_set = set;
    // Both sets are derived from the stored starting values, not from the current ones, so
    // switching back and forth does not let them drift.
    for (const auto& [name, value] : m_numbers)
        m_device->SetNumber(name, set == 0 ? value : value + 1);
    // A text "PT1001" becomes "SETPT1B" in set 1. A text shorter than three characters gives what
    // it has, so an empty one becomes "SETB".
    for (const auto& [name, text] : m_texts)
        m_device->SetText(name, set == 0 ? text : "SET" + text.substr(0, 3) + "B");
}

FaultCampaign::~FaultCampaign()
{
    // The device is shared and can outlive the campaign. Faults go first, so that nothing still
    // planted can hit the frame while it is being destroyed.
    m_device->ClearFaults();
    m_frame.reset();
}

// Gives the phase a started frame and reuses the present one if it is still running. On failure
// the reason is in m_failure, which RunCase and Run put into their results.
bool FaultCampaign::EnsureFrame(Phase phase)
{
    if (m_frame && m_frame->Started())
        return true;
    // A fault left from an earlier case would otherwise hit the start or the first upload, which
    // are meant to be undisturbed.
    m_device->ClearFaults();
    m_frame = std::make_unique<CampaignFrame>(m_device);
    if (!m_frame->Start())
    {
        m_failure = m_frame->Failure();
        return false;
    }
    // Every phase but the connect works on a connected DTM.
    if (phase != Phase::Connect && !m_frame->Upload().succeeded)
    {
        m_failure = "the first upload failed";
        return false;
    }
    return true;
}

// Calling this without a frame is allowed and counts as a good release, so callers need not know
// whether a case has already released it.
std::string FaultCampaign::EndPhase()
{
    if (!m_frame)
        return "";
    m_device->ClearFaults();
    // An empty count means that the release did not finish in time, which is a different failure
    // from a finished release with references left.
    const std::optional<unsigned long> count = m_frame->Release();
    // The frame is dropped before the verdict, so even after a bad release the next EnsureFrame
    // starts a new one.
    m_frame.reset();
    if (!count)
        return "the release did not end within the bound";
    if (*count != 0)
        return "the release left " + std::to_string(*count) + " references";
    // The library's own threads let go of their last objects shortly after.
    const auto deadline = std::chrono::steady_clock::now() + CampaignFrame::kBound;
    // Polls every 10 ms and stops early once the library is idle; the question is asked again
    // afterwards because the loop also ends at the deadline.
    while (!m_libraries.LibraryIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (!m_libraries.LibraryIdle())
        return "the library still holds objects after the release";
    return "";
}

// Puts the transmitter into a state from which the operation must cause a visible change. It has
// to run before each Operate, including the clean retry, as Operate compares with what is set
// here.
void FaultCampaign::PrepareDevice(Phase phase)
{
    // Changes to the other value set, so a data set that was not refreshed by the upload still
    // holds the old values and is noticed.
    if (phase == Phase::Connect || phase == Phase::Upload)
        SetValues(1 - m_set);
    if (phase == Phase::ZeroTrim)
    {
        // The zero moves the lower range value to the measured pressure.
        m_device->SetNumber("lowerRange_value", 0);
        // With the range at 0 to 100 and 12.5 applied, a trim that was carried out moves the lower
        // value away from 0. The range is set again each time because the previous trim has moved
        // it.
        m_device->SetNumber("upperRange_value", 100);
        m_device->SetNumber("applied_pressure", 12.5);
    }
    if (phase == Phase::Download)
    {
        // A new value for every download, applied to the data set first.
        const double damping = 1.0 + 0.125 * (++m_downloads % 64);
        // The first download uses 1.125, the 63rd 8.875 and the 64th 1.0 again. Neighbouring
        // downloads thus always differ, and three decimals write each multiple of 0.125 exactly.
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", damping);
        // The edit belongs to the preparation: RunCase reads the data set after it, so the new
        // damping does not count as a change made by a failed download.
        m_frame->EditAndApply(kDamping, Utf8ToWide(text));
    }
}

// Performs the phase's operation. In truth it leaves a text only when the operation claims success
// and the device or the data set contradicts it; otherwise truth is empty.
Outcome FaultCampaign::Operate(Phase phase, std::string& truth)
{
    // RunCase passes the same string for the faulted run and the retry, so an old finding must not
    // carry over.
    truth.clear();
    switch (phase)
    {
    case Phase::Connect:
    case Phase::Upload:
    {
        Outcome outcome = m_frame->Upload();
        // During the sound run m_sound is null: values stays empty, reference refers to values
        // itself and the comparison below is skipped.
        std::string values = outcome.succeeded && m_sound ? m_frame->OfflineValues() : "";
        const std::string& reference = m_sound ? m_sound->reference[m_set] : values;
        // The digits that carry a reply's device status may differ without being wrong, so they
        // are taken from the reference before comparing. If the lengths differ nothing is masked,
        // and the difference is reported.
        if (m_sound && values.size() == m_sound->status.size() && reference.size() == values.size())
            for (std::size_t i = 0; i < values.size(); ++i)
                if (m_sound->status[i])
                    values[i] = reference[i];
        if (outcome.succeeded && m_sound && values != reference)
            truth = "the upload reported success, but the data set does not hold the device's values" +
                    FirstDifference(values, reference);
        return outcome;
    }
    case Phase::Download:
    {
        // The same formula as in PrepareDevice but without the increment; the two must be changed
        // together or every good download is reported as false.
        const double wanted = 1.0 + 0.125 * (m_downloads % 64);
        Outcome outcome = m_frame->Download();
        // A missing value becomes -1, which cannot match since the wanted damping lies between 1.0
        // and 8.875. The tolerance of 1e-4 absorbs rounding and is far below the step of 0.125.
        const double held = m_device->GetNumber("pressureDampingValue").value_or(-1);
        if (outcome.succeeded && std::fabs(held - wanted) > 1e-4)
            truth = "the download reported success, but the device holds damping " + std::to_string(held);
        return outcome;
    }
    case Phase::ZeroTrim:
    {
        Outcome outcome = m_frame->RunMethod("menu_zero", {});
        // A method counts as successful only if it shows exactly the pages of the sound run in the
        // same order. During the sound run itself this is false, which is why Exchanges judges
        // methods differently.
        outcome.succeeded = outcome.ended && m_sound && outcome.pages == m_sound->pages;
        // PrepareDevice set the lower range value to 0, so a value still within 1e-6 of 0 shows
        // that the zero was not carried out.
        const double lower = m_device->GetNumber("lowerRange_value").value_or(-1);
        if (outcome.succeeded && std::fabs(lower) < 1e-6)
            truth = "the zero trim reported success, but the device's zero was not set";
        return outcome;
    }
    case Phase::DacTrim:
    {
        // Prompts are looked up in the DTM's own texts. The cut to 60 is made on the wide text,
        // because cutting UTF-8 bytes could split a character.
        auto dictionary = [&](const char* key) {
            const std::u16string text = Utf8ToWide(m_frame->TextOf(key));
            return WideToUtf8(text.substr(0, 60));
        };
        const std::string meter = dictionary("enter_meter_value");
        const std::string equal = dictionary("fld_dev_otpt_equal_ref_meter");
        // The answers list the meter prompt twice, with readings of 4.02 and then 19.97, each
        // followed by choice 0 on the comparison page.
        const PageAnswer select{"ok", {{"user_selection", "0"}}};
        Outcome outcome = m_frame->RunMethod(
            "transmitter_dac_trim",
            {{meter, PageAnswer{"ok", {{"16", "4.02"}}}}, {equal, select}, {meter, PageAnswer{"ok", {{"16", "19.97"}}}},
             {equal, select}});
        // No device value is compared for this trim, so truth stays empty; Check still looks for a
        // current that was left fixed.
        outcome.succeeded = outcome.ended && m_sound && outcome.pages == m_sound->pages;
        return outcome;
    }
    }
    return {};
}

// Records the sound run that all cases of the phase are measured against. An early return leaves
// m_sound null, and RunCase then refuses the phase's cases.
std::vector<int> FaultCampaign::Exchanges(Phase phase)
{
    m_failure.clear();
    m_sound.reset();
    // A running frame has already found its device, so the search can be recorded only with a new
    // one.
    if (phase == Phase::Connect)
        EndPhase();
    if (!EnsureFrame(phase))
        return {};
    auto sound = std::make_unique<Sound>();
    sound->phase = phase;
    PrepareDevice(phase);
    // Cleared after the preparation, so that the first upload and the damping edit do not appear
    // among the recorded exchanges.
    m_device->ClearHistory();
    std::string truth;
    const Outcome outcome = Operate(phase, truth);
    // Operate cannot report success for a method without a recording, so here a method is sound if
    // it ended without an error message.
    const bool succeeded = IsMethod(phase) ? outcome.ended && outcome.errors.empty() : outcome.succeeded;
    if (!succeeded)
    {
        m_failure = std::string("the sound ") + PhaseName(phase) + " " + Describe(outcome);
        return {};
    }
    const auto requests = m_device->ReceivedRequests();
    for (const auto& request : requests)
    {
        // The connect is the channel's search for the device (short frames);
        // it belongs to the connect phase only.
        const bool connect = !request.address.isLong;
        // Take two short frames followed by long commands 1 and 3. The connect phase records the
        // two and stops at the first long one; another phase sets skipped to 2 and records 1 and
        // 3. A short frame after the first long one is recorded like any other exchange.
        if (phase == Phase::Connect ? !connect : connect && sound->exchanges.empty())
        {
            if (phase == Phase::Connect)
                break;
            ++sound->skipped;
            continue;
        }
        sound->exchanges.push_back(request.command);
    }
    if (phase == Phase::Connect || phase == Phase::Upload)
    {
        // The data set of a sound upload for either value set (this one
        // uploaded the set PrepareDevice chose).
        sound->reference[m_set] = m_frame->OfflineValues();
        // This also switches m_set, so the next assignment fills the other entry of reference.
        SetValues(1 - m_set);
        if (!m_frame->Upload().succeeded)
        {
            m_failure = "the sound upload of the other values failed";
            return {};
        }
        sound->reference[m_set] = m_frame->OfflineValues();
        // With equal references a stale data set would look like a fresh one, and the upload cases
        // would prove nothing.
        if (sound->reference[0] == sound->reference[1])
        {
            m_failure = "the two value sets give the same data set";
            return {};
        }
        // The device status of the last reply is a value of the data set: an
        // upload whose replies all carry another status tells where it lies.
        m_device->InjectFault({FaultKind::DeviceStatus, hartsim::kAnyCommand, hartsim::kUntilCleared, 0x40, 0});
        // If the marked upload fails, the mask stays all false and every digit is compared.
        const bool marked = m_frame->Upload().succeeded;
        m_device->ClearFaults();
        const std::string& reference = sound->reference[m_set];
        const std::string status = m_frame->OfflineValues();
        sound->status.assign(reference.size(), false);
        // The mask works on single digits: where the status reads 00 in the reference and 40 here,
        // only the first of the two digits is marked.
        for (std::size_t i = 0; marked && i < status.size() && i < reference.size(); ++i)
            sound->status[i] = status[i] != reference[i];
        // Replaces the marked status in the data set and also shows that the same device values
        // give the same text twice, without which comparing with a reference would be meaningless.
        if (!m_frame->Upload().succeeded || m_frame->OfflineValues() != reference)
        {
            m_failure = "a second sound upload gave other values";
            return {};
        }
    }
    sound->pages = outcome.pages;
    // The first connect case needs a frame that has not yet searched for its device.
    if (phase == Phase::Connect)
        EndPhase();
    // Copied before the move, since sound is null afterwards.
    std::vector<int> exchanges = sound->exchanges;
    m_sound = std::move(sound);
    return exchanges;
}

// Returns the first broken rule, or an empty text when the case holds. The order matters: an
// operation that did not end is reported before anything is concluded from its result.
std::string FaultCampaign::Check(Phase phase, const FaultCase& fault, int command, const Outcome& outcome,
                                 const std::string& truth, const std::string& before)
{
    if (!outcome.ended)
        return "no end within the bound (" + std::to_string(outcome.pages.size()) + " pages): " + Describe(outcome);
    if (m_frame->LongestCall() > kCallBound)
        return "a frame call took " + std::to_string(m_frame->LongestCall().count()) + " ms";
    // A warning must be ridden out only in a transfer. A method may answer it with a page of its
    // own, which makes its page list differ from the sound one.
    const bool ridden = fault.expectation == Expectation::Succeeds || (!IsMethod(phase) && IsWarning(fault, command));
    if (ridden && !outcome.succeeded)
        return "failed where a sound DTM succeeds: " + Describe(outcome);
    if (outcome.succeeded && !truth.empty())
        return truth;
    if (!outcome.succeeded)
    {
        if (IsMethod(phase))
        {
            // Only a page that the sound run never showed counts as a report; merely showing fewer
            // of the usual pages does not tell the user that something went wrong.
            bool ownPage = false;
            for (const std::string& page : outcome.pages)
                ownPage = ownPage ||
                          std::find(m_sound->pages.begin(), m_sound->pages.end(), page) == m_sound->pages.end();
            if (!ownPage && outcome.errors.empty())
                return "the method ended without a word: " + Describe(outcome);
        }
        // Applies to methods as well as transfers, and compares with the text RunCase took after
        // the preparation.
        const std::string after = m_frame->OfflineValues();
        if (after != before)
            return "the failed operation changed the data set" + FirstDifference(after, before);
    }
    if (const auto current = m_device->FixedCurrent())
    {
        // Only a transmitter that keeps refusing the abort method's command 40
        // may be left fixed, and the DTM must have said so on a page.
        const std::string notLeft = m_frame->TextOf("METHOD_FIXED_CURRENT_NOT_LEFT");
        // The empty check is needed because find reports an empty text as present in every page,
        // which would excuse any fixed current.
        const bool said = IsMethod(phase) && fault.count == hartsim::kUntilCleared && !notLeft.empty() &&
                          std::any_of(outcome.pages.begin(), outcome.pages.end(), [&](const std::string& page) {
                              return page.find(notLeft) != std::string::npos;
                          });
        if (!said)
            return "the transmitter was left in fixed current " + std::to_string(*current) + " mA";
    }
    return "";
}

// Runs the operation with the fault, checks it, then repeats it without the fault. The result
// keeps the first problem found; later steps do not overwrite it.
CaseResult FaultCampaign::RunCase(Phase phase, const FaultCase& fault, int exchange)
{
    CaseResult result;
    result.phase = phase;
    result.fault = fault.name;
    result.exchange = exchange;
    // An index is valid only for the recording it came from, so a case of another phase or outside
    // the list is refused before the device is touched.
    if (!m_sound || m_sound->phase != phase || exchange < 0 ||
        exchange >= static_cast<int>(m_sound->exchanges.size()))
    {
        result.why = "no sound run of the phase";
        return result;
    }
    result.command = m_sound->exchanges[static_cast<std::size_t>(exchange)];
    if (!EnsureFrame(phase))
    {
        result.why = "no DTM: " + m_failure;
        return result;
    }
    PrepareDevice(phase);
    // Read after the preparation and before the fault is planted, so it is the state that a failed
    // operation has to preserve.
    const std::string before = m_frame->OfflineValues();
    m_device->ClearHistory();
    m_device->ClearFaults();
    hartsim::InjectedFault plan;
    plan.kind = fault.kind;
    plan.command = hartsim::kAnyCommand;
    plan.count = fault.count;
    plan.value = fault.value;
    // With 2 skipped exchanges and exchange 5, seven requests pass untouched and the fault meets
    // the eighth. The plan is for any command because the position alone selects the target.
    plan.skip = m_sound->skipped + exchange;
    m_device->InjectFault(plan);

    std::string truth;
    // The frame is reused between cases, so a slow call of an earlier case would otherwise be
    // charged to this one.
    m_frame->ResetLongestCall();
    const Outcome outcome = Operate(phase, truth);
    result.why = Check(phase, fault, result.command, outcome, truth, before);

    // The same operation without the fault.
    m_device->ClearFaults();
    if (result.why.empty())
    {
        // Prepared again so that the retry has new work to do; with the old values in place it
        // could pass without transferring anything.
        PrepareDevice(phase);
        const Outcome retry = Operate(phase, truth);
        if (!retry.succeeded || !truth.empty())
            result.why = "the clean retry " + (truth.empty() ? Describe(retry) : truth);
        else if (const auto current = m_device->FixedCurrent())
            result.why = "the clean retry left fixed current " + std::to_string(*current) + " mA";
    }
    // After a broken rule the DTM's state is unknown, and keeping it could make the following
    // cases fail for this one's reason.
    if (phase == Phase::Connect || !result.why.empty())
    {
        // A fresh DTM for the next case; its release is part of this one.
        const std::string released = EndPhase();
        if (result.why.empty())
            result.why = released;
    }
    // Ends a fixed current before the next case, whose Check would otherwise report it as its own.
    if (m_device->FixedCurrent())
        m_device->PowerCycle();
    result.survived = result.why.empty();
    return result;
}

std::vector<CaseResult> FaultCampaign::Run(const std::vector<Phase>& phases, const std::vector<FaultCase>& faults,
                                           int everyNth, const std::function<void(const CaseResult&)>& report)
{
    std::vector<CaseResult> results;
    // Reports first and stores second, because the move leaves the local result without its texts.
    auto add = [&](CaseResult result) {
        if (report)
            report(result);
        results.push_back(std::move(result));
    };
    for (Phase phase : phases)
    {
        const std::vector<int> exchanges = Exchanges(phase);
        if (exchanges.empty())
        {
            // A failed recording becomes a result of its own, with survived left false, so that it
            // shows in the table and in the exit code instead of the phase silently missing.
            CaseResult failed;
            failed.phase = phase;
            failed.fault = "sound run";
            failed.why = m_failure.empty() ? "no exchanges" : m_failure;
            add(failed);
            EndPhase();
            continue;
        }
        const int last = static_cast<int>(exchanges.size()) - 1;
        // With eight exchanges and everyNth 3, the cases are 0, 3, 6 and 7.
        for (const FaultCase& fault : faults)
            for (int exchange = 0; exchange <= last; ++exchange)
                if (everyNth <= 1 || exchange % everyNth == 0 || exchange == last)
                    add(RunCase(phase, fault, exchange));
        const std::string released = EndPhase();
        // The release is counted as a case with exchange -1, as it belongs to no exchange. If the
        // last case has already released the frame, EndPhase finds none and this one passes.
        CaseResult release;
        release.phase = phase;
        release.fault = "release";
        release.exchange = -1;
        release.survived = released.empty();
        release.why = released;
        add(release);
    }
    return results;
}

std::string FaultCampaign::Table(const std::vector<CaseResult>& results)
{
    // Keeps the rows in the order in which the faults first appear; the map alone would sort them
    // by name.
    std::vector<std::string> rows;
    std::map<std::string, std::map<Phase, std::pair<int, int>>> cells; // fault -> phase -> (survived, cases)
    std::map<Phase, std::pair<int, int>> columns;
    for (const CaseResult& result : results)
    {
        // Has to come before the access below, which creates the entry and would make every fault
        // look known.
        if (cells.find(result.fault) == cells.end())
            rows.push_back(result.fault);
        auto& cell = cells[result.fault][result.phase];
        cell.first += result.survived ? 1 : 0;
        ++cell.second;
        columns[result.phase].first += result.survived ? 1 : 0;
        ++columns[result.phase].second;
    }
    std::ostringstream out;
    char line[256];
    std::snprintf(line, sizeof line, "%-22s", "fault (survived/cases)");
    out << line;
    for (Phase phase : AllPhases())
    {
        std::snprintf(line, sizeof line, " %10s", PhaseName(phase));
        out << line;
    }
    out << "      total\n";
    // A dash marks a combination that was not run, as opposed to 0/5, where five cases ran and
    // none survived.
    auto cellText = [](const std::pair<int, int>& cell) {
        return cell.second == 0 ? std::string("-") : std::to_string(cell.first) + "/" + std::to_string(cell.second);
    };
    int survived = 0;
    int cases = 0;
    for (const std::string& row : rows)
    {
        std::snprintf(line, sizeof line, "%-22s", row.c_str());
        out << line;
        std::pair<int, int> total{0, 0};
        for (Phase phase : AllPhases())
        {
            // Uses find so that a phase without cases does not add an empty cell.
            const auto found = cells[row].find(phase);
            const std::pair<int, int> cell = found == cells[row].end() ? std::pair<int, int>{0, 0} : found->second;
            total.first += cell.first;
            total.second += cell.second;
            std::snprintf(line, sizeof line, " %10s", cellText(cell).c_str());
            out << line;
        }
        std::snprintf(line, sizeof line, " %10s\n", cellText(total).c_str());
        out << line;
        survived += total.first;
        cases += total.second;
    }
    std::snprintf(line, sizeof line, "%-22s", "all");
    out << line;
    // The index operator creates a 0/0 pair for a phase that was not run, which prints as a dash.
    for (Phase phase : AllPhases())
    {
        std::snprintf(line, sizeof line, " %10s", cellText(columns[phase]).c_str());
        out << line;
    }
    std::snprintf(line, sizeof line, " %10s\n", cellText({survived, cases}).c_str());
    out << line;
    return out.str();
}

} // namespace campaign
