// The text control for numbers. Besides everything of CFdtTextControl it
// filters the keys: a typed character is taken only when the text it would
// make still reads as a number of the parameter's value type (./@valueType of
// the control data), within that type's range and length and within the digit
// counts of the layout's edit format (./@editFormat). The leading minus and
// the exponent's letter and minus skip the number checks but not the length.
// Until the first control data with a known value type it takes no printable
// character.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Edit/FdtTextControl.h"

#include <string>

class CFdtNumericControl : public CFdtTextControl
{
public:
    enum EFormatKind
    {
        FormatNone = 0,
        FormatFloating = 10,
        FormatInteger = 11,
    };
    enum EInputKind
    {
        InputNone = 0,
        InputFloating = 10,
        InputSigned = 12,
        InputUnsigned = 13,
    };

    CFdtNumericControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    _bstr_t GetControlType() override;
    // Trims ./@value and writes it back (creating it when absent, so that an element
    // without a value empties the field), then the text control's Update, then the value
    // type from ./@valueType.
    void Update(IXMLDOMNodePtr element) override;

    // "%<width>.<precision>f" or "%<width>d"; anything else is ignored.
    void SetEditFormat(const _bstr_t& format);
    // Input kind, pattern, length and range of a value type name; an unknown name changes nothing.
    void SetValueType(const _bstr_t& valueType);
    // WM_CHAR: whether the character passes on to the edit.
    virtual bool OnChar(UINT character, UINT repeatCount, UINT flags);

    BEGIN_MSG_MAP(CFdtNumericControl)
        MESSAGE_HANDLER(WM_CHAR, OnCharMessage)
        CHAIN_MSG_MAP(CFdtTextControl)
    END_MSG_MAP()

private:
    // The input patterns of the value types. Each is matched by a single pass over
    // the text, with no recursion and no compiled state, so a text of any length
    // costs time linear in its length and nothing on the stack.
    enum EPattern
    {
        PatternAnyText,      // "\.*": matches every text with no groups
        PatternDigits,       // "^{\d+}$"
        PatternSignedDigits, // "^(-)?{\d+}$"
        PatternFloating,     // "(-)?{\d+}(\.{\d+})?([eE](-)?(\d)?(\d)?\d)?", unanchored
    };
    struct PatternMatch
    {
        bool matched = false;
        std::size_t group0 = 0; // length of the first captured group (the integer digits)
        std::size_t group1 = 0; // length of the second (the fraction digits); 0 when absent or not floating
    };
    static PatternMatch MatchPattern(EPattern pattern, const std::u16string& text);

    LRESULT OnCharMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    bool Accepts(char16_t character);

    int m_formatKind = FormatNone;
    int m_inputKind = InputNone;
    unsigned int m_maximumCharacters = 0;
    double m_maximum = 1.7e308;
    double m_minimum = -1.7e308;
    unsigned int m_integerFormatWidth = 0;
    unsigned int m_floatingFormatWidth = 0;
    unsigned int m_floatingFormatPrecision = 0;
    EPattern m_pattern = PatternAnyText;
};
