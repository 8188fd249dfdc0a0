#include "UI/Contracts/Events/TextDataSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CTextDataSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnTextDataSet(*this);
}

CTextDataSetEventImpl::CTextDataSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& text, bool valid)
    : CTextDataSetEvent(UIEventTextDataSet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
    , m_text(CopyText(text))
    , m_valid(valid)
{
}

LONG CTextDataSetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CTextDataSetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CTextDataSetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}

_bstr_t CTextDataSetEventImpl::GetText() const
{
    return CopyText(m_text);
}

bool CTextDataSetEventImpl::IsValid() const
{
    return m_valid;
}
