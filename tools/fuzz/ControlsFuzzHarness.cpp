/*
 * Turns a fuzzer's bytes into text and drives real UI objects with it: the layout parser, a kept
 * view of many control kinds, the method page, and edit controls that take text by key, paste or
 * call. The four entry points share one Environment, made on first use and kept for the process. A
 * Round brackets an input: its constructor counts the USER objects, its destructor clears the
 * views and compares. Windows meant to outlive an input belong to the keeper controller and have
 * to exist before the Round starts, or they would count as left behind.
 */
#include "ControlsFuzzHarness.h"

#include "Contracts/ControlNotifications.h"
#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Edit/FdtIPAddressControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"
#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Shell/Views/GenericApplicationView.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Layout/LayoutDescriptionParser.h"
#include "UI/Shell/Core/MethodProxy.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Contracts/Events/UIEventBase.h"
#include "UI/support/FakeTextResource.h"
#include "UI/support/FakeUIController.h"
#include "UI/support/ReflectingWindow.h"
#include "support/SingleInterfaceObject.h"

#include "Common/GlobalUtilities.h"
#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"
#include "Platform/ObjBase.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace kr70fuzz::controls
{
namespace
{

// Ends the process by abort, so the code after a call may rely on the condition that was tested.
// The message goes to stderr first, because nothing runs afterwards that could still report it.
[[noreturn]] void Violation(const char* target, const char* what)
{
    std::fprintf(stderr, "kr70fuzz: %s: %s\n", target, what);
    std::abort();
}

// The method side of the DTM: takes every start and answer.
class MethodInteraction : public testsupport::SingleInterfaceObject<IMethodInteraction>
{
public:
    // Says yes without looking at the arguments, so that the proxy's side of a method runs on with
    // whatever the page holds.
    HRESULT _StartMethod(BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _CancelMethod(BSTR, VARIANT_BOOL* done) override
    {
        *done = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _SetMethodResponse(BSTR, VARIANT_BOOL* done) override
    {
        *done = VARIANT_TRUE;
        return S_OK;
    }
};

// The controller as the control's core is for these inputs: it owns the views
// the parser hands it, shows one at a time, gives view data to its view and
// passes the page's events to the method proxy.
class Controller : public uitest::FakeUIController
{
public:
    HWND frame = nullptr;
    CNavigationArea* navigation = nullptr;
    // Not owned, and set only while MethodPage has a proxy on its stack. It must be null again
    // before that proxy goes, because DispatchEvent calls through it.
    CMethodProxy* proxy = nullptr;

    // Without a proxy the event is dropped, yet the answer is still true, so the sender sees no
    // difference between the two cases.
    bool DispatchEvent(CUIEventBase* event) override
    {
        if (proxy != nullptr)
            proxy->HandlePageEvent(event);
        return true;
    }
    // The old view is looked up by id rather than held by pointer, so one removed in the meantime
    // is skipped. An unknown new id still hides the old view and becomes the current id, with
    // nothing shown.
    void ShowView(LONG viewId) override
    {
        if (IApplicationView* shown = GetView(currentViewId))
            ::ShowWindow(shown->GetWindow(), SW_HIDE);
        currentViewId = viewId;
        if (IApplicationView* view = GetView(viewId))
            ::ShowWindow(view->GetWindow(), SW_SHOW);
    }
    void UpdateView(LONG viewId, const _bstr_t& viewData) override
    {
        if (IApplicationView* view = GetView(viewId))
            view->UpdateControls(viewData);
    }
    // The parser gets this controller as its target, so the views it makes come back through
    // AddView. Empty text returns before a parser is made.
    void LoadLayout(const _bstr_t& layout) override
    {
        if (layout.length() == 0)
            return;
        CLayoutDescriptionParser parser;
        parser.Initialize(frame, this, navigation);
        parser.Parse(layout);
    }
    // With a duplicate id the first view stays and the answer is false. The refused view is not in
    // the map, so DestroyAllViews will not delete it.
    bool AddView(LONG viewId, IApplicationView* view) override { return views.emplace(viewId, view).second; }
    void DestroyAllViews() override
    {
        // Takes the first entry afresh on each turn and erases it before destroying the view.
        // Destroying a window sends messages, and a call that comes back through them then neither
        // finds the dying view nor invalidates an iterator held here.
        while (!views.empty())
        {
            IApplicationView* view = views.begin()->second;
            views.erase(views.begin());
            DestroyView(view);
        }
        currentViewId = -1;
    }
    void DestroyView(IApplicationView* view) override
    {
        if (view == nullptr)
            return;
        // The window goes first, because DestroyWindow sends its messages before it returns and
        // the view object has to be there for them. A window that is already gone is skipped, and
        // just the object is deleted.
        if (::IsWindow(view->GetWindow()))
            ::DestroyWindow(view->GetWindow());
        delete view;
    }
    void RemoveView(LONG viewId) override
    {
        const auto found = views.find(viewId);
        if (found == views.end())
            return;
        IApplicationView* view = found->second;
        views.erase(found);
        DestroyView(view);
    }
    IApplicationView* GetView(LONG viewId) override
    {
        const auto found = views.find(viewId);
        return found == views.end() ? nullptr : found->second;
    }
    INavigationArea* GetNavigationArea() override { return navigation; }

    // Owns its views through raw pointers: an entry leaves the map just before DestroyView deletes
    // the object.
    std::map<LONG, IApplicationView*> views;
};

// The main frame with its navigation tree and the controller, made once and
// kept for the process (a fuzz target runs many inputs on one thread).
struct Environment
{
    Environment()
    {
        // COM comes up before any layout is loaded, and has no matching CoUninitialize because the
        // Environment is never destroyed.
        CoInitialize(nullptr);
        // The factory singleton is given the address of a member, which holds because this object
        // lives as long as the process.
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&customFactory);
        frame.Create(nullptr, RECT{0, 0, 800, 600}, u"frame", WS_POPUP | WS_VISIBLE, 0, nullptr);
        RECT left{0, 0, 200, 600};
        navigation.Create(frame.m_hWnd, &left, nullptr,
                          WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
        navigation.SetController(&controller);
        controller.frame = frame.m_hWnd;
        controller.navigation = &navigation;
        controller.mainWindow = frame.m_hWnd;
        controller.SetTextResource(&texts);
        // The keeper shares the frame and the texts, but its navigation pointer stays null: its
        // layouts are parsed without the tree that the end of a round clears.
        keeper.frame = frame.m_hWnd;
        keeper.mainWindow = frame.m_hWnd;
        keeper.SetTextResource(&texts);
        Kr70PumpUntilIdle(1000);
        // Read once the setup has settled. This is the value that the end of a round compares the
        // global width with.
        labelWidth = DefaultLabelWidth;
    }

    // Views made once and kept for the process (a view of every control, the
    // edit controls), so that an input pays only for what it drives. They
    // belong to the keeper, which no round clears.
    IApplicationView* KeptView(const char16_t* layout, LONG viewId)
    {
        // Only the first call for an id uses the layout; later calls return the view already made.
        // The result is null when the layout gives no view with this id. Call it before a Round is
        // constructed, so that the new windows are part of its count.
        if (IApplicationView* view = keeper.GetView(viewId))
            return view;
        keeper.LoadLayout(_bstr_t(layout));
        Kr70PumpUntilIdle(1000);
        return keeper.GetView(viewId);
    }

    uitest::ReflectingWindow frame;
    CNavigationArea navigation;
    Controller controller;
    Controller keeper;
    uitest::NumberedTextResource texts;
    CCustomControlFactory customFactory;
    int labelWidth = 0;
};

Environment& TheEnvironment()
{
    // Never destroyed: the windows live as long as the process.
    static Environment* environment = new Environment;
    return *environment;
}

// Counts the windows and checks, when the input is done, that everything it
// made is gone again and the label width is back.
class Round
{
public:
    explicit Round(const char* target)
        : m_target(target), m_environment(TheEnvironment()),
          m_windows(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS))
    {
    }
    // The order matters. Posted messages are served while the views still exist, then the proxy is
    // detached so that events raised by the destruction do not reach it, then the views and the
    // tree go. The second pump lets what the destruction posted finish before anything is
    // compared.
    ~Round() noexcept(false)
    {
        Kr70PumpUntilIdle(1000);
        m_environment.controller.proxy = nullptr;
        m_environment.controller.DestroyAllViews();
        static_cast<INavigationArea&>(m_environment.navigation).Clear();
        Kr70PumpUntilIdle(1000);
        if (DefaultLabelWidth != m_environment.labelWidth)
            Violation(m_target, "the label width was not put back");
        // Tests for equality, so a lower count is a violation too, for instance when an input
        // destroyed a window of a kept view.
        if (GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) != m_windows)
            Violation(m_target, "windows were left behind");
        Kr70ClearWindowLog();
    }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    Environment& Env() { return m_environment; }

    // The parser never throws: the description is the DTM's.
    void Load(const std::u16string& layout)
    {
        // Any exception counts as a finding here, whatever its type, and is reported under the
        // target's name.
        try
        {
            m_environment.controller.LoadLayout(_bstr_t(layout.c_str()));
        }
        catch (...)
        {
            Violation(m_target, "the layout description parser threw");
        }
        Kr70PumpUntilIdle(1000);
    }

private:
    const char* m_target;
    Environment& m_environment;
    // Must stay declared after m_environment. Members are initialised in declaration order, so on
    // the first input the Environment's own windows are made before this count is taken.
    DWORD m_windows;
};

// Every window of a class under `root`.
std::vector<HWND> WindowsOf(HWND root, const char16_t* className)
{
    Kr70WindowQuery query;
    query.className = className;
    return Kr70FindWindows(root, query);
}

// One control of each kind the factories make, with tags 1 to 14, in one view.
constexpr char16_t kEveryControl[] =
    u"<UILayoutDescription><ApplicationArea><GenericView viewId='50001' layoutManager='SingleColumnLayout'>"
    u"<FdtCaptionControl label='Caption' tag='1'/>"
    u"<FdtTextControl label='Text' tag='2' unit='-' stringLength='8'/>"
    u"<FdtPackedAsciiControl label='Packed' tag='3' stringLength='8'/>"
    u"<FdtNumericControl label='Number' tag='4' unit='bar'/>"
    u"<FdtNumericControl label='Formatted' tag='5' unit='mA' editFormat='%6.3f'/>"
    u"<FdtComboBoxControl label='Choice' tag='6' unit='-'><ChoiceCollection>"
    u"<Choice caption='one' tag='1'/><Choice caption='two' tag='2'/><Choice caption='three' tag='7'/>"
    u"</ChoiceCollection></FdtComboBoxControl>"
    u"<FdtBitEnumControl label='Bits' tag='7'><BitEnumeratorList><BitEnumerator label='b0' value='1'/>"
    u"<BitEnumerator label='b1' value='2'/><BitEnumerator label='b7' value='128'/></BitEnumeratorList>"
    u"</FdtBitEnumControl>"
    u"<FdtBitEnumeratedControl tag='8'><BitEnumeratorList><BitEnumerator label='c0' value='1' status='ok'/>"
    u"<BitEnumerator label='c1' value='2' status='ok'/></BitEnumeratorList></FdtBitEnumeratedControl>"
    u"<FdtStaticTextControl label='Static' tag='9'/>"
    u"<FdtStaticControl label='Group' tag='10'/>"
    u"<FdtDatePickerControl label='Date' tag='11'/>"
    u"<FdtButtonControl label='Run' tag='12'/>"
    u"<FdtTextControl label='Read only' tag='13' enabled='0'/>"
    u"<FdtNumericControl label='Whole' tag='14' editFormat='%3d'/>"
    u"</GenericView></ApplicationArea></UILayoutDescription>";

// The edit controls of EditText: the element of each, and the control data
// that gives a numeric one its value type.
struct EditKind
{
    const char16_t* element;
    const char16_t* controlData;
};
// EditText picks an entry by its first byte modulo the number of entries, here 16: byte 18 gives
// entry 2, the packed control of length 8. Adding or moving entries changes which control a saved
// input drives.
const EditKind kEditKinds[] = {
    {u"<FdtTextControl tag='1' label='Text' stringLength='8'/>", u"<ControlData tag='1' value='abc'/>"},
    {u"<FdtTextControl tag='1' label='Text'/>", u"<ControlData tag='1' value=''/>"},
    {u"<FdtPackedAsciiControl tag='1' label='Packed' stringLength='8'/>", u"<ControlData tag='1' value='AB'/>"},
    {u"<FdtPackedAsciiControl tag='1' label='Packed' stringLength='32'/>", u"<ControlData tag='1' value=''/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1' valueType='EUInt8'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='-1' valueType='EInt8'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1' valueType='EInt16'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1' valueType='EUInt16'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1' valueType='EInt32'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1' valueType='EUInt32'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1.5' valueType='EFloat'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value='1e3' valueType='EDouble'/>"},
    {u"<FdtNumericControl tag='1' label='N' editFormat='%6.3f'/>",
     u"<ControlData tag='1' value='0.25' valueType='EFloat' min='-10' max='10'/>"},
    {u"<FdtNumericControl tag='1' label='N' editFormat='%4d'/>",
     u"<ControlData tag='1' value='7' valueType='EInt16' min='0' max='100'/>"},
    {u"<FdtNumericControl tag='1' label='N'/>", u"<ControlData tag='1' value=''/>"},
    {nullptr, nullptr}, // the IP address control
};

} // namespace

// One byte gives one UTF-16 unit, except that 0xFF followed by two more bytes gives the unit those
// two spell, low byte first: 41 FF AC 20 becomes "A" and U+20AC. Zero units and lone surrogates
// can therefore occur. Callers that pass c_str() on hand over the text up to the first zero.
std::u16string Text(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // Needs both following bytes: an 0xFF among the last two bytes falls through to the other
        // branch and stands for U+00FF.
        if (data[i] == 0xFF && i + 2 < size)
        {
            text += static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
            i += 2;
        }
        else
        {
            text += static_cast<char16_t>(data[i]);
        }
    }
    return text;
}

