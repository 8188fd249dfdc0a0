// Internal state and helpers of the window system, shared by its facilities
// (Window, Input, Hooks, Paint, Dialogs, Inspect). The window records live in
// the threads facility's kernel (Platform/Threads/Kernel.h) under its one
// lock; nothing here calls a window procedure while that lock is held.
#pragma once

#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include "Platform/Threads/Kernel.h"

#include <array>
#include <string>
#include <vector>

namespace kr70::threads
{

struct HookEntry
{
    HHOOK handle = nullptr;
    HOOKPROC proc = nullptr;
};

// Window system state of one thread. Guarded by the kernel lock.
struct UiThreadState
{
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::array<BYTE, 256> keys{}; // 0x80: down
    POINT messagePos{0, 0};
    LONG messageTime = 0;
    std::vector<HookEntry> getMessageHooks; // oldest first
};

} // namespace kr70::threads

namespace kr70::windows
{

using namespace kr70::threads;

// Lock held: the thread's window state, made on first use.
UiThreadState& UiLocked(ThreadState& thread);

// Calls a window procedure; an exception leaving it is logged and answers 0.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Calls the current procedure of the window (0 when it is gone), on the calling thread.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Lock held: the live children of a window (or the live top-level windows when null), z-order.
std::vector<HWND> ChildrenLocked(Kernel& k, HWND parent) KR70_REQUIRES(k.mutex);
// Lock held: unlinks a window from its parent's children or the top-level list.
void UnlinkLocked(Kernel& k, Window& window) KR70_REQUIRES(k.mutex);
// Lock held: links a window at the bottom of its parent's children (or the top-level list).
void LinkLocked(Kernel& k, Window& window) KR70_REQUIRES(k.mutex);
// Lock not held: the window is gone from the table (destroyed, or its thread ended); what
// the drawing layer and the common controls keep of it goes with it.
void ForgetWindowRecords(HWND hwnd) noexcept;
// The window system keeps a window's place and size in 16-bit coordinates:
// SetWindowPos and CreateWindowEx clamp positions to [-32768, 32767] and
// sizes to [0, 32767], so that no sum of a window's edges overflows.
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;
constexpr int ClampCoordinate(int value) noexcept
{
    return value < kMinCoordinate ? kMinCoordinate : (value > kMaxCoordinate ? kMaxCoordinate : value);
}
constexpr int ClampExtent(int value) noexcept
{
    return value < 0 ? 0 : (value > kMaxCoordinate ? kMaxCoordinate : value);
}
// The frame widths of a window with these styles (left, top, right, bottom).
RECT FrameInsets(LONG_PTR style, LONG_PTR exStyle) noexcept;
// Lock held: the client width and height of a window.
SIZE ClientSizeLocked(const Window& window) noexcept;
// Lock held: the screen position of the window's client origin.
POINT ClientOriginLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex);
// Lock held: whether the window and its ancestors are visible / enabled.
bool VisibleLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex);
bool EnabledWithAncestorsLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex);
// Lock held: whether `ancestor` is `hwnd` or one of its ancestors.
bool IsSelfOrAncestorLocked(Kernel& k, HWND ancestor, HWND hwnd) noexcept KR70_REQUIRES(k.mutex);
// Lock held: the window's class record (null when unregistered since).
WindowClass* ClassLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex);
// Lock held: the class record by name or atom.
WindowClass* FindClassByNameLocked(Kernel& k, LPCWSTR name) noexcept KR70_REQUIRES(k.mutex);
// Lock held: whether the window's class has that name (any module's class of
// the name) or that atom.
bool WindowOfClassLocked(Kernel& k, const Window& window, LPCWSTR name) noexcept KR70_REQUIRES(k.mutex);

// When the focus or the capture of the owner thread lies in `hwnd`'s tree, moves it to
// `hwnd`'s parent (focus) or releases it (capture). Owner thread, lock not held.
void TakeFocusAwayFrom(HWND hwnd);

// The queue's seams (Platform/Threads/MessageQueue.cpp).
// Lock not held: runs after a message was taken: key state, message position, WH_GETMESSAGE hooks.
void OnMessageTaken(MSG* msg, bool removed);
// Lock held: a WM_PAINT for a window of the thread that needs painting and passes the filter.
bool TakePaintLocked(Kernel& k, ThreadState& me, HWND filter, MSG* out) KR70_REQUIRES(k.mutex);
bool HasPaintLocked(Kernel& k, const ThreadState& thread) KR70_REQUIRES(k.mutex);
// Records a message for the spy when one is on (any lock may be held; takes its own leaf lock).
void SpyRecord(Kr70SpyKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Registers a class (WindowTable.cpp); `system` marks a class of the platform.
ATOM RegisterClassInternal(const WNDCLASSEXW* windowClass, bool system) noexcept;
// Registers the platform's system classes once (lock not held).
void EnsureSystemClasses();
// The describer of a class (null when none).
Kr70WindowDescriber DescriberOf(ATOM atom) noexcept;

// UTF-16 to UTF-8 for logs and dumps.
std::string Utf8(const std::u16string& text);

} // namespace kr70::windows
