/*
 * Implements GDI objects in ordinary memory: the Win32-style functions at the end build an Object,
 * take the table's mutex and trade the object for a numeric handle. GdiTable's members do not
 * lock; their callers hold the mutex for the whole call and for as long as they use a pointer from
 * Find. Objects come in through AddStock, which makes them permanent, or through Add, which makes
 * them deletable and counts them. The table also keeps a draw log per window, whose lifetime
 * depends on ContextOpened, ContextClosed, ClearLog and ForgetWindow being called as contexts and
 * windows come and go.
 */
#include "Platform/Gdi/GdiTable.h"

#include "Platform/Module.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cstdio>

namespace kr70::gdi
{

namespace
{
// Every handle lies above this value, so none fits in 16 bits and none can be null.
constexpr std::uintptr_t HandleBase = 0x10000;

std::unique_ptr<Object> MakeFont(const LOGFONTW& font)
{
    auto object = std::make_unique<Object>();
    object->kind = Kind::Font;
    object->font = font;
    // The caller's face name may fill the whole array without a terminator. Ending it here lets
    // later readers of the stored font treat the name as a terminated string.
    object->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return object;
}

// Builds the descriptions of the stock fonts. The face must not be null; a longer name is cut to
// LF_FACESIZE - 1 characters, and the zeroed struct supplies the terminator.
LOGFONTW MakeLogFont(LONG height, LONG width, LONG weight, const char16_t* face)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfWeight = weight;
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i)
        font.lfFaceName[i] = face[i];
    return font;
}

// An unlisted index gives 0, which is also the black of several listed colours, so a caller that
// has to tell the two apart must look at `known`.
COLORREF SysColor(int index, bool& known)
{
    known = true;
    switch (index)
    {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: known = false; return 0;
    }
}
} // namespace

// Derives fixed metrics from the description alone, without a font file. A negative height asks
// for a character height, to which 2 units of internal leading are added; a positive one is the
// full cell height, and 0 means 13. For example, height -11 with width 0 and normal weight gives a
// cell 13 high and 6 wide with leading 2.
FontMetrics MetricsOf(const LOGFONTW& font) noexcept
{
    FontMetrics m{};
    if (font.lfHeight < 0)
    {
        // Widened before negating, because the lowest LONG has no positive counterpart in its own
        // type. The cap that follows also keeps the width formula in range.
        const long long h = -static_cast<long long>(font.lfHeight);
        m.height = static_cast<LONG>(std::min<long long>(h, 100000) + 2);
        m.internalLeading = 2;
    }
    else
        m.height = font.lfHeight > 0 ? std::min<LONG>(font.lfHeight, 100000) : 13;
    // With no width given, takes 6/13 of the height, rounded up by the + 12: height 13 gives 90 /
    // 13 = 6, height 20 gives 132 / 13 = 10. Even height 1 still gives a width of 1.
    const LONG width = font.lfWidth != 0 ? std::min<LONG>(std::abs(font.lfWidth), 100000) : (6 * m.height + 12) / 13;
    // Bold adds one unit per character, also to an explicit width: the stock System font asks for
    // 7 and measures 8.
    m.width = width + (font.lfWeight >= FW_BOLD ? 1 : 0);
    return m;
}

GdiTable& GdiTable::Instance()
{
    // Allocated once and never deleted, so the table stays usable for code that still runs while
    // static objects are being destroyed at exit.
    static GdiTable* table = new GdiTable();
    return *table;
}

