/*
 * Shows the state of a device connection and its data as icons, texts and tooltips in the panes of
 * a status bar. Values arrive either through the setters or through UpdateUI, which reads them
 * from a notification document and calls the same setters. A setter for a state picks an icon id
 * and a text id and passes them to ShowPane, which clears the pane before filling it. Create must
 * have built the panes before their contents can appear.
 */
#include "UI/Shell/Areas/StatusArea.h"

#include "UI/Shell/Core/DtmInfo.h"
#include "Common/Conversions.h"
#include "Common/FdtEnumConverter.h"
#include "Common/GlobalUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Contracts/SharedIcons.h"

namespace
{

// Create numbers the panes upwards from FirstPaneId, so these values must follow the same
// sequence; a shifted value would write into a neighbouring pane.
enum PaneId
{
    PaneConnection = 500,
    PaneCommunicating = 501,
    PaneDataSource = 502,
    PaneDataSetState = 503,
    PaneModifiedInDevice = 504,
    PaneDirectMode = 505,
    PaneDeviceStatus = 506,
    PaneUnused = 507,
    PaneInfoText = 508,
};

// Stands for no icon or no text. It cannot be 0, because 0 is a text id in use, for the online
// state.
constexpr int None = -1;
// SBARS_TOOLTIPS is needed for the panes that explain their icon by a tooltip.
constexpr DWORD StatusBarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_TOOLTIPS;

struct PaneContent
{
    int iconId;
    int textId;
};

// Turns a null or empty string into a valid empty one. The pointer refers to the argument's own
// buffer, so the argument must outlive its use.
const WCHAR* Text(const _bstr_t& text) { return text.length() != 0 ? static_cast<const WCHAR*>(text) : u""; }

} // namespace

CStatusArea::~CStatusArea()
{
    // The parent may have destroyed the bar already, as it is a child window, so the handle is
    // checked first.
    if (m_statusBar.m_hWnd != nullptr && ::IsWindow(m_statusBar.m_hWnd))
        ::DestroyWindow(m_statusBar.m_hWnd);
    m_statusBar.m_hWnd = nullptr;
}

void CStatusArea::Create(HWND parent)
{
    if (m_statusBar.Create(parent, u"", StatusBarStyle, StatusBarId) == nullptr)
        return;
    int ids[PaneCount] = {};
    for (int i = 0; i < PaneCount; ++i)
        ids[i] = FirstPaneId + i;
    m_statusBar.SetPanes(ids, PaneCount, false);
    int borders[3] = {0, 0, 0};
    m_statusBar.GetBorders(borders);
    // The third border value is the space between two panes.
    const int gap = borders[2];
    int edges[PaneCount] = {};
    // The edges are right-hand coordinates, not widths. With a gap of 2 and FirstPaneId 500, they
    // run 120, 120 + 2 + 24 = 146, 146 + 2 + 140 = 288, 288 + 2 + 24 = 314 and so on.
    edges[0] = 120;
    for (int i = 1; i < PaneCount; ++i)
        edges[i] = edges[i - 1] + gap + GetPaneWidth(ids[i]);
    // An edge of -1 stretches the last pane to the end of the bar.
    edges[PaneCount - 1] = -1;
    m_statusBar.SetParts(PaneCount, edges);
}

// The data source shows its text in the pane and needs room for it; 24 is enough for an icon with
// a tooltip. The connection pane, which also shows text, has its fixed edge in Create.
int CStatusArea::GetPaneWidth(int paneId)
{
    return paneId == PaneDataSource ? 140 : 24;
}

int CStatusArea::GetHeight()
{
    RECT r{0, 0, 0, 0};
    if (m_statusBar.m_hWnd == nullptr || !m_statusBar.GetWindowRect(&r))
        return 0;
    return r.bottom - r.top;
}

void CStatusArea::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (m_statusBar.m_hWnd != nullptr)
        m_statusBar.MoveWindow(x, y, width, height, repaint);
}

// Without a text resource the icons still appear, with empty texts.
_bstr_t CStatusArea::GetText(int textId)
{
    return m_textResource != nullptr ? m_textResource->GetText(static_cast<LONG>(textId)) : _bstr_t(u"");
}

void CStatusArea::ClearPane(int paneId)
{
    m_statusBar.SetPaneText(paneId, u"", 0);
    m_statusBar.SetPaneTipText(paneId, u"");
    m_statusBar.SetPaneIcon(paneId, nullptr);
}

void CStatusArea::ShowPane(int paneId, int iconId, int textId, bool asTip)
{
    // Whatever the new content lacks must not remain from the old one, for instance the tooltip of
    // a state that has ended.
    ClearPane(paneId);
    if (iconId != None)
        m_statusBar.SetPaneIcon(paneId, CSharedIcons::GetIcon(iconId));
    if (textId != None)
    {
        const _bstr_t text = GetText(textId);
        if (asTip)
            m_statusBar.SetPaneTipText(paneId, Text(text));
        else
            m_statusBar.SetPaneText(paneId, Text(text), 0);
    }
}

