// Device contexts, selection, drawing with its record, and text metrics.
#include "Platform/Gdi/GdiTable.h"

#include "Platform/Module.h"
#include "Platform/Mutex.h"
#include "Platform/Windows/Resources/Icon.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace kr70::gdi;

namespace
{

using Guard = Threading::CMutexLock<Threading::CMutex>;

GdiTable& Table() { return GdiTable::Instance(); }

// Builds a context with the stock pen, brush and font already selected, so that the first
// SelectObject of each kind has a previous handle to return. The object is not in the table yet;
// the caller adds it and reports the opening.
std::unique_ptr<Object> NewDC(GdiTable& table, Kind kind, HWND window) KR70_REQUIRES(table.mutex)
{
    auto object = std::make_unique<Object>();
    object->kind = kind;
    object->dc.window = window;
    object->dc.state.pen = table.Stock(BLACK_PEN);
    object->dc.state.brush = table.Stock(WHITE_BRUSH);
    object->dc.state.font = table.Stock(SYSTEM_FONT);
    return object;
}

// Looks the pen up by handle at each use and falls back to the stock black pen when the handle no
// longer names a pen. The reference points into a table object, so use it only while the lock is
// held.
const Pen& PenOf(GdiTable& table, const DeviceContext& dc) KR70_REQUIRES(table.mutex)
{
    Object* pen = table.Find(dc.state.pen, Kind::Pen);
    return pen ? pen->pen : table.Find(table.Stock(BLACK_PEN))->pen;
}

// Same lookup as PenOf, with the stock white brush as the fallback.
const Brush& BrushOf(GdiTable& table, const DeviceContext& dc) KR70_REQUIRES(table.mutex)
{
    Object* brush = table.Find(dc.state.brush, Kind::Brush);
    return brush ? brush->brush : table.Find(table.Stock(WHITE_BRUSH))->brush;
}

// Same lookup as PenOf, with the stock system font as the fallback.
const LOGFONTW& FontOf(GdiTable& table, const DeviceContext& dc) KR70_REQUIRES(table.mutex)
{
    Object* font = table.Find(dc.state.font, Kind::Font);
    return font ? font->font : table.Find(table.Stock(SYSTEM_FONT))->font;
}

// A negative length means the text is zero-terminated and gets counted here. Null text counts as 0
// even when a positive length is given, so a loop over the result does not touch the pointer.
std::size_t TextLength(LPCWSTR text, int length)
{
    if (!text)
        return 0;
    if (length >= 0)
        return static_cast<std::size_t>(length);
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Logical to device coordinates of a context.
RECT ToDevice(const DeviceContext& dc, RECT r)
{
    // The mapping is a plain shift by the viewport origin, with no scaling, so widths and heights
    // are the same in both systems.
    OffsetRect(&r, dc.state.viewport.x, dc.state.viewport.y);
    return r;
}
POINT ToDevice(const DeviceContext& dc, POINT p)
{
    return POINT{p.x + dc.state.viewport.x, p.y + dc.state.viewport.y};
}

// Fills a rectangle given in device coordinates; right and bottom are excluded. A context without
// a bitmap is accepted and simply has no pixels to change, which lets callers go on and record the
// call.
void FillPixels(Bitmap* bitmap, RECT r, COLORREF color)
{
    if (!bitmap)
        return;
    // Clipping to the bitmap keeps the index below in range and makes the casts to size_t valid.
    // An inverted or fully outside rectangle ends with left >= right or top >= bottom, and the
    // loops do not run.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, bitmap->width);
    r.bottom = std::min<LONG>(r.bottom, bitmap->height);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            bitmap->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap->width) +
                           static_cast<std::size_t>(x)] = color;
}

// Packs one drawing call for GdiTable::Record. Callers in this file pass the rectangle in device
// coordinates; what color and flags carry depends on the operation.
Kr70DrawRecord MakeRecord(const char* op, RECT rect, COLORREF color, UINT flags = 0, std::u16string text = {})
{
    Kr70DrawRecord record{};
    record.op = op;
    record.rect = rect;
    record.color = color;
    record.text = std::move(text);
    record.flags = flags;
    return record;
}

