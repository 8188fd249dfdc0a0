/*
 * Builds a control from a layout element, choosing the class by the node name. Each branch
 * constructs the control, calls Create and only then applies label and tag; the two input controls
 * also get an enabled state, which is set on windows that Create has to have made. The finished
 * control passes to the caller as a raw pointer. Null is the answer to a null node, a node that is
 * no element, or a name not listed here.
 */
#include "UI/Controls/Base/CustomControlFactory.h"

#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Edit/FdtDatePickerControl.h"
#include "UI/Controls/Edit/FdtNumericControl.h"
#include "UI/Controls/Static/FdtStaticControl.h"
#include "UI/Controls/Validators/ValidatorFactory.h"

#include "Common/GlobalUtilities.h"

#include "Platform/WinUser.h"

#include <memory>

namespace
{
void ApplyLocation(ILayoutItem& item, IXMLDOMNodePtr element)
{
    const POINT location = CFdtControlFactory::ReadLocation(element);
    // The pair 0, 0 counts as no location and leaves the item where it is; 0, 40 still moves it.
    if (location.x != 0 || location.y != 0)
        item.MoveTo(location.x, location.y);
}
} // namespace

// Passes its own address while the object still exists, so that the singleton can let go of it
// before the memory is freed.
CCustomControlFactory::~CCustomControlFactory() { CFdtControlFactory::GetInstance().ResetCustomControlFactory(this); }

bool CCustomControlFactory::ReadEnabled(IXMLDOMNodePtr element)
{
    // A missing attribute counts as "1". Only that exact text enables, so "0" and "true" both
    // disable.
    return CGlobalUtilities::GetValue(element, u"./@enabled", u"1") == _bstr_t(u"1");
}

IFdtControl* CCustomControlFactory::CreateControl(IXMLDOMNodePtr element, IApplicationView* view,
                                                  IUIController* controller)
{
    const bool iconTooltips = element != nullptr && CFdtControlFactory::ReadIconTooltips(element);
    if (element == nullptr || element->GetnodeType() != NODE_ELEMENT)
        return nullptr;
    const _bstr_t name = element->GetnodeName();

    if (name == _bstr_t(u"FdtStaticControl"))
    {
        // Until release, the unique_ptr deletes the control if a later step raises; afterwards the
        // caller holds the only pointer handed out here.
        auto control = std::make_unique<CFdtStaticControl>(CFdtControlFactory::ReadControlId(element), view, controller);
        control->Create();
        control->SetLabel(CFdtControlFactory::ReadLabel(element));
        control->SetTag(CFdtControlFactory::ReadTag(element));
        ApplyLocation(*control, element);
        return control.release();
    }
    if (name == _bstr_t(u"FdtDatePickerControl"))
    {
        auto control = std::make_unique<CFdtDatePickerControl>(CFdtControlFactory::ReadControlId(element), view,
                                                               controller, iconTooltips);
        // Width and height are passed on before Create; zero or a negative number leaves the
        // control's own size as it is.
        const LONG width = CFdtControlFactory::ReadControlWidth(element);
        if (width > 0)
            control->SetControlWidth(width);
        const LONG height = CFdtControlFactory::ReadControlHeight(element);
        if (height > 0)
            control->SetControlHeight(height);
        control->Create();
        control->SetLabel(CFdtControlFactory::ReadLabel(element));
        control->SetTag(CFdtControlFactory::ReadTag(element));
        const bool enabled = ReadEnabled(element);
        if (control->GetPickerWindow() != nullptr)
            ::EnableWindow(control->GetPickerWindow(), enabled ? TRUE : FALSE);
        control->SetDisabledByLayout(!enabled);
        ApplyLocation(*control, element);
        return control.release();
    }
    if (name == _bstr_t(u"FdtNumericControl"))
    {
        auto control = std::make_unique<CFdtNumericControl>(CFdtControlFactory::ReadControlId(element), view,
                                                            controller, iconTooltips);
        control->Create();
        control->SetLabel(CGlobalUtilities::GetValue(element, u"./@label", u""));
        control->SetTag(CGlobalUtilities::GetValue(element, u"./@tag", u""));
        const _bstr_t editFormat = CGlobalUtilities::GetValue(element, u"./@editFormat", u"");
        if (editFormat.length() > 0)
            control->SetEditFormat(editFormat);
        const bool enabled = ReadEnabled(element);
        // Read-only instead of disabled: the edit window can still take the focus, and its text
        // can be selected and copied.
        if (control->GetEditWindow() != nullptr)
            ::SendMessageW(control->GetEditWindow(), EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
        control->SetDisabledByLayout(!enabled);
        control->SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, controller));
        return control.release();
    }
    return nullptr;
}
