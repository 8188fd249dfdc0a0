// The work of CApplicationViewBase that does not depend on the derived view:
// the control map, the view state, the list-of-controls document, the view
// data, and the tooltip control. Kept out of the template so
// that it is compiled once.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

#include <map>

class IFdtControl;
class ILayoutManager;
class IUIController;

namespace ApplicationViewSupport
{
// Control id -> control, owned by the view; iterated in ascending control id.
using ControlMap = std::map<int, IFdtControl*>;

bool AddControl(IFdtControl* control, ControlMap& controls, ILayoutManager* layoutManager, ULONG viewId);
// Deletes the controls in ascending control id and empties the map.
void DeleteControls(ControlMap& controls);

void UpdateControls(const _bstr_t& viewData, const ControlMap& controls);
void UpdateControls(IXMLDOMDocument2Ptr viewData, const ControlMap& controls);
// A control that UpdateControls would hand a "ControlData" element with the tag.
bool HasControlFor(const _bstr_t& tag, const ControlMap& controls);
void UpdateViewState(IUIController* controller, ULONG viewId, const ControlMap& controls, int& viewState);
_bstr_t GetListOfControls(ULONG viewId, const ControlMap& controls);
void RefreshEnabledStates(const ControlMap& controls);

// The major version of the browser the registry names ("Version" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Internet Explorer), 0 when it cannot be read.
ULONG GetBrowserMajorVersion();
// A tooltip control for `view`: balloon tips from browser version 5 on, activated.
HWND CreateToolTip(HWND view);
void DestroyToolTip(HWND& toolTip);
void AddTooltip(HWND toolTip, UINT toolRecordSize, HWND window, const _bstr_t& text);
void RemoveTooltip(HWND toolTip, HWND window);
void RegisterToolTip(HWND view, HWND toolTip);
void UnregisterToolTip(HWND toolTip);

void ClearStatusInfo(IUIController* controller);
// WM_HELP: the controller's ShowHelp with the view id and the request's context id.
void ShowHelp(IUIController* controller, ULONG viewId, LPARAM helpInfo);
} // namespace ApplicationViewSupport
