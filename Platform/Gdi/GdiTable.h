// The process's GDI objects: one table of handles to pens, brushes, fonts,
// bitmaps and device contexts, guarded by one lock. Internal to Platform/Gdi.
//
// Handles are small numbers shifted into pointer values and never reused, so
// a stale handle is found out (not found) rather than reaching another object.
#pragma once

#include "Platform/Mutex.h"
#include "Platform/WinGdi.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kr70::gdi
{

enum class Kind
{
    Pen,
    Brush,
    Font,
    Bitmap,
    WindowDC,
    MemoryDC,
};

struct Pen
{
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush
{
    COLORREF color = 0;
    bool hollow = false;
};

struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // top-down rows
    HDC selectedInto = nullptr;
};

struct DCState
{
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr; // memory contexts only
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};
    POINT viewport{0, 0}; // device point of the logical origin
};

struct DeviceContext
{
    HWND window = nullptr;
    DCState state;
    std::vector<DCState> saved;
};

struct Object
{
    Kind kind;
    bool stock = false;
    Pen pen;
    Brush brush;
    LOGFONTW font{};
    Bitmap bitmap;
    DeviceContext dc;
};

// The fixed metrics of a font (see WinGdi.h).
struct FontMetrics
{
    LONG height;
    LONG width;
    LONG internalLeading;
};
FontMetrics MetricsOf(const LOGFONTW& font) noexcept;

// What the device contexts of one window drew (the null window: memory
// contexts and the screen), for Kr70GetDrawLog. Until a reader clears it, the
// log holds only what was drawn since the window last had no open context:
// its last paint (BeginPaint opens a context, EndPaint closes it) and what was
// drawn during it. Once cleared (Kr70ClearDrawLog) it holds every record since.
// Either way at most the newest MaxRecordsPerWindow; a record costs the same
// however long the log is. The log goes with its window (ForgetWindow).
struct DrawLog
{
    std::deque<Kr70DrawRecord> records; // oldest first
    int openContexts = 0;               // device contexts of the window not yet released
    bool watched = false;               // cleared by a reader
    bool windowGone = false;            // destroyed while a context was open: records are dropped
};

constexpr std::size_t MaxRecordsPerWindow = 10000;

class GdiTable
{
public:
    static GdiTable& Instance();

    Threading::CMutex mutex;

    // All functions below require `mutex`, which guards the table.
    HGDIOBJ Add(std::unique_ptr<Object> object) KR70_REQUIRES(mutex);
    Object* Find(HGDIOBJ handle) KR70_REQUIRES(mutex);
    Object* Find(HGDIOBJ handle, Kind kind) KR70_REQUIRES(mutex);
    DeviceContext* FindDC(HDC dc) KR70_REQUIRES(mutex); // window or memory context
    Bitmap* SelectedBitmap(HDC dc) KR70_REQUIRES(mutex); // of a memory context
    void Remove(HGDIOBJ handle) KR70_REQUIRES(mutex);
    HGDIOBJ Stock(int which) KR70_REQUIRES(mutex);
    // A font the system holds for dialogs: one per description, made on first use, kept
    // like a stock object (never deleted, not counted among the live objects).
    HFONT SharedFont(const LOGFONTW& font) KR70_REQUIRES(mutex);
    HBRUSH SysColorBrush(int index) KR70_REQUIRES(mutex);
    DWORD LiveCount() const KR70_REQUIRES(mutex) { return m_live; }
    // A device context of `window` was made (GetDC, BeginPaint; null: CreateCompatibleDC)
    // or released (ReleaseDC, EndPaint, DeleteDC).
    void ContextOpened(HWND window) KR70_REQUIRES(mutex);
    void ContextClosed(HWND window) KR70_REQUIRES(mutex);
    void Record(HDC dc, Kr70DrawRecord record) KR70_REQUIRES(mutex);
    std::vector<Kr70DrawRecord> Log(HWND window) KR70_REQUIRES(mutex);
    void ClearLog(HWND window) KR70_REQUIRES(mutex);
    // The window is destroyed: its log goes (once its last open context is released).
    void ForgetWindow(HWND window) KR70_REQUIRES(mutex);

    Kr70ImageLoader loader = nullptr;
    Kr70ImageCopier copier = nullptr;

private:
    GdiTable();
    HGDIOBJ AddStock(std::unique_ptr<Object> object) KR70_REQUIRES(mutex);

    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> m_objects KR70_GUARDED_BY(mutex);
    std::uintptr_t m_next KR70_GUARDED_BY(mutex) = 1;
    DWORD m_live KR70_GUARDED_BY(mutex) = 0;
    std::map<int, HGDIOBJ> m_stock KR70_GUARDED_BY(mutex);
    std::map<int, HBRUSH> m_sysBrushes KR70_GUARDED_BY(mutex);
    std::map<std::pair<std::u16string, LONG>, HFONT> m_sharedFonts KR70_GUARDED_BY(mutex);
    std::unordered_map<HWND, DrawLog> m_logs KR70_GUARDED_BY(mutex);
};

// Sets the calling thread's last error to ERROR_INVALID_HANDLE.
void InvalidHandle() noexcept;

// Pixels stretched (nearest neighbour) to width x height.
std::vector<COLORREF> Stretch(const std::vector<COLORREF>& pixels, int width, int height, int newWidth,
                              int newHeight);

// A bitmap object with the given pixels (already within the limits).
std::unique_ptr<Object> MakeBitmap(int width, int height, std::vector<COLORREF> pixels);

bool SizeAllowed(long long width, long long height) noexcept;

// Called by the window system when a window is destroyed or its thread ends
// with it; takes the table's lock (call it without the kernel's lock held).
void ForgetWindow(HWND window) noexcept;

} // namespace kr70::gdi
