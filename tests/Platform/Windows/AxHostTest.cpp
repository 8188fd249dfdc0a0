// Hosting COM objects in dialogs: a dialog from an in-code template whose item names the
// trend-chart stand-in by class id (created through the COM runtime from its library), the
// host window by ProgID, and what a missing class leaves behind.
#include "TrendChart.h"

#include "WindowsTestSupport.h"

#include "Platform/AtlCom.h"
#include "Platform/AtlHost.h"
#include "Platform/ComDef.h"

#include "support/ServerLibrary.h"
#include "support/TempRegistry.h"

#include <string>
#include <thread>

// A platform class of the test that counts its live objects and notes the creating thread.
struct IGadget : IUnknown
{
    virtual HRESULT Poke() = 0;

protected:
    // The destructor is protected and not virtual, so an object cannot be deleted through an
    // IGadget pointer; its life ends when its last reference is released.
    ~IGadget() = default;
};
KR70_INTERFACE_ID(IGadget, "5D0C3E2A-71B4-4C55-9E0B-2A6C8F14D7E1")

namespace
{

_COM_SMARTPTR_TYPEDEF(ITrendChartDispatch, uuidof<ITrendChartDispatch>());
_COM_SMARTPTR_TYPEDEF(ITrendChartRecord, uuidof<ITrendChartRecord>());

constexpr CLSID CLSID_Gadget = MakeGuid("6E1D4F3B-82C5-4D66-AF1C-3B7D9025E8F2");

// SetUp does not reset these counters, so a gadget that outlives its test would upset the exact
// counts that a later test expects.
int g_liveGadgets = 0;
DWORD g_gadgetThread = 0;

class CGadget : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CGadget, &CLSID_Gadget>, public IGadget
{
public:
    BEGIN_COM_MAP(CGadget)
    COM_INTERFACE_ENTRY(IGadget)
    END_COM_MAP()
    CGadget()
    {
        ++g_liveGadgets;
        g_gadgetThread = GetCurrentThreadId();
    }
    ~CGadget() { --g_liveGadgets; }
    // S_FALSE is a success code that differs from S_OK, so a caller that sees it knows this body
    // ran and not some default that answers S_OK.
    HRESULT Poke() override { return S_FALSE; }
};

DLGITEMTEMPLATEW Item(const std::u16string& className, WORD id, DWORD style, short x, short y, short cx, short cy,
                      const std::u16string& text = u"")
{
    DLGITEMTEMPLATEW item;
    item.className = className;
    item.text = text;
    item.id = id;
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

std::u16string ClassIdText(REFCLSID clsid)
{
    // A class id in braces takes 38 characters and the terminating null one more, so 40 is enough.
    OLECHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// A view-shaped dialog: the chart in item 201 above a "Reset" button, as the trend views have.
class ChartDialog : public CAxDialogImpl<ChartDialog>
{
public:
    enum
    {
        // The dialog is created with CreateIndirect from a template in memory, so no resource has
        // to carry this id.
        IDD = 0
    };
    // Starts at a code that no test expects, so a test can tell that OnInitDialog did not run from
    // a bind that failed.
    HRESULT boundAtInit = E_UNEXPECTED;
    ITrendChartDispatchPtr chart;

    BEGIN_MSG_MAP(ChartDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        CHAIN_MSG_MAP(CAxDialogImpl<ChartDialog>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // As the trend views bind their chart: the hosted control's IUnknown, then the dispatch.
        IUnknownPtr control;
        // The reference that comes back belongs to control and goes when the handler returns.
        // After that the host's own reference and the one in chart keep the object alive.
        boundAtInit = GetDlgControl(201, uuidof<IUnknown>(), reinterpret_cast<void**>(&control));
        // The assignment queries the object for the dispatch interface, and chart then holds a
        // reference of its own.
        if (SUCCEEDED(boundAtInit))
            chart = control;
        // With bHandled FALSE the message map goes on to the chained base class, which would
        // otherwise not see WM_INITDIALOG.
        bHandled = FALSE;
        return TRUE;
    }
    // Drops the dialog's reference once the window is gone. TearDown destroys the window before
    // CoUninitialize, so the chart is released while COM is still running.
    void OnFinalMessage(HWND) override { chart = nullptr; }

    // Sizes are in dialog units. The class text goes unchanged into item 201, so a caller can name
    // the chart, another class or plain nonsense there.
    static DLGTEMPLATEW Template(const std::u16string& chartClass)
    {
        DLGTEMPLATEW t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 200;
        t.cy = 120;
        t.items = {Item(chartClass, 201, WS_TABSTOP, 0, 0, 200, 90),
                   Item(u"Button", 207, WS_TABSTOP, 140, 96, 50, 14, u"Reset")};
        return t;
    }
};

class AxHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(registry.SetUpResult(), S_OK);
        // CoInitialize answers S_FALSE when the thread is already initialized; that counts as
        // success and still needs its own CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(Kr70RegisterBuiltinClass(CLSID_Gadget, &Kr70GetClassObject<CGadget>), S_OK);
        Kr70ClearWindowLog();
    }
    void TearDown() override
    {
        // The window has to go before COM does, because destroying it releases the hosted object.
        // A test that stopped early at an assertion is cleaned up here too.
        if (dialog.m_hWnd != nullptr)
            dialog.DestroyWindow();
        CoUninitialize();
    }

    // The pointer constructor queries the chart for its recording interface. Passing false hands
    // the BSTR to _bstr_t, which frees it after the returned string has been built.
    std::string Calls(IUnknown* chart)
    {
        ITrendChartRecordPtr record(chart);
        BSTR text = nullptr;
        EXPECT_EQ(record->GetCalls(&text), S_OK);
        return static_cast<const char*>(_bstr_t(text, false));
    }

    testsupport::TempRegistry registry;
    ChartDialog dialog;
};

TEST_F(AxHostTest, ADialogItemNamingTheChartHostsItAndLateBoundCallsReachIt)
{
    ASSERT_EQ(testsupport::RegisterServerLibrary(KR70_TREND_CHART_PATH), S_OK);
    const DLGTEMPLATEW t = ChartDialog::Template(ClassIdText(CLSID_TrendChart));
    // WM_INITDIALOG is handled inside this call, so boundAtInit and chart are already set when it
    // returns.
    ASSERT_NE(dialog.CreateIndirect(&t, nullptr), nullptr);
    EXPECT_EQ(dialog.boundAtInit, S_OK) << "the chart exists when WM_INITDIALOG comes";
    ASSERT_TRUE(dialog.chart != nullptr);

    // The item is a host window in the template's place, and the dump names what it holds.
    HWND item = dialog.GetDlgItem(201);
    EXPECT_EQ(Kr70GetClassName(item), u"AtlAxWin");
    const RECT r = Kr70GetWindowRectInParent(item);
    // The template's 200 by 90 units become pixels by 6/4 across and 13/8 down: 200 * 6 / 4 = 300,
    // and 90 * 13 / 8 = 146 in whole numbers.
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 90 * 13 / 8);
    EXPECT_NE(GetWindowLongPtrW(item, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_NE(Kr70DescribeWindow(item).find("control={C9FE01C2-2746-479B-96AB-E0BE9931B018}"), std::string::npos)
        << Kr70DescribeWindow(item);

    Kr70DispatchMethod(dialog.chart, 59);
    Kr70DispatchPut(dialog.chart, 17, _variant_t(u"Current"));
    Kr70DispatchMethod(dialog.chart, 60, {_variant_t(1.5), _variant_t(4.25), _variant_t(SHORT(0))});
    // The record keeps the order of the calls and the type of each argument: the doubles arrive as
    // R8, the SHORT as I2 and the text as a BSTR.
    EXPECT_EQ(Calls(dialog.chart), "59 method()\n17 put(BSTR Current)\n60 method(R8 1.5, R8 4.25, I2 0)");

    // The other ways to ask: a wrong interface, an item that hosts nothing, no item at all.
    struct Ask
    {
        int id;
        IID iid;
        HRESULT answer;
    };
    const std::vector<Ask> asks{
        {201, uuidof<ITrendChartDispatch>(), S_OK},
        {201, uuidof<IGadget>(), E_NOINTERFACE},
        {207, uuidof<IUnknown>(), E_FAIL},
        {999, uuidof<IUnknown>(), E_FAIL},
    };
    for (const Ask& a : asks)
    {
        // Starts as a pointer that is not null, so the check below proves that a failing call
        // writes null to the output.
        IUnknown* got = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(dialog.GetDlgControl(a.id, a.iid, reinterpret_cast<void**>(&got)), a.answer) << a.id;
        EXPECT_EQ(got != nullptr, a.answer == S_OK) << a.id;
        // A successful answer carries a reference for the caller, which must be given back or the
        // chart outlives the dialog.
        if (got != nullptr)
            got->Release();
    }
    EXPECT_EQ(dialog.GetDlgControl(201, uuidof<IUnknown>(), nullptr), E_POINTER);
}

TEST_F(AxHostTest, AClassThatCannotBeCreatedLeavesAnEmptyHostAndTheDialogOpens)
{
    // The stand-in is not registered in this registry.
    const DLGTEMPLATEW t = ChartDialog::Template(ClassIdText(CLSID_TrendChart));
    ASSERT_NE(dialog.CreateIndirect(&t, nullptr), nullptr);
    EXPECT_EQ(dialog.boundAtInit, E_FAIL);
    EXPECT_TRUE(dialog.chart == nullptr);
    EXPECT_NE(Kr70DescribeWindow(dialog.GetDlgItem(201)).find("control=none"), std::string::npos);
    EXPECT_TRUE(IsWindowVisible(dialog.GetDlgItem(207)));
    bool logged = false;
    for (const std::string& entry : Kr70WindowLogEntries())
        logged = logged || entry.find("{C9FE01C2-2746-479B-96AB-E0BE9931B018} could not be created") != std::string::npos;
    EXPECT_TRUE(logged);

    // A class text that is no class id at all, and a template class that is not braced.
    Kr70ClearWindowLog();
    dialog.DestroyWindow();
    const DLGTEMPLATEW garbled = ChartDialog::Template(u"{not-a-class-id}");
    ASSERT_NE(dialog.CreateIndirect(&garbled, nullptr), nullptr);
    EXPECT_EQ(dialog.boundAtInit, E_FAIL);
    // The log was cleared before the old window was destroyed, so the count of one covers that
    // destruction as well as the failed creation.
    EXPECT_EQ(Kr70WindowLogCount(), 1u);
}

TEST_F(AxHostTest, TheHostHoldsTheObjectOnItsThreadUntilTheWindowGoes)
{
    const DLGTEMPLATEW t = ChartDialog::Template(ClassIdText(CLSID_Gadget));
    ASSERT_NE(dialog.CreateIndirect(&t, nullptr), nullptr);
    EXPECT_EQ(g_liveGadgets, 1);
    EXPECT_EQ(g_gadgetThread, GetCurrentThreadId());
    IGadget* gadget = nullptr;
    ASSERT_EQ(dialog.GetDlgControl(201, uuidof<IGadget>(), reinterpret_cast<void**>(&gadget)), S_OK);
    EXPECT_EQ(gadget->Poke(), S_FALSE);
    gadget->Release();
    // The bind in OnInitDialog and the query above have both released their references by now, so
    // the one still holding the gadget is the host's.
    EXPECT_EQ(g_liveGadgets, 1) << "the host keeps its reference";
    dialog.DestroyWindow();
    EXPECT_EQ(g_liveGadgets, 0) << "destroying the dialog releases the hosted object";

    // Another thread may not reach the object through the window.
    CAxWindow host;
    ASSERT_NE(host.Create(nullptr, RECT{0, 0, 50, 50}, ClassIdText(CLSID_Gadget).c_str(), WS_POPUP), nullptr);
    // Starts as success, so the check fails if the thread never stored an answer. The join below
    // must come before the value is read.
    HRESULT fromOtherThread = S_OK;
    std::thread other([&] {
        IUnknown* control = nullptr;
        fromOtherThread = AtlAxGetControl(host, &control);
    });
    other.join();
    EXPECT_EQ(fromOtherThread, RPC_E_WRONG_THREAD);
    host.DestroyWindow();
    EXPECT_EQ(g_liveGadgets, 0);
}

TEST_F(AxHostTest, AHostWindowFindsItsClassByProgId)
{
    // A ProgID leads to its class through the default value of its CLSID subkey, which holds the
    // class id as text in braces.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Kr70Test.Gadget\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::u16string id = ClassIdText(CLSID_Gadget);
    // The size is in bytes and counts the terminating null: 38 characters and the null make 39 * 2
    // = 78.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                             static_cast<DWORD>((id.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);

    CAxWindow host;
    ASSERT_NE(host.Create(nullptr, RECT{0, 0, 50, 50}, u"Kr70Test.Gadget", WS_POPUP), nullptr);
    IGadget* gadget = nullptr;
    ASSERT_EQ(host.QueryControl(&gadget), S_OK);
    EXPECT_EQ(gadget->Poke(), S_FALSE);
    gadget->Release();
    host.DestroyWindow();
    EXPECT_EQ(g_liveGadgets, 0);

    // A plain dialog (no hosting) refuses a template that names a class id.
    class PlainDialog : public CDialogImpl<PlainDialog>
    {
    public:
        enum
        {
            IDD = 0
        };
        BEGIN_MSG_MAP(PlainDialog)
        END_MSG_MAP()
    } plain;
    // The id is the gadget's, which the host window above has just created, so the refusal comes
    // from the plain dialog and not from an unknown class.
    const DLGTEMPLATEW t = ChartDialog::Template(id);
    EXPECT_EQ(plain.CreateIndirect(&t, nullptr), nullptr);
}

} // namespace