// Copies (stretching) source pixels to the destination; `transparent` pixels
// are left out unless it is CLR_INVALID.
void CopyPixels(Bitmap* dest, int x, int y, int width, int height, const Bitmap* source, int sx, int sy, int sw,
                int sh, COLORREF transparent)
{
    // Refusing sizes of zero or less also protects the divisions by width and height below.
    if (!dest || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return;
    for (int j = 0; j < height; ++j)
    {
        const long long dy = static_cast<long long>(y) + j;
        // Picks the nearest lower source row, computed in 64 bits so that the product does not
        // overflow. Clipping happens per pixel after the mapping, so a partly hidden copy keeps
        // its scale.
        const long long syy = sy + static_cast<long long>(j) * sh / height;
        if (dy < 0 || dy >= dest->height || syy < 0 || syy >= source->height)
            continue;
        for (int i = 0; i < width; ++i)
        {
            const long long dx = static_cast<long long>(x) + i;
            // Stretching 2 source columns to 4 gives offsets 0, 0, 1, 1; shrinking 4 to 2 gives 0
            // and 2, and the columns between are dropped.
            const long long sxx = sx + static_cast<long long>(i) * sw / width;
            if (dx < 0 || dx >= dest->width || sxx < 0 || sxx >= source->width)
                continue;
            const COLORREF c = source->pixels[static_cast<std::size_t>(syy * source->width + sxx)];
            if (transparent != CLR_INVALID && c == transparent)
                continue;
            dest->pixels[static_cast<std::size_t>(dy * dest->width + dx)] = c;
        }
    }
}

// Shared body of the three blit functions. The pixels are copied in the same way whatever flags
// holds; flags goes only into the record. A transparent value of CLR_INVALID means that no colour
// is left out.
BOOL Blt(const char* op, HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
         COLORREF transparent, UINT flags)
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    const DeviceContext* destContext = table.FindDC(dest);
    const DeviceContext* sourceContext = table.FindDC(source);
    if (!destContext || !sourceContext)
    {
        InvalidHandle();
        return FALSE;
    }
    // Each point is moved by its own context's origin, since source and destination may have
    // different viewports.
    const POINT to = ToDevice(*destContext, POINT{x, y});
    const POINT from = ToDevice(*sourceContext, POINT{sx, sy});
    x = to.x;
    y = to.y;
    CopyPixels(table.SelectedBitmap(dest), x, y, width, height, table.SelectedBitmap(source), from.x, from.y, sw, sh,
               transparent);
    // Recorded even when CopyPixels changed nothing, for instance because one side has no bitmap.
    // CLR_INVALID is stored as 0, so color is nonzero only for a nonzero transparent colour.
    table.Record(dest, MakeRecord(op, RECT{x, y, x + width, y + height},
                                  transparent == CLR_INVALID ? 0 : transparent, flags));
    return TRUE;
}

} // namespace