// Fills in the permanent objects. This runs inside the initialisation of the static in Instance,
// so no other thread can reach the table yet and the mutex is not taken.
GdiTable::GdiTable()
{
    auto brush = [](COLORREF color, bool hollow) {
        auto o = std::make_unique<Object>();
        o->kind = Kind::Brush;
        o->brush.color = color;
        o->brush.hollow = hollow;
        return o;
    };
    auto pen = [](COLORREF color, int style) {
        auto o = std::make_unique<Object>();
        o->kind = Kind::Pen;
        o->pen.color = color;
        o->pen.style = style;
        return o;
    };
    m_stock[WHITE_BRUSH] = AddStock(brush(RGB(255, 255, 255), false));
    m_stock[LTGRAY_BRUSH] = AddStock(brush(RGB(192, 192, 192), false));
    m_stock[GRAY_BRUSH] = AddStock(brush(RGB(128, 128, 128), false));
    m_stock[DKGRAY_BRUSH] = AddStock(brush(RGB(64, 64, 64), false));
    m_stock[BLACK_BRUSH] = AddStock(brush(RGB(0, 0, 0), false));
    // The null brush and null pen are real objects with handles of their own; the hollow flag and
    // PS_NULL mark them, and their colour 0 is only a filler.
    m_stock[NULL_BRUSH] = AddStock(brush(0, true));
    m_stock[WHITE_PEN] = AddStock(pen(RGB(255, 255, 255), PS_SOLID));
    m_stock[BLACK_PEN] = AddStock(pen(RGB(0, 0, 0), PS_SOLID));
    m_stock[NULL_PEN] = AddStock(pen(0, PS_NULL));
    m_stock[SYSTEM_FONT] = AddStock(MakeFont(MakeLogFont(16, 7, FW_BOLD, u"System")));
    m_stock[DEFAULT_GUI_FONT] = AddStock(MakeFont(MakeLogFont(-11, 0, FW_NORMAL, u"MS Shell Dlg")));
    // The 1 x 1 bitmap a new memory context starts with.
    m_stock[-1] = AddStock(MakeBitmap(1, 1, std::vector<COLORREF>(1, 0)));
    // Makes one shared brush per known system colour and leaves gaps for the others, so
    // SysColorBrush returns null for them. A colour added to SysColor beyond COLOR_INFOBK also
    // needs this bound raised.
    for (int index = 0; index <= COLOR_INFOBK; ++index)
    {
        bool known = false;
        const COLORREF color = SysColor(index, known);
        if (known)
            m_sysBrushes[index] = static_cast<HBRUSH>(AddStock(brush(color, false)));
    }
}

// The single place where handles are made. Ownership passes to the table, and the object counts as
// permanent until Add says otherwise.
HGDIOBJ GdiTable::AddStock(std::unique_ptr<Object> object)
{
    object->stock = true;
    // The counter only goes up, so a removed object's handle is not given out again. It starts at
    // 1, which makes the first handles 0x10010, 0x10020 and so on.
    const std::uintptr_t id = HandleBase + 16 * m_next++;
    m_objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// Looks a font up by face name and height. The first font made for such a pair is kept and
// returned from then on, so the caller must not expect a handle of its own.
HFONT GdiTable::SharedFont(const LOGFONTW& font)
{
    std::u16string face(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName) < LF_FACESIZE
                                             ? std::char_traits<char16_t>::length(font.lfFaceName)
                                             : LF_FACESIZE - 1);
    const auto key = std::make_pair(face, font.lfHeight);
    const auto found = m_sharedFonts.find(key);
    if (found != m_sharedFonts.end())
        return found->second;
    // Goes through AddStock rather than Add, so DeleteObject leaves the font alone and the live
    // count does not change.
    HFONT handle = static_cast<HFONT>(AddStock(MakeFont(font)));
    m_sharedFonts.emplace(key, handle);
    return handle;
}

// Registers an object the program owns. It reuses AddStock for the handle, then clears the stock
// mark so that Remove will accept it; the live count rises here and falls only in Remove.
HGDIOBJ GdiTable::Add(std::unique_ptr<Object> object)
{
    HGDIOBJ handle = AddStock(std::move(object));
    Find(handle)->stock = false;
    ++m_live;
    return handle;
}

// The pointer belongs to the table. It survives later insertions, since the map holds the objects
// by pointer, but ends with Remove, so it must not outlive the caller's lock.
Object* GdiTable::Find(HGDIOBJ handle)
{
    const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second.get();
}

// A live handle of another kind is treated like an unknown one, which keeps callers from reading a
// member that does not belong to the object.
Object* GdiTable::Find(HGDIOBJ handle, Kind kind)
{
    Object* object = Find(handle);
    return object && object->kind == kind ? object : nullptr;
}

DeviceContext* GdiTable::FindDC(HDC dc)
{
    Object* object = Find(dc);
    if (!object || (object->kind != Kind::WindowDC && object->kind != Kind::MemoryDC))
        return nullptr;
    return &object->dc;
}

