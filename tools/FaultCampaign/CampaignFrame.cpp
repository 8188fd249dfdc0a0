/*
 * Takes a DTM object through a frame's whole session: creation and set-up, transfers, edits,
 * method runs, saving and release. Calls on the DTM run on the fake frame's thread, mostly through
 * Timed, which keeps the longest duration; the control's registration runs on the control's
 * thread. Work that the DTM finishes later is followed in the frame's call log: the number of
 * events is noted before the request, and the wait is for one more. Start must succeed before the
 * other operations are of use, and Release ends the session. The transfers, edits and method runs
 * share m_dtm, which is null before Start and after Release.
 */
#include "tools/FaultCampaign/CampaignFrame.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"
#include "Contracts/UiKinds.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Platform/ObjIdl.h"
#include "Platform/WideText.h"
#include "support/MemoryStreams.h"
#include "support/MethodPage.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

namespace campaign
{
namespace
{
using namespace std::chrono_literals;
using testsupport::ToUtf8;

constexpr char16_t kSystemTag[] = u"PT-101";
constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";
constexpr char16_t kInvokeId[] = u"invoke-online";
// The pause between two looks at the device's exchange count while a cancel is due.
constexpr auto kPoll = 2ms;

using Page = testsupport::MethodPage;

Page ParsePage(const std::u16string& text) { return testsupport::ParseMethodPage(text); }
std::string DelayBase(const std::string& message) { return testsupport::DelayPageBase(message); }
IXMLDOMDocument2Ptr Load(const std::string& xml) { return testsupport::LoadXmlDocument(xml); }

// Cuts a message before its first placeholder, as the text from there on varies: "Set %{0} mA"
// gives "Set ". A message without one is kept whole.
std::string Prefix(const std::string& message)
{
    const std::size_t variable = message.find("%{");
    return variable == std::string::npos ? message : message.substr(0, variable);
}

// The UTF-16LE text between <element> and </element> of a saved data set, as ASCII.
std::string Section(const std::string& dataSet, const std::string& element)
{
    // Adds a zero byte after each character, which is UTF-16LE for ASCII text, so the tags can be
    // searched for in the raw bytes.
    auto wide = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii)
        {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    const std::string open = wide("<" + element + ">");
    const std::string close = wide("</" + element + ">");
    const std::size_t begin = dataSet.find(open);
    // The closing tag is looked for only from the opening one on, so an earlier match cannot give
    // a reversed range.
    const std::size_t end = begin == std::string::npos ? begin : dataSet.find(close, begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "";
    std::string text;
    // Keeps the low byte of each two-byte unit: the bytes '4', 0, '1', 0 become "41". This holds
    // for ASCII content only.
    for (std::size_t i = begin + open.size(); i < end; i += 2)
        text += dataSet[i];
    return text;
}
} // namespace

namespace
{
// A variable that is set but empty counts as not set, and the built path is used.
const char* LibraryPath(const char* variable, const char* built)
{
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != 0 ? chosen : built;
}
} // namespace

LibrarySetup::LibrarySetup()
    : m_satellite(LibraryPath("KR70_CAMPAIGN_SATELLITE_LIBRARY", KR70_SATELLITE_LIBRARY_PATH)),
      m_library(LibraryPath("KR70_CAMPAIGN_DTM_LIBRARY", KR70_DTM_LIBRARY_PATH))
{
    // The chain stops at the first failure and keeps its reason. The data folder and the registry
    // come first, so neither library is asked to register unless both are in place; the satellite
    // registers before the DTM library.
    if (m_appData.Path().empty() || ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1) != 0)
        m_failure = "no application-data folder";
    else if (m_registry.SetUpResult() != S_OK)
        m_failure = "no registry file";
    else if (!m_satellite.Loaded() || m_satellite.Call("DllRegisterServer") != S_OK)
        m_failure = "the satellite library does not register";
    else if (!m_library.Loaded() || m_library.Call("DllRegisterServer") != S_OK)
        m_failure = "the DTM library does not register";
}

// Members are destroyed in reverse order of declaration: the two libraries go before the registry
// and the data folder they were set up with.
LibrarySetup::~LibrarySetup() = default;

CampaignFrame::CampaignFrame(std::shared_ptr<hartsim::SimulatedTransmitter> device) : m_device(std::move(device))
{
    std::shared_ptr<hartsim::IHartWireDevice> wire = m_device;
    // The channel is made on the frame's thread, where the destructor also takes it down.
    m_frame.Run([&] { m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), wire); });
}