// Makes a new context on each call, to be closed with ReleaseDC or DeleteDC. Exceptions are turned
// into a null result, because they must not leave a noexcept function.
HDC GetDC(HWND window) noexcept
{
    try
    {
        GdiTable& table = Table();
        Guard lock(table.mutex);
        HDC dc = static_cast<HDC>(table.Add(NewDC(table, Kind::WindowDC, window)));
        // Reported only after Add has succeeded, so an exception while building the context does
        // not leave an opening without a matching ContextClosed.
        table.ContextOpened(window);
        return dc;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

int ReleaseDC(HWND window, HDC dc) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    Object* object = table.Find(dc, Kind::WindowDC);
    // The window must be the one the context was opened for. Otherwise nothing is removed and the
    // call returns 0 without going through InvalidHandle.
    if (!object || object->dc.window != window)
        return 0;
    table.Remove(dc);
    table.ContextClosed(window);
    return 1;
}

HDC CreateCompatibleDC(HDC dc) noexcept
{
    try
    {
        GdiTable& table = Table();
        Guard lock(table.mutex);
        // A null dc is accepted; a handle that is not null must name a context. It is only
        // checked: none of its state is copied into the new one.
        if (dc && !table.FindDC(dc))
        {
            InvalidHandle();
            return nullptr;
        }
        auto object = NewDC(table, Kind::MemoryDC, nullptr);
        // A memory context starts with a stock handle in its bitmap slot, so callers can select it
        // back before they delete their own bitmap.
        object->dc.state.bitmap = table.Stock(-1);
        HDC memory = static_cast<HDC>(table.Add(std::move(object)));
        table.ContextOpened(nullptr);
        return memory;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL DeleteDC(HDC dc) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    Object* object = table.Find(dc);
    if (!object || (object->kind != Kind::MemoryDC && object->kind != Kind::WindowDC))
    {
        InvalidHandle();
        return FALSE;
    }
    // Gives the bitmap free again. SelectObject refuses a non-stock bitmap while selectedInto is
    // set, so skipping this would leave it tied to a deleted context.
    if (Object* bitmap = table.Find(object->dc.state.bitmap, Kind::Bitmap))
        bitmap->bitmap.selectedInto = nullptr;
    // Copied out first, because the object must not be read after Remove.
    const HWND window = object->dc.window;
    table.Remove(dc);
    table.ContextClosed(window);
    return TRUE;
}

// Memory contexts are created with a null window, so null is the answer for them as well as for an
// unknown handle.
HWND WindowFromDC(HDC dc) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    return context ? context->window : nullptr;
}

// Puts the object into the slot for its kind and returns the handle that was there. Pens, brushes
// and fonts may be selected into several contexts at once; a non-stock bitmap belongs to one
// memory context at a time, tracked by selectedInto.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    Object* dcObject = table.Find(dc);
    Object* object = table.Find(handle);
    if (!dcObject || !object || (dcObject->kind != Kind::WindowDC && dcObject->kind != Kind::MemoryDC))
    {
        InvalidHandle();
        return nullptr;
    }
    DCState& state = dcObject->dc.state;
    HGDIOBJ previous = nullptr;
    switch (object->kind)
    {
    case Kind::Pen: previous = std::exchange(state.pen, handle); break;
    case Kind::Brush: previous = std::exchange(state.brush, handle); break;
    case Kind::Font: previous = std::exchange(state.font, handle); break;
    case Kind::Bitmap:
        // Window contexts do not take bitmaps. This refusal and the one for a bitmap in use return
        // null without calling InvalidHandle, as the handles themselves are valid.
        if (dcObject->kind != Kind::MemoryDC)
            return nullptr;
        // Must come before the ownership test: a bitmap already selected here has selectedInto set
        // to this very context and would be refused.
        if (state.bitmap == handle)
            return handle;
        if (object->bitmap.selectedInto && !object->stock)
            return nullptr; // selected into another context
        // The old bitmap is released before the new one is claimed. Stock bitmaps are not claimed,
        // which is what lets many contexts hold the same one.
        if (Object* old = table.Find(state.bitmap, Kind::Bitmap))
            old->bitmap.selectedInto = nullptr;
        if (!object->stock)
            object->bitmap.selectedInto = dc;
        previous = std::exchange(state.bitmap, handle);
        break;
    default: InvalidHandle(); return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
        return nullptr;
    switch (type)
    {
    case OBJ_PEN: return context->state.pen;
    case OBJ_BRUSH: return context->state.brush;
    case OBJ_FONT: return context->state.font;
    case OBJ_BITMAP: return context->state.bitmap;
    default: return nullptr;
    }
}

namespace
{
// Common frame of the attribute getters and setters: takes the lock, finds the context and runs
// change on its state. T comes from the failure value, so that argument also fixes the type
// returned on success.
template <class T, class F>
T Exchange(HDC dc, T failure, F&& change)
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return failure;
    }
    return change(context->state);
}
} // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) noexcept
{
    // std::exchange stores the new value and hands back the old one, which is the result callers
    // expect from a setter.
    return Exchange(dc, CLR_INVALID, [&](DCState& s) { return std::exchange(s.textColor, color); });
}
COLORREF GetTextColor(HDC dc) noexcept
{
    return Exchange(dc, CLR_INVALID, [&](DCState& s) { return s.textColor; });
}
COLORREF SetBkColor(HDC dc, COLORREF color) noexcept
{
    return Exchange(dc, CLR_INVALID, [&](DCState& s) { return std::exchange(s.bkColor, color); });
}
COLORREF GetBkColor(HDC dc) noexcept
{
    return Exchange(dc, CLR_INVALID, [&](DCState& s) { return s.bkColor; });
}
int SetBkMode(HDC dc, int mode) noexcept
{
    // Checked before the context lookup, so a bad mode returns 0 and leaves both the state and the
    // error reporting alone.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange(dc, 0, [&](DCState& s) { return std::exchange(s.bkMode, mode); });
}
int GetBkMode(HDC dc) noexcept
{
    return Exchange(dc, 0, [&](DCState& s) { return s.bkMode; });
}
int SetStretchBltMode(HDC dc, int mode) noexcept
{
    // The accepted modes form one consecutive range, so two comparisons are enough. The mode is
    // stored and reported, but CopyPixels does not consult it.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return Exchange(dc, 0, [&](DCState& s) { return std::exchange(s.stretchMode, mode); });
}
int GetStretchBltMode(HDC dc) noexcept
{
    return Exchange(dc, 0, [&](DCState& s) { return s.stretchMode; });
}

