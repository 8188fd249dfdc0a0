// The test frame's device methods: the methods a user can start (CTestFrame's
// part of the run, declared in TestFrame.h), and one of them run as the online
// control runs it (CMethodRunner).
#include "MethodRunner.h"

#include "ComText.h"
#include "InterruptGuard.h"
#include "MethodControl.h"
#include "MethodRunState.h"
#include "TestFrame.h"

#include "Platform/ComDef.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace testframe
{
namespace
{
constexpr char16_t kOnlineControl[] = u"KR70OnlineUI.UICtrl";
// The invoke id under which the frame registers the online control for a method.
constexpr char16_t kMethodInvokeId[] = u"testframe-method";
// The buttons this DTM's method pages carry.
constexpr const char* kPageButtons[] = {"ok", "cancel"};
} // namespace

std::string CheckAnswerForm(const std::string& answer)
{
    const std::size_t colon = answer.find(':');
    const std::string button = answer.substr(0, colon);
    bool known = false;
    for (const char* pageButton : kPageButtons)
        known = known || button == pageButton;
    if (!known)
        return "\"" + button + "\" is no button of a method page (they are ok and cancel), in the form " +
               "button[:tag=value,...]";
    if (colon == std::string::npos)
        return {};
    const std::string pairs = answer.substr(colon + 1);
    if (pairs.empty())
        return "no tag=value pair after ':'";
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = pairs.find(',', start);
        const std::string pair = pairs.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0)
            return "\"" + pair + "\" is no tag=value pair (the tag of a page value, '=', the value)";
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

CMethodRunner::CMethodRunner(const MethodFrame& frame, IDtm* dtm, IDTMBaseServices* services, std::string method,
                             std::vector<std::string> answers, int holdPage, MethodProgress& progress)
    : m_frame(frame), m_console(frame.console), m_methods(dtm), m_services(services), m_method(std::move(method)),
      m_name(Utf16(m_method)), m_answers(std::move(answers)), m_holdPage(holdPage), m_progress(progress),
      m_pages(new CMethodControl), m_control(static_cast<IUpdateUI*>(m_pages))
{
}

CMethodRunner::~CMethodRunner() = default;

bool CMethodRunner::Page::Has(const std::string& button) const
{
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// A cancel the frame makes: at a page that waits for the frame's answer,
// its Cancel button (as a user cancels it; a page without one through
// IMethodInteraction::_CancelMethod, which ends the waiting page); at a page
// that counts down, that page handed back as it came (its preset answer is
// "cancel"). A cancel made while no page waits would stay pending until the
// method's next page and end that one, and that page could not be told from
// a page of the abort methods. After the cancel the method's abort methods
// run; their pages get "ok". Ctrl-C (or SIGTERM, SIGHUP) is noticed while the
// frame waits for a page and again just before it hands an answer on, so
// that the page shown when it came takes the cancel. Once it has come, every
// count-down of an abort method (which takes the transmitter back to a safe
// state) is cancelled as a user would: the abort method's command follows at
// once, and a transmitter that stays busy makes it give up after a few
// attempts instead of retrying for ever. Ctrl-C while an abort method runs
// cancels nothing else: its pages carry the abort method's own caption.
void CMethodRunner::Run()
{
    Start();
    while (m_run.Current() != CMethodRunState::State::Ended)
    {
        WaitForNews();
        if (NoticeInterrupt())
            continue;
        const std::vector<CMethodControl::Notification> notifications = m_pages->Notifications();
        for (; m_seen < notifications.size() && m_run.Current() != CMethodRunState::State::Ended; ++m_seen)
            OnNotification(notifications[m_seen].id, notifications[m_seen].text);
    }
    Finish();
}

void CMethodRunner::Start()
{
    m_console.Heading("DTM object 1: method \"" + m_method + "\" with scripted answers");
    if (!m_methods)
        Fail("the DTM lacks IMethodInteraction");

    // The online control registers itself; the DTM sends it the method's pages.
    CallTrue("IDTMBaseServices::_RegisterActiveXControl(online control)", [&](VARIANT_BOOL* result) {
        return m_services->_RegisterActiveXControl(Text(kOnlineControl), Text(kMethodInvokeId),
                                                   static_cast<IUnknown*>(static_cast<IUpdateUI*>(m_pages)),
                                                   VARIANT_FALSE, result);
    });
    CallTrue("IMethodInteraction::_StartMethod(" + m_method + ")", [&](VARIANT_BOOL* result) {
        return m_methods->_StartMethod(Text(kOnlineControl), Text(m_name), result);
    });
    m_progress.running = true;
    // What a signal that comes before the frame thread has noticed the first
    // one is told the run waits for.
    CInterruptGuard::WaitingFor("the method to be cancelled at its page and to end (its abort methods take the "
                                "output back to normal first); then the DTM is released in the FDT order");
    m_progress.ended = false;
    m_progress.outputMayBeFixed = false;
    // The DTM's own words when an abort method could not release the output.
    m_notLeftText = DtmText(u"METHOD_FIXED_CURRENT_NOT_LEFT");
}

void CMethodRunner::WaitForNews()
{
    // A delay page counts down in real seconds; two minutes are plenty.
    const bool news = PumpUntil(
        [&] {
            return m_pages->Notifications().size() > m_seen ||
                   (!m_run.InterruptNoticed() && CInterruptGuard::Raised());
        },
        120000);
    if (!news)
        Fail("the method \"" + m_method + "\" neither showed a page nor ended within 120 s");
}

bool CMethodRunner::NoticeInterrupt()
{
    if (m_run.InterruptNoticed() || !CInterruptGuard::Raised())
        return false;
    m_run.InterruptCame(CInterruptGuard::Name());
    const std::string& interruptName = m_run.InterruptName();
    CInterruptGuard::WaitingFor("the method to end (its abort methods take the output back to normal; their "
                                "count-downs are cancelled)");
    m_console.Blank();
    if (m_run.InterruptOnlyWaited())
        m_console.Error(interruptName + ": an abort method of the method runs; the frame waits for it to end " +
                        "and cancels its count-down (the command after it is sent all the same)");
    else
        m_console.Error(interruptName + ": the method is cancelled at its page");
    if (m_countdownPage.length() != 0)
        CancelCountdown();
    return true;
}

void CMethodRunner::OnNotification(LONG id, const std::u16string& text)
{
    if (id == NotifyMethodEnd)
    {
        m_console.Notice("IUpdateUI::OnUpdateUI(5001): the method has ended");
        m_run.MethodEnded();
        return;
    }
    if (id != NotifyMethodPage)
        return;
    Page page = ReadPage(text);
    // A page that counts down comes again for each second it counts: it is
    // shown once.
    const std::string base = page.delay ? page.message.substr(0, page.message.rfind("\nDelay for ")) : page.message;
    if (page.delay && base == m_countingDown)
        return;
    m_countingDown = page.delay ? base : std::string();
    ShowPage(page);
    if (page.delay)
        OnCountdownPage(page);
    else
        OnAnswerPage(page);
}

CMethodRunner::Page CMethodRunner::ReadPage(const std::u16string& text)
{
    Page page;
    page.text = text;
    page.document.CreateInstance(CLSID_DOMDocument30);
    if (!page.document || !page.document->loadXML(_bstr_t(text.c_str())))
        Fail("the method sent a page that is no XML document");
    page.message = NodeText(page.document, u"/MethodPage/ControlData/@label");
    if (page.message.empty())
        page.message = NodeText(page.document, u"//FdtStaticTextControl/@label");
    if (page.message.empty())
        page.message = NodeText(page.document, u"//FdtComboBoxControl[@tag='user_selection']/@label");
    // A page whose preset answer is "cancel" counts down by itself.
    page.delay = NodeText(page.document, u"/MethodPage/Response/@clicked") == "cancel";
    page.caption = NodeText(page.document, u"//FdtCaptionControl/@label");
    IXMLDOMNodeListPtr tags = page.document->selectNodes(_bstr_t(u"//FdtButtonControl/@tag"));
    for (long i = 0; tags && i < tags->Getlength(); ++i)
        page.buttons.push_back(Utf8(static_cast<const WCHAR*>(tags->Getitem(i)->Gettext())));
    return page;
}

void CMethodRunner::ShowPage(Page& page)
{
    m_run.PageCame(page.caption);
    page.number = ++m_pageNumber;
    m_console.Notice("method page " + std::to_string(page.number) + ": " + page.caption);
    std::size_t start = 0;
    while (start <= page.message.size())
    {
        const std::size_t end = page.message.find('\n', start);
        m_console.Note("| " + page.message.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ShowPageContent(page.document);
    if (!m_notLeftText.empty() && page.message.find(m_notLeftText) != std::string::npos)
        m_progress.outputMayBeFixed = true;
    if (!page.buttons.empty())
        m_console.Note("  buttons: " + Join(page.buttons));
}

// A page that counts down: before the frame's cancel it takes the cancel
// when one is pending; once the run was asked to end it takes it too while
// an abort method runs (its command follows all the same).
void CMethodRunner::OnCountdownPage(const Page& page)
{
    m_console.Note("  (counts down by itself; the method goes on when it has)");
    m_countdownPage = _bstr_t(page.text.c_str());
    if (!NoticeInterrupt() && (m_run.Current() == CMethodRunState::State::CancelPending ||
                               (m_run.InterruptNoticed() && m_run.AbortMethodRuns())))
        CancelCountdown();
}

// A page that waits for the frame's answer, by the run's state: with a
// cancel pending it takes the cancel; once the cancel was made (an abort
// method's page) it gets "ok"; else the next scripted answer.
void CMethodRunner::OnAnswerPage(Page& page)
{
    m_countdownPage = _bstr_t();
    IXMLDOMNodePtr layoutNode = page.document->selectSingleNode(_bstr_t(u"/MethodPage/UILayoutDescription"));
    const std::string layoutText = layoutNode ? Utf8(static_cast<const WCHAR*>(layoutNode->Getxml())) : "";
    const bool shownBefore = !m_shownLayouts.insert(layoutText + "\n" + page.message).second;
    switch (m_run.Current())
    {
    case CMethodRunState::State::CancelPending:
        CancelAt(page);
        return;
    case CMethodRunState::State::Cancelled:
        Respond(page, {"ok", false});
        return;
    case CMethodRunState::State::Answering:
        Respond(page, NextAnswer(page, shownBefore));
        return;
    case CMethodRunState::State::Ended:
        return;
    }
}

// The next scripted one; when they have run out, "ok" for a page not shown
// before and "cancel" for one shown before (a method that loops until the
// user leaves it would run on for ever).
CMethodRunner::Answer CMethodRunner::NextAnswer(const Page& page, bool shownBefore)
{
    if (m_nextAnswer < m_answers.size())
        return {m_answers[m_nextAnswer++], true};
    if (shownBefore && page.Has("cancel"))
    {
        m_console.Note("  (no scripted answer left and this page was shown before: cancel, so that the "
                         "method ends)");
        return {"cancel", false};
    }
    return {"ok", false};
}

void CMethodRunner::Respond(Page& page, const Answer& answer)
{
    const std::size_t colon = answer.text.find(':');
    const std::string button = answer.text.substr(0, colon);
    if (!page.Has(button))
    {
        const std::string buttonList = Join(page.buttons);
        if (!answer.scripted)
            Fail("method page " + std::to_string(page.number) + " has no " + button + " button (its buttons: " +
                 buttonList + ")");
        RefuseAnswer(page, "the answer \"" + answer.text + "\" names the button " + button + ", which method page " +
                               std::to_string(page.number) + " does not have (its buttons: " + buttonList + ")");
        return;
    }
    IXMLDOMElementPtr response = page.document->selectSingleNode(_bstr_t(u"/MethodPage/Response"));
    if (!response)
        Fail("the method page has no Response element");
    response->setAttribute(_bstr_t(u"clicked"), _variant_t(Utf16(button).c_str()));
    const std::string wrongValue =
        FillValues(page, colon == std::string::npos ? std::string() : answer.text.substr(colon + 1));
    if (!wrongValue.empty())
    {
        RefuseAnswer(page, "method page " + std::to_string(page.number) + " has no value " + wrongValue +
                               " for the answer \"" + answer.text + "\" (its values: " + ValueTags(page) + ")");
        return;
    }
    const _bstr_t filled = page.document->Getxml();
    HoldPageForTest(page.number);
    // The last look before the answer goes: a page shown when the run's end
    // was asked for takes the cancel, not its answer.
    if (NoticeInterrupt() && m_run.Current() == CMethodRunState::State::CancelPending)
    {
        CancelAt(page);
        return;
    }
    CallTrue("IMethodInteraction::_SetMethodResponse(" + answer.text + ")",
             [&](VARIANT_BOOL* result) { return m_methods->_SetMethodResponse(filled, result); });
}

std::string CMethodRunner::FillValues(Page& page, std::string pairs)
{
    while (!pairs.empty())
    {
        const std::size_t comma = pairs.find(',');
        const std::string pair = pairs.substr(0, comma);
        pairs = comma == std::string::npos ? std::string() : pairs.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        const std::u16string path = u"/MethodPage/Response/Value[@tag='" + Utf16(pair.substr(0, equals)) + u"']";
        IXMLDOMElementPtr value = page.document->selectSingleNode(_bstr_t(path.c_str()));
        if (!value)
            return pair.substr(0, equals);
        value->setAttribute(_bstr_t(u"value"), _variant_t(Utf16(pair.substr(equals + 1)).c_str()));
    }
    return {};
}

std::string CMethodRunner::ValueTags(const Page& page)
{
    std::vector<std::string> valueTags;
    IXMLDOMNodeListPtr values = page.document->selectNodes(_bstr_t(u"/MethodPage/Response/Value/@tag"));
    for (long i = 0; values && i < values->Getlength(); ++i)
        valueTags.push_back(Utf8(static_cast<const WCHAR*>(values->Getitem(i)->Gettext())));
    return valueTags.empty() ? std::string("none") : Join(valueTags);
}

void CMethodRunner::RefuseAnswer(Page& page, const std::string& refusal)
{
    m_console.Error(refusal);
    m_run.CancelFor(refusal);
    CancelAt(page);
}

void CMethodRunner::CancelAt(Page& page)
{
    m_console.Note("cancelling the method: " + m_run.CancelReason());
    if (page.Has("cancel"))
    {
        IXMLDOMElementPtr response = page.document->selectSingleNode(_bstr_t(u"/MethodPage/Response"));
        if (response)
            response->setAttribute(_bstr_t(u"clicked"), _variant_t(u"cancel"));
        const _bstr_t filled = page.document->Getxml();
        CallTrue("IMethodInteraction::_SetMethodResponse(cancel)",
                 [&](VARIANT_BOOL* result) { return m_methods->_SetMethodResponse(filled, result); });
    }
    else
        CallTrue("IMethodInteraction::_CancelMethod(" + m_method + ")",
                 [&](VARIANT_BOOL* result) { return m_methods->_CancelMethod(Text(m_name), result); });
    m_run.CancelMade();
    m_console.Note("waiting for the method to end (its abort methods run first)");
}

// The page being counted down takes the cancel at once: before the frame's
// cancel it cancels the method; after it, it only ends an abort method's
// wait (its command follows all the same).
void CMethodRunner::CancelCountdown()
{
    const bool cancelsTheMethod = m_run.Current() == CMethodRunState::State::CancelPending;
    if (cancelsTheMethod)
        m_console.Note("cancelling the method: " + m_run.CancelReason());
    else
        m_console.Note("cancelling the abort method's count-down: " + m_run.InterruptName() +
                         " (the command after it is sent all the same)");
    const _bstr_t page = m_countdownPage;
    CallTrue("IMethodInteraction::_SetMethodResponse(the delay page as it came: cancel)",
             [&](VARIANT_BOOL* result) { return m_methods->_SetMethodResponse(page, result); });
    m_countdownPage = _bstr_t();
    if (cancelsTheMethod)
    {
        m_run.CancelMade();
        m_console.Note("waiting for the method to end (its abort methods run first)");
    }
}

void CMethodRunner::Finish()
{
    m_progress.ended = true;
    m_progress.running = false;
    CInterruptGuard::WaitingFor(CInterruptGuard::kDefaultWaitingFor);
    CallTrue("IDTMBaseServices::_UnregisterActiveXControl(online control)", [&](VARIANT_BOOL* result) {
        return m_services->_UnregisterActiveXControl(Text(kMethodInvokeId), VARIANT_FALSE, result);
    });
    ShowLoopCurrent();
    const std::string mayBeFixed = m_progress.outputMayBeFixed
                                       ? "; its abort method could not return the output to normal: it may still be fixed"
                                       : "";
    const std::string& interruptName = m_run.InterruptName();
    if (m_run.InterruptOnlyWaited())
        Interrupted("interrupted (" + interruptName + "): the method \"" + m_method +
                    "\" has ended with its abort methods" + mayBeFixed);
    if (m_run.CancelledForInterrupt())
        Interrupted("interrupted (" + interruptName + "): the method \"" + m_method + "\" was cancelled and has ended" +
                    mayBeFixed);
    if (!m_run.CancelReason().empty())
        Fail(m_run.CancelReason() + "; the method was cancelled and has ended" + mayBeFixed);
    if (m_progress.outputMayBeFixed)
        Fail("the method \"" + m_method + "\" has ended, but its abort method could not return the output to "
             "normal: it may still be fixed");
    if (m_nextAnswer < m_answers.size())
        m_console.Note(std::to_string(m_answers.size() - m_nextAnswer) + " scripted answer(s) left unused");
}

void CMethodRunner::CallTrue(const std::string& call, const std::function<HRESULT(VARIANT_BOOL*)>& method)
{
    m_frame.callTrue(call, method);
}

bool CMethodRunner::PumpUntil(const std::function<bool()>& done, unsigned milliseconds)
{
    return m_frame.pumpUntil(done, milliseconds);
}

void CMethodRunner::Fail(const std::string& what)
{
    throw CStepFailure(what);
}

void CMethodRunner::Interrupted(const std::string& what)
{
    throw CInterrupted(what);
}

std::string CMethodRunner::DtmText(const char16_t* key)
{
    BSTR text = nullptr;
    if (!m_services || FAILED(m_services->_GetText(Text(key), &text)))
    {
        SysFreeString(text);
        return {};
    }
    return Utf8(Take(text));
}

void CMethodRunner::HoldPageForTest(int page)
{
    if (page != m_holdPage)
        return;
    m_console.Note("test hook KR70_TESTFRAME_TEST_HOLD_PAGE: method page " + std::to_string(page) +
                     " is held until the run is asked to end");
    PumpUntil([] { return CInterruptGuard::Raised(); }, 120000);
}

void CMethodRunner::ShowLoopCurrent()
{
    const std::optional<float> fixed = m_frame.device.FixedCurrent();
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", fixed.value_or(0.0f));
    m_console.Key("loop current", fixed ? std::string("the simulated KR70's output is fixed at ") + text + " mA"
                                         : std::string("the simulated KR70's output follows the pressure "
                                                       "(not fixed: normal operation)"));
}

void CMethodRunner::ShowPageContent(IXMLDOMDocument2Ptr& page)
{
    // The choices of a list (select_from_list) or of an enumeration that the
    // page edits: "tag: caption".
    std::map<std::string, std::string> captions;
    for (const char16_t* path : {u"//FdtComboBoxControl/ChoiceCollection/Choice",
                                 u"/MethodPage/ControlData/ChoiceCollection/Choice"})
    {
        IXMLDOMNodeListPtr choices = page->selectNodes(_bstr_t(path));
        for (long i = 0; choices && i < choices->Getlength(); ++i)
        {
            IXMLDOMElementPtr choice = choices->Getitem(i);
            const _variant_t tag = choice->getAttribute(_bstr_t(u"tag"));
            const _variant_t caption = choice->getAttribute(_bstr_t(u"caption"));
            const std::string tagText = tag.vt == VT_BSTR ? Utf8(tag.bstrVal) : std::string();
            const std::string captionText = caption.vt == VT_BSTR ? Utf8(caption.bstrVal) : std::string();
            captions[tagText] = captionText;
            m_console.Note("  choice " + tagText + ": " + captionText);
        }
    }
    // The values the answer carries: a parameter or local variable by its
    // label and unit (the page's control data, else its input control), the
    // list choice by the chosen entry.
    IXMLDOMNodeListPtr values = page->selectNodes(_bstr_t(u"/MethodPage/Response/Value[@tag]"));
    for (long i = 0; values && i < values->Getlength(); ++i)
    {
        IXMLDOMElementPtr value = values->Getitem(i);
        const _variant_t tagVariant = value->getAttribute(_bstr_t(u"tag"));
        const _variant_t textVariant = value->getAttribute(_bstr_t(u"value"));
        const std::string tag = tagVariant.vt == VT_BSTR ? Utf8(tagVariant.bstrVal) : std::string();
        const std::string text = textVariant.vt == VT_BSTR ? Utf8(textVariant.bstrVal) : std::string();
        std::string label;
        std::string unit;
        const std::u16string data = u"/MethodPage/ControlData[@tag='" + Utf16(tag) + u"']";
        if (page->selectSingleNode(_bstr_t(data.c_str())))
        {
            label = NodeText(page, (data + u"/@label").c_str());
            unit = NodeText(page, (data + u"/@unit").c_str());
        }
        else
            label = NodeText(page, (u"/MethodPage/UILayoutDescription//*[@tag='" + Utf16(tag) + u"']/@label").c_str());
        if (label.empty() && tag == "user_selection")
            label = "selection";
        std::string line = "  value " + (label.empty() ? tag : label + " (" + tag + ")") + " = \"" + text + "\"";
        if (!unit.empty())
            line += " " + unit;
        if (const auto chosen = captions.find(text); chosen != captions.end() && !chosen->second.empty())
            line += " (" + chosen->second + ")";
        m_console.Note(line);
    }
}

} // namespace testframe