// The DTM was handed the channel in Start, so it is released first and the channel only
// afterwards.
CampaignFrame::~CampaignFrame()
{
    if (m_dtm != nullptr)
        Release();
    m_frame.Run([&] { m_channel.reset(); });
}

// Runs the work on the frame's thread and returns its result. The duration is taken in a
// destructor, so one path serves work with and without a result and also covers an exception. It
// spans the whole Run, including any wait for that thread.
template <class F>
auto CampaignFrame::Timed(F&& work) -> decltype(work())
{
    const auto start = std::chrono::steady_clock::now();
    struct Measure
    {
        CampaignFrame& frame;
        std::chrono::steady_clock::time_point start;
        ~Measure()
        {
            const auto taken =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            long long longest = frame.m_longestCall.load();
            // Raises the maximum without a lock. With 25 stored and 40 taken, 40 is written; if
            // another thread stored 60 in between, the failed exchange loads 60 into longest and
            // the loop ends.
            while (taken.count() > longest && !frame.m_longestCall.compare_exchange_weak(longest, taken.count()))
            {
            }
        }
    } measure{*this, start};
    return m_frame.Run(std::forward<F>(work));
}

// Joins the two answers of an FDT call: a failed HRESULT gives VARIANT_FALSE whatever the flag
// says. Callers that need the HRESULT itself pass hr.
VARIANT_BOOL CampaignFrame::Call(const std::function<HRESULT(VARIANT_BOOL*)>& call, HRESULT* hr)
{
    return Timed([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        const HRESULT answer = call(&result);
        if (hr != nullptr)
            *hr = answer;
        return SUCCEEDED(answer) ? result : VARIANT_FALSE;
    });
}

// Brings the DTM up step by step and stops at the first one that does not answer as expected,
// leaving the reason in m_failure.
bool CampaignFrame::Start()
{
    m_dtm = Timed([] {
        CLSID clsid{};
        IDtm* created = nullptr;
        if (CLSIDFromProgID(modtest::kProgId, &clsid) != S_OK ||
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(), reinterpret_cast<void**>(&created)) !=
                S_OK)
            return static_cast<IDtm*>(nullptr);
        return created;
    });
    if (m_dtm == nullptr)
    {
        m_failure = "CoCreateInstance failed";
        return false;
    }
    IDtm* dtm = m_dtm;
    IFdtCommunication* channel = m_channel->Communication();
    IFdtContainer* container = m_frame.Container();
    // The order is the FDT one: storage, environment, device type, user, then communication. The
    // && chain makes no further call after a refused step.
    const bool set =
        Timed([&] { return _com_ptr_t<IPersistStreamInit>(dtm)->InitNew(); }) == S_OK &&
        Call([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IDtm2>(dtm)->Environment2(modtest::Text(kSystemTag), container,
                                                        modtest::Text(modtest::kFdt121Version), r);
        }) == VARIANT_TRUE &&
        Call([&](VARIANT_BOOL* r) { return dtm->InitNew(modtest::Text(modtest::kDeviceType), r); }) == VARIANT_TRUE &&
        Call([&](VARIANT_BOOL* r) { return dtm->Config(modtest::Text(modtest::kUserInformation), r); }) ==
            VARIANT_TRUE &&
        Call([&](VARIANT_BOOL* r) { return dtm->SetCommunication(channel, r); }) == VARIANT_TRUE;
    // From here on a failure leaves m_dtm set: Started() is true, and the destructor still
    // releases the object.
    if (!set)
    {
        m_failure = "the DTM did not reach \"communication set\"";
        return false;
    }
    IDTMBaseServices* services = Timed([&] {
        IDTMBaseServices* raw = nullptr;
        dtm->QueryInterface(uuidof<IDTMBaseServices>(), reinterpret_cast<void**>(&raw));
        return raw;
    });
    if (services == nullptr)
    {
        m_failure = "no IDTMBaseServices";
        return false;
    }
    // The control registers itself from its own thread, as the online control would, so this call
    // does not count towards LongestCall.
    const VARIANT_BOOL registered = m_control.Run([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        services->_RegisterActiveXControl(modtest::Text(kOnlineControl), modtest::Text(kInvokeId), m_control.Unknown(),
                                          VARIANT_FALSE, &result);
        return result;
    });
    // Given back before the result is looked at, so that neither outcome leaves a reference that
    // would raise the count Release returns.
    m_frame.Run([&] { services->Release(); });
    if (registered != VARIANT_TRUE)
    {
        m_failure = "the online control was not registered";
        return false;
    }
    return true;
}

