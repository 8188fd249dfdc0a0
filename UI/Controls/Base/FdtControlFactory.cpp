/*
 * Builds the control that a layout element describes, chosen by the element's node name.
 * CreateControl reads the attributes through the Read methods, gives the new control its sizes or
 * bits, calls its Create and then applies values such as label, tag and location. A name it does
 * not know goes to the custom factory that is current, if there is one. Custom factories form a
 * stack, so removing the current one brings back the one before it. Automatic control ids come
 * from one counter shared by the process. A finished control leaves as a raw pointer that the
 * caller takes over.
 */
#include "UI/Controls/Base/FdtControlFactory.h"

#include "UI/Controls/Choice/BitItem.h"
#include "UI/Controls/Choice/FdtBitEnumControl.h"
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"
#include "UI/Controls/Static/FdtButtonControl.h"
#include "UI/Controls/Static/FdtCaptionControl.h"
#include "UI/Controls/Choice/FdtComboBoxControl.h"
#include "UI/Controls/Static/FdtImageControl.h"
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"
#include "UI/Controls/Static/FdtStaticTextControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"
#include "UI/Controls/Base/ICustomFdtControlFactory.h"
#include "UI/Controls/Validators/ValidatorFactory.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Platform/WinUser.h"

#include <algorithm>
#include <memory>

namespace
{
// The process-wide next automatic control id.
int g_nextControlId = 20000;

LONG ReadLong(IXMLDOMNodePtr element, const OLECHAR* xpath, const OLECHAR* defaultValue)
{
    // The default is a text as well and passes through the same decimal conversion as a value from
    // the layout.
    const _bstr_t text = CGlobalUtilities::GetValue(element, xpath, defaultValue);
    return CConversions::to_long(static_cast<const WCHAR*>(text), 10);
}

// Moves the control to the element's Location unless that is (0, 0).
void ApplyLocation(ILayoutItem& item, IXMLDOMNodePtr element)
{
    // An element without a Location reads as (0, 0) too, so it keeps the place that Create gave
    // it. One coordinate other than zero is enough to move: (0, 20) does.
    const POINT location = CFdtControlFactory::ReadLocation(element);
    if (location.x != 0 || location.y != 0)
        item.MoveTo(location.x, location.y);
}

// Which width and height values from the layout replace a control's own. A missing value reads as
// -1 and is skipped under both rules; they differ only for 0, which NotNegative applies and
// Positive ignores.
enum class EOverride
{
    NotNegative, // applied when >= 0
    Positive,    // applied when > 0
};

void ApplySizeOverrides(CFdtControlBase& control, IXMLDOMNodePtr element, EOverride rule)
{
    // Width and height are judged separately, so a layout may override one and leave the other at
    // the control's default.
    auto applies = [rule](LONG value) { return rule == EOverride::NotNegative ? value >= 0 : value > 0; };
    const LONG width = CFdtControlFactory::ReadControlWidth(element);
    if (applies(width))
        control.SetControlWidth(width);
    const LONG height = CFdtControlFactory::ReadControlHeight(element);
    if (applies(height))
        control.SetControlHeight(height);
}

void ApplyLabelLines(CFdtControlBase& control, IXMLDOMNodePtr element)
{
    const auto lines = static_cast<unsigned int>(CFdtControlFactory::ReadLabelLines(element));
    // One line is the default and needs no call; the control keeps its own label height.
    if (lines > 1)
        control.SetLabelLines(lines);
}

// The rows of the text family ("FdtTextControl", "FdtPackedAsciiControl").
template <class TextControl>
IFdtControl* CreateTextControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController* controller,
                               bool iconTooltips)
{
    auto control = std::make_unique<TextControl>(CFdtControlFactory::ReadControlId(element), view, controller,
                                                 iconTooltips);
    // The size and label line setters only store numbers and move no window, so they have to run
    // before Create.
    ApplySizeOverrides(*control, element, EOverride::NotNegative);
    ApplyLabelLines(*control, element);
    control->Create();
    const bool enabled = CFdtControlFactory::ReadEnabled(element);
    // Read-only rather than disabled: the user can still focus the field, select its text and copy
    // it. The message takes TRUE for read-only, hence the reversed flag.
    if (control->GetEditWindow() != nullptr)
        ::SendMessageW(control->GetEditWindow(), EM_SETREADONLY, enabled ? FALSE : TRUE, 0);
    control->SetDisabledByLayout(!enabled);
    control->SetLabel(CFdtControlFactory::ReadLabel(element));
    control->SetTag(CFdtControlFactory::ReadTag(element));
    control->SetUnit(CFdtControlFactory::ReadUnit(element));
    ApplyLocation(*control, element);
    const LONG stringLength = CFdtControlFactory::ReadStringLength(element);
    // A missing length reads as -1; neither that nor 0 is passed on as a length.
    if (stringLength > 0)
        control->SetStringLength(stringLength);
    control->SetGroupType(CFdtControlFactory::ReadGroupType(element));
    control->SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, controller));
    // From here on the caller owns the control; until this point the unique_ptr destroys it if a
    // step throws.
    return control.release();
}
} // namespace

