#include "DeviceModel/Methods/BuiltInMessagePages.h"

#include "DeviceModel/Methods/BuiltInLibraryBase.h"
#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "Framework/LanguageSupportImpl.h"
#include "Platform/Clock.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<DWORD> g_tickPeriod{1000};

void SetControlDataLabel(IXMLDOMDocument2Ptr document, const _bstr_t& label)
{
    IXMLDOMElementPtr data = document->selectSingleNode(_bstr_t(u"//ControlData"));
    if (data)
        data->setAttribute(_bstr_t(u"label"), _variant_t(label));
}

void SetClicked(IXMLDOMDocument2Ptr document, const WCHAR* clicked)
{
    IXMLDOMElementPtr response = document->selectSingleNode(_bstr_t(u"//Response"));
    if (response)
        response->setAttribute(_bstr_t(u"clicked"), _variant_t(_bstr_t(clicked)));
}

// View 1 with its caption, the static text that shows the message (the text
// travels in the ControlData label) and its size.
void WriteMessageLayout(LayoutDescriptionWriter& writer, const _bstr_t& caption, LONG height)
{
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, caption);
    writer.AddStaticTextControl(2, _bstr_t(u"static_control"), _bstr_t(u""));
    writer.AddOverwriteSize(400, height);
}

void WriteButton(LayoutDescriptionWriter& writer, ULONG controlId, const WCHAR* tag, const WCHAR* labelKey)
{
    writer.AddButtonControl(controlId, _bstr_t(tag), GetText(_bstr_t(labelKey)));
    writer.SetGroupType(1);
}

void WriteStaticControlData(IXMLDOMDocument2Ptr document, const _bstr_t& label)
{
    IXMLDOMElementPtr data = document->selectSingleNode(_bstr_t(u"//ControlData"));
    data->setAttribute(_bstr_t(u"tag"), _variant_t(_bstr_t(u"static_control")));
    data->setAttribute(_bstr_t(u"label"), _variant_t(label));
}

// A message page: the text under the caption with OK (and Cancel when
// `cancel`), OK the button clicked.
void WriteMessagePage(IXMLDOMDocument2Ptr document, const _bstr_t& caption, const _bstr_t& text, bool cancel)
{
    LayoutDescriptionWriter writer(document);
    WriteMessageLayout(writer, caption, 100);
    WriteButton(writer, 3, u"ok", u"METHOD_LABEL_OK");
    if (cancel)
        WriteButton(writer, 4, u"cancel", u"METHOD_LABEL_CANCEL");
    WriteStaticControlData(document, text);
    SetClicked(document, u"ok");
}

// The deadline of the next tick on the platform clock, and the wait until it.
DWORD Remaining(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The tick loop of delay and display_dynamics, on the method's thread: waits
// one tick period at a time for the page's answer or the run's cancel. The
// answer `endAnswer` ends the loop; other answers change nothing. At each tick
// `nextText(text)` gives the page's new text (false ends the loop) and the page
// goes out again. A cancelled run (or a failed wait) ends the page as Cancel;
// with CancelScope::OwnCancel a cancel inherited from the calling method does not.
template <typename NextText>
void RunTicks(CBuiltInLibraryBase& library, CBuiltInUIBase& page, LONG& answerCode, LONG endAnswer,
              CBuiltInLibraryBase::CancelScope scope, NextText nextText)
{
    const DWORD period = GetBuiltInTickPeriod();
    ULONGLONG deadline = GetTickCount64() + period;
    for (;;)
    {
        switch (library.WaitForAnswer(Remaining(deadline), scope))
        {
        case CBuiltInLibraryBase::WaitResult::Answered:
        {
            CBuiltInLibraryBase::CPageLock lock(library);
            if (answerCode == endAnswer)
                return;
            break;
        }
        case CBuiltInLibraryBase::WaitResult::TimedOut:
        {
            _bstr_t text;
            if (!nextText(text))
                return;
            _bstr_t xml;
            {
                CBuiltInLibraryBase::CPageLock lock(library);
                SetControlDataLabel(page.GetDocument(), text);
                xml = page.GetPageXml();
            }
            library.SendPage(xml);
            deadline += period;
            break;
        }
        default:
        {
            CBuiltInLibraryBase::CPageLock lock(library);
            answerCode = CBuiltInUIBase::AnswerCancel;
            return;
        }
        }
    }
}
}

void SetBuiltInTickPeriod(DWORD milliseconds)
{
    g_tickPeriod = milliseconds;
}

