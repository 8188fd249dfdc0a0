// The validator of an input control (owned; none allowed) and the message of
// its last refusal, for the controls that check the user's value before they
// send it.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Validators/IValidator.h"

#include "Platform/ComDef.h"

class COwnedValidator
{
public:
    COwnedValidator() = default;
    ~COwnedValidator() { delete m_validator; }
    COwnedValidator(const COwnedValidator&) = delete;
    COwnedValidator& operator=(const COwnedValidator&) = delete;

    // Takes ownership (null allowed); the validator held before is deleted.
    void Set(IValidator* validator)
    {
        if (validator == m_validator)
            return;
        delete m_validator;
        m_validator = validator;
    }

    // True without a validator (the message stays as it was). Otherwise the validator's
    // verdict: the message is emptied on success and becomes the validator's on refusal.
    bool Validate(const _variant_t& value)
    {
        if (m_validator == nullptr)
            return true;
        if (m_validator->Validate(value))
        {
            m_message = _bstr_t(u"");
            return true;
        }
        m_message = m_validator->GetMessage();
        return false;
    }

    bool IsSet() const noexcept { return m_validator != nullptr; }
    _bstr_t GetMessage() const { return m_message; }

private:
    IValidator* m_validator = nullptr;
    _bstr_t m_message;
};
