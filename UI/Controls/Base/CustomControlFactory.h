// The custom control factory that the edit models install: the gradient
// static band, the date picker and the numeric field.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "UI/Controls/Base/ICustomFdtControlFactory.h"

class CCustomControlFactory : public ICustomFdtControlFactory
{
public:
    CCustomControlFactory() = default;
    // Takes itself out of the process-wide control factory, so that a control
    // of the same library that lives on never reaches a factory that is gone.
    ~CCustomControlFactory() override;
    CCustomControlFactory(const CCustomControlFactory&) = delete;
    CCustomControlFactory& operator=(const CCustomControlFactory&) = delete;

    IFdtControl* CreateControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController* controller) override;

    static bool ReadEnabled(IXMLDOMNodePtr element);
};
