/*
 * Turns a layout element into a custom control chosen by its node name. CreateControl builds the
 * control, fills in label and tag, then lets ApplyLocation place it; any other node or name gives
 * null.
 */
#include "UI/Controls/CustomControlFactory.h"

#include "UI/Controls/ControlXml.h"
#include "UI/Controls/FdtControlFactory.h"
#include "UI/Controls/FdtStaticControl.h"

#include <memory>

namespace
{
void ApplyLocation(ILayoutItem& item, IXMLDOMNodePtr element)
{
    const POINT location = CFdtControlFactory::ReadLocation(element);
    // The pair 0,0 counts as no location and leaves the control where it is; 0,20 still moves it.
    if (location.x != 0 || location.y != 0)
        item.MoveTo(location.x, location.y);
}
} // namespace

CCustomControlFactory::~CCustomControlFactory() { CFdtControlFactory::GetInstance().ResetCustomControlFactory(this); }

bool CCustomControlFactory::ReadEnabled(IXMLDOMNodePtr element)
{
    // Only the exact text 1 enables; a text such as "true" gives false.
    return ControlXml::GetValue(element, u"./@enabled", u"1") == _bstr_t(u"1");
}

IFdtControl* CCustomControlFactory::CreateControl(IXMLDOMNodePtr element, IApplicationView* view,
                                                  IUIController* controller)
{
    const bool iconTooltips = element != nullptr && CFdtControlFactory::ReadIconTooltips(element);
    if (element == nullptr || element->GetnodeType() != NODE_ELEMENT)
        return nullptr;
    (void)iconTooltips;
    const _bstr_t name = element->GetnodeName();

    if (name == _bstr_t(u"FdtStaticControl"))
    {
        // The unique_ptr frees the control if a later step throws; release then hands ownership to
        // the caller.
        auto control = std::make_unique<CFdtStaticControl>(CFdtControlFactory::ReadControlId(element), view, controller);
        control->Create();
        control->SetLabel(CFdtControlFactory::ReadLabel(element));
        control->SetTag(CFdtControlFactory::ReadTag(element));
        ApplyLocation(*control, element);
        return control.release();
    }
    return nullptr;
}
