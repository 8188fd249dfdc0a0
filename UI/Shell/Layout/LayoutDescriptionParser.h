// Turns one layout description text into entries of the navigation tree and
// generic application views filled with parameter controls. It adds or
// replaces only what the text holds: the layout of the whole user interface,
// of one rebuilt view, or of a method page. The controller makes one parser
// per text (Initialize, then Parse) and drops it.
//
// Lives on: the control's user-interface thread.
// Failure behaviour: the text is the DTM's and Parse never throws. A text
// that does not load changes nothing; a view whose "autoSizeLables" is no
// boolean text is not made, a control element the factory refuses (a bad
// attribute) is left out of its view, each logged, and the parse goes on with
// the next one, so that the tree, the other views and the selection are all
// there; a control element that is not understood adds no control.
// Focus: the first load gives the navigation tree the keyboard focus; a
// reload (the tree holds entries already, selected or not) gives it only when
// the focus is in this control or nowhere, never taking it from another
// window of the frame. Sizes and
// places reach the window system, which clamps them to its range.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/CommCtrl.h"
#include "Platform/MsXml.h"
#include "Platform/WinTypes.h"

class CNavigationArea;
class IApplicationView;
class IUIController;

class CLayoutDescriptionParser
{
public:
    // None of the three is owned. `parentWindow` is the main frame window: every
    // generic view is made as its child.
    void Initialize(HWND parentWindow, IUIController* controller, CNavigationArea* navigationArea);
    void Parse(const _bstr_t& layout);

private:
    void ParseDocument(const _bstr_t& layout);
    bool ParseNavigationArea(IXMLDOMDocument2Ptr document);
    void ParseApplicationArea(IXMLDOMDocument2Ptr document);
    void AddNavigationEntry(HTREEITEM parent, IXMLDOMNodePtr entry);
    IApplicationView* CreateGenericView(IXMLDOMNodePtr viewElement, HWND parentWindow);
    int GetMaxLabelWidth(IXMLDOMNodePtr viewElement, IApplicationView* view);

    HWND m_parentWindow = nullptr;
    IUIController* m_controller = nullptr;
    CNavigationArea* m_navigationArea = nullptr;
};