// Pushes a copy of the whole state. Handles are copied as handles, so saving does not keep the
// selected objects alive.
int SaveDC(HDC dc) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
        return 0;
    try
    {
        context->saved.push_back(context->state);
    }
    catch (...)
    {
        return 0;
    }
    // The new depth doubles as the level to give RestoreDC: the first save returns 1.
    return static_cast<int>(context->saved.size());
}

// Goes back to a saved state, by absolute level when positive or counted from the top when
// negative. The chosen entry and those above it are dropped from the stack.
BOOL RestoreDC(HDC dc, int level) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
        return FALSE;
    const long long count = static_cast<long long>(context->saved.size());
    // With 3 saved states, level -1 gives index 2, the latest, and level 1 gives index 0, the
    // first. Level 0 would also map to -1 and is refused below.
    const long long index = level < 0 ? count + level : static_cast<long long>(level) - 1;
    if (level == 0 || index < 0 || index >= count)
        return FALSE;
    // Copied rather than referenced, because the resize below destroys this entry.
    DCState restored = context->saved[static_cast<std::size_t>(index)];
    context->saved.resize(static_cast<std::size_t>(index));
    // The bitmap of a memory context is restored only while it can be selected.
    if (restored.bitmap != context->state.bitmap)
    {
        // The saved bitmap may have been deleted or selected into another context since the save.
        // In both cases the current bitmap stays selected while the rest of the state is still
        // restored.
        Object* wanted = table.Find(restored.bitmap, Kind::Bitmap);
        if (wanted && (!wanted->bitmap.selectedInto || wanted->stock))
        {
            // The same handover as in SelectObject: release the old bitmap, then claim the new one
            // unless it is stock. Both must happen before the state is overwritten, since it still
            // names the old bitmap.
            if (Object* old = table.Find(context->state.bitmap, Kind::Bitmap))
                old->bitmap.selectedInto = nullptr;
            if (!wanted->stock)
                wanted->bitmap.selectedInto = dc;
        }
        else
            restored.bitmap = context->state.bitmap;
    }
    context->state = restored;
    return TRUE;
}

