/*
 * Carries a handler's refusal back to the raiser.
 */
#include "UI/Contracts/Events/UIEventBase.h"

_bstr_t CUIEventBase::GetErrorMessage() const
{
    return m_error ? CopyText(m_message) : _bstr_t(u"");
}

void CUIEventBase::SetError(const _bstr_t& message)
{
    m_error = true;
    m_message = CopyText(message);
}

_bstr_t CUIEventBase::CopyText(const _bstr_t& text)
{
    // copy() allocates a new BSTR; false hands over its ownership without duplicating it.
    return _bstr_t(text.copy(), false);
}