// Unregisters the control, lets communication go, then the DTM itself. A missed bound is
// remembered but does not stop the sequence, so the object is released in either case.
std::optional<unsigned long> CampaignFrame::Release()
{
    IDtm* dtm = m_dtm;
    if (dtm == nullptr)
        return std::nullopt;
    testsupport::CallLog& log = m_frame.Log();
    bool bounded = true;
    Call([&](VARIANT_BOOL* r) {
        return _com_ptr_t<IDTMBaseServices>(dtm)->_UnregisterActiveXControl(modtest::Text(kInvokeId), VARIANT_FALSE,
                                                                             r);
    });
    // Counted before the request, since the event may come while the call is still running. With 0
    // logged so far, the wait is for the first.
    const std::size_t communication = log.Count("IDtmEvents::OnPreparedToReleaseCommunication");
    if (Call([&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); }) == VARIANT_TRUE)
    {
        bounded = log.WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", communication + 1, kBound)
                      .has_value() &&
                  bounded;
        Call([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); });
    }
    const std::size_t released = log.Count("IDtmEvents::OnPreparedToRelease");
    // The wait stands left of && so that it takes place even when an earlier step has missed its
    // bound.
    if (Call([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
        bounded = log.WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, kBound).has_value() && bounded;
    // Cleared before the last reference goes, so the destructor does not release a second time and
    // later operations return early.
    m_dtm = nullptr;
    const unsigned long count = Timed([&] { return dtm->Release(); });
    if (!bounded)
        return std::nullopt;
    return count;
}

// Takes the number of messages logged before an operation: with 3 then and 5 now, entries 3 and 4
// are returned.
Strings CampaignFrame::ErrorsSince(std::size_t first)
{
    Strings errors;
    const auto calls = m_frame.Log().Calls("IDtmEvents::OnErrorMessage");
    for (std::size_t i = first; i < calls.size(); ++i)
        errors.push_back(calls[i].Utf8(1));
    return errors;
}

// Starts a transfer and follows it to its end. A cancelAfter of 0 lets it run; any other value
// cancels it after that many device exchanges.
Outcome CampaignFrame::Transfer(bool upload, std::size_t cancelAfter)
{
    Outcome outcome;
    if (m_dtm == nullptr)
        return outcome;
    IDtm* dtm = m_dtm;
    testsupport::CallLog& log = m_frame.Log();
    const char* event = upload ? "IDtmEvents::OnUploadFinished" : "IDtmEvents::OnDownloadFinished";
    // These counts must be taken before the request, or an event that arrives during the call
    // would be missed and the wait would run to its bound.
    const std::size_t before = log.Count(event);
    const std::size_t unlocks = log.Count("IFdtContainer::UnlockDataSet");
    const std::size_t errors = log.Count("IDtmEvents::OnErrorMessage");
    // One counter serves both directions, so no id repeats within a frame: "upload-1", then
    // "download-2".
    const std::u16string invokeId = (upload ? u"upload-" : u"download-") + testsupport::ToUtf16(std::to_string(++m_transfers));
    const std::size_t exchanges = m_device->ExchangeCount();
    const VARIANT_BOOL accepted = Call([&](VARIANT_BOOL* r) {
        const _com_ptr_t<IDtmOnlineParameter> online(dtm);
        return upload ? online->UploadRequest(modtest::Text(invokeId.c_str()), nullptr, r)
                      : online->DownloadRequest(modtest::Text(invokeId.c_str()), nullptr, r);
    });
    if (accepted == VARIANT_TRUE && cancelAfter > 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        // With 10 exchanges before and cancelAfter 3, waits until the device has seen 13. A
        // transfer that ends earlier gives the data set back, which also ends the wait, as does
        // the deadline.
        while (m_device->ExchangeCount() < exchanges + cancelAfter && std::chrono::steady_clock::now() < deadline &&
               log.Count("IFdtContainer::UnlockDataSet") == unlocks)
            std::this_thread::sleep_for(kPoll);
        Call([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IDtmOnlineParameter>(dtm)->CancelAction(modtest::Text(invokeId.c_str()), r);
        });
        // A cancelled transfer gives the data set back, then ends once for the
        // frame, as failed (as done when the cancel came after its end).
        outcome.ended = log.WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1, kBound).has_value();
        const auto finished = log.WaitForCalls(event, before + 1, kBound);
        outcome.ended = outcome.ended && finished.has_value();
        // "-1" is VARIANT_TRUE as text.
        outcome.succeeded = finished && finished->Text(1) == u"-1";
    }
    else if (accepted == VARIANT_TRUE)
    {
        const auto finished = log.WaitForCalls(event, before + 1, kBound);
        outcome.ended = finished.has_value();
        outcome.succeeded = finished && finished->Text(1) == u"-1";
        // The transfer gives the data set back last: the worker is done with the memories.
        if (outcome.ended)
            outcome.ended = log.WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1, kBound).has_value();
    }
    // Read after the waits, so messages sent during the transfer are included; a refused request
    // reports its messages too.
    outcome.errors = ErrorsSince(errors);
    return outcome;
}