// Replaces the origin that ToDevice adds to logical coordinates. Records already made hold device
// coordinates and are not affected.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return FALSE;
    }
    if (previous)
        *previous = context->state.viewport;
    context->state.viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    const DeviceContext* context = table.FindDC(dc);
    // A null origin is reported in the same way as a bad context.
    if (!context || !origin)
    {
        InvalidHandle();
        return FALSE;
    }
    *origin = context->state.viewport;
    return TRUE;
}

// Reads the origin and writes the sum through the two calls above, each of which takes the table
// lock itself. On failure the first call has already reported the handle.
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) noexcept
{
    POINT origin{};
    if (!GetViewportOrgEx(dc, &origin))
        return FALSE;
    return SetViewportOrgEx(dc, origin.x + dx, origin.y + dy, previous);
}

// Uses the brush passed in, not the selected one, and draws no border. The rectangle is in logical
// coordinates and is moved to device coordinates before filling and recording.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    Object* brushObject = table.Find(brush, Kind::Brush);
    const DeviceContext* context = table.FindDC(dc);
    if (!context || !rect || !brushObject)
    {
        InvalidHandle();
        return 0;
    }
    const RECT area = ToDevice(*context, *rect);
    // A hollow brush leaves the pixels alone, but the call is still recorded with that brush's
    // colour.
    if (!brushObject->brush.hollow)
        FillPixels(table.SelectedBitmap(dc), area, brushObject->brush.color);
    table.Record(dc, MakeRecord("FillRect", area, brushObject->brush.color));
    return 1;
}

// Fills the area with the selected brush and then draws a one-pixel border with the selected pen.
// The pen's width is not consulted.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return FALSE;
    }
    const Pen& pen = PenOf(table, *context);
    const Brush& brush = BrushOf(table, *context);
    Bitmap* bitmap = table.SelectedBitmap(dc);
    const RECT device = ToDevice(*context, RECT{left, top, right, bottom});
    left = device.left;
    top = device.top;
    right = device.right;
    bottom = device.bottom;
    // The fill covers the border pixels too, so it has to come first or it would paint over the
    // border.
    if (!brush.hollow)
        FillPixels(bitmap, RECT{left, top, right, bottom}, brush.color);
    // The size test is needed because the one-pixel strips have their own extent: with left =
    // right = 5, the strip from left to left + 1 would still paint column 5.
    if (pen.style != PS_NULL && right > left && bottom > top)
    {
        FillPixels(bitmap, RECT{left, top, right, top + 1}, pen.color);
        // Right and bottom are excluded, so the last border row is bottom - 1: a rectangle from 10
        // to 20 has its border on 10 and 19.
        FillPixels(bitmap, RECT{left, bottom - 1, right, bottom}, pen.color);
        FillPixels(bitmap, RECT{left, top, left + 1, bottom}, pen.color);
        FillPixels(bitmap, RECT{right - 1, top, right, bottom}, pen.color);
    }
    // This operation has two colours to report, so the brush colour travels in the flags field.
    table.Record(dc, MakeRecord("Rectangle", RECT{left, top, right, bottom}, pen.color, brush.color));
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return FALSE;
    }
    if (previous)
        *previous = context->state.position;
    // Stored in logical coordinates. LineTo converts it when drawing, so a viewport change in
    // between moves the start of the line as well.
    context->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return FALSE;
    }
    // The start must be taken before the position is overwritten on the next line. The position
    // advances even when the pen draws nothing.
    const POINT from = ToDevice(*context, context->state.position);
    context->state.position = POINT{x, y};
    const POINT to = ToDevice(*context, POINT{x, y});
    x = to.x;
    y = to.y;
    const Pen& pen = PenOf(table, *context);
    // Horizontal and vertical lines reach the pixels (the end point excluded).
    if (pen.style != PS_NULL && (from.y == y || from.x == x))
    {
        // Sorted ends give FillPixels a rectangle that is not inverted. From (2,5) to (6,5) this
        // is columns 2 to 5 of row 5.
        RECT r{std::min<LONG>(from.x, x), std::min<LONG>(from.y, y), std::max<LONG>(from.x, x),
               std::max<LONG>(from.y, y)};
        // The sorted rectangle has no thickness yet, so it is widened to one pixel across the
        // line. A line to its own start keeps left = right and fills nothing.
        if (from.y == y)
            r.bottom = r.top + 1;
        else
            r.right = r.left + 1;
        FillPixels(table.SelectedBitmap(dc), r, pen.color);
    }
    // Recorded for slanted lines and null pens too. The rectangle holds start and end in drawing
    // order, so its left may be greater than its right.
    table.Record(dc, MakeRecord("LineTo", RECT{from.x, from.y, x, y}, pen.color));
    return TRUE;
}

