// The picture of a window tree (see WindowSnapshot.h).
//
// Each window is drawn in the root's client coordinates: its frame by its
// styles, then its client area by the kind of control it is (the platform's
// control class, also for a library's superclass of one), then its children,
// bottom of the z-order first. Geometry and fonts follow the window system's
// fixed metrics, so that a text sits where the window system measures it.
#include "WindowSnapshot.h"

#include "PngEncoder.h"

#include "Platform/AtlHost.h"
#include "Platform/CommCtrl.h"
#include "Platform/OleAuto.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

// ---- Colours ---------------------------------------------------------------------------------
constexpr const char* kFace = "#f0f0f0";        // dialog and bar background
constexpr const char* kButtonFace = "#e1e1e1";  // push buttons, drop arrows
constexpr const char* kButtonLine = "#adadad";
constexpr const char* kFieldLine = "#7a7a7a";   // edit, combo and picker fields
constexpr const char* kText = "#000000";
constexpr const char* kGreyText = "#6d6d6d";    // disabled texts
constexpr const char* kHighlight = "#0078d7";   // selection
constexpr const char* kHighlightText = "#ffffff";
// Further family names are fallbacks for a viewer that lacks the first. Another font still takes
// the measured room, because Text writes the width of each measured text as textLength.
constexpr const char* kFont = "Segoe UI, Tahoma, Arial, sans-serif";

// A rectangle in pixels with right and bottom exclusive, as in a RECT: {0, 0, 10, 10} covers
// pixels 0 to 9 and is 10 wide. Nothing normalises it, so Width and Height can be negative; test
// Empty before relying on them.
struct Box
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    // Shared edges count as inside, so a child that exactly fills its parent needs no clip path.
    bool Inside(const Box& outer) const
    {
        return left >= outer.left && top >= outer.top && right <= outer.right && bottom <= outer.bottom;
    }
    // Boxes that do not overlap give an inverted box, not a zero one: {0, 0, 10, 10} with {20, 0,
    // 30, 10} gives {20, 0, 10, 10}, 10 wide in the negative sense. Empty answers true for it,
    // which is what the callers test.
    Box Intersect(const Box& other) const
    {
        return Box{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                   std::min(bottom, other.bottom)};
    }
    Box Offset(int dx, int dy) const { return Box{left + dx, top + dy, right + dx, bottom + dy}; }
};

// The middle of a pixel, where a one-pixel line is drawn crisp.
std::string Half(int value)
{
    // Large enough for any 32-bit int: the longest result, "-2147483647.5", has 13 characters and
    // the terminator. A value of 5 becomes "5.5".
    char text[24];
    std::snprintf(text, sizeof(text), "%.1f", value + 0.5);
    return text;
}

Box FromRect(const RECT& r)
{
    return Box{r.left, r.top, r.right, r.bottom};
}

// A font as the window system measures it (Platform/WinGdi.h): its cell from the text
// metrics, and every text's width from GetTextExtentPoint32W in that font, as the layout
// measures it.
struct Font
{
    HFONT handle = nullptr; // the window's font, or the stock DEFAULT_GUI_FONT when it has none
    // This value and the next two are what remains when the font's height is 0 or its metrics
    // cannot be read, so layout arithmetic still has a usable, non-zero cell.
    int size = 11;          // SVG font size (the character height)
    int cell = 13;          // line height
    int ascent = 10;
    bool bold = false;
};

// A memory device context of the window system to measure texts in; one per picture.
class Measure
{
public:
    // A failed creation leaves m_dc null, and the methods check for that: Width then answers 0 and
    // FontOf keeps the default cell and ascent.
    Measure() : m_dc(::CreateCompatibleDC(nullptr)) {}
    ~Measure()
    {
        // The fonts can be deleted here because Width and FontOf select the previous font back
        // before they return; a font still selected in a device context must not be deleted.
        for (HFONT font : m_fonts)
            ::DeleteObject(font);
        if (m_dc != nullptr)
            ::DeleteDC(m_dc);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // The width of `text` in `font`, in pixels (0 when it cannot be measured).
    int Width(std::u16string_view text, const Font& font) const
    {
        // Text takes a width of 0 as unknown and then leaves out textLength.
        if (text.empty() || m_dc == nullptr)
            return 0;
        // The previous object goes back right after the measurement, so that no font of a window
        // or of m_fonts stays selected in the shared device context.
        const HGDIOBJ old = ::SelectObject(m_dc, font.handle);
        SIZE size{};
        // The length is capped at 1,048,576 units before the cast to int. For a longer text the
        // answer is the width of that first part.
        const BOOL measured = ::GetTextExtentPoint32W(
            m_dc, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20)), &size);
        ::SelectObject(m_dc, old);
        return measured != FALSE ? static_cast<int>(size.cx) : 0;
    }

    // Collects what the drawing code needs to place text in the window's font: the handle for
    // measuring, the SVG size and weight from the LOGFONT, and the cell and ascent from the text
    // metrics. The handle stays owned by the window or the system and is not added to m_fonts.
    Font FontOf(HWND hwnd) const
    {
        Font font;
        font.handle = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
        LOGFONTW log{};
        // No font, or one deleted meanwhile: DEFAULT_GUI_FONT, whose 6 x 13 cell the tree view,
        // the tab control and the other controls without a font of their own lay out with.
        if (font.handle == nullptr || ::GetObjectW(font.handle, sizeof(log), &log) != sizeof(log))
            font.handle = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        // Asked again because the handle may just have been replaced by the stock font, whose data
        // is not in `log` yet.
        if (font.handle != nullptr && ::GetObjectW(font.handle, sizeof(log), &log) == sizeof(log))
        {
            // A negative lfHeight is the character height and is taken as it is: -11 gives 11. A
            // positive one is the cell height including the leading, so 2 is taken off: 13 gives
            // 11 as well. A height of 1 is held at 1, and 0 leaves the default size.
            if (log.lfHeight < 0)
                font.size = -log.lfHeight;
            else if (log.lfHeight > 0)
                font.size = std::max(1, static_cast<int>(log.lfHeight) - 2);
            font.bold = log.lfWeight >= FW_BOLD;
        }
        // The ascent matters as much as the height: SVG places text by its baseline, and Text gets
        // that by adding the ascent to the top of the cell.
        TEXTMETRICW metrics{};
        const HGDIOBJ old = m_dc != nullptr ? ::SelectObject(m_dc, font.handle) : nullptr;
        if (m_dc != nullptr && ::GetTextMetricsW(m_dc, &metrics) != FALSE && metrics.tmHeight > 0)
        {
            font.cell = static_cast<int>(metrics.tmHeight);
            font.ascent = static_cast<int>(metrics.tmAscent);
        }
        if (m_dc != nullptr)
            ::SelectObject(m_dc, old);
        return font;
    }
    // The same font in bold (a caption's), measured as the window system measures a bold font.
    Font Bold(const Font& font) const
    {
        // Without readable font data the font comes back unchanged, not marked bold, so that its
        // weight and its measured widths still agree.
        LOGFONTW log{};
        if (font.handle == nullptr || ::GetObjectW(font.handle, sizeof(log), &log) != sizeof(log))
            return font;
        log.lfWeight = FW_BOLD;
        // Size, cell and ascent are carried over from the normal font; only the weight flag and
        // the handle used for the widths change.
        Font bold = font;
        bold.bold = true;
        HFONT created = ::CreateFontIndirectW(&log);
        // The text is still drawn bold, but takes the widths of the normal font, whose handle the
        // copy keeps.
        if (created == nullptr)
            return bold;
        // Each successful call creates another font, which belongs to m_fonts until the measure is
        // destroyed. The Font returned must therefore not outlive this object.
        m_fonts.push_back(created);
        bold.handle = created;
        return bold;
    }

private:
    HDC m_dc;
    mutable std::vector<HFONT> m_fonts; // bold fonts created here, deleted with the measure
};

// ---- Text ------------------------------------------------------------------------------------
// UTF-16 to UTF-8 for XML: control characters (C0, DEL, C1) and non-characters dropped, a
// lone surrogate replaced, and the five XML specials escaped.
void AppendXml(std::string& out, std::u16string_view text)
{
    // Filtering and escaping are done on UTF-16 units and the whole is converted once at the end.
    // Both halves of a surrogate pair pass the loop unchanged and so reach the conversion side by
    // side.
    std::u16string kept;
    kept.reserve(text.size());
    for (const char16_t c : text)
    {
        // Tab, carriage return and line feed are below 0x20 too, so they vanish without a space in
        // their place: "a", tab, "b" comes out as "ab".
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF)
            continue;
        switch (c)
        {
        case u'&': kept += u"&amp;"; break;
        case u'<': kept += u"&lt;"; break;
        case u'>': kept += u"&gt;"; break;
        case u'"': kept += u"&quot;"; break;
        case u'\'': kept += u"&apos;"; break;
        default: kept += c; break;
        }
    }
    out += WideToUtf8(std::u16string_view(kept));
}