// Follows two handles, context to state to bitmap, and gives null if either step fails. A window
// context names no bitmap and so ends at the first check.
Bitmap* GdiTable::SelectedBitmap(HDC dc)
{
    DeviceContext* context = FindDC(dc);
    if (!context || !context->state.bitmap)
        return nullptr;
    Object* bitmap = Find(context->state.bitmap, Kind::Bitmap);
    return bitmap ? &bitmap->bitmap : nullptr;
}

void GdiTable::Remove(HGDIOBJ handle)
{
    const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // Stock objects are skipped silently. They were not counted by Add, so lowering the count for
    // one would make it wrong.
    if (it == m_objects.end() || it->second->stock)
        return;
    m_objects.erase(it);
    --m_live;
}

// Index -1 is an internal entry, the starting bitmap of memory contexts. GetStockObject turns
// negative indices away before they get here, so only code that uses the table directly can ask
// for it.
HGDIOBJ GdiTable::Stock(int which)
{
    if (which < 0)
        return which == -1 ? m_stock[-1] : nullptr;
    const auto it = m_stock.find(which);
    return it == m_stock.end() ? nullptr : it->second;
}

HBRUSH GdiTable::SysColorBrush(int index)
{
    const auto it = m_sysBrushes.find(index);
    return it == m_sysBrushes.end() ? nullptr : it->second;
}

// Must be paired with ContextClosed. The first context on an unwatched window starts a new log;
// one opened while another is still open adds to it. Two nested contexts thus share one log, and
// the next one opened after both have closed empties it.
void GdiTable::ContextOpened(HWND window)
{
    DrawLog& log = m_logs[window];
    if (!log.watched && log.openContexts == 0)
        log.records.clear();
    ++log.openContexts;
}

void GdiTable::ContextClosed(HWND window)
{
    const auto it = m_logs.find(window);
    if (it == m_logs.end())
        return;
    DrawLog& log = it->second;
    if (log.openContexts > 0)
        --log.openContexts;
    // The entry goes with the last context if the window is gone or if there is nothing to
    // remember. An empty log that is watched stays, because erasing it would lose the flag and the
    // next ContextOpened would go back to clearing.
    if (log.openContexts == 0 && (log.windowGone || (!log.watched && log.records.empty())))
        m_logs.erase(it);
}

// Files the record under the window of its context; memory contexts have a null window and share
// one log. An unknown context is ignored.
void GdiTable::Record(HDC dc, Kr70DrawRecord record)
{
    DeviceContext* context = FindDC(dc);
    if (!context)
        return;
    // Whatever font the caller put in the record is replaced by the one selected in the context at
    // this moment.
    record.font = static_cast<HFONT>(context->state.font);
    DrawLog& log = m_logs[context->window];
    if (log.windowGone)
        return;
    // Makes room before adding, so the log never exceeds the limit: with 10000 records held, the
    // oldest is dropped and the newest takes the last place.
    if (log.records.size() >= MaxRecordsPerWindow)
        log.records.pop_front();
    log.records.push_back(std::move(record));
}

// Returns a copy, oldest first, which the caller can read after releasing the lock. A window
// without a log gives an empty list, and no entry is created for it.
std::vector<Kr70DrawRecord> GdiTable::Log(HWND window)
{
    const auto it = m_logs.find(window);
    if (it == m_logs.end())
        return {};
    return std::vector<Kr70DrawRecord>(it->second.records.begin(), it->second.records.end());
}

void GdiTable::ClearLog(HWND window)
{
    // Creates the entry if there is none, so that a reader can start watching before the window
    // has drawn anything.
    DrawLog& log = m_logs[window];
    log.records.clear();
    log.watched = true;
}

void GdiTable::ForgetWindow(HWND window)
{
    const auto it = m_logs.find(window);
    if (it == m_logs.end())
        return;
    // Without open contexts the log can go at once. Otherwise the entry has to stay to carry the
    // count: it is emptied, Record refuses to add to it, and the last ContextClosed erases it.
    if (it->second.openContexts == 0)
    {
        m_logs.erase(it);
        return;
    }
    it->second.records.clear();
    it->second.windowGone = true;
}

void ForgetWindow(HWND window) noexcept
{
    // The null key holds the log of the memory contexts and the screen, which does not belong to a
    // window that can be destroyed.
    if (window == nullptr)
        return;
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    table.ForgetWindow(window);
}