namespace
{
// Shared body of TextOutW and ExtTextOutW. No glyphs are drawn into the bitmap: the text goes into
// the record, and only an opaque background changes pixels.
BOOL TextCall(const char* op, HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
              std::size_t length)
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    // Null text is allowed with length 0, which is how a call that only fills its background
    // looks.
    if (!context || (length > 0 && !text))
    {
        InvalidHandle();
        return FALSE;
    }
    const FontMetrics m = MetricsOf(FontOf(table, *context));
    // With an opaque or clipping rectangle the record shows that rectangle. Otherwise it shows the
    // text's extent, with each character m.width wide: 5 characters of width 8 at x = 10 reach to
    // 50.
    RECT area = rect && (options & (ETO_OPAQUE | ETO_CLIPPED))
                    ? *rect
                    : RECT{x, y, static_cast<LONG>(x + static_cast<long long>(length) * m.width), y + m.height};
    area = ToDevice(*context, area);
    // Fills the rectangle as the caller gave it, whatever the length of the text.
    if ((options & ETO_OPAQUE) && rect)
        FillPixels(table.SelectedBitmap(dc), ToDevice(*context, *rect), context->state.bkColor);
    // An opaque call without text is in effect a fill, so it is recorded with the background
    // colour instead of the text colour.
    table.Record(dc, MakeRecord(op, area, (options & ETO_OPAQUE) && length == 0 ? context->state.bkColor
                                                                                   : context->state.textColor,
                                options, std::u16string(text ? text : u"", length)));
    return TRUE;
}
} // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) noexcept
{
    // Must be refused before the cast to size_t, where a negative length would turn into a huge
    // count. Unlike DrawTextW, this call does not count the text itself.
    if (length < 0)
        return FALSE;
    return TextCall("TextOut", dc, x, y, 0, nullptr, text, static_cast<std::size_t>(length));
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* dx) noexcept
{
    return TextCall("ExtTextOut", dc, x, y, options, rect, text, length);
}

