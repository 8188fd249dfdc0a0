// The window framework: message maps, default processing and the final message.
#include "Platform/AtlWin.h"

#include "ThreadTestSupport.h"

#include <string>
#include <vector>

namespace
{

// Drives windows through a message map and checks which messages reach a handler, which go on to
// the default procedure, and when the final message comes. The handlers write to one shared event
// list, which a test clears after creating its window and then compares as a whole, so the order
// of entries counts. SelfClosingWindow deletes itself in its final message, so it must be created
// with new and not be used once that message has run.
constexpr UINT kCloseLater = 0x8063;
constexpr UINT kAsk = WM_USER + 1;

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Closes itself from inside one of its own handlers, as a decoupler does.
class SelfClosingWindow : public CWindowImpl<SelfClosingWindow>
{
public:
    BEGIN_MSG_MAP(SelfClosingWindow)
        MESSAGE_HANDLER(kCloseLater, OnCloseLater)
        MESSAGE_RANGE_HANDLER(kAsk, kAsk + 1, OnAsk)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    void OnFinalMessage(HWND hWnd) override
    {
        // By now the member handle must already be null, while the parameter still carries the old
        // one.
        Events().push_back(m_hWnd == nullptr && hWnd != nullptr ? "final, handle forgotten" : "final, too early");
        delete this;
    }

private:
    LRESULT OnCloseLater(UINT, WPARAM, LPARAM, BOOL&)
    {
        // SendMessage returns only after WM_DESTROY has been handled, so "destroy" is recorded
        // before the next line runs. The object must still exist then, because m_hWnd is read.
        SendMessage(WM_CLOSE); // not handled: the default procedure destroys the window
        Events().push_back(m_hWnd != nullptr ? "handler returns" : "handler after final message");
        return 1;
    }
    LRESULT OnAsk(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        if (uMsg == kAsk + 1)
        {
            // With bHandled FALSE the 99 is dropped and the sender gets the default procedure's 0.
            bHandled = FALSE; // pass it on to the default procedure
            return 99;
        }
        return static_cast<LRESULT>(wParam + 1);
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        Events().push_back("destroy");
        bHandled = FALSE;
        return 0;
    }
};

TEST(CWindowImplTest, MessageMapHandlesAndPassesOnMessages)
{
    auto* window = new SelfClosingWindow();
    ASSERT_NE(window->Create(nullptr), nullptr);
    EXPECT_TRUE(window->IsWindow());
    EXPECT_EQ(window->SendMessage(kAsk, 41), 42);
    EXPECT_EQ(window->SendMessage(kAsk + 1, 41), 0); // unhandled: DefWindowProcW's answer
    EXPECT_EQ(window->SendMessage(WM_USER + 50), 0);
    Events().clear();
    HWND hwnd = window->m_hWnd;
    EXPECT_TRUE(::DestroyWindow(hwnd)); // the final message deletes the object
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy", "final, handle forgotten"}));
}

TEST(CWindowImplTest, DestroyedInsideItsOwnHandlerTheFinalMessageWaitsForTheHandler)
{
    auto* window = new SelfClosingWindow();
    HWND hwnd = window->Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    Events().clear();
    ASSERT_TRUE(::PostMessageW(hwnd, kCloseLater, 0, 0));
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy", "handler returns", "final, handle forgotten"}));
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(CWindowImplTest, EachClassRegistersItsOwnGeneratedClassName)
{
    class Other : public CWindowImpl<Other>
    {
    public:
        BEGIN_MSG_MAP(Other)
        END_MSG_MAP()
    };
    // Lives on the stack, which works because Other does not delete itself in a final message.
    Other other;
    auto* self = new SelfClosingWindow();
    ASSERT_NE(other.Create(HWND_MESSAGE), nullptr);
    ASSERT_NE(self->Create(HWND_MESSAGE), nullptr);
    EXPECT_NE(::GetWindowLongPtrW(other, GWLP_WNDPROC), 0);
    EXPECT_TRUE(other.DestroyWindow());
    EXPECT_EQ(other.m_hWnd, nullptr);
    ::DestroyWindow(self->m_hWnd);
}

} // namespace