void LayoutDescription(const std::uint8_t* data, std::size_t size)
{
    Round round("LayoutDescription");
    round.Load(Text(data, size));
    Controller& controller = round.Env().controller;
    // The ids are copied because showing a view and pumping messages may change the map. The loop
    // below looks each one up again and skips those that are gone.
    std::vector<LONG> ids;
    for (const auto& [id, view] : controller.views)
        ids.push_back(id);
    for (const LONG id : ids)
    {
        controller.ShowView(id);
        if (IApplicationView* view = controller.GetView(id))
        {
            (void)view->GetListOfControls();
            view->RefreshEnabledStates();
        }
        Kr70PumpUntilIdle(1000);
    }
}

void ViewData(const std::uint8_t* data, std::size_t size)
{
    // Fetched ahead of the Round, so that the first input's new windows are in the baseline. The
    // view is the keeper's and outlives the round, so its controls start from what earlier inputs
    // left in them.
    IApplicationView* view = TheEnvironment().KeptView(kEveryControl, 50001);
    if (view == nullptr)
        Violation("ViewData", "the view of every control was not made");
    Round round("ViewData");
    const _bstr_t viewData(Text(data, size).c_str());
    // The second pass applies the same data to controls that already hold it, which takes them
    // through an update from a filled state.
    for (int pass = 0; pass < 2; ++pass)
    {
        try
        {
            view->UpdateControls(viewData);
        }
        catch (...)
        {
            Violation("ViewData", "updating the view threw");
        }
        Kr70PumpUntilIdle(1000);
        view->RefreshEnabledStates();
        view->UpdateViewState(0);
    }
}

