/*
 * Shows an IP address in the system's four-field address input and sends it when the user leaves
 * the input with a different address. Update puts the value into the input and remembers the text
 * read back as m_committedValue. OnFieldKillFocus compares the shown text with it and calls
 * CommitValue on a difference. Addresses travel as dotted text outside and as one 32-bit number to
 * and from the input, with SetAddressText and GetAddressText converting between them. A handler of
 * the event may delete the control, so a life token is checked after the commit.
 */
#include "UI/Controls/Edit/FdtIPAddressControl.h"

#include "UI/Controls/Base/BlockEvents.h"
#include "UI/Controls/Base/ControlRow.h"
#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Contracts/Events/ValueEvent.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Platform/CommCtrl.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr DWORD InputStyle = 0x52010000; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP
constexpr const char16_t* NoAddress = u"0.0.0.0";


// The texts between the dots (empty pieces count).
std::vector<std::u16string> Pieces(const std::u16string& text)
{
    // Starts with one piece, so an empty text gives one empty piece; "1..2" gives "1", "" and "2".
    std::vector<std::u16string> pieces(1);
    for (char16_t c : text)
    {
        if (c == u'.')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

} // namespace

CFdtIPAddressControl::CFdtIPAddressControl(int controlId, IApplicationView* view, IUIController* controller,
                                           bool iconTooltips)
    : CFdtRowControl(controlId, view, controller, iconTooltips), m_committedValue(NoAddress)
{
    SetRowGeometry(DefaultLabelWidth, 150, 24);
    SetUnitGeometry(70);
}

void CFdtIPAddressControl::Create()
{
    using namespace ControlRow;
    HWND parent = GetHostWindow();
    const int inputX = CreateLabelAndIcon(parent, m_label, m_icon);
    SetDefaultFont(m_input.Create(this, parent, RECT{inputX, 0, inputX + m_controlWidth, m_controlHeight}, u"",
                                  InputStyle, ClientEdge));
}

_bstr_t CFdtIPAddressControl::GetControlType()
{
    return _bstr_t(u"FdtIPAddressControl");
}

void CFdtIPAddressControl::Update(IXMLDOMNodePtr element)
{
    // While m_updating is set, CommitValue returns at once, so filling the input sends no event.
    CBlockEvents block(m_updating);
    m_refreshing = false;
    m_committedValue = NoAddress;
    const CControlData data(element);
    ApplyAvailable(data);
    ApplySemanticError(data);
    ApplyLabel(data, m_label);
    ApplyTooltip(data, m_input.Get());
    ApplyRefreshing(data);
    ApplyModified(data);
    SetAddressText(data.Carries(u"value") ? data.Read(u"value") : _bstr_t(NoAddress));
    // The address as the input shows it: a value it cannot show (shown as 0.0.0.0) or one
    // written otherwise (leading zeros) is no change of the user's when the input is left.
    m_committedValue = GetAddressText();
    ApplyEnabled(data);
    UpdateEnabledState();
    ShowWindows(data.FlagOrTrue(u"visible"));
    UpdateStateIcon();
}

_bstr_t CFdtIPAddressControl::GetAddressText()
{
    DWORD address = 0;
    if (HWND input = m_input.Get())
        ::SendMessageW(input, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    const std::string text = std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) +
                             "." + std::to_string(THIRD_IPADDRESS(address)) + "." +
                             std::to_string(FOURTH_IPADDRESS(address));
    return _bstr_t(std::u16string(text.begin(), text.end()).c_str());
}

void CFdtIPAddressControl::SetAddressText(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    const std::vector<std::u16string> pieces = Pieces(raw != nullptr ? std::u16string(raw, text.length()) : u"");
    DWORD address = 0;
    // With fewer or more than four pieces the address stays 0 and the input shows 0.0.0.0.
    if (pieces.size() == 4)
    {
        try
        {
            for (const std::u16string& piece : pieces)
                address = (address << 8) | CConversions::to_uchar(piece.c_str(), 10);
        }
        catch (...)
        {
            address = 0; // a piece that is no number of 0 to 255
        }
    }
    if (HWND input = m_input.Get())
        ::SendMessageW(input, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
}

void CFdtIPAddressControl::CommitValue()
{
    if (m_controller == nullptr || m_updating)
        return;
    // Stored before the dispatch, because the control may not exist afterwards, and so that a
    // focus loss caused by the handler finds no difference and does not send the address again.
    m_committedValue = GetAddressText();
    // This control has no validator, and the input can only hold fields of 0 to 255, so the event
    // is marked valid.
    CTextDataSetEventImpl event(m_viewId, m_controlId, m_tag, m_committedValue, true);
    if (DispatchUserChange(event, LifeToken()) == EUserChange::Rejected)
        UpdateStateIcon();
}

void CFdtIPAddressControl::ShowWindows(bool visible)
{
    ControlRow::ShowAll({m_input.Get(), m_label, m_icon}, visible);
}

void CFdtIPAddressControl::UpdateStateIcon()
{
    EvaluateState(m_icon);
}

LRESULT CFdtIPAddressControl::OnFieldKillFocus(WORD, WORD, HWND, BOOL& bHandled)
{
    HWND input = m_input.Get();
    HWND focus = ::GetFocus();
    // The four fields are child windows of the input, so moving from one to the next also raises a
    // focus loss. Only a focus outside them, or none in this thread, counts as leaving the input.
    const bool insideInput = input != nullptr && focus != nullptr && ::GetParent(focus) == input;
    if (!insideInput && input != nullptr && !::IsWindowEnabled(input))
    {
        // Changed before the input was disabled (user level, the DTM's enabled flag): the
        // change is dropped, never sent; the next control data show the device's address.
        m_committedValue = GetAddressText();
    }
    else if (!insideInput && GetAddressText() != m_committedValue)
    {
        // Taken before CommitValue, since the object itself cannot be asked once a handler has
        // deleted it.
        const std::weak_ptr<void> alive = LifeToken();
        CommitValue();
        if (alive.expired())
            return 0; // the control went with the event's handler
        UpdateStateIcon();
    }
    // Lets the input carry on with its own handling of the field's focus loss.
    bHandled = FALSE;
    return 0;
}