void InvalidHandle() noexcept
{
    SetLastError(ERROR_INVALID_HANDLE);
}

bool SizeAllowed(long long width, long long height) noexcept
{
    // The sides are checked first, so the product is only computed for values already within the
    // side limit.
    return width >= 1 && height >= 1 && width <= Kr70MaxBitmapSide && height <= Kr70MaxBitmapSide &&
           width * height <= Kr70MaxBitmapPixels;
}

// Expects width * height pixels. Each target pixel takes the source pixel at its position scaled
// down and truncated: going from 2 to 4 columns reads columns 0, 0, 1, 1, and going from 4 to 2
// reads 0 and 2. As x stays below newWidth, the source index stays below width; rows work alike.
std::vector<COLORREF> Stretch(const std::vector<COLORREF>& pixels, int width, int height, int newWidth,
                              int newHeight)
{
    if (newWidth == width && newHeight == height)
        return pixels;
    std::vector<COLORREF> out(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
    for (int y = 0; y < newHeight; ++y)
    {
        // Multiplied before dividing to keep the precision, and in long long because the product
        // of two sides may not fit an int.
        const std::size_t sy = static_cast<std::size_t>(static_cast<long long>(y) * height / newHeight);
        for (int x = 0; x < newWidth; ++x)
        {
            const std::size_t sx = static_cast<std::size_t>(static_cast<long long>(x) * width / newWidth);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(newWidth) + static_cast<std::size_t>(x)] =
                pixels[sy * static_cast<std::size_t>(width) + sx];
        }
    }
    return out;
}

// Does not check that the pixel count equals width * height. Callers must ensure it, since Stretch
// indexes by those sides. The bitmap has no handle until it is passed to Add.
std::unique_ptr<Object> MakeBitmap(int width, int height, std::vector<COLORREF> pixels)
{
    auto object = std::make_unique<Object>();
    object->kind = Kind::Bitmap;
    object->bitmap.width = width;
    object->bitmap.height = height;
    object->bitmap.pixels = std::move(pixels);
    return object;
}

} // namespace kr70::gdi

using namespace kr70::gdi;

HGDIOBJ GetStockObject(int which) noexcept
{
    // Keeps the internal entry -1 out of reach of programs.
    if (which < 0)
        return nullptr;
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return table.Stock(which);
}

