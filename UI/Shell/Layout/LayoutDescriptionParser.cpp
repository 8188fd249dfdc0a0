#include "UI/Shell/Layout/LayoutDescriptionParser.h"

#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Shell/Views/GenericApplicationView.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Layout/LayoutManagerFactory.h"
#include "UI/Shell/Areas/NavigationArea.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

namespace
{
// Puts the process-wide label width back when a view is done, also when
// building it failed.
class CLabelWidthRestorer
{
public:
    CLabelWidthRestorer() : m_kept(DefaultLabelWidth) {}
    ~CLabelWidthRestorer() { DefaultLabelWidth = m_kept; }
    CLabelWidthRestorer(const CLabelWidthRestorer&) = delete;
    CLabelWidthRestorer& operator=(const CLabelWidthRestorer&) = delete;

private:
    int m_kept;
};

// A view that is not handed to the controller yet: destroyed with its window
// when building it fails half-way.
struct ViewUnderConstruction
{
    std::unique_ptr<CGenericApplicationView> view;
    ~ViewUnderConstruction()
    {
        if (view && view->m_hWnd != nullptr)
            view->DestroyWindow();
    }
};

HWND TreeWindow(CNavigationArea* navigationArea)
{
    return navigationArea != nullptr ? navigationArea->m_hWnd : nullptr;
}

void Log(const std::string& entry)
{
    Kr70WindowLog("CLayoutDescriptionParser: " + entry);
}

// What the exception being handled says, for the log.
std::string CurrentError()
{
    try
    {
        throw;
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (const _com_error& error)
    {
        return "COM error " + std::to_string(static_cast<unsigned long>(error.Error()));
    }
    catch (...)
    {
        return "unknown error";
    }
}

std::string Narrow(const _bstr_t& text)
{
    std::string narrow;
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    for (UINT i = 0; chars != nullptr && i < text.length() && i < 64; ++i)
        narrow += chars[i] >= 0x20 && chars[i] < 0x7F ? static_cast<char>(chars[i]) : '?';
    return narrow;
}
} // namespace

void CLayoutDescriptionParser::Initialize(HWND parentWindow, IUIController* controller,
                                          CNavigationArea* navigationArea)
{
    m_parentWindow = parentWindow;
    m_controller = controller;
    m_navigationArea = navigationArea;
}

void CLayoutDescriptionParser::Parse(const _bstr_t& layout)
{
    // The description is the DTM's: whatever it holds, the parse ends here.
    // What cannot be used is skipped and logged; the rest is built.
    try
    {
        ParseDocument(layout);
    }
    catch (...)
    {
        Log("the layout description was not read to its end: " + CurrentError());
    }
}

void CLayoutDescriptionParser::ParseDocument(const _bstr_t& layout)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(layout);
    if (!document)
        return;
    INavigationArea* navigation = m_navigationArea;
    const HWND tree = TreeWindow(m_navigationArea);

    bool keptSelection = false;
    long keptViewId = 0;
    // A reload: the tree holds the entries of an earlier load, whether one
    // of them is selected or not (the device check's end clears the
    // selection before the normal layout comes back).
    const bool reload = tree != nullptr && ::SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0;
    if (navigation != nullptr && tree != nullptr)
    {
        const auto selected = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (selected != nullptr)
        {
            if (NavigationEntry* entry = navigation->GetEntry(selected))
            {
                keptSelection = true;
                keptViewId = entry->viewId;
            }
        }
    }

    const bool hasEntries = ParseNavigationArea(document);
    ParseApplicationArea(document);

    if (navigation == nullptr || tree == nullptr)
        return;
    HTREEITEM target = keptSelection
                           ? navigation->FindItem(keptViewId)
                           : reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (hasEntries && target != nullptr)
    {
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(target));
        // A reload that runs on its own (a transfer's end, the device check's
        // end) leaves the keyboard focus in another window of the frame:
        // taking it would make a field there send what the user typed and has
        // not sent yet, and send the keys the user types next to this tree.
        const HWND focus = ::GetFocus();
        const bool focusElsewhere =
            focus != nullptr && focus != m_parentWindow && ::IsChild(m_parentWindow, focus) == FALSE;
        if (!reload || !focusElsewhere)
            ::SetFocus(tree);
    }
}

bool CLayoutDescriptionParser::ParseNavigationArea(IXMLDOMDocument2Ptr document)
{
    bool added = false;
    IXMLDOMNodeListPtr entries = document->selectNodes(_bstr_t(u"//NavigationArea/Entry"));
    if (entries && entries->Getlength() > 0 && m_navigationArea != nullptr)
    {
        static_cast<INavigationArea*>(m_navigationArea)->Clear();
        for (LONG i = 0; i < entries->Getlength(); ++i)
            AddNavigationEntry(TVI_ROOT, entries->Getitem(i));
        added = true;
    }
    const _bstr_t hide = CGlobalUtilities::GetValue(document, _bstr_t(u"//NavigationArea/@hide"), _bstr_t(u"0"));
    if (hide == _bstr_t(u"1") && m_controller != nullptr)
        m_controller->SetNavigationHidden(true);
    return added;
}

void CLayoutDescriptionParser::AddNavigationEntry(HTREEITEM parent, IXMLDOMNodePtr entry)
{
    const _bstr_t label = CGlobalUtilities::GetValue(entry, _bstr_t(u"./@label"), _bstr_t(u""));
    const ULONG viewId = CGlobalUtilities::ToULong(
        CGlobalUtilities::GetValue(entry, _bstr_t(u"./@assignedApplicationViewId"), _bstr_t(u"0")));
    const _bstr_t tag = CGlobalUtilities::GetValue(entry, _bstr_t(u"./@tag"), _bstr_t(u""));

    NavigationEntry* added = m_navigationArea->AddEntry(static_cast<long>(viewId), label, parent, TVI_LAST);
    if (added == nullptr)
        return;
    added->tag = tag;
    IXMLDOMNodeListPtr children = entry->selectNodes(_bstr_t(u"./Entry"));
    for (LONG i = 0; children && i < children->Getlength(); ++i)
        AddNavigationEntry(added->item, children->Getitem(i));
}