CFdtControlFactory::CFdtControlFactory() { g_nextControlId = 20000; }

CFdtControlFactory::~CFdtControlFactory() = default;

CFdtControlFactory& CFdtControlFactory::GetInstance()
{
    // Constructed on the first call, and the same object is returned from then on.
    static CFdtControlFactory instance;
    return instance;
}

// Makes the factory current and puts the previous one on the stack. The pointers are kept but
// never deleted here, so an installed factory has to call ResetCustomControlFactory before it goes
// away.
void CFdtControlFactory::SetCustomControlFactory(ICustomFdtControlFactory* factory)
{
    // Installing the current factory again changes nothing, which keeps it from being stacked
    // beneath itself.
    if (factory == nullptr || factory == m_customFactory)
        return;
    if (m_customFactory != nullptr)
        m_earlierFactories.push_back(m_customFactory);
    m_customFactory = factory;
}

// Withdraws a factory wherever it stands. Example: installing A, B and A again leaves A current
// above the stack A, B; withdrawing A removes the stacked A as well and makes B current.
void CFdtControlFactory::ResetCustomControlFactory(ICustomFdtControlFactory* factory)
{
    if (factory == nullptr)
        return;
    // Every stacked entry of the factory goes, even when it is not the current one, so it cannot
    // come back when a later factory is withdrawn.
    std::erase(m_earlierFactories, factory);
    if (m_customFactory != factory)
        return;
    // Cleared first, so that an empty stack leaves no custom factory at all.
    m_customFactory = nullptr;
    if (!m_earlierFactories.empty())
    {
        // The factory installed most recently among those left takes over.
        m_customFactory = m_earlierFactories.back();
        m_earlierFactories.pop_back();
    }
}

ICustomFdtControlFactory* CFdtControlFactory::GetCustomControlFactory() const { return m_customFactory; }

// Returns the value before the increment: the first id is 20000, the next 20001.
int CFdtControlFactory::GetNextControlId() { return g_nextControlId++; }

int CFdtControlFactory::ReadControlId(IXMLDOMNodePtr element)
{
    const ULONG id = CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u"./@controlId", u"0"));
    // An id of 0, which a missing attribute also gives, asks for an automatic one. Each such read
    // uses up a number, so the id should be read once per control.
    return id == 0 ? GetNextControlId() : static_cast<int>(id);
}

bool CFdtControlFactory::ReadEnabled(IXMLDOMNodePtr element)
{
    // A missing attribute means enabled. A present one has to be exactly "1"; the text "true", for
    // example, reads as disabled.
    return CGlobalUtilities::GetValue(element, u"./@enabled", u"1") == _bstr_t(u"1");
}

_bstr_t CFdtControlFactory::ReadLabel(IXMLDOMNodePtr element) { return CGlobalUtilities::GetValue(element, u"./@label", u""); }

_bstr_t CFdtControlFactory::ReadUnit(IXMLDOMNodePtr element) { return CGlobalUtilities::GetValue(element, u"./@unit", u""); }

_bstr_t CFdtControlFactory::ReadTag(IXMLDOMNodePtr element) { return CGlobalUtilities::GetValue(element, u"./@tag", u""); }