// For the titles put together in this code from ASCII words and numbers. Each byte becomes one
// UTF-16 unit, so UTF-8 text with longer sequences must not be passed here.
void AppendXml(std::string& out, std::string_view ascii)
{
    AppendXml(out, std::u16string(ascii.begin(), ascii.end()));
}

std::u16string WindowText(HWND hwnd)
{
    // A length of 0 means an empty text or a failure; both are treated as no text.
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    // One unit more than the length, for the terminator that GetWindowTextW writes.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    // The count copied decides the final length, since the announced length may be larger than the
    // text. This also removes the terminator.
    text.resize(static_cast<std::size_t>(std::clamp(copied, 0, length)));
    return text;
}

// A label as a button or static shows it: "&&" is "&", a single "&" marks the next
// character (underlined on a display) and is not shown.
std::u16string WithoutPrefix(const std::u16string& text)
{
    // For example "&Open" gives "Open", "A && B" gives "A & B", and a lone "&" at the end of the
    // text is dropped.
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Steps onto the character after the "&", which is then appended whatever it is. In "&&"
        // that is the second "&", and the loop goes on behind it, so it is not taken as a prefix
        // again.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

// The longest start of `text` that is at most `width` pixels wide in the font, with "..."
// in place of the cut part when `ellipsis` is set (SS_ENDELLIPSIS).
std::u16string Fit(const Measure& measure, const std::u16string& text, int width, const Font& font, bool ellipsis)
{
    // A text that fits whole returns here, so the dots appear only where something is cut. Text
    // that cannot be measured has width 0 and returns whole too.
    if (measure.Width(text, font) <= width)
        return text;
    // With 50 pixels and dots 9 wide, 41 remain for the text. In a space narrower than the dots
    // the room is negative, no character fits, and the result is just "...".
    const int room = ellipsis ? width - measure.Width(u"...", font) : width;
    std::size_t fits = 0;
    // Each longer start is measured as a whole, not as a sum of single characters, so the result
    // agrees with the width Text later measures for the same string.
    while (fits < text.size() && measure.Width(std::u16string_view(text).substr(0, fits + 1), font) <= room)
        ++fits;
    return ellipsis ? text.substr(0, fits) + u"..." : text.substr(0, fits);
}

// Lines of a static's text: its own line breaks, and words wrapped where the next one no
// longer fits the width (a word wider than the line is broken where it no longer fits); at
// most `maxLines` (the rest would not be seen).
std::vector<std::u16string> Wrap(const Measure& measure, std::u16string_view text, int width, const Font& font,
                                 bool wrap, std::size_t maxLines)
{
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    // The "<=" lets a text that ends in a line break yield a last empty line: "a" and a line feed
    // gives "a" and "". An empty text gives one empty line.
    while (start <= text.size() && lines.size() < maxLines)
    {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        // In a CR LF break the search stops at the line feed, which leaves the carriage return at
        // the end of the line.
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        // Each pass takes one output line off the front of `line`; what is left when it fits, or
        // when wrapping is off, is added after the loop.
        while (wrap && measure.Width(line, font) > width && lines.size() < maxLines)
        {
            // The place to cut: the last space with everything before it still within the width.
            // It stays 0 when no such space is found, and the line is then cut between characters.
            std::size_t cut = 0;
            for (std::size_t space = line.find(u' '); space != std::u16string_view::npos && space > 0;
                 space = line.find(u' ', space + 1))
            {
                // A start up to a later space is longer still, so the search can end at the first
                // one that does not fit.
                if (measure.Width(line.substr(0, space), font) > width)
                    break;
                cut = space;
            }
            if (cut == 0)
            {
                // At least one character is taken even when it is wider than the line. Otherwise a
                // very narrow window would give a cut of 0 and the loop would not move on.
                cut = 1;
                while (cut < line.size() && measure.Width(line.substr(0, cut + 1), font) <= width)
                    ++cut;
            }
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
            // The spaces at the place of the cut are swallowed, so that a continued line does not
            // begin indented.
            while (!line.empty() && line.front() == u' ')
                line.remove_prefix(1);
        }
        if (lines.size() < maxLines)
            lines.emplace_back(line);
        // Skips the line feed. After the last line `end` is the text's size, so `start` goes one
        // past it and ends the loop.
        start = end + 1;
    }
    return lines;
}

// ---- The writer ------------------------------------------------------------------------------
class Snapshot
{
public:
    explicit Snapshot(HWND root) : m_root(root)
    {
        POINT origin{0, 0};
        ::ClientToScreen(root, &origin);
        // The root's client origin on the screen. WindowBox and ClientBox subtract it, which puts
        // the root's client area at (0, 0) of the picture.
        m_origin = origin;
        // RenderWindow leaves out descendants that belong to another thread: a message sent to
        // such a window would wait until that thread handles it.
        m_thread = ::GetCurrentThreadId();
    }

    // Draws the whole tree into m_out and hands the string over. It can be called once per object,
    // since it moves m_out away and the counters and m_defs are not reset.
    std::string Render()
    {
        RECT client{};
        ::GetClientRect(m_root, &client);
        // A client rectangle begins at 0, so right and bottom are its size. At least 1 keeps the
        // document drawable when the root has no client area, as SVG does not render a width or
        // height of 0.
        const int width = std::max(1, static_cast<int>(client.right));
        const int height = std::max(1, static_cast<int>(client.bottom));
        m_out.reserve(4096);
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                 "version=\"1.1\" width=\"";
        Number(width);
        m_out += "\" height=\"";
        Number(height);
        m_out += "\" viewBox=\"0 0 ";
        Number(width);
        m_out += ' ';
        Number(height);
        m_out += "\" font-family=\"";
        m_out += kFont;
        m_out += "\">\n";
        // The pictures are known only after the tree has been drawn, so the place for <defs> is
        // remembered here and the block is inserted at the end.
        const std::size_t defsAt = m_out.size();
        Rect(Box{0, 0, width, height}, kFace, nullptr);
        // The root counts as its client area alone: its own frame and caption are not drawn.
        RenderWindow(m_root, Box{0, 0, width, height}, true);
        m_out += "</svg>\n";
        // Each picture once, used wherever it is shown.
        if (!m_defs.empty())
            m_out.insert(defsAt, "<defs>\n" + m_defs + "</defs>\n");
        return std::move(m_out);
    }

private:
    // ---- Output helpers
    void Number(int value) { m_out += std::to_string(value); }
    // Static and with the target string as a parameter, because Picture writes attributes into
    // m_defs as well as into m_out.
    static void Attribute(std::string& out, const char* name, int value)
    {
        out += ' ';
        out += name;
        out += "=\"";
        out += std::to_string(value);
        out += '"';
    }
    void Attribute(const char* name, int value) { Attribute(m_out, name, value); }
    // Inside an open <g ...: clips the group to `box` through a clip path `id` defined
    // as the group's first child; the caller closes the tag with ">".
    void ClipPath(const std::string& id, const Box& box)
    {
        // The first ">" closes the caller's "<g" tag, and the final "</clipPath" is left without
        // its ">". The one ">" the caller writes next therefore closes the group's tag when there
        // is no clip, or the clip path's end tag when there is one. Ids must be unique in the
        // document, hence the different prefixes and counters of the callers.
        m_out += " clip-path=\"url(#" + id + ")\"><clipPath id=\"" + id + "\">";
        // A clip path uses only the shape, so a fill of "none" does no harm. An empty box would
        // write no rectangle at all, and a clip path without a shape hides the whole group.
        Rect(box, nullptr, nullptr);
        m_out += "</clipPath";
    }
    void Attribute(const char* name, const char* value)
    {
        // The value is written as it is, so it must already be valid inside an XML attribute.
        // Texts that come from windows go through Title or Text, which escape them.
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        m_out += value;
        m_out += '"';
    }
    void Title(std::u16string_view text)
    {
        m_out += "<title>";
        AppendXml(m_out, text);
        m_out += "</title>";
    }
    void Title(std::string_view text)
    {
        m_out += "<title>";
        AppendXml(m_out, text);
        m_out += "</title>";
    }
    // A filled rectangle, optionally outlined (a one-pixel line inside the box).
    void Rect(const Box& box, const char* fill, const char* stroke, const char* cssClass = nullptr)
    {
        // Callers may pass an empty or inverted intersection without testing it; nothing is
        // written for it.
        if (box.Empty())
            return;
        m_out += "<rect";
        if (cssClass != nullptr)
            Attribute("class", cssClass);
        // An SVG stroke lies centred on its path, so the outline starts at half a pixel and is one
        // less in size: {0, 0, 10, 10} gives x 0.5 and width 9, and the line covers pixels 0 and
        // 9.
        if (stroke != nullptr)
        {
            m_out += " x=\"" + Half(box.left) + "\" y=\"" + Half(box.top) + "\"";
            Attribute("width", std::max(0, box.Width() - 1));
            Attribute("height", std::max(0, box.Height() - 1));
            Attribute("stroke", stroke);
        }
        else
        {
            Attribute("x", box.left);
            Attribute("y", box.top);
            Attribute("width", box.Width());
            Attribute("height", box.Height());
        }
        // "none" has to be written out, because SVG fills a shape without a fill attribute in
        // black.
        Attribute("fill", fill != nullptr ? fill : "none");
        m_out += "/>\n";
    }
    void Line(int x1, int y1, int x2, int y2, const char* stroke)
    {
        // Both ends are pixel positions inside the shape. For a box with exclusive edges the
        // callers pass right - 1 and bottom - 1.
        m_out += "<line x1=\"" + Half(x1) + "\" y1=\"" + Half(y1) + "\" x2=\"" + Half(x2) + "\" y2=\"" + Half(y2) +
                 "\"";
        Attribute("stroke", stroke);
        m_out += "/>\n";
    }
    // Coordinates in `d` are taken as they are, without the half-pixel shift of Rect and Line, and
    // a stroke is two pixels wide.
    void Path(const std::string& d, const char* fill, const char* stroke, const char* cssClass = nullptr)
    {
        m_out += "<path";
        if (cssClass != nullptr)
            Attribute("class", cssClass);
        Attribute("d", d.c_str());
        Attribute("fill", fill != nullptr ? fill : "none");
        if (stroke != nullptr)
        {
            Attribute("stroke", stroke);
            Attribute("stroke-width", 2);
        }
        m_out += "/>\n";
    }
    // Says what the `x` given to Text stands for: the left end, the middle or the right end of the
    // line.
    enum class Align
    {
        Left,
        Centre,
        Right,
    };
    // One line of text, its cell's top at `top`, as wide as the window system measures it
    // (textLength), so that it takes the room the layout gave it. Cut only where it leaves
    // `clip` (the window's edge): the part beyond is clipped, not dropped by characters.
    void Text(const std::u16string& text, int x, int top, const Font& font, const char* colour,
              Align align = Align::Left, const char* cssClass = nullptr, const Box* clip = nullptr)
    {
        if (text.empty())
            return;
        const int width = m_measure.Width(text, font);
        // Needed only to test for a cut, as the viewer aligns the text itself by text-anchor. A
        // centred text 40 wide at x 100 reaches from 80 to 120.
        const int left = align == Align::Left ? x : align == Align::Right ? x - width : x - width / 2;
        // Only the left and right ends are compared; a line that is too high for the box does not
        // get a clip path from here.
        const bool cut = clip != nullptr && (left < clip->left || left + width > clip->right);
        if (cut)
        {
            // Nothing could be seen, and ClipPath needs a box that is not empty.
            if (clip->Empty())
                return;
            m_out += "<g";
            ClipPath("t" + std::to_string(++m_clips), *clip);
            m_out += ">";
        }
        m_out += "<text";
        if (cssClass != nullptr)
            Attribute("class", cssClass);
        Attribute("x", x);
        // The y of an SVG text is its baseline: with the cell's top at 20 and an ascent of 10 it
        // is 30.
        Attribute("y", top + font.ascent);
        Attribute("font-size", font.size);
        if (font.bold)
            Attribute("font-weight", "bold");
        if (align == Align::Centre)
            Attribute("text-anchor", "middle");
        else if (align == Align::Right)
            Attribute("text-anchor", "end");
        if (width > 0)
            Attribute("textLength", width);
        Attribute("fill", colour);
        // Without this a viewer may collapse leading and repeated spaces, while the width in
        // textLength was measured with them.
        m_out += " xml:space=\"preserve\">";
        AppendXml(m_out, text);
        m_out += "</text>";
        m_out += cut ? "</g>\n" : "\n";
    }
    // A text vertically centred in the box, cut at the box's edge.
    void TextIn(const std::u16string& text, const Box& box, const Font& font, const char* colour, Align align,
                int padding = 2, const char* cssClass = nullptr)
    {
        // In a box 21 high a cell of 13 starts 4 pixels down. In a box lower than the cell the
        // offset is zero or negative, and the text sticks out.
        const int top = box.top + (box.Height() - font.cell) / 2;
        const int x = align == Align::Left    ? box.left + padding
                      : align == Align::Right ? box.right - padding
                                              : box.left + box.Width() / 2;
        // The clip is the whole box, without the padding, so a text slightly too long may use the
        // padding before it is cut.
        Text(text, x, top, font, colour, align, cssClass, &box);
    }
    Font FontOf(HWND hwnd) const { return m_measure.FontOf(hwnd); }
    std::u16string Fit(const std::u16string& text, int width, const Font& font, bool ellipsis = false) const
    {
        // The "::" is needed: without it the name would find this member and not the free
        // function.
        return ::Fit(m_measure, text, width, font, ellipsis);
    }
    // A picture of `width` x `height` pixels (COLORREF with the alpha in the high byte, top
    // row first) with its top left corner at (x, y), embedded as a PNG; each different
    // picture is defined once in <defs> and used where it is shown. False when the pixels
    // do not make a picture of that size.
    bool Picture(const std::vector<COLORREF>& pixels, int width, int height, int x, int y)
    {
        // The size is part of the PNG, so pictures of equal pixels but different shape get
        // different data and are not mixed up below.
        const std::vector<std::uint8_t> png = EncodePng(width, height, pixels);
        if (png.empty())
            return false;
        // The encoded picture itself is the key of m_pictures, so equal images share one
        // definition even when they come from different icons or lists.
        std::string data = Base64(png);
        auto found = m_pictures.find(data);
        if (found == m_pictures.end())
        {
            // Entries are never removed from the map, so its size gives a new number each time:
            // p1, p2 and so on.
            const std::string id = "p" + std::to_string(m_pictures.size() + 1);
            m_defs += "<image id=\"" + id + "\"";
            Attribute(m_defs, "width", width);
            Attribute(m_defs, "height", height);
            // The data has to be written before the next line moves it into the map.
            m_defs += " image-rendering=\"optimizeSpeed\" xlink:href=\"data:image/png;base64," + data + "\"/>\n";
            found = m_pictures.emplace(std::move(data), id).first;
        }
        m_out += "<use xlink:href=\"#" + found->second + "\"";
        Attribute("x", x);
        Attribute("y", y);
        m_out += "/>";
        return true;
    }
    // An icon or an image of an image list: its picture in the box (at the picture's size,
    // centred), titled with its resource id. Without a picture (an icon whose resource has
    // none): a square in a colour of its resource id.
    void Icon(int iconId, const std::vector<COLORREF>& pixels, int width, int height, const Box& box)
    {
        m_out += "<g class=\"icon\">";
        // A negative id marks an image without an icon resource; it gets a plain title, and grey
        // if it has to be shown as a square.
        Title(iconId < 0 ? std::string("image") : "icon " + std::to_string(iconId));
        // A picture larger than the box overhangs it evenly: 32 pixels in a box of 16 start 8 to
        // the left of it. It is neither scaled nor clipped here.
        const int x = box.left + (box.Width() - width) / 2;
        const int y = box.top + (box.Height() - height) / 2;
        if (!Picture(pixels, width, height, x, y))
        {
            static const char* const colours[] = {"#2e7d32", "#c62828", "#f9a825", "#1565c0",
                                                  "#6a1b9a", "#00838f", "#ef6c00", "#5d4037"};
            // The same id gives the same colour in every picture: 130 modulo 8 is 2, the third
            // entry. The cast is reached only for ids of 0 and above.
            const char* colour = iconId < 0 ? "#9e9e9e" : colours[static_cast<unsigned>(iconId) % std::size(colours)];
            Rect(box, colour, "#424242");
        }
        m_out += "</g>\n";
    }
    void Icon(HICON icon, int iconId, const Box& box)
    {
        int width = 0;
        int height = 0;
        // A size that cannot be read goes on as 0 x 0, and the other overload then decides between
        // picture and square.
        if (!Kr70GetIconSize(icon, &width, &height))
            width = height = 0;
        Icon(iconId, Kr70GetIconPixels(icon), width, height, box);
    }
    static bool HasImage(HIMAGELIST list, int index)
    {
        // Lets Toolbar know beforehand whether ImageOfList would find an image, so that it can
        // outline the button if not.
        return list != nullptr && index >= 0 && index < ImageList_GetImageCount(list);
    }
    void ImageOfList(HIMAGELIST list, int index, const Box& box)
    {
        // A negative index stands for no image and draws nothing, as does an index past the end of
        // the list below.
        if (list == nullptr || index < 0)
            return;
        const std::vector<Kr70ImageState> images = Kr70GetImageListImages(list);
        if (static_cast<std::size_t>(index) < images.size())
        {
            const Kr70ImageState& image = images[static_cast<std::size_t>(index)];
            Icon(image.iconId, image.pixels, image.width, image.height, box);
        }
    }
    void DownArrow(const Box& box, const char* colour)
    {
        const int cx = box.left + box.Width() / 2;
        const int cy = box.top + box.Height() / 2;
        // A triangle 8 wide and 4 high around the box's centre: for (100, 10) it goes from (96, 8)
        // to (104, 8), down to (100, 12) and back.
        Path("M" + std::to_string(cx - 4) + " " + std::to_string(cy - 2) + "h8l-4 4z", colour, nullptr);
    }

    // ---- Geometry of a window in root coordinates
    Box WindowBox(HWND hwnd) const
    {
        // The whole window with its frame, caption and scroll bars; ClientBox gives the part
        // inside them. Frame draws in the difference between the two.
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        return FromRect(r).Offset(-m_origin.x, -m_origin.y);
    }
    Box ClientBox(HWND hwnd) const
    {
        // GetClientRect answers relative to the client area's own corner, so the position has to
        // come from ClientToScreen.
        POINT origin{0, 0};
        ::ClientToScreen(hwnd, &origin);
        RECT r{};
        ::GetClientRect(hwnd, &r);
        return FromRect(r).Offset(origin.x - m_origin.x, origin.y - m_origin.y);
    }

    // What the window shows inside its frame, by its control class.
    void Content(HWND hwnd, const std::u16string& kind, DWORD style, const Box& client)
    {
        // A class that is not in the list, such as a dialog's, draws nothing of its own here; its
        // frame and its children still appear.
        const bool disabled = (style & WS_DISABLED) != 0;
        if (kind == u"Button")
            Button(hwnd, style, client, disabled);
        else if (kind == u"Static")
            Static(hwnd, style, client, disabled);
        else if (kind == u"Edit")
            Edit(hwnd, style, client, disabled);
        else if (kind == u"ComboBox")
            Combo(hwnd, client, disabled);
        else if (kind == WC_TREEVIEWW)
            Tree(hwnd, style, client);
        else if (kind == PROGRESS_CLASSW)
            Progress(hwnd, client);
        else if (kind == STATUSCLASSNAMEW)
            Status(hwnd, client);
        else if (kind == TOOLBARCLASSNAMEW)
            Toolbar(hwnd, client);
        else if (kind == WC_TABCONTROLW)
            Tabs(hwnd, client);
        else if (kind == DATETIMEPICK_CLASSW)
            DatePicker(hwnd, client, disabled);
        else if (kind == WC_IPADDRESSW)
            IpAddress(hwnd, client, disabled);
        else if (kind == TOOLTIPS_CLASSW)
            ToolTip(hwnd, client);
        else if (kind == CAxWindowClassName)
            HostedControl(hwnd, client);
    }

    // ---- A window and its descendants
    void RenderWindow(HWND hwnd, const Box& clip, bool isRoot)
    {
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
        // The style bit is enough, because the recursion does not go below a hidden window. The
        // root is drawn even while it is hidden.
        if (!isRoot && ((style & WS_VISIBLE) == 0 || ::GetWindowThreadProcessId(hwnd, nullptr) != m_thread))
            return;
        const Box window = isRoot ? ClientBox(hwnd) : WindowBox(hwnd);
        // A child shows only within its parent's visible client area, so a window wholly outside
        // it can be left out together with everything below it.
        const Box visible = window.Intersect(clip);
        if (visible.Empty())
            return;
        const Box client = ClientBox(hwnd);
        const std::u16string className = Kr70GetClassName(hwnd);
        std::u16string kind = Kr70GetControlClassName(hwnd);

        m_out += "<g";
        // Numbers run in drawing order. The same number names the window's clip path and the one
        // of a tree, so those must be built before a child is drawn and raises the counter.
        Attribute("id", ("w" + std::to_string(++m_windows)).c_str());
        // SVG groups do not cut off their content by themselves, so a window that sticks out of
        // its parent gets a clip path of its own.
        if (!window.Inside(clip))
        {
            ClipPath("c" + std::to_string(m_windows), clip);
        }
        m_out += ">";
        // The title names the window for whoever reads the picture, for example "MyButton (Button)
        // #1001 disabled". The class in brackets appears only when it differs from the window's
        // own class.
        std::u16string title = className;
        if (!kind.empty() && kind != className)
            title += u" (" + kind + u")";
        const std::string id = " #" + std::to_string(::GetDlgCtrlID(hwnd));
        title += std::u16string(id.begin(), id.end());
        if ((style & WS_DISABLED) != 0)
            title += u" disabled";
        Title(title);
        m_out += '\n';

        if (!isRoot)
            Frame(hwnd, style, window, client);
        Content(hwnd, kind, style, client);

        // Children, bottom of the z-order first, inside this window's client area.
        std::vector<HWND> children;
        // GetWindow walks from the top of the z-order down. SVG paints later elements over earlier
        // ones, so the list is gone through backwards below and the topmost child comes last.
        for (HWND child = ::GetWindow(hwnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        // The clip gets narrower with each level: a grandchild is cut by its parent and by
        // everything above it.
        const Box inner = client.Intersect(clip);
        if (!inner.Empty())
        {
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                RenderWindow(*it, inner, false);
        }
        m_out += "</g>\n";
    }

    // The frame by the window's styles, the caption with the window's text, and its own scroll bars.
    void Frame(HWND hwnd, DWORD style, const Box& window, const Box& client)
    {
        const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
        // The space left after each layer of the frame, from the outside in: a dialog or sizing
        // frame takes 3 pixels and a border 1. Each part is drawn along what the previous one
        // left.
        Box edge = window;
        if ((style & (WS_DLGFRAME | WS_THICKFRAME)) != 0)
        {
            Rect(edge, kFace, "#a0a0a0", "frame");
            edge = Box{edge.left + 3, edge.top + 3, edge.right - 3, edge.bottom - 3};
        }
        if ((style & WS_BORDER) != 0)
        {
            Rect(edge, nullptr, "#646464", "border");
            edge = Box{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
        }
        if ((exStyle & WS_EX_CLIENTEDGE) != 0)
        {
            Rect(edge, nullptr, "#a0a0a0", "client-edge");
            Rect(Box{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1}, nullptr, "#696969");
        }
        else if ((exStyle & WS_EX_STATICEDGE) != 0)
            Rect(edge, nullptr, "#a0a0a0", "static-edge");
        // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; either
        // bit alone means a frame without a caption.
        if ((style & WS_CAPTION) == WS_CAPTION)
        {
            // The caption is taken as the 19 pixels directly above the client area, because the
            // client box already begins below it.
            const Box caption{client.left, client.top - 19, client.right, client.top};
            Rect(caption, "#99b4d1", nullptr, "caption");
            const Font font = m_measure.Bold(FontOf(hwnd));
            TextIn(WindowText(hwnd), caption, font, kText, Align::Left, 4);
        }
        // A bar is shown when it takes its width from the client area (the style bit alone
        // does not say so).
        const int inset = ((style & (WS_DLGFRAME | WS_THICKFRAME)) != 0 ? 3 : 0) + ((style & WS_BORDER) != 0 ? 1 : 0) +
                          ((exStyle & WS_EX_CLIENTEDGE) != 0   ? 2
                           : (exStyle & WS_EX_STATICEDGE) != 0 ? 1
                                                               : 0);
        for (int bar : {SB_VERT, SB_HORZ})
        {
            // The space between the window's and the client area's edge, less the frame, must hold
            // a bar. With edges at 200 and 182 and an inset of 1, 17 pixels remain to compare with
            // the bar's width.
            const bool shown = bar == SB_VERT ? window.right - client.right - inset >= KR70_SCROLLBAR_WIDTH
                                              : window.bottom - client.bottom - inset >= KR70_SCROLLBAR_WIDTH;
            if ((style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0 && shown)
                ScrollBar(hwnd, bar, client);
        }
    }

    // A scroll bar of the window beside its client area, its thumb where its position is.
    void ScrollBar(HWND hwnd, int bar, const Box& client)
    {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (!::GetScrollInfo(hwnd, bar, &info))
            return;
        const bool vertical = bar == SB_VERT;
        // The track lies just outside the client area and is as long as its side, so it does not
        // reach into the corner where two bars meet.
        const Box track = vertical ? Box{client.right, client.top, client.right + KR70_SCROLLBAR_WIDTH, client.bottom}
                                   : Box{client.left, client.bottom, client.right, client.bottom + KR70_SCROLLBAR_WIDTH};
        m_out += "<g class=\"scroll-bar\">";
        Title((vertical ? "vertical scroll bar " : "horizontal scroll bar ") + std::to_string(info.nPos) + "/" +
              std::to_string(info.nMax));
        Rect(track, "#e8e8e8", nullptr);
        const int length = vertical ? track.Height() : track.Width();
        // Both ends of the range count: 0 to 99 are 100 positions. At least 1 keeps the division
        // below defined.
        const int range = std::max(1, info.nMax - info.nMin + 1);
        // The thumb's share of the track is the page's share of the range: a track of 200 with a
        // page of 20 in 100 gives 40. Without a page it is 10 long. It is held to at least 8, and
        // the inner max keeps the clamp's upper bound from falling below its lower one on a very
        // short track.
        const int thumb = std::clamp(info.nPage == 0 ? 10 : static_cast<int>(static_cast<long long>(length) *
                                                                             static_cast<int>(info.nPage) / range),
                                     8, std::max(8, length));
        // The last position that can be reached is the range less one page. With the track of 200
        // and the thumb of 40, position 40 gives 160 * 40 / 80 = 80, the middle of the free way.
        // The product is formed in 64 bits so that large ranges do not overflow.
        const int at = static_cast<int>(static_cast<long long>(length - thumb) * (info.nPos - info.nMin) /
                                        std::max(1, range - static_cast<int>(info.nPage)));
        const int start = std::clamp(at, 0, std::max(0, length - thumb));
        Rect(vertical ? Box{track.left + 2, track.top + start, track.right - 2, track.top + start + thumb}
                      : Box{track.left + start, track.top + 2, track.left + start + thumb, track.bottom - 2},
             "#c2c2c2", nullptr);
        m_out += "</g>\n";
    }

    // The mark of a check box or a radio button in the state `check`.
    void Mark(const Box& mark, bool radio, UINT check, const char* state, bool disabled, const char* colour)
    {
    if (radio)
    {
        // The mark is 13 pixels wide, so its middle is at 6.5, which Half(left + 6) gives; a
        // radius of 6 leaves room for the line.
        m_out += "<circle";
        Attribute("class", state);
        m_out += " cx=\"" + Half(mark.left + 6) + "\" cy=\"" + Half(mark.top + 6) + "\" r=\"6\"";
        Attribute("fill", disabled ? kFace : "#ffffff");
        Attribute("stroke", "#333333");
        m_out += "/>\n";
        if (check == BST_CHECKED)
        {
            m_out += "<circle cx=\"" + Half(mark.left + 6) + "\" cy=\"" + Half(mark.top + 6) + "\" r=\"3\"";
            Attribute("fill", colour);
            m_out += "/>\n";
        }
    }
    else
    {
        Rect(mark, disabled ? kFace : "#ffffff", "#333333", state);
        // From a mark at (0, 0) the tick goes (3, 6), (6, 9), (11, 3). The third state of a check
        // box is shown as a filled square of 7 pixels in its middle.
        if (check == BST_CHECKED)
            Path("M" + std::to_string(mark.left + 3) + " " + std::to_string(mark.top + 6) + "l3 3l5 -6",
                 nullptr, colour);
        else if (check == BST_INDETERMINATE)
            Rect(Box{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, colour, nullptr);
    }
    }

    void Button(HWND hwnd, DWORD style, const Box& client, bool disabled)
    {
        const Font font = FontOf(hwnd);
        const std::u16string text = WithoutPrefix(WindowText(hwnd));
        const char* colour = disabled ? kGreyText : kText;
        // The button types are numbers in the low style bits, not flags, so the masked value is
        // compared as a whole.
        const DWORD type = style & BS_TYPEMASK;
        const auto check = static_cast<UINT>(::SendMessageW(hwnd, BM_GETCHECK, 0, 0));
        switch (type)
        {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            // The mark is centred in height, as TextIn centres the label beside it. The label
            // starts at 17: 13 for the mark and a gap of 4.
            const int top = client.top + (client.Height() - 13) / 2;
            const Box mark{client.left, top, client.left + 13, top + 13};
            const char* state = check == BST_CHECKED ? (radio ? "radio checked" : "check-box checked")
                                : check == BST_INDETERMINATE ? "check-box indeterminate"
                                : radio                      ? "radio"
                                                             : "check-box";
            Mark(mark, radio, check, state, disabled, colour);
            TextIn(text, Box{client.left + 17, client.top, client.right, client.bottom}, font,
                   colour, Align::Left, 0);
            break;
        }
        case BS_GROUPBOX: {
            // The line begins half a text cell down, so that the caption sits across it: with a
            // cell of 13 it is 6 pixels below the window's top.
            const Box line{client.left, client.top + font.cell / 2, client.right, client.bottom};
            Rect(line, nullptr, "#dcdcdc", "group-box");
            const std::u16string shown = Fit(text, client.Width() - 16, font);
            if (!shown.empty())
            {
                // A patch in the background colour breaks the line behind the caption, with 2
                // pixels to spare on each side of the text that starts at 8. It has to come after
                // the outline and before the text.
                Rect(Box{client.left + 6, client.top, client.left + 10 + m_measure.Width(shown, font),
                         client.top + font.cell},
                     kFace, nullptr);
                Text(shown, client.left + 8, client.top, font, colour);
            }
            break;
        }
        // Push buttons, and any other button type without a drawing of its own.
        default: {
            const bool pushed = (::SendMessageW(hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
            const bool isDefault = type == BS_DEFPUSHBUTTON;
            Rect(client, pushed ? "#cce4f7" : kButtonFace, isDefault ? kHighlight : kButtonLine,
                 isDefault ? "push-button default" : "push-button");
            TextIn(text, client, font, colour, Align::Centre, 3);
            break;
        }
        }
    }

    // The bitmap of a static control at its size, from the top left corner
    // (centred with SS_CENTERIMAGE), cut at the window's edge.
    void StaticBitmap(HWND hwnd, DWORD style, const Box& client)
    {
        const auto bitmap = reinterpret_cast<HBITMAP>(::SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP info{};
        if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(info), &info) != static_cast<int>(sizeof(info)))
            return;
        // The bitmap's pixels at its size, from the top left corner (centred with
        // SS_CENTERIMAGE), cut at the window's edge.
        const int width = static_cast<int>(info.bmWidth);
        const int height = static_cast<int>(info.bmHeight);
        std::vector<COLORREF> pixels = Kr70GetBitmapPixels(bitmap);
        // Picture reads the high byte as alpha. A bitmap's colours may have 0 there and would
        // vanish, so each pixel is made opaque: 0x00336699 becomes 0xFF336699.
        for (COLORREF& pixel : pixels)
            pixel = (pixel & 0xFFFFFFu) | 0xFF000000u;
        const bool centred = (style & SS_CENTERIMAGE) != 0;
        const int x = centred ? client.left + (client.Width() - width) / 2 : client.left;
        const int y = centred ? client.top + (client.Height() - height) / 2 : client.top;
        const bool cut = !Box{x, y, x + width, y + height}.Inside(client);
        // The tag stays open until the ">" below, so that ClipPath can add its attribute.
        m_out += "<g class=\"bitmap\"";
        if (cut)
        {
            ClipPath("t" + std::to_string(++m_clips), client);
        }
        m_out += ">";
        Title("bitmap " + std::to_string(width) + "x" + std::to_string(height));
        // Pixels that do not make a picture are replaced by a crossed box over the whole client
        // area, so that the control's place remains visible.
        if (!Picture(pixels, width, height, x, y))
        {
            Rect(client, "#d8dee6", "#9aa5b1");
            Line(client.left, client.top, client.right - 1, client.bottom - 1, "#9aa5b1");
            Line(client.left, client.bottom - 1, client.right - 1, client.top, "#9aa5b1");
        }
        m_out += "</g>\n";
    }

    void Static(HWND hwnd, DWORD style, const Box& client, bool disabled)
    {
        // As with buttons, the type is a number in the low bits; the other SS_ styles are flags
        // beside it.
        const DWORD type = style & SS_TYPEMASK;
        if (type == SS_ICON)
        {
            const auto icon = reinterpret_cast<HICON>(::SendMessageW(hwnd, STM_GETICON, 0, 0));
            if (icon != nullptr)
            {
                // The icon's box is square, at most 32 and no larger than the client area, at its
                // top left corner.
                const int side = std::max(1, std::min({client.Width(), client.Height(), 32}));
                Icon(icon, Kr70GetIconResourceId(icon), Box{client.left, client.top, client.left + side, client.top + side});
            }
            return;
        }
        if (type == SS_BITMAP)
        {
            StaticBitmap(hwnd, style, client);
            return;
        }
        std::u16string text = WindowText(hwnd);
        if ((style & SS_NOPREFIX) == 0)
            text = WithoutPrefix(text);
        if (text.empty())
            return;
        const Font font = FontOf(hwnd);
        const char* colour = disabled ? kGreyText : kText;
        const Align align = type == SS_CENTER ? Align::Centre : type == SS_RIGHT ? Align::Right : Align::Left;
        const int x = align == Align::Left ? client.left : align == Align::Right ? client.right : client.left + client.Width() / 2;
        // For a text this style means one line centred in height, so it is not divided into lines
        // or wrapped.
        if ((style & SS_CENTERIMAGE) != 0)
        {
            TextIn((style & SS_ENDELLIPSIS) != 0 ? Fit(text, client.Width(), font, true) : text, client, font, colour,
                   align, 0);
            return;
        }
        // These three types break at words. Other types, such as SS_LEFTNOWORDWRAP, keep only the
        // breaks in the text itself.
        const bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        int top = client.top;
        // Rounded up so that a last line seen only in part is still drawn: a height of 30 with a
        // cell of 13 gives 3. The cell is above 0, as FontOf takes over only a positive height.
        const auto shownLines = static_cast<std::size_t>(std::max(1, (client.Height() + font.cell - 1) / font.cell));
        // With SS_ENDELLIPSIS a line is shortened by Fit and must not be wrapped before, or there
        // would be nothing left to shorten.
        for (const std::u16string& line :
             Wrap(m_measure, text, client.Width(), font, wrap && (style & SS_ENDELLIPSIS) == 0, shownLines))
        {
            if (top >= client.bottom)
                break;
            Text((style & SS_ENDELLIPSIS) != 0 ? Fit(line, client.Width(), font, true) : line, x, top, font, colour,
                 align, nullptr, &client);
            top += font.cell;
        }
    }

    void Edit(HWND hwnd, DWORD style, const Box& client, bool disabled)
    {
        const bool readOnly = (style & ES_READONLY) != 0;
        // The fields of an IP address control lie on the control's own background, with its
        // dots between them.
        if (Kr70GetControlClassName(::GetParent(hwnd)) != WC_IPADDRESSW)
            Rect(client, disabled || readOnly ? kFace : "#ffffff", nullptr,
                 disabled ? "edit disabled" : readOnly ? "edit read-only" : "edit");
        const Font font = FontOf(hwnd);
        std::u16string text = WindowText(hwnd);
        // A single-line edit answers this message with the index of its first visible character.
        // When "ABCDEFG" is scrolled by 3, only "DEFG" is drawn, from the field's left edge.
        const auto first = static_cast<std::size_t>(std::max<LRESULT>(0, ::SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0)));
        text.erase(0, std::min(first, text.size()));
        TextIn(text, client, font, disabled ? kGreyText : kText, Align::Left, 2, "value");
    }

    void Combo(HWND hwnd, const Box& client, bool disabled)
    {
        const Font font = FontOf(hwnd);
        // While the list is open the client area can reach below the field, so the field's height
        // is limited and the list takes the rest.
        const Box field{client.left, client.top, client.right, client.top + std::min(client.Height(), KR70_COMBO_FIELD_HEIGHT)};
        Rect(field, disabled ? kFace : "#ffffff", kFieldLine, "combo-box");
        // The arrow's button is 16 wide, one pixel inside the field's outline; in a field narrower
        // than that it begins at the field's left edge.
        const Box arrow{std::max(field.left, field.right - 17), field.top + 1, field.right - 1, field.bottom - 1};
        Rect(arrow, kButtonFace, nullptr);
        DownArrow(arrow, disabled ? kGreyText : kText);
        // CB_GETLBTEXT takes no buffer size, so the length is asked first and the buffer sized by
        // it, with one unit for the terminator. An error answer is negative and gives an empty
        // text from either message.
        const auto ItemText = [hwnd](LRESULT index) {
            const LRESULT length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
            if (length <= 0)
                return std::u16string();
            std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
            const LRESULT copied =
                ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, length)));
            return text;
        };
        // Negative when nothing is selected; the field then stays empty.
        const LRESULT selected = ::SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
        if (selected >= 0)
            TextIn(ItemText(selected), Box{field.left, field.top, arrow.left, field.bottom}, font,
                   disabled ? kGreyText : kText, Align::Left, 3, "value");
        if (::SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0) == 0)
            return;
        const LRESULT count = ::SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
        const Box list{client.left, field.bottom, client.right, client.bottom};
        Rect(list, "#ffffff", kFieldLine, "drop-list");
        for (LRESULT i = 0; i < count; ++i)
        {
            // Rows start one pixel inside the list's outline and follow each other at the fixed
            // item height.
            const Box row{list.left + 1, list.top + 1 + static_cast<int>(i) * KR70_COMBO_ITEM_HEIGHT, list.right - 1,
                          list.top + 1 + static_cast<int>(i + 1) * KR70_COMBO_ITEM_HEIGHT};
            if (row.top >= list.bottom)
                break;
            // The highlight has to be painted before the text, which lies over it in the
            // contrasting colour.
            if (i == selected)
                Rect(row, kHighlight, nullptr, "selected");
            TextIn(ItemText(i), row, font, i == selected ? kHighlightText : kText, Align::Left, 2);
        }
    }

    void Tree(HWND hwnd, DWORD style, const Box& client)
    {
        Rect(client, "#ffffff", nullptr);
        // Rows scrolled to the left begin outside the client area.
        m_out += "<g";
        // This runs before any child window is drawn, so m_windows is still the tree's own number
        // and the id is unique.
        ClipPath("tree" + std::to_string(m_windows), client);
        m_out += ">";
        TreeItems(hwnd, style, client);
        m_out += "</g>\n";
    }

    // The button that expands or collapses a tree item, centred at (cx, cy).
    void Expander(int cx, int cy, bool expanded)
    {
        // Nine pixels each way, an odd number, so that the one-pixel strokes lie exactly in the
        // middle.
        Rect(Box{cx - 4, cy - 4, cx + 5, cy + 5}, "#ffffff", "#919191", "expander");
        Line(cx - 2, cy, cx + 2, cy, "#333333");
        // The second stroke turns the minus into a plus: a collapsed item can be expanded.
        if (!expanded)
            Line(cx, cy - 2, cx, cy + 2, "#333333");
    }

    void TreeItems(HWND hwnd, DWORD style, const Box& client)
    {
        const Font font = FontOf(hwnd);
        const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(hwnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
        // Starts at the first row in the window, so items scrolled off above are not visited.
        auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
        std::vector<char16_t> buffer(1024);
        while (item != nullptr)
        {
            RECT label{};
            std::memcpy(&label, &item, sizeof(item)); // the item goes in, its rectangle comes back
            // TRUE asks for the rectangle of the label only, from which the image and the button
            // are placed to the left. The message fails for an item that has no place in the view,
            // and that ends the drawing.
            if (::SendMessageW(hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)) == 0)
                break;
            const Box row = FromRect(label).Offset(client.left, client.top);
            // Items come from top to bottom, so the rest lies below the client area as well.
            if (row.top >= client.bottom)
                break;
            TVITEMW data{};
            data.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
            data.hItem = item;
            data.stateMask = 0xFFFFFFFF;
            data.pszText = buffer.data();
            data.cchTextMax = static_cast<int>(buffer.size());
            // Emptied for each item, so that a failed query does not show the text of the item
            // before.
            buffer[0] = 0;
            ::SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
            const std::u16string text(buffer.data());
            const bool selected = (data.state & TVIS_SELECTED) != 0;
            const bool expanded = (data.state & TVIS_EXPANDED) != 0;
            // An item may announce children before any is inserted, so both the announced count
            // and a real first child make it a parent.
            const bool parent = data.cChildren > 0 ||
                                ::SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
            std::string cssClass = "tree-item";
            if (selected)
                cssClass += " selected";
            if (parent)
                cssClass += expanded ? " expanded" : " collapsed";
            m_out += "<g";
            Attribute("class", cssClass.c_str());
            m_out += '>';
            Title(text);
            int left = row.left;
            if (images != nullptr)
            {
                // The image takes the 16 pixels directly left of the label, and the button then
                // goes left of the image.
                left -= 16;
                ImageOfList(images, selected ? data.iSelectedImage : data.iImage,
                            Box{left, row.top, left + 16, row.top + 16});
            }
            // The button is 9 wide and centred 10 left of `left`, so its left edge is at left -
            // 14: for 30 it covers 16 to 24. It is left out where that edge would fall outside the
            // client area.
            if (parent && (style & TVS_HASBUTTONS) != 0 && left - 14 >= client.left)
                Expander(left - 10, row.top + row.Height() / 2, expanded);
            if (selected)
                Rect(row, kHighlight, nullptr, "selection");
            // The label is cut where the tree's client area ends, not at its item rectangle.
            TextIn(text, Box{row.left, row.top, client.right, row.bottom}, font,
                   selected ? kHighlightText : kText, Align::Left, 2);
            m_out += "</g>\n";
            // The next item whose ancestors are expanded. It need not lie within the window, which
            // is why the loop tests the bottom edge itself.
            item = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
        }
    }

    void Progress(HWND hwnd, const Box& client)
    {
        PBRANGE range{0, 100};
        ::SendMessageW(hwnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        const auto position = static_cast<int>(::SendMessageW(hwnd, PBM_GETPOS, 0, 0));
        m_out += "<g class=\"progress\">";
        Title("position " + std::to_string(position) + " of " + std::to_string(range.iLow) + ".." +
              std::to_string(range.iHigh));
        Rect(client, "#e6e6e6", "#bcbcbc");
        // At least 1, so that a range without extent does not divide by zero. The position is then
        // held within the range, as it may lie outside it.
        const long long span = std::max(1, range.iHigh - range.iLow);
        const long long done = std::clamp<long long>(position - range.iLow, 0, span);
        // Computed in 64 bits and inside the one-pixel outline: a client width of 102, range 0 to
        // 200 and position 50 give 100 * 50 / 200 = 25 pixels.
        const int width = static_cast<int>((client.Width() - 2) * done / span);
        Rect(Box{client.left + 1, client.top + 1, client.left + 1 + width, client.bottom - 1}, "#06b025", nullptr,
             "progress-bar");
        m_out += "</g>\n";
    }

    void Status(HWND hwnd, const Box& client)
    {
        Rect(client, kFace, nullptr, "status-bar");
        const Font font = FontOf(hwnd);
        // Texts and tips from the bar's state: SB_GETTEXTW has no buffer size, and a pane's
        // text may be longer than its length answer can say.
        const std::vector<Kr70StatusPaneState> panes = Kr70GetStatusPanes(hwnd);
        for (std::size_t i = 0; i < panes.size(); ++i)
        {
            const Kr70StatusPaneState& state = panes[i];
            RECT r{};
            if (::SendMessageW(hwnd, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r)) == 0)
                continue;
            const Box pane = FromRect(r).Offset(client.left, client.top).Intersect(client);
            // The high word of the answer holds the pane's drawing flags, which decide on the
            // border below; the length in the low word is not used.
            const LRESULT info = ::SendMessageW(hwnd, SB_GETTEXTLENGTHW, i, 0);
            const std::string name = "pane " + std::to_string(i);
            m_out += "<g class=\"status-pane\">";
            // The first of tip, text and pane number that says something, so that an empty pane
            // can be found in the picture too.
            Title(!state.tip.empty()    ? state.tip
                  : !state.text.empty() ? state.text
                                        : std::u16string(name.begin(), name.end()));
            if ((HIWORD(info) & SBT_NOBORDERS) == 0)
                Rect(pane, nullptr, "#c8c8c8");
            int left = pane.left + 2;
            if (state.icon != nullptr)
            {
                const int top = pane.top + (pane.Height() - 16) / 2;
                Icon(state.icon, state.iconId, Box{left, top, left + 16, top + 16});
                // The text moves right by the icon's 16 pixels and a gap of 2.
                left += 18;
            }
            TextIn(state.text, Box{left, pane.top, pane.right, pane.bottom}, font, kText, Align::Left, 2, "value");
            m_out += "</g>\n";
        }
    }

    void Toolbar(HWND hwnd, const Box& client)
    {
        Rect(client, kFace, nullptr, "toolbar");
        const Font font = FontOf(hwnd);
        const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(hwnd, TB_GETIMAGELIST, 0, 0));
        const std::vector<Kr70ToolbarButtonState> buttons = Kr70GetToolbarButtons(hwnd);
        for (std::size_t i = 0; i < buttons.size(); ++i)
        {
            const Kr70ToolbarButtonState& button = buttons[i];
            if ((button.state & TBSTATE_HIDDEN) != 0)
                continue;
            const Box box = FromRect(button.rect).Offset(client.left, client.top);
            // A separator has neither text nor image; it is shown as a line in the middle of its
            // room.
            if ((button.style & BTNS_SEP) != 0)
            {
                Line(box.left + box.Width() / 2, box.top + 2, box.left + box.Width() / 2, box.bottom - 3, "#c8c8c8");
                continue;
            }
            TBBUTTON data{};
            std::u16string text;
            // A negative string index means that the button has no text.
            if (::SendMessageW(hwnd, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&data)) != 0 && data.iString >= 0)
            {
                std::vector<char16_t> buffer(256, u'\0');
                const LRESULT length = ::SendMessageW(hwnd, TB_GETSTRINGW,
                                                      MAKEWPARAM(static_cast<WORD>(buffer.size()), data.iString),
                                                      reinterpret_cast<LPARAM>(buffer.data()));
                // The buffer holds 256 units with the terminator, so at most 255 are taken
                // whatever length is answered.
                if (length > 0)
                    text.assign(buffer.data(), static_cast<std::size_t>(std::min<LRESULT>(length, 255)));
            }
            const bool enabled = (button.state & TBSTATE_ENABLED) != 0;
            const bool checked = (button.state & TBSTATE_CHECKED) != 0;
            std::string cssClass = "tool-button";
            if (checked)
                cssClass += " checked";
            if (!enabled)
                cssClass += " disabled";
            m_out += "<g";
            Attribute("class", cssClass.c_str());
            // Fades the whole group, image and text alike, so no separate grey colours are needed
            // here.
            if (!enabled)
                Attribute("opacity", "0.4");
            m_out += '>';
            const std::string command = "#" + std::to_string(button.command);
            Title(!button.tip.empty() ? button.tip : !text.empty() ? text : std::u16string(command.begin(), command.end()));
            if (checked || (button.state & TBSTATE_PRESSED) != 0)
                Rect(box, "#cce8ff", "#99d1ff");
            const int side = std::min(16, box.Height());
            // An image alone is centred: in a button 22 high it starts 3 pixels down. With a text
            // it moves up to 2 pixels from the top and the text takes the room below.
            const int top = text.empty() ? box.top + (box.Height() - side) / 2 : box.top + 2;
            const int left = box.left + (box.Width() - side) / 2;
            // Without an image the button gets an outline, as otherwise its place would be blank.
            if (!HasImage(images, button.image))
                Rect(Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, nullptr, kButtonLine);
            ImageOfList(images, button.image, Box{left, top, left + side, top + side});
            if (!text.empty())
                TextIn(text, Box{box.left, top + side, box.right, box.bottom}, font, kText, Align::Centre, 1);
            m_out += "</g>\n";
        }
    }

    void Tabs(HWND hwnd, const Box& client)
    {
        const Font font = FontOf(hwnd);
        // TCM_ADJUSTRECT with FALSE turns the control's whole area into the area for the page's
        // content, below the tabs.
        RECT display{0, 0, client.Width(), client.Height()};
        ::SendMessageW(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        Box body = FromRect(display).Offset(client.left, client.top);
        // Widened by 2 pixels so that the page's border lies around the content and not on it, but
        // kept within the control.
        body = Box{body.left - 2, body.top - 2, body.right + 2, body.bottom + 2}.Intersect(client);
        Rect(body, "#ffffff", kButtonLine, "tab-page");
        const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(hwnd, TCM_GETIMAGELIST, 0, 0));
        const auto count = static_cast<int>(::SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0));
        const auto current = static_cast<int>(::SendMessageW(hwnd, TCM_GETCURSEL, 0, 0));
        std::vector<char16_t> buffer(256);
        for (int i = 0; i < count; ++i)
        {
            RECT r{};
            if (::SendMessageW(hwnd, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == 0)
                continue;
            Box tab = FromRect(r).Offset(client.left, client.top);
            TCITEMW data{};
            data.mask = TCIF_TEXT | TCIF_IMAGE;
            data.pszText = buffer.data();
            data.cchTextMax = static_cast<int>(buffer.size());
            // Preset to no image, so that a query that fails does not show the list's first one.
            data.iImage = -1;
            buffer[0] = 0;
            ::SendMessageW(hwnd, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&data));
            const std::u16string text(buffer.data());
            const bool selected = i == current;
            // The selected tab is drawn larger and reaches a pixel further down towards the page.
            // The page was drawn before the tabs, so the tab covers it where they overlap.
            if (selected)
                tab = Box{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
            m_out += "<g";
            Attribute("class", selected ? "tab selected" : "tab");
            m_out += '>';
            Title(text);
            Rect(tab, selected ? "#ffffff" : kFace, kButtonLine);
            Box label = tab;
            if (data.iImage >= 0 && images != nullptr)
            {
                const int top = tab.top + (tab.Height() - 16) / 2;
                ImageOfList(images, data.iImage, Box{tab.left + 3, top, tab.left + 19, top + 16});
                // The image covers 3 to 19 in the tab; the text is centred in what remains to the
                // right.
                label.left += 16;
            }
            TextIn(text, label, font, kText, Align::Centre, 3);
            m_out += "</g>\n";
        }
    }

    void DatePicker(HWND hwnd, const Box& client, bool disabled)
    {
        const Font font = FontOf(hwnd);
        Rect(client, disabled ? kFace : "#ffffff", kFieldLine, "date-picker");
        const Box arrow{std::max(client.left, client.right - 17), client.top + 1, client.right - 1, client.bottom - 1};
        Rect(arrow, kButtonFace, nullptr);
        DownArrow(arrow, disabled ? kGreyText : kText);
        SYSTEMTIME time{};
        // A picker can also stand at no date; then only the empty field and its arrow are shown.
        if (::SendMessageW(hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
            return;
        char text[16];
        // The remainders hold the fields to 4, 2 and 2 digits, so the text is ten characters and
        // the terminator at most. The order is year, month, day, whatever format the picker itself
        // displays.
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u", static_cast<unsigned>(time.wYear) % 10000u,
                      static_cast<unsigned>(time.wMonth) % 100u, static_cast<unsigned>(time.wDay) % 100u);
        const std::string date(text);
        TextIn(std::u16string(date.begin(), date.end()), Box{client.left, client.top, arrow.left, client.bottom}, font,
               disabled ? kGreyText : kText, Align::Left, 3, "value");
    }

    void IpAddress(HWND hwnd, const Box& client, bool disabled)
    {
        Rect(client, disabled ? kFace : "#ffffff", nullptr, "ip-address");
        const Font font = FontOf(hwnd);
        // Four fields have three dots between them, so one is drawn for each field but the last,
        // at the right end of its box. The fields are children and are drawn later; Edit leaves
        // out their background, which would cover the dots.
        for (int field = 0; field < 3; ++field)
        {
            HWND edit = ::GetDlgItem(hwnd, field);
            if (edit == nullptr)
                continue;
            const Box box = WindowBox(edit);
            Text(u".", box.right - 3, box.top + (box.Height() - font.cell) / 2, font, disabled ? kGreyText : kText,
                 Align::Left, "separator");
        }
    }

    // A COM control in its host window draws itself, which nothing here can show: its place,
    // named by the host's text (the control's class id or ProgID).
    void HostedControl(HWND hwnd, const Box& client)
    {
        // Only the control's own drawing is replaced by this box; child windows it has are still
        // drawn over it by RenderWindow.
        m_out += "<g class=\"hosted-control\">";
        const std::u16string name = WindowText(hwnd);
        Title(name.empty() ? u"hosted control" : u"hosted control " + name);
        Rect(client, "#ffffff", "#c8c8c8");
        Line(client.left, client.top, client.right - 1, client.bottom - 1, "#e0e0e0");
        Line(client.left, client.bottom - 1, client.right - 1, client.top, "#e0e0e0");
        m_out += "</g>\n";
    }

    void ToolTip(HWND hwnd, const Box& client)
    {
        Kr70ToolTipState state;
        // A tool tip that is not being shown at the moment leaves nothing in the picture.
        if (!Kr70GetToolTipState(hwnd, &state) || !state.shown)
            return;
        Rect(client, "#ffffe1", "#767676", "tooltip");
        TextIn(state.shownText, client, FontOf(hwnd), kText, Align::Left, 3);
    }

    HWND m_root;
    POINT m_origin{};
    DWORD m_thread = 0;
    int m_windows = 0;
    // Shared by Text and StaticBitmap, whose clip paths have the same prefix and would otherwise
    // get equal ids.
    int m_clips = 0;
    std::string m_defs;                         // the pictures, once each
    std::map<std::string, std::string> m_pictures; // base64 PNG -> id in m_defs
    Measure m_measure;
    std::string m_out;
};

} // namespace