// Handles the DTM information notification and ignores others. An empty value leaves its pane as
// it was, so a document may update just some panes.
void CStatusArea::UpdateUI(LONG notificationId, const _bstr_t& text)
{
    if (notificationId != NotifyDtmInfo)
        return;
    // A text that is no document raises for the controller to catch; nothing changes.
    const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(text);
    if (info == nullptr)
        _com_issue_error(E_POINTER);

    const _bstr_t state = info->Any(u"state");
    if (state.length() != 0)
    {
        // Starts as offline, which a non-empty state that is not listed below keeps. GoingOnline
        // gives 2, which shows icon 4 without a text.
        int value = 1;
        if (state == _bstr_t(u"Online"))
            value = 0;
        else if (state == _bstr_t(u"GoingOnline"))
            value = 2;
        else if (state == _bstr_t(u"GoingOffline"))
            value = 3;
        else if (state == _bstr_t(u"Aborted"))
            value = 4;
        SetConnectionState(value);
    }

    const _bstr_t dataSetState = info->Any(u"dataSetState");
    if (dataSetState.length() != 0)
    {
        EDataSetState value = DataSetState_default;
        CFdtEnumConverter::FromString(dataSetState, value);
        SetDataSetState(value);
    }

    const _bstr_t communicating = info->Any(u"isCommunicating");
    // The exact text 1 means communicating; other non-empty texts clear the pane.
    if (communicating.length() != 0)
        SetCommunicating(communicating == _bstr_t(u"1"));

    const _bstr_t modified = info->Any(u"modifiedInDevice");
    if (modified.length() != 0)
        SetModifiedInDevice(CConversions::to_bool(modified));
}

// Writes the text directly instead of through ShowPane, as this pane gets no icon or tooltip.
void CStatusArea::SetInfoText(_bstr_t text)
{
    m_statusBar.SetPaneText(PaneInfoText, Text(text), 0);
}

void CStatusArea::SetConnectionState(int state)
{
    PaneContent content{2, 1}; // offline, also for every value outside 0-4
    switch (state)
    {
    case 0:
        content = {5, 0};
        break;
    case 2:
        content = {4, None};
        break;
    case 3:
        content = {3, None};
        break;
    case 4:
        content = {1, None};
        break;
    default:
        break;
    }
    ShowPane(PaneConnection, content.iconId, content.textId, false);
}

// The text becomes the tooltip. In the default state the pane has no icon but still explains
// itself when pointed at.
void CStatusArea::SetDataSetState(int state)
{
    PaneContent content{None, 6}; // default, also for every unlisted value
    switch (state)
    {
    case DataSetState_validModified:
        content = {31, 3};
        break;
    case DataSetState_invalidModified:
        content = {30, 4};
        break;
    case DataSetState_allDataLoaded:
        content = {None, 5};
        break;
    default:
        break;
    }
    ShowPane(PaneDataSetState, content.iconId, content.textId, true);
}

void CStatusArea::SetDataSource(int source)
{
    PaneContent content{None, None};
    // Works because icons and texts are numbered in the order of the sources: source 3 gives icon
    // 8 and text 10.
    if (source >= 1 && source <= 4)
        content = {5 + source, 7 + source}; // icons 6-9, texts 8-11
    ShowPane(PaneDataSource, content.iconId, content.textId, false);
}

void CStatusArea::SetDeviceStatus(int status)
{
    // In the order of the status values from 1, so status 3 takes the entry at index 2, icon 35
    // and text 15. A table is used because the icon ids follow no sequence.
    static constexpr PaneContent table[] = {{12, 13}, {13, 14}, {35, 15}, {11, 16}, {36, 17}};
    PaneContent content{None, None};
    // The range check must precede the access, since 0 would read before the table.
    if (status >= 1 && status <= 5)
        content = table[status - 1];
    ShowPane(PaneDeviceStatus, content.iconId, content.textId, true);
}

// False passes None twice, which leaves the pane cleared; the two setters below work the same way.
void CStatusArea::SetCommunicating(bool communicating)
{
    ShowPane(PaneCommunicating, communicating ? 16 : None, communicating ? 7 : None, true);
}

void CStatusArea::SetModifiedInDevice(bool modified)
{
    ShowPane(PaneModifiedInDevice, modified ? 37 : None, modified ? 25 : None, true);
}

void CStatusArea::SetDirectMode(bool directMode)
{
    ShowPane(PaneDirectMode, directMode ? 15 : None, directMode ? 26 : None, true);
}