DWORD GetBuiltInTickPeriod()
{
    return g_tickPeriod;
}

CBuiltInAcknowledge::CBuiltInAcknowledge(const _bstr_t& title, CHARTMethodEnvironment* environment,
                                         ILocalVariableAccess* localVariables, const _bstr_t& message,
                                         const VariableIds& variableIds)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds)
{
    WriteMessagePage(m_document, GetTrimmedTitleText(), StripLeadingNewline(ExpandMessage(message)), true);
}

CBuiltInPutMessage::CBuiltInPutMessage(const _bstr_t& title, CHARTMethodEnvironment* environment,
                                       ILocalVariableAccess* localVariables, const _bstr_t& message,
                                       const VariableIds& variableIds)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds)
{
    WriteMessagePage(m_document, GetTrimmedTitleText(), StripLeadingNewline(ExpandMessage(message)), false);
}

CBuiltInDelay::CBuiltInDelay(CHARTMethodEnvironment* environment, const _bstr_t& title,
                             ILocalVariableAccess* localVariables, ULONG seconds, const _bstr_t& message,
                             const VariableIds& variableIds)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds), m_message(message),
      m_seconds(seconds)
{
    const _bstr_t text = CountDownText();
    LayoutDescriptionWriter writer(m_document);
    WriteMessageLayout(writer, GetTrimmedTitleText(), static_cast<LONG>(20 * CountLines(text)));
    WriteButton(writer, 5, u"cancel", u"METHOD_LABEL_CANCEL");
    WriteStaticControlData(m_document, text);
    IXMLDOMElementPtr response = m_document->selectSingleNode(_bstr_t(u"//Response"));
    response->appendChild(m_document->createElement(_bstr_t(u"Value")));
    SetClicked(m_document, u"cancel");
}

_bstr_t CBuiltInDelay::CountDownText()
{
    char remaining[16];
    std::snprintf(remaining, sizeof remaining, "%u", static_cast<unsigned>(m_seconds - m_elapsed));
    _bstr_t text = ExpandMessage(m_message);
    text += _bstr_t(u"\nDelay for ");
    text += _bstr_t(remaining);
    text += _bstr_t(u" s");
    return StripLeadingNewline(text);
}

void CBuiltInDelay::Finish()
{
    m_elapsed = 0;
    if (m_seconds == 0 || m_pLibrary == nullptr)
        return;
    // Cancel ends the count-down at once; so does the last tick. A cancel that
    // an abort method inherited lets the count-down run its bounded time.
    RunTicks(*m_pLibrary, *this, m_answerCode, AnswerCancel, CBuiltInLibraryBase::CancelScope::OwnCancel,
             [this](_bstr_t& text) {
        ++m_elapsed;
        if (m_elapsed >= m_seconds)
            return false;
        text = CountDownText();
        return true;
    });
}

CBuiltInDisplayDynamics::CBuiltInDisplayDynamics(CHARTMethodEnvironment* environment, const _bstr_t& title,
                                                 ILocalVariableAccess* localVariables, const _bstr_t& message,
                                                 const VariableIds& variableIds)
    : CBuiltInUIBase(title), CBuiltInEmbedVarBase(environment, localVariables, variableIds), m_message(message)
{
    const _bstr_t text = StripLeadingNewline(ExpandMessage(message));
    LayoutDescriptionWriter writer(m_document);
    WriteMessageLayout(writer, GetTrimmedTitleText(), static_cast<LONG>(20 * CountLines(text)));
    WriteButton(writer, 5, u"ok", u"METHOD_LABEL_OK");
    WriteStaticControlData(m_document, text);
    SetClicked(m_document, u"ok");
}

void CBuiltInDisplayDynamics::Finish()
{
    if (m_pLibrary == nullptr)
        return;
    m_readFromDevice = true;
    // OK ends the refresh at once. The device reads of each refresh run in
    // ExpandMessage, on the method's thread.
    RunTicks(*m_pLibrary, *this, m_answerCode, AnswerOk, CBuiltInLibraryBase::CancelScope::AnyCancel,
             [this](_bstr_t& text) {
        text = StripLeadingNewline(ExpandMessage(m_message));
        return true;
    });
}

_bstr_t CBuiltInGetDictionaryString::GetString()
{
    return GetText(m_key);
}

bool CBuiltInGetDictionaryString::IsDefined()
{
    return GetLanguageSupport() != nullptr && GetLanguageSupport()->HasText(m_key);
}