// Returns the whole SVG document, or an empty string for a null or destroyed window and for one of
// another thread. A drawn document is never empty, so callers can take empty as failure.
std::string RenderWindowSnapshot(HWND root)
{
    if (root == nullptr || !::IsWindow(root) || ::GetWindowThreadProcessId(root, nullptr) != ::GetCurrentThreadId())
        return {};
    return Snapshot(root).Render();
}

// Renders first and opens the file only afterwards, so a window that cannot be drawn leaves an
// existing file as it was. Each failure puts its reason in `error`, unless that is null, and gives
// false.
bool WriteWindowSnapshot(HWND root, const std::string& path, std::string* error)
{
    const auto fail = [error](std::string reason) {
        if (error != nullptr)
            *error = std::move(reason);
        return false;
    };
    const std::string svg = RenderWindowSnapshot(root);
    if (svg.empty())
        return fail("the window snapshot needs a window of the calling thread");
    // Opened without blocking and emptied only once it is known to be a
    // regular file; every write checked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // Opening a pipe that nobody reads fails here at once because of O_NONBLOCK, where a plain
    // open would wait.
    if (fd < 0)
        return fail("cannot write the window snapshot '" + path + "': " + std::strerror(errno));
    struct stat status{};
    std::string problem;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        problem = "it is no regular file";
    else if (::ftruncate(fd, 0) != 0)
        problem = std::strerror(errno);
    // A write may take only part of the data, so the loop goes on from `done`. It is skipped when
    // the checks above found a problem.
    for (std::size_t done = 0; problem.empty() && done < svg.size();)
    {
        const ssize_t n = ::write(fd, svg.data() + done, svg.size() - done);
        // Interrupted by a signal before anything was written; the same part is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is treated as an input/output error, as repeating it could go
        // on without end.
        if (n <= 0)
            problem = n == 0 ? std::strerror(EIO) : std::strerror(errno);
        else
            done += static_cast<std::size_t>(n);
    }
    // Closed in every case, and an error at this point counts too, since some file systems report
    // a failed write only then. The first problem found is the one reported.
    if (::close(fd) != 0 && problem.empty())
        problem = std::strerror(errno);
    if (!problem.empty())
        return fail("cannot write the window snapshot '" + path + "': " + problem);
    return true;
}

// For step 3 "step%d.svg" gives "step3.svg" and "100%%-%d" gives "100%-3". A pattern without "%d"
// gives the same path for each step, so a later picture replaces the earlier one.
std::string WindowSnapshotPath(const std::string& pattern, int step)
{
    std::string path;
    path.reserve(pattern.size() + 8);
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        // Only "%d" and "%%" have a meaning. Any other "%", also one at the end, is copied as it
        // is; the pattern does not go to printf, so it cannot ask for arguments that are not
        // there.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd')
        {
            path += std::to_string(step);
            ++i;
        }
        else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%')
        {
            path += '%';
            ++i;
        }
        else
            path += pattern[i];
    }
    return path;
}
