// The replaceable second control factory that CFdtControlFactory asks for
// element names outside its own list.
#pragma once

#include "Platform/MsXml.h"

class IApplicationView;
class IFdtControl;
class IUIController;

class ICustomFdtControlFactory
{
public:
    virtual ~ICustomFdtControlFactory() = default;
    // A created and configured control for the element, or null. The caller
    // (the view) owns the control.
    virtual IFdtControl* CreateControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController* controller) = 0;
};
