/*
 * Relays mouse messages taken from one thread's queue to tooltip controls by means of a
 * WH_GETMESSAGE hook. Installing creates the hook for the first user and counts later ones;
 * registering maps a tooltip control to a window, and the hook procedure searches that map for the
 * window that contains the message's target. All functions share one unlocked static state, so
 * those that change it first check that they run on the hook's thread.
 */
#include "UI/Shell/Areas/ToolTipManager.h"

#include "Platform/AtlModule.h"
#include "Platform/CommCtrl.h"
#include "Platform/OleAuto.h"
#include "Platform/WinInspect.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// The class-wide state of this control library's tooltip relay.
struct RelayState
{
    HHOOK hook = nullptr;
    DWORD thread = 0;                      // the thread the hook serves
    std::vector<const void*> users;        // one entry per installation still held
    std::map<HWND, HWND> registry;         // tooltip control -> window whose descendants it serves
};

RelayState& State()
{
    static RelayState state;
    return state;
}

// A call from a thread the hook does not serve would touch state that is not locked.
bool OnHookThread(const char* operation)
{
    const RelayState& state = State();
    // Without a hook there is no serving thread yet, so a call from any thread passes; this is how
    // the first InstallHook gets through and fixes the thread.
    if (state.hook == nullptr || state.thread == GetCurrentThreadId())
        return true;
    Kr70WindowLog(std::string("CToolTipManager::") + operation + ": refused on a thread the tooltip hook does not serve");
    return false;
}

HINSTANCE LibraryInstance()
{
    CAtlModule* module = Kr70ThisModule();
    return module != nullptr ? module->GetModuleInstance() : nullptr;
}
} // namespace

bool CToolTipManager::InstallHook(const void* user)
{
    if (!OnHookThread("InstallHook"))
        return false;
    RelayState& state = State();
    if (state.hook == nullptr)
    {
        state.hook = ::SetWindowsHookExW(WH_GETMESSAGE, &GetMessageProc, LibraryInstance(), GetCurrentThreadId());
        if (state.hook == nullptr)
            return false;
        state.thread = GetCurrentThreadId();
    }
    // A user already listed is not added again, so a single UninstallHook undoes any number of its
    // installs.
    if (std::find(state.users.begin(), state.users.end(), user) == state.users.end())
        state.users.push_back(user);
    return true;
}

void CToolTipManager::UninstallHook(const void* user)
{
    if (!OnHookThread("UninstallHook"))
        return;
    RelayState& state = State();
    const auto found = std::find(state.users.begin(), state.users.end(), user);
    if (found == state.users.end())
        return;
    state.users.erase(found);
    if (!state.users.empty())
        return;
    if (state.hook != nullptr)
        ::UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    state.thread = 0;
    state.registry.clear();
}

bool CToolTipManager::RegisterToolTip(HWND window, HWND toolTip)
{
    if (!OnHookThread("RegisterToolTip"))
        return false;
    // An existing entry is left alone, so a tooltip must be unregistered before it can serve
    // another window.
    return State().registry.emplace(toolTip, window).second;
}

bool CToolTipManager::UnregisterToolTip(HWND toolTip)
{
    if (!OnHookThread("UnregisterToolTip"))
        return false;
    return State().registry.erase(toolTip) != 0;
}

bool CToolTipManager::IsHookInstalled()
{
    return State().hook != nullptr;
}

int CToolTipManager::GetInstallCount()
{
    return static_cast<int>(State().users.size());
}

LRESULT CALLBACK CToolTipManager::GetMessageProc(int code, WPARAM wParam, LPARAM lParam)
{
    RelayState& state = State();
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // PM_REMOVE limits the relay to messages really taken from the queue; one that is only peeked
    // at passes the hook again later and would be relayed twice.
    if (code >= 0 && wParam == PM_REMOVE && msg != nullptr && msg->message >= WM_MOUSEMOVE &&
        msg->message <= WM_XBUTTONDBLCLK)
    {
        for (const auto& [toolTip, window] : state.registry)
        {
            // IsChild accepts descendants at any depth but not the window itself, so messages
            // aimed at the registered window are not relayed.
            if (::IsWindow(window) && ::IsChild(window, msg->hwnd))
            {
                // The tooltip may be gone while still registered; a message to it then does nothing.
                if (::IsWindow(toolTip))
                    ::SendMessageW(toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
                // Leaving at the first match also keeps the loop from using its map iterator after
                // SendMessageW, during which a window procedure could change the registry.
                break;
            }
        }
    }
    return ::CallNextHookEx(state.hook, code, wParam, lParam);
}