void MethodPage(const std::uint8_t* data, std::size_t size)
{
    Round round("MethodPage");
    Controller& controller = round.Env().controller;
    // Released at the very end, after the inner block has destroyed the proxy that was given this
    // interface.
    auto* dtm = new MethodInteraction;
    {
        CMethodProxy proxy;
        proxy.Initialize(&controller, static_cast<IMethodInteraction*>(dtm));
        proxy.SetCallerProgId(u"KR70OnlineUI.UICtrl");
        // Attached before the method starts, so that events sent from then on reach the proxy.
        controller.proxy = &proxy;
        proxy.StartMethod(u"fuzz");
        const std::u16string page = Text(data, size);
        try
        {
            proxy.OnNotification(NotifyMethodPage, _bstr_t(page.c_str()));
        }
        catch (...)
        {
            Violation("MethodPage", "showing the page threw");
        }
        Kr70PumpUntilIdle(1000);
        if (IApplicationView* view = controller.GetView(MethodPageViewId))
        {
            // The list is a snapshot, and a click may destroy, hide or disable buttons further on
            // in it. Each handle is therefore tested again just before its click.
            for (HWND button : WindowsOf(view->GetWindow(), u"BUTTON"))
            {
                if (::IsWindow(button) && ::IsWindowVisible(button) && ::IsWindowEnabled(button))
                    Kr70Click(button);
                Kr70PumpUntilIdle(1000);
            }
        }
        proxy.OnNotification(NotifyMethodEnd, _bstr_t(u""));
        Kr70PumpUntilIdle(1000);
        // The proxy is a local of this block, so the pointer is cleared and the page's views are
        // destroyed while it still exists. The Round's destructor would do both too late, after
        // the proxy is gone.
        controller.proxy = nullptr;
        controller.DestroyAllViews();
    }
    dtm->Release();
}