// Lays out a single line: cleans the text into shown, measures it with the font's fixed character
// width, places it in the rectangle and records it. No pixels change. With DT_CALCRECT it only
// measures. The result is the line height, or 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context || !rect)
    {
        InvalidHandle();
        return 0;
    }
    std::u16string shown;
    const std::size_t n = TextLength(text, length);
    try
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            char16_t c = text[i];
            // Without DT_SINGLELINE the text ends at the first line break. With it, each break
            // character becomes a space, so a CR LF pair yields two.
            if (c == u'\r' || c == u'\n')
            {
                if (format & DT_SINGLELINE)
                    c = u' ';
                else
                    break;
            }
            // A single & marks a prefix and is dropped, while a double one stands for the
            // character itself: "&File" shows as "File" and "A&&B" as "A&B".
            if (c == u'&' && !(format & DT_NOPREFIX))
            {
                if (i + 1 < n && text[i + 1] == u'&')
                    ++i;
                else
                    continue;
            }
            shown += c;
        }
    }
    catch (...)
    {
        return 0;
    }
    const FontMetrics m = MetricsOf(FontOf(table, *context));
    const long long width = static_cast<long long>(shown.size()) * m.width;
    // Sizes the caller's rectangle from its left and top, limited to the largest LONG, and returns
    // before anything is recorded.
    if (format & DT_CALCRECT)
    {
        rect->right = static_cast<LONG>(std::min<long long>(rect->left + width, 0x7FFFFFFF));
        rect->bottom = rect->top + m.height;
        return m.height;
    }
    RECT at = *rect;
    // Half of the spare width goes to the left: text 40 wide in a rectangle from 0 to 100 starts
    // at 30.
    if (format & DT_CENTER)
        at.left = static_cast<LONG>(rect->left + (rect->right - rect->left - width) / 2);
    else if (format & DT_RIGHT)
        at.left = static_cast<LONG>(rect->right - width);
    // Vertical placement is honoured only together with DT_SINGLELINE; otherwise the text stays at
    // the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        at.top = rect->top + (rect->bottom - rect->top - m.height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        at.top = rect->bottom - m.height;
    at.right = static_cast<LONG>(std::min<long long>(at.left + width, 0x7FFFFFFF));
    at.bottom = at.top + m.height;
    if ((format & DT_END_ELLIPSIS) && at.right > rect->right && m.width > 0)
    {
        // Three character widths are reserved for the dots: 80 units at 8 per character hold 10,
        // so 7 characters and "..." remain. A narrower rectangle gives at least 0 characters,
        // leaving only the dots.
        const long long fits = std::max<long long>(0, (rect->right - rect->left) / m.width - 3);
        shown = shown.substr(0, static_cast<std::size_t>(std::min<long long>(fits, static_cast<long long>(shown.size())))) +
                u"...";
        at.right = rect->right;
    }
    Kr70DrawRecord record =
        MakeRecord("DrawText", ToDevice(*context, at), context->state.textColor, format, std::move(shown));
    table.Record(dc, std::move(record));
    return m.height;
}

// Passes the same size for source and destination, so the mapping in CopyPixels is one to one.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) noexcept
{
    return Blt("BitBlt", dest, x, y, width, height, source, sourceX, sourceY, width, height, CLR_INVALID, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop) noexcept
{
    return Blt("StretchBlt", dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
               CLR_INVALID, rop);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent) noexcept
{
    if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0)
        return FALSE;
    // Masking the colour to 24 bits also keeps it different from CLR_INVALID, which would switch
    // transparency off. The stretch mode is read while the arguments are evaluated, before Blt
    // takes the lock, and serves as the record's flags.
    return Blt("TransparentBlt", dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
               transparent & 0x00FFFFFF, static_cast<UINT>(GetStretchBltMode(dest)));
}

COLORREF GetPixel(HDC dc, int x, int y) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    const Bitmap* bitmap = table.SelectedBitmap(dc);
    if (const DeviceContext* context = table.FindDC(dc))
    {
        x += context->state.viewport.x;
        y += context->state.viewport.y;
    }
    // Tested after the shift to device coordinates. CLR_INVALID answers for a missing bitmap as
    // well as for a point outside it.
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
        return CLR_INVALID;
    return bitmap->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap->width) +
                          static_cast<std::size_t>(x)];
}

// Changes and records one pixel. When there is no bitmap or the point lies outside it, the call
// returns CLR_INVALID and leaves no record, unlike the fill and line functions.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    Bitmap* bitmap = table.SelectedBitmap(dc);
    if (const DeviceContext* context = table.FindDC(dc))
    {
        x += context->state.viewport.x;
        y += context->state.viewport.y;
    }
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
        return CLR_INVALID;
    // The top byte is dropped, so a stored pixel cannot be mistaken for CLR_INVALID when GetPixel
    // returns it.
    bitmap->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap->width) + static_cast<std::size_t>(x)] =
        color & 0x00FFFFFF;
    table.Record(dc, MakeRecord("SetPixel", RECT{x, y, x + 1, y + 1}, color));
    return color & 0x00FFFFFF;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context || !size || length < 0 || (length > 0 && !text))
    {
        InvalidHandle();
        return FALSE;
    }
    const FontMetrics m = MetricsOf(FontOf(table, *context));
    // Measured as length times the fixed character width, the same rule TextCall uses for its
    // extent. The product is 64-bit and then limited to the largest LONG.
    size->cx = static_cast<LONG>(std::min<long long>(static_cast<long long>(length) * m.width, 0x7FFFFFFF));
    size->cy = m.height;
    return TRUE;
}

