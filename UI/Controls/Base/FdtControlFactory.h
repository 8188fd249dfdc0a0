// Turns one control element of a view's layout description into a created
// and configured control. Element names outside its own list go to the
// custom control factory that an edit model installs. One instance per
// control library, reached through GetInstance; it also hands out the
// automatic control ids (20000, 20001, ... for the library's lifetime).
//
// Lives on: the control library's user-interface thread; nothing is locked.
#pragma once

#include "UI/Controls/Choice/BitEnumerator.h"
#include "UI/Controls/Choice/ChoiceCollection.h"

#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"

#include <vector>

class CBitItem;
class IApplicationView;
class ICustomFdtControlFactory;
class IFdtControl;
class IUIController;

class CFdtControlFactory
{
public:
    virtual ~CFdtControlFactory();

    static CFdtControlFactory& GetInstance();

    // Null is ignored (the earlier factory stays).
    void SetCustomControlFactory(ICustomFdtControlFactory* factory);
    // Removes `factory` when it is the one installed, so that no control
    // built later reaches a factory that is gone; the factory installed
    // before it comes back. Edit models call it when they stop.
    void ResetCustomControlFactory(ICustomFdtControlFactory* factory);
    ICustomFdtControlFactory* GetCustomControlFactory() const;

    // A new control for the element, or null (null node, not an element,
    // unknown name, an image that does not load). The caller owns the
    // control. A number attribute that does not convert raises the
    // conversion's exception; the partly built control is then destroyed.
    IFdtControl* CreateControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController* controller);

    static int GetNextControlId();

    // Attribute readers shared with the custom factory.
    static int ReadControlId(IXMLDOMNodePtr element);
    static bool ReadEnabled(IXMLDOMNodePtr element);
    static _bstr_t ReadLabel(IXMLDOMNodePtr element);
    static _bstr_t ReadUnit(IXMLDOMNodePtr element);
    static _bstr_t ReadTag(IXMLDOMNodePtr element);
    static POINT ReadLocation(IXMLDOMNodePtr element);
    static LONG ReadControlWidth(IXMLDOMNodePtr element);
    static LONG ReadControlHeight(IXMLDOMNodePtr element);
    static LONG ReadLabelLines(IXMLDOMNodePtr element);
    static LONG ReadStringLength(IXMLDOMNodePtr element);
    static LONG ReadGroupType(IXMLDOMNodePtr element);
    static _bstr_t ReadImagePath(IXMLDOMNodePtr element);
    static ULONG ReadResourceId(IXMLDOMNodePtr element);
    static SIZE ReadSize(IXMLDOMNodePtr element);
    static ULONG ReadActionId(IXMLDOMNodePtr element);
    static CChoiceCollection ReadChoices(IXMLDOMNodePtr element);
    // The bits of every ".//Bit" (bit number from ./@value, label).
    static std::vector<CBitItem> ReadBits(IXMLDOMNodePtr element);
    static std::vector<CBitEnumerator> ReadBitEnumerators(IXMLDOMNodePtr element);
    static bool ReadIconTooltips(IXMLDOMNodePtr element);

private:
    CFdtControlFactory();

    ICustomFdtControlFactory* m_customFactory = nullptr;
    std::vector<ICustomFdtControlFactory*> m_earlierFactories;
};
