// The parameter control as a user-interface element bound to one tag of the
// device description. Views reach every control of theirs through this
// interface; layout managers reach the same object through ILayoutItem.
//
// Lives on: the control library's user-interface thread (the frame's thread).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"

class IFdtControl
{
public:
    virtual ~IFdtControl() = default;

    // Creates the control's windows as children of the host view's window.
    virtual void Create() = 0;
    // Destroys them.
    virtual void Destroy() = 0;
    virtual void SetLabel(const _bstr_t& label) = 0;
    // The layout element name of the class, e.g. "FdtTextControl".
    virtual _bstr_t GetControlType() = 0;
    virtual int GetControlId() = 0;
    // The tag that names the control's parameter in control data and events.
    virtual _bstr_t GetTag() = 0;
    // Id of the hosting view, set once after creation.
    virtual void SetViewId(int viewId) = 0;
    // Applies a control data element (or, for some classes, the layout
    // element). Conversion errors of the element's texts reach the caller.
    virtual void Update(IXMLDOMNodePtr element) = 0;
    // Current state: 0 normal, 1 modified, 2 error, 3 refreshed cyclically,
    // 4 not available. The numbers rank the states.
    virtual int GetState() = 0;
    // Re-applies the enabled state to the windows.
    virtual void UpdateEnabledState() = 0;
};