// Combines measured values from MetricsOf with attributes copied from the selected LOGFONTW. The
// result is built in a local first, so fields not set here reach the caller as zero.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) noexcept
{
    GdiTable& table = Table();
    Guard lock(table.mutex);
    DeviceContext* context = table.FindDC(dc);
    if (!context || !metrics)
    {
        InvalidHandle();
        return FALSE;
    }
    const LOGFONTW& font = FontOf(table, *context);
    const FontMetrics m = MetricsOf(font);
    TEXTMETRICW out{};
    out.tmHeight = m.height;
    // The ascent is the remainder after rounding, so the two parts add up to the height: 18 gives
    // a descent of 4 and an ascent of 14.
    out.tmDescent = m.height / 4;
    out.tmAscent = m.height - out.tmDescent;
    out.tmInternalLeading = m.internalLeading;
    out.tmAveCharWidth = m.width;
    out.tmMaxCharWidth = m.width;
    out.tmWeight = font.lfWeight;
    out.tmDigitizedAspectX = 96;
    out.tmDigitizedAspectY = 96;
    out.tmFirstChar = u' ';
    out.tmLastChar = u'\xFFFD';
    out.tmDefaultChar = u'?';
    out.tmBreakChar = u' ';
    out.tmItalic = font.lfItalic;
    out.tmUnderlined = font.lfUnderline;
    out.tmStruckOut = font.lfStrikeOut;
    out.tmPitchAndFamily = font.lfPitchAndFamily;
    out.tmCharSet = font.lfCharSet;
    *metrics = out;
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) noexcept
{
    // Checked first, so the casts and the product used for the allocation below work on accepted
    // sizes.
    if (!SizeAllowed(width, height))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try
    {
        // The pixels start at zero, which is black. They are allocated before the lock is taken,
        // so other threads do not wait for it.
        auto object = MakeBitmap(width, height,
                                 std::vector<COLORREF>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
        GdiTable& table = Table();
        Guard lock(table.mutex);
        // As in CreateCompatibleDC, a null dc is accepted and another one is only checked; the
        // pixel format is COLORREF whatever the context.
        if (dc && !table.FindDC(dc))
        {
            InvalidHandle();
            return nullptr;
        }
        return static_cast<HBITMAP>(table.Add(std::move(object)));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Leaves the bitmap unchanged: the icon appears only in the draw record, identified by its
// resource id.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT /*step*/, HBRUSH /*flickerFree*/,
                UINT flags) noexcept
{
    // The icon data is copied into a local before the table lock is taken, so the icon lookup does
    // not run under that lock.
    kr70::windows::IconRecord record;
    if (!kr70::windows::GetIconRecord(icon, record))
    {
        InvalidHandle();
        return FALSE;
    }
    GdiTable& table = Table();
    Guard lock(table.mutex);
    const DeviceContext* context = table.FindDC(dc);
    if (!context)
    {
        InvalidHandle();
        return FALSE;
    }
    // Zero means the icon's own size, decided separately for each direction: cx = 32 with cy = 0
    // gives 32 by record.height.
    const int width = cx != 0 ? cx : record.width;
    const int height = cy != 0 ? cy : record.height;
    // Digits and the prefix are plain ASCII, so copying char by char into the UTF-16 string keeps
    // them intact.
    const std::string id = "icon=" + std::to_string(record.resourceId);
    table.Record(dc, MakeRecord("DrawIcon", ToDevice(*context, RECT{x, y, x + width, y + height}), 0, flags,
                                std::u16string(id.begin(), id.end())));
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) noexcept
{
    // The two zero sizes select the icon's own width and height.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