namespace
{
// The edit window of each kind, made once in a kept view.
std::vector<HWND>& EditWindows()
{
    // Filled by the first call, in the order of kEditKinds, so that an index into the table is
    // also an index into this list.
    static std::vector<HWND> windows;
    if (!windows.empty())
        return windows;
    Environment& environment = TheEnvironment();
    // The layout brings just a button; the edit controls are added by hand below. The cast gives
    // null both for a view that was not made and for one of another class.
    auto* view = dynamic_cast<CGenericApplicationView*>(environment.KeptView(
        u"<UILayoutDescription><ApplicationArea><GenericView viewId='50002' layoutManager='SingleColumnLayout'>"
        u"<FdtButtonControl label='Next' tag='99'/></GenericView></ApplicationArea></UILayoutDescription>",
        50002));
    if (view == nullptr)
        Violation("EditText", "the view was not made");
    // Counts up for each entry, but only the IP address control is given the number. As the
    // sixteenth entry it gets 1016.
    int id = 1000;
    for (const EditKind& kind : kEditKinds)
    {
        ++id;
        HWND input = nullptr;
        if (kind.element != nullptr)
        {
            // The control as the factories make it for a view, with its value type.
            IXMLDOMDocument2Ptr element = CGlobalUtilities::LoadXml(_bstr_t(kind.element));
            // The unique_ptr owns the control until AddControl accepts it; release then leaves it
            // to the view. A refused control is deleted at the end of the block.
            std::unique_ptr<IFdtControl> control(CFdtControlFactory::GetInstance().CreateControl(
                element->GetdocumentElement(), view, &environment.keeper));
            auto* text = dynamic_cast<CFdtTextControl*>(control.get());
            if (text == nullptr)
                Violation("EditText", "the factory made no edit control");
            input = text->GetEditWindow();
            control->SetViewId(50002);
            // Applied once, when the control is made. The value type and limits in this data stay
            // with the control for the inputs that follow.
            control->Update(CGlobalUtilities::LoadXml(_bstr_t(kind.controlData))->GetdocumentElement());
            if (view->AddControl(control.get()))
                control.release();
        }
        else
        {
            auto control = std::make_unique<CFdtIPAddressControl>(id, view, &environment.keeper, false);
            control->Create();
            control->SetTag(u"1");
            control->SetLabel(u"Address");
            control->SetViewId(50002);
            input = control->GetInputWindow();
            if (view->AddControl(control.get()))
                control.release();
        }
        windows.push_back(input);
    }
    environment.keeper.ShowView(50002);
    Kr70PumpUntilIdle(1000);
    return windows;
}
} // namespace

