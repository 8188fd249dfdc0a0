// Messages of the validators: a UI text of the text resource (asked at the
// moment of the failure, so a language change shows in the next message) with
// its placeholders filled, and the VARIANT input as text.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <initializer_list>
#include <utility>

class ITextResource;

namespace ValidatorText
{
// Text ids of the messages.
inline constexpr LONG OutOfRange = 20;
inline constexpr LONG NotWholeNumber = 22;
inline constexpr LONG NotFloatingNumber = 23;
inline constexpr LONG NotMultipleOfStep = 24;

// The text `id` with the first occurrence of each placeholder replaced, in
// the order given; empty without a text resource.
_bstr_t Format(ITextResource* texts, LONG id, std::initializer_list<std::pair<const OLECHAR*, _bstr_t>> values);

// The value as text: a string unchanged, any other type through the
// platform's variant conversion (which raises _com_error when it cannot).
_bstr_t ToText(const VARIANT& value);
} // namespace ValidatorText