Outcome CampaignFrame::Upload()
{
    return Transfer(true);
}

Outcome CampaignFrame::Download()
{
    return Transfer(false);
}

Outcome CampaignFrame::CancelledUpload(std::size_t exchanges)
{
    // Raised to at least 1, because 0 would mean a transfer that is not cancelled.
    return Transfer(true, std::max<std::size_t>(exchanges, 1));
}

bool CampaignFrame::Edit(long parameterId, const std::u16string& value)
{
    if (m_dtm == nullptr)
        return false;
    IDtm* dtm = m_dtm;
    const std::u16string error = Timed([&] {
        BSTR text = nullptr;
        _com_ptr_t<IParameterAccess>(dtm)->_SetParameterValue(kUiKindOffline, parameterId, modtest::Text(value.c_str()),
                                                              &text);
        return modtest::Take(text);
    });
    // The call hands back an error text, and an empty one counts as accepted.
    return error.empty();
}

// Needs a DTM: EditAndApply gets here only after Edit has succeeded, which it does not without
// one.
bool CampaignFrame::EndEdit(long action)
{
    IDtm* dtm = m_dtm;
    const std::size_t unlocks = m_frame.Log().Count("IFdtContainer::UnlockDataSet");
    if (Call([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(dtm)->_ManageEditSession(kUiKindOffline, action, modtest::Text(u""), r);
        }) != VARIANT_TRUE)
        return false;
    // The worker applies and gives the changed data set back last.
    return m_frame.Log().WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1, kBound).has_value();
}

bool CampaignFrame::EditAndApply(long parameterId, const std::u16string& value)
{
    return Edit(parameterId, value) && EndEdit(EditActionApply);
}

// Answers a page by filling in the page's own document and sending it back, so values the answer
// does not name stay as the page gave them. A document that does not load or has no Response
// element is not answered.
void CampaignFrame::Respond(const std::string& xml, const PageAnswer& answer)
{
    IXMLDOMDocument2Ptr document = Load(xml);
    if (!document)
        return;
    IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"/MethodPage/Response"));
    if (!response)
        return;
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(answer.clicked.c_str()));
    for (const auto& [tag, value] : answer.values)
    {
        const std::u16string path = u"/MethodPage/Response/Value[@tag='" + Utf8ToWide(tag) + u"']";
        IXMLDOMElementPtr element = document->selectSingleNode(_bstr_t(path.c_str()));
        // A tag that this page does not have is passed over.
        if (element)
            element->setAttribute(_bstr_t(u"value"), _variant_t(value.c_str()));
    }
    const _bstr_t text = document->Getxml();
    IDtm* dtm = m_dtm;
    Call([&](VARIANT_BOOL* r) { return _com_ptr_t<IMethodInteraction>(dtm)->_SetMethodResponse(text, r); });
}