HPEN CreatePen(int style, int width, COLORREF color) noexcept
{
    // The function is noexcept, so an allocation failure that escaped would end the process; it is
    // turned into a last error and a null handle instead. The other creating functions do the
    // same.
    try
    {
        auto object = std::make_unique<Object>();
        object->kind = Kind::Pen;
        object->pen = Pen{style, width, color};
        GdiTable& table = GdiTable::Instance();
        Threading::CMutexLock lock(table.mutex);
        return static_cast<HPEN>(table.Add(std::move(object)));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF color) noexcept
{
    try
    {
        auto object = std::make_unique<Object>();
        object->kind = Kind::Brush;
        object->brush.color = color;
        GdiTable& table = GdiTable::Instance();
        Threading::CMutexLock lock(table.mutex);
        return static_cast<HBRUSH>(table.Add(std::move(object)));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Stores a copy of the description, so the caller's struct may change or go away afterwards.
HFONT CreateFontIndirectW(const LOGFONTW* font) noexcept
{
    if (!font)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try
    {
        auto object = MakeFont(*font);
        GdiTable& table = GdiTable::Instance();
        Threading::CMutexLock lock(table.mutex);
        return static_cast<HFONT>(table.Add(std::move(object)));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) noexcept
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    // Compared with 0 before narrowing: a plain cast to BYTE would turn a true value such as 256
    // into 0.
    font.lfItalic = static_cast<BYTE>(italic != 0);
    font.lfUnderline = static_cast<BYTE>(underline != 0);
    font.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    font.lfCharSet = static_cast<BYTE>(charSet);
    font.lfOutPrecision = static_cast<BYTE>(outPrecision);
    font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    font.lfQuality = static_cast<BYTE>(quality);
    font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face name leaves the name empty. The loop stops one short of the array, so the zero
    // from the initialiser remains as terminator.
    for (int i = 0; faceName && i < LF_FACESIZE - 1 && faceName[i]; ++i)
        font.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&font);
}

// Supports fonts and bitmaps. A null buffer asks for the size needed; a buffer that is too small
// gets nothing written and returns 0. Other live kinds also return 0, but only an unknown handle
// sets the last error.
int GetObjectW(HGDIOBJ handle, int bufferSize, LPVOID buffer) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    Object* object = table.Find(handle);
    if (!object)
    {
        InvalidHandle();
        return 0;
    }
    if (object->kind == Kind::Font)
    {
        constexpr int size = static_cast<int>(sizeof(LOGFONTW));
        if (!buffer)
            return size;
        if (bufferSize < size)
            return 0;
        *static_cast<LOGFONTW*>(buffer) = object->font;
        return size;
    }
    if (object->kind == Kind::Bitmap)
    {
        constexpr int size = static_cast<int>(sizeof(BITMAP));
        if (!buffer)
            return size;
        if (bufferSize < size)
            return 0;
        BITMAP out{};
        out.bmWidth = object->bitmap.width;
        out.bmHeight = object->bitmap.height;
        // Four bytes per pixel, matching the 32 bits reported below, so rows need no padding: a
        // width of 10 gives 40 bytes.
        out.bmWidthBytes = object->bitmap.width * 4;
        out.bmPlanes = 1;
        out.bmBitsPixel = 32;
        *static_cast<BITMAP*>(buffer) = out;
        return size;
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ handle) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    Object* object = table.Find(handle);
    // Device contexts are not deleted this way; their handles are refused as if they were unknown.
    if (!object || object->kind == Kind::WindowDC || object->kind == Kind::MemoryDC)
    {
        InvalidHandle();
        return FALSE;
    }
    // Reports success but keeps the object, so a program may delete shared handles, such as those
    // of GetSysColorBrush, without harm to other users.
    if (object->stock)
        return TRUE;
    // A bitmap selected into a memory context stays until it is selected out.
    // A pen, brush or font may go: a context that still names it draws with
    // the stock default of that kind.
    if (object->kind == Kind::Bitmap && object->bitmap.selectedInto)
        return FALSE;
    table.Remove(handle);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    Object* object = table.Find(handle);
    if (!object)
        return 0;
    switch (object->kind)
    {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::WindowDC: return OBJ_DC;
    case Kind::MemoryDC: return OBJ_MEMDC;
    }
    return 0;
}

// An unknown index returns 0, just like black; GetSysColorBrush tells them apart by returning
// null. The colours are constants, so no lock is needed.
DWORD GetSysColor(int index) noexcept
{
    bool known = false;
    return SysColor(index, known);
}

HBRUSH GetSysColorBrush(int index) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return table.SysColorBrush(index);
}

// Sets both hooks under one lock. Passing null takes a hook away, after which LoadImageW or
// CopyImage fails with ERROR_INVALID_PARAMETER where it would have used it.
void Kr70SetImageLoader(Kr70ImageLoader loader, Kr70ImageCopier copier) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    table.loader = loader;
    table.copier = copier;
}

// Counts only what came in through Add and has not been removed, so a program that frees all it
// made gets back to its starting number.
DWORD Kr70GdiObjectCount() noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return table.LiveCount();
}

std::vector<Kr70DrawRecord> Kr70GetDrawLog(HWND window)
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    return table.Log(window);
}

void Kr70ClearDrawLog(HWND window) noexcept
{
    GdiTable& table = GdiTable::Instance();
    Threading::CMutexLock lock(table.mutex);
    table.ClearLog(window);
}

// Writes operation, rectangle and colour, then the text in quotes if there is any. The colour is
// in red, green, blue order: RGB(0, 120, 215) becomes #0078D7.
std::string Kr70FormatDrawRecord(const Kr70DrawRecord& record)
{
    char head[160];
    // The bounded print cuts the head at 159 characters if the operation name is very long; the
    // text is appended separately and is not cut.
    std::snprintf(head, sizeof head, "%s (%d,%d)-(%d,%d) #%02X%02X%02X", record.op.c_str(), record.rect.left,
                  record.rect.top, record.rect.right, record.rect.bottom, GetRValue(record.color),
                  GetGValue(record.color), GetBValue(record.color));
    std::string line = head;
    if (!record.text.empty())
    {
        line += " \"";
        for (char16_t c : record.text)
            line += c < 0x80 ? static_cast<char>(c) : '?';
        line += '"';
    }
    return line;
}