POINT CFdtControlFactory::ReadLocation(IXMLDOMNodePtr element)
{
    // The path starts with ".//", so a Location at any depth below the element is found, while the
    // size and label line overrides must be direct children.
    return POINT{static_cast<LONG>(CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u".//Location/@x", u"0"))),
                 static_cast<LONG>(CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u".//Location/@y", u"0")))};
}

LONG CFdtControlFactory::ReadControlWidth(IXMLDOMNodePtr element)
{
    // The default of -1 lets ApplySizeOverrides tell a missing width from a width of 0.
    return ReadLong(element, u"./OverwriteSize/@controlWidth", u"-1");
}

LONG CFdtControlFactory::ReadControlHeight(IXMLDOMNodePtr element)
{
    return ReadLong(element, u"./OverwriteSize/@controlHeight", u"-1");
}

LONG CFdtControlFactory::ReadLabelLines(IXMLDOMNodePtr element)
{
    return ReadLong(element, u"./OverwriteLabelLines/@labelLines", u"1");
}

LONG CFdtControlFactory::ReadStringLength(IXMLDOMNodePtr element) { return ReadLong(element, u"./@stringLength", u"-1"); }

LONG CFdtControlFactory::ReadGroupType(IXMLDOMNodePtr element) { return ReadLong(element, u"./@groupType", u"0"); }

_bstr_t CFdtControlFactory::ReadImagePath(IXMLDOMNodePtr element)
{
    return CGlobalUtilities::GetValue(element, u"./@imagePath", u"");
}

ULONG CFdtControlFactory::ReadResourceId(IXMLDOMNodePtr element)
{
    return CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u"./@resourceId", u"0"));
}

SIZE CFdtControlFactory::ReadSize(IXMLDOMNodePtr element)
{
    return SIZE{static_cast<LONG>(CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u"./@width", u"0"))),
                static_cast<LONG>(CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u"./@height", u"0")))};
}

ULONG CFdtControlFactory::ReadActionId(IXMLDOMNodePtr element)
{
    return CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(element, u"./@actionId", u"-1"));
}

CChoiceCollection CFdtControlFactory::ReadChoices(IXMLDOMNodePtr element) { return CChoiceCollection::FromXml(element); }

std::vector<CBitItem> CFdtControlFactory::ReadBits(IXMLDOMNodePtr element) { return CBitItem::ListFromXml(element); }

std::vector<CBitEnumerator> CFdtControlFactory::ReadBitEnumerators(IXMLDOMNodePtr element)
{
    return CBitEnumerator::ListFromXml(element);
}

bool CFdtControlFactory::ReadIconTooltips(IXMLDOMNodePtr element)
{
    // A path that begins with "//" searches from the document root, not from this element, so one
    // ApplicationArea setting serves the controls of the whole document.
    return CGlobalUtilities::GetValue(element, u"//ApplicationArea/@enableIconTooltip", u"0") == _bstr_t(u"1");
}

