/*
 * Routes a committed text to OnTextDataSet. The short-circuit on null keeps the callback from
 * being called.
 */
#include "UI/Contracts/Events/TextDataSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CTextDataSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnTextDataSet(*this);
}

CTextDataSetEventImpl::CTextDataSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& text, bool valid)
    : CControlEventImpl(UIEventTextDataSet, viewId, controlId, tag)
    , m_text(CopyText(text))
    , m_valid(valid)
{
}

_bstr_t CTextDataSetEventImpl::GetText() const
{
    // A handler gets its own buffer, so the event's text stays as committed.
    return CopyText(m_text);
}

bool CTextDataSetEventImpl::IsValid() const
{
    return m_valid;
}