Outcome CampaignFrame::RunMethod(const std::string& method,
                                 const std::vector<std::pair<std::string, PageAnswer>>& script)
{
    Outcome outcome;
    if (m_dtm == nullptr)
        return outcome;
    IDtm* dtm = m_dtm;
    // A working copy, from which each answer is removed once it has been used.
    auto pending = script;
    const std::size_t errors = m_frame.Log().Count("IDtmEvents::OnErrorMessage");
    // Taken before the start, so a page that arrives during _StartMethod is still read.
    std::size_t seen = m_control.Notifications().size();
    if (Call([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IMethodInteraction>(dtm)->_StartMethod(modtest::Text(kOnlineControl),
                                                                     modtest::Text(Utf8ToWide(method).c_str()), r);
        }) != VARIANT_TRUE)
    {
        outcome.errors = ErrorsSince(errors);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    std::string shownDelay;
    std::set<std::string> countDowns; // the count-downs shown so far, by their message
    // Each notification read once, as it comes (a delay page counts down by
    // itself, so nothing waits on the clock but the bound).
    std::vector<testsupport::FakeControl::Notification> fresh;
    std::size_t next = 0;
    while (!outcome.ended)
    {
        if (next == fresh.size())
        {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            // Waits for notifications from index seen on, for no longer than the time left. After
            // a batch of 3 read from index 7, the next wait starts at 10. An empty batch leads
            // back to the deadline check.
            fresh = m_control.NotificationsFrom(seen, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
            next = 0;
            continue;
        }
        const auto notification = fresh[next++];
        ++seen;
        if (notification.id == NotifyMethodEnd)
        {
            outcome.ended = true;
            break;
        }
        if (notification.id != NotifyMethodPage)
            continue;
        const Page page = ParsePage(notification.text);
        if (page.IsDelay())
        {
            // A delay page counts down by itself on the clock.
            const std::string base = DelayBase(page.message);
            // Ticks of one count-down share the same base text, so only the first is listed.
            if (base != shownDelay)
            {
                outcome.pages.push_back(base);
                // The insert fails when this count-down was already shown earlier in the run, and
                // that repeat is cancelled.
                if (!countDowns.insert(base).second)
                    Respond(page.xml, PageAnswer{"cancel", {}});
            }
            shownDelay = base;
            continue;
        }
        // An ordinary page ends the count-down, so the same delay text after it counts as shown
        // again.
        shownDelay.clear();
        outcome.pages.push_back(page.message);
        PageAnswer answer;
        // The first remaining entry whose prefix starts the message wins and is used up, so two
        // entries with the same prefix answer two successive pages. Without a match, the default
        // "ok" is sent.
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (page.message.compare(0, Prefix(it->first).size(), Prefix(it->first)) == 0)
            {
                answer = it->second;
                pending.erase(it);
                break;
            }
        Respond(page.xml, answer);
    }
    // The bound was missed: the method is cancelled rather than left running, and ended stays
    // false.
    if (!outcome.ended)
        Call([&](VARIANT_BOOL* r) { return _com_ptr_t<IMethodInteraction>(dtm)->_CancelMethod(modtest::Text(u""), r); });
    outcome.errors = ErrorsSince(errors);
    return outcome;
}

// The stream is made, filled, read and released within one call on the frame's thread. TRUE asks
// the DTM to clear its changed mark, as a real save does. A failed save gives an empty string.
std::string CampaignFrame::SaveDataSet()
{
    if (m_dtm == nullptr)
        return "";
    IDtm* dtm = m_dtm;
    return Timed([&] {
        IStream* stream = testsupport::NewMemoryStream(nullptr, 0);
        std::string bytes;
        if (_com_ptr_t<IPersistStreamInit>(dtm)->Save(stream, TRUE) == S_OK)
            bytes = testsupport::StreamContents(stream);
        stream->Release();
        return bytes;
    });
}

std::string CampaignFrame::OfflineValues()
{
    return Section(SaveDataSet(), "OfflineData");
}

std::string CampaignFrame::TextOf(const char* key)
{
    if (m_dtm == nullptr)
        return "";
    IDtm* dtm = m_dtm;
    return ToUtf8(Timed([&] {
        BSTR text = nullptr;
        _com_ptr_t<IDTMBaseServices>(dtm)->_GetText(modtest::Text(Utf8ToWide(key).c_str()), &text);
        return modtest::Take(text);
    }));
}

// Reads one view and five parameter descriptions; a reply counts only if the call gives S_OK and
// its text loads as XML.
bool CampaignFrame::ReadViews(long uiKind)
{
    if (m_dtm == nullptr)
        return false;
    IDtm* dtm = m_dtm;
    // The view of the main values, and descriptions of values of either kind
    // (floating point, text, enumeration).
    constexpr LONG kView = 50007;
    constexpr LONG kParameters[] = {2, 21, 34, 35, 36};
    bool sound = Timed([&] {
        BSTR text = nullptr;
        const HRESULT hr = _com_ptr_t<IParameterAccess>(dtm)->_GetViewData(modtest::Text(kOnlineControl), uiKind,
                                                                           kView, &text);
        return hr == S_OK && Load(ToUtf8(modtest::Take(text))) != nullptr;
    });
    // The call stands left of && sound, so every parameter is read even after one has failed.
    for (LONG parameter : kParameters)
        sound = Timed([&] {
                    BSTR text = nullptr;
                    LONG kind = -1;
                    const HRESULT hr = _com_ptr_t<IParameterAccess>(dtm)->_GetParameterDescription(
                        uiKind, parameter, &kind, &text);
                    return hr == S_OK && Load(ToUtf8(modtest::Take(text))) != nullptr;
                }) &&
                sound;
    return sound;
}

} // namespace campaign