void CLayoutDescriptionParser::ParseApplicationArea(IXMLDOMDocument2Ptr document)
{
    IXMLDOMNodePtr area = document->selectSingleNode(_bstr_t(u"//ApplicationArea"));
    if (!area)
        return;
    for (IXMLDOMNodePtr child = area->GetfirstChild(); child; child = child->GetnextSibling())
    {
        if (child->GetnodeType() != NODE_ELEMENT || child->GetnodeName() != _bstr_t(u"GenericView"))
            continue;
        IApplicationView* view = nullptr;
        try
        {
            view = CreateGenericView(child, m_parentWindow);
        }
        catch (...)
        {
            // The view under construction is gone with its windows; the next one is made.
            Log("a view was not made: " + CurrentError());
            continue;
        }
        if (view == nullptr)
            continue;
        const LONG viewId = static_cast<LONG>(view->GetViewId());
        if (m_controller == nullptr)
        {
            // Nobody to own it.
            if (::IsWindow(view->GetWindow()))
                ::DestroyWindow(view->GetWindow());
            delete view;
            continue;
        }
        m_controller->RemoveView(viewId);
        if (!m_controller->AddView(viewId, view))
        {
            // Still taken (a controller that kept the old view): this one has no owner.
            if (::IsWindow(view->GetWindow()))
                ::DestroyWindow(view->GetWindow());
            delete view;
        }
    }
}

IApplicationView* CLayoutDescriptionParser::CreateGenericView(IXMLDOMNodePtr viewElement, HWND parentWindow)
{
    CLabelWidthRestorer restoreLabelWidth;

    const ULONG viewId =
        CGlobalUtilities::ToULong(CGlobalUtilities::GetValue(viewElement, _bstr_t(u"./@viewId"), _bstr_t(u"0")));
    // Read before anything is made: a view whose own attributes are bad is not made.
    const _bstr_t autoSizeText =
        CGlobalUtilities::GetValue(viewElement, _bstr_t(u"./@autoSizeLables"), _bstr_t(u"0"));
    bool autoSize = false;
    try
    {
        autoSize = CConversions::to_bool(autoSizeText);
    }
    catch (...)
    {
        Log("view " + std::to_string(viewId) + " is not made: autoSizeLables \"" + Narrow(autoSizeText) +
            "\": " + CurrentError());
        return nullptr;
    }
    const _bstr_t layoutName =
        CGlobalUtilities::GetValue(viewElement, _bstr_t(u"./@layoutManager"), _bstr_t(u"DummyLayout"));
    ULONG helpContextId = 0;
    try
    {
        helpContextId = CGlobalUtilities::ToULong(
            CGlobalUtilities::GetValue(viewElement, _bstr_t(u"./@helpContextId"), _bstr_t(u"0")));
    }
    catch (...)
    {
        helpContextId = 0;
    }

    ViewUnderConstruction building;
    try
    {
        building.view = std::make_unique<CGenericApplicationView>();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    CGenericApplicationView& view = *building.view;

    ILayoutManager* layoutManager = CLayoutManagerFactory::GetInstance().CreateLayoutManager(layoutName, &view);
    view.SetLayoutManager(layoutManager);
    view.Create(parentWindow);
    view.SetViewId(viewId);
    view.SetController(m_controller);
    if (view.m_hWnd != nullptr)
    {
        ::SetWindowContextHelpId(view.m_hWnd, helpContextId);
        ::SendMessageW(view.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }

    if (autoSize)
        DefaultLabelWidth = GetMaxLabelWidth(viewElement, &view);

    for (IXMLDOMNodePtr child = viewElement->GetfirstChild(); child; child = child->GetnextSibling())
    {
        std::unique_ptr<IFdtControl> control;
        try
        {
            control.reset(CFdtControlFactory::GetInstance().CreateControl(child, &view, m_controller));
        }
        catch (...)
        {
            // A control whose element the factory refuses is left out; the view keeps the others.
            Log("view " + std::to_string(viewId) + ": a " + Narrow(child->GetnodeName()) +
                " is left out: " + CurrentError());
            continue;
        }
        if (!control)
            continue;
        control->SetViewId(static_cast<int>(viewId));
        if (view.AddControl(control.get()))
            control.release();
        // A control whose id the view has already is not kept: it goes here, windows and all.
    }

    if (ILayoutManager* manager = view.GetLayoutManager())
        manager->Arrange();
    return building.view.release();
}

int CLayoutDescriptionParser::GetMaxLabelWidth(IXMLDOMNodePtr viewElement, IApplicationView* view)
{
    int widest = 0;
    IXMLDOMNodeListPtr labels = viewElement->selectNodes(_bstr_t(u"./*/@label"));
    const HWND window = view != nullptr ? view->GetWindow() : nullptr;
    HDC dc = ::GetDC(window);
    for (LONG i = 0; labels && i < labels->Getlength(); ++i)
    {
        const _bstr_t text = _bstr_t(labels->Getitem(i)->GetnodeValue());
        SIZE extent{0, 0};
        if (dc != nullptr)
            ::GetTextExtentPoint32W(dc, static_cast<const WCHAR*>(text), static_cast<int>(text.length()), &extent);
        widest = std::max(widest, static_cast<int>(extent.cx));
    }
    if (dc != nullptr)
        ::ReleaseDC(window, dc);
    return widest;
}