// Byte 0 chooses the control, byte 1 the way the text goes in, and the rest is the text: 0F 01 41
// pastes "A" into the IP address control. Two bytes alone are a valid input with empty text.
void EditText(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    // Comes before the Round for the same reason as in ViewData: the first call makes windows that
    // stay.
    const std::vector<HWND>& windows = EditWindows();
    Round round("EditText");
    HWND input = windows[data[0] % windows.size()];
    const int mode = data[1] % 4;
    const std::u16string text = Text(data + 2, size - 2);
    ::SetWindowTextW(input, u"");
    ::SetFocus(input);
    switch (mode)
    {
    case 0: // typed
        Kr70TypeText(text);
        break;
    case 1: // pasted
        Kr70SetClipboardText(text);
        ::SendMessageW(input, WM_PASTE, 0, 0);
        break;
    case 2: // set, as a program does
        ::SetWindowTextW(input, text.c_str());
        break;
    default: // pasted over the whole text, then typed
        ::SendMessageW(input, EM_SETSEL, 0, -1);
        Kr70SetClipboardText(text);
        ::SendMessageW(input, WM_PASTE, 0, 0);
        // At most the first 16 units are typed after the paste; a shorter text is typed whole.
        Kr70TypeText(text.substr(0, 16));
        break;
    }
    // Served before the focus moves, so that messages still queued from the input reach the
    // control while it has the focus.
    Kr70PumpUntilIdle(1000);
    // The focus leaves: the control commits what it holds.
    ::SetFocus(round.Env().frame.m_hWnd);
    Kr70PumpUntilIdle(1000);
    // The clipboard outlives the Round, so the text is taken off it here and the next input does
    // not start with it.
    Kr70SetClipboardText(u"");
}

} // namespace kr70fuzz::controls
