// The custom control factory that the edit models install: the gradient
// static band, the date picker and the numeric field.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/ICustomFdtControlFactory.h"

class CCustomControlFactory : public ICustomFdtControlFactory
{
public:
    IFdtControl* CreateControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController* controller) override;

    static bool ReadEnabled(IXMLDOMNodePtr element);
};