IFdtControl* CFdtControlFactory::CreateControl(IXMLDOMNodePtr element, IApplicationView* view,
                                               IUIController* controller)
{
    // The null test comes first and stops the query on a missing element.
    const bool iconTooltips = element != nullptr && ReadIconTooltips(element);
    // Comments, text and other nodes between the layout elements produce no control.
    if (element == nullptr || element->GetnodeType() != NODE_ELEMENT)
        return nullptr;
    // The comparison is case-sensitive, and the built-in names are tested first, so a custom
    // factory cannot replace one of these controls.
    const _bstr_t name = element->GetnodeName();

    // A conversion error leaves at the failing step: the partly built control
    // (and its windows) goes with the unique_ptr before the error reaches the
    // caller.
    if (name == _bstr_t(u"FdtTextControl"))
        return CreateTextControl<CFdtTextControl>(element, view, controller, iconTooltips);
    if (name == _bstr_t(u"FdtPackedAsciiControl"))
        return CreateTextControl<CFdtPackedAsciiControl>(element, view, controller, iconTooltips);
    if (name == _bstr_t(u"FdtButtonControl"))
    {
        auto control = std::make_unique<CFdtButtonControl>(ReadControlId(element), view, controller);
        control->Create();
        control->EnableWindow(ReadEnabled(element) ? TRUE : FALSE);
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        ApplyLocation(*control, element);
        control->Update(element);
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    if (name == _bstr_t(u"FdtComboBoxControl"))
    {
        auto control = std::make_unique<CFdtComboBoxControl>(ReadControlId(element), view, controller, iconTooltips);
        // Here a width or height of 0 is ignored, unlike in the text controls, where it is
        // applied.
        ApplySizeOverrides(*control, element, EOverride::Positive);
        ApplyLabelLines(*control, element);
        control->Create();
        // Read once and used twice: for the list window itself and, reversed, for the mark that
        // the layout disabled the control.
        const bool enabled = ReadEnabled(element);
        if (control->GetListWindow() != nullptr)
            ::EnableWindow(control->GetListWindow(), enabled ? TRUE : FALSE);
        control->SetDisabledByLayout(!enabled);
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        control->SetUnit(ReadUnit(element));
        ApplyLocation(*control, element);
        control->SetChoices(ReadChoices(element));
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    if (name == _bstr_t(u"FdtImageControl"))
    {
        auto control = std::make_unique<CFdtImageControl>(ReadControlId(element), view, controller);
        // Path, resource id, size and action are all handed over before Create, because the image
        // is checked directly after it.
        control->SetImagePath(ReadImagePath(element));
        control->SetResourceId(ReadResourceId(element));
        control->SetImageSize(ReadSize(element));
        control->SetActionId(static_cast<LONG>(ReadActionId(element)));
        control->Create();
        // Without an image there is no control: the unique_ptr destroys the one just built, and
        // the custom factory is not asked. An automatic id that it took is not given out again.
        if (!control->IsImageLoaded())
            return nullptr;
        ApplyLocation(*control, element);
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    if (name == _bstr_t(u"FdtBitEnumControl"))
    {
        auto control = std::make_unique<CFdtBitEnumControl>(ReadControlId(element), view, controller, iconTooltips);
        ApplyLabelLines(*control, element);
        // The bits are set before Create, so the control knows its items when it builds its
        // windows.
        control->SetBits(ReadBits(element));
        control->Create();
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        ApplyLocation(*control, element);
        // The controller's answer first; the layout's enabled value then only
        // marks the control.
        control->UpdateEnabledState();
        control->SetDisabledByLayout(!ReadEnabled(element));
        control->SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, controller));
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    if (name == _bstr_t(u"FdtBitEnumeratedControl"))
    {
        auto control =
            std::make_unique<CFdtBitEnumeratedControl>(ReadControlId(element), view, controller, iconTooltips);
        ApplyLabelLines(*control, element);
        control->SetEnumerators(ReadBitEnumerators(element));
        control->Create();
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        ApplyLocation(*control, element);
        const bool enabled = ReadEnabled(element);
        // The layout's value acts directly on the check boxes here, whereas the bit enum control
        // takes the controller's answer for that.
        control->EnableCheckBoxes(enabled);
        control->SetDisabledByLayout(!enabled);
        control->SetValidator(CValidatorFactory::GetInstance().CreateControlValidator(element, controller));
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    if (name == _bstr_t(u"FdtCaptionControl"))
    {
        auto control = std::make_unique<CFdtCaptionControl>(ReadControlId(element), view, controller);
        ApplySizeOverrides(*control, element, EOverride::Positive);
        control->Create();
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        ApplyLocation(*control, element);
        return control.release();
    }
    if (name == _bstr_t(u"FdtStaticTextControl"))
    {
        auto control = std::make_unique<CFdtStaticTextControl>(ReadControlId(element), view, controller);
        ApplySizeOverrides(*control, element, EOverride::Positive);
        ApplyLabelLines(*control, element);
        control->Create();
        control->SetLabel(ReadLabel(element));
        control->SetTag(ReadTag(element));
        ApplyLocation(*control, element);
        control->SetGroupType(ReadGroupType(element));
        return control.release();
    }
    // Reached only by names that matched none above. The result is passed on unchanged, so a null
    // from the custom factory reaches the caller as well.
    if (m_customFactory != nullptr)
        return m_customFactory->CreateControl(element, view, controller);
    // An unknown name without a custom factory is no error; the caller has to expect null.
    return nullptr;
}
