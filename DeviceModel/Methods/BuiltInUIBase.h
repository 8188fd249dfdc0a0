// CBuiltInUIBase: the common base of every built-in that shows a method
// page. It holds the page document (the "MethodPage" template with its
// "UILayoutDescription", "ControlData" and "Response" sections), takes the
// control's answer over and turns its "clicked" attribute into an answer code.
//
// Lives on: built and evaluated on the method's thread; SetResponse runs on
// the answering thread under the library lock.
//
// Failure behaviour: DOM failures throw _com_error; an answer that does not
// load throws the loader's CBaseException (526) and leaves the page as it was.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CBuiltInUIBase
{
public:
    // Answer codes from "//@clicked" (compared exactly).
    enum : LONG
    {
        AnswerCancel = 0,
        AnswerOk = 1,
        AnswerYes = 2,
        AnswerNo = 3,
        AnswerOther = 4,
    };
    // Status of the input built-ins.
    enum : LONG
    {
        StatusAccepted = 0,
        StatusNotTaken = 3,
    };

    explicit CBuiltInUIBase(const _bstr_t& title);
    CBuiltInUIBase(const CBuiltInUIBase&) = delete;
    CBuiltInUIBase& operator=(const CBuiltInUIBase&) = delete;

    // True: RunPage waits for the answer; false: Finish runs its own loop.
    virtual bool WaitsForResponse() = 0;
    // Evaluates the answer (or runs the page's own loop).
    virtual void Finish() = 0;

    const _bstr_t& GetTitle() const { return m_title; }
    _bstr_t GetPageXml();
    void SetResponse(const _bstr_t& answer);
    // "//Response/Value/@value" of the answered page; _com_error(E_POINTER) without one.
    _bstr_t GetResponseValue();
    LONG GetAnswerCode() const { return m_answerCode; }
    LONG GetStatus() const { return m_status; }
    IXMLDOMDocument2Ptr GetDocument() { return m_document; }

    // The title key's text with white space removed at both ends.
    _bstr_t GetTrimmedTitleText() const;

protected:
    // Not virtual: page built-ins live on the stack of their entry point.
    ~CBuiltInUIBase();

    LONG m_answerCode = AnswerOther;
    IXMLDOMDocument2Ptr m_document;
    _bstr_t m_title;
    LONG m_status = StatusNotTaken;
};

// Drops one leading line feed.
_bstr_t StripLeadingNewline(const _bstr_t& text);
// 1 plus the number of line feeds.
ULONG CountLines(const _bstr_t& text);
