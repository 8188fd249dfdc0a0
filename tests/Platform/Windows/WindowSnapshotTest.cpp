// The picture of a window tree (tools/TestFrame/WindowSnapshot.h): a small
// dialog of the platform's controls is rendered, the SVG parsed with libxml2,
// and the elements a person would look for are checked at their places.
#include "tools/TestFrame/WindowSnapshot.h"

#include "Platform/CommCtrl.h"
#include "Platform/OleAuto.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/WinUser.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// ---- The embedded pictures -------------------------------------------------------------------
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xAABBGGRR, top row first
    std::string error;                 // why the picture could not be read
};

std::vector<std::uint8_t> FromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            return {};
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFFu));
        }
    }
    return out;
}

// The picture as libpng reads it back: the file must be 8-bit RGBA (colour type 6), and every
// check of the reader (chunk CRCs, the zlib stream and its Adler-32, the row filters) passes.
Picture ReadPng(const std::vector<std::uint8_t>& png)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0)
    {
        picture.error = std::string("libpng does not read it: ") + image.message;
        return picture;
    }
    if (image.format != PNG_FORMAT_RGBA)
    {
        png_image_free(&image);
        picture.error = "not 8-bit RGBA";
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0)
    {
        picture.error = std::string("libpng does not read its pixels: ") + image.message;
        return picture;
    }
    for (std::size_t at = 0; at + 4 <= rgba.size(); at += 4)
        picture.pixels.push_back(rgba[at] | (static_cast<std::uint32_t>(rgba[at + 1]) << 8) |
                                 (static_cast<std::uint32_t>(rgba[at + 2]) << 16) |
                                 (static_cast<std::uint32_t>(rgba[at + 3]) << 24));
    return picture;
}

// ---- The parsed picture ------------------------------------------------------------------------
std::string Attr(xmlNode* node, const char* name);
struct XmlDocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

class Svg
{
public:
    explicit Svg(const std::string& text)
        : m_doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "snapshot.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING))
    {
    }
    bool WellFormed() const { return m_doc != nullptr; }
    xmlNode* Root() const { return xmlDocGetRootElement(m_doc.get()); }

    // Elements matching an XPath expression; "s:" is the SVG namespace.
    std::vector<xmlNode*> All(const std::string& path) const
    {
        std::vector<xmlNode*> out;
        if (!m_doc)
            return out;
        xmlXPathContext* context = xmlXPathNewContext(m_doc.get());
        xmlXPathRegisterNs(context, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
        xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST path.c_str(), context);
        if (result != nullptr && result->nodesetval != nullptr)
        {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i)
                out.push_back(result->nodesetval->nodeTab[i]);
        }
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return out;
    }
    xmlNode* One(const std::string& path) const
    {
        const std::vector<xmlNode*> found = All(path);
        return found.size() == 1 ? found[0] : nullptr;
    }
    // The picture a <use> element shows: the <image> it names, its data: URI read as a PNG.
    Picture PictureOf(xmlNode* use) const
    {
        Picture none;
        if (use == nullptr)
        {
            none.error = "no <use>";
            return none;
        }
        xmlChar* href = xmlGetNsProp(use, BAD_CAST "href", BAD_CAST "http://www.w3.org/1999/xlink");
        const std::string target = href != nullptr ? reinterpret_cast<const char*>(href) : "";
        xmlFree(href);
        xmlNode* image = target.size() > 1 ? One("//s:defs/s:image[@id='" + target.substr(1) + "']") : nullptr;
        if (image == nullptr)
        {
            none.error = "no <image> for '" + target + "'";
            return none;
        }
        xmlChar* data = xmlGetNsProp(image, BAD_CAST "href", BAD_CAST "http://www.w3.org/1999/xlink");
        const std::string uri = data != nullptr ? reinterpret_cast<const char*>(data) : "";
        xmlFree(data);
        const std::string prefix = "data:image/png;base64,";
        if (uri.rfind(prefix, 0) != 0)
        {
            none.error = "not a PNG data URI";
            return none;
        }
        Picture picture = ReadPng(FromBase64(uri.substr(prefix.size())));
        if (picture.error.empty() && (Attr(image, "width") != std::to_string(picture.width) ||
                                      Attr(image, "height") != std::to_string(picture.height)))
            picture.error = "the <image> is not as large as its picture";
        return picture;
    }

private:
    std::unique_ptr<xmlDoc, XmlDocFree> m_doc;
};

std::string Attr(xmlNode* node, const char* name)
{
    if (node == nullptr)
        return {};
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string out = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

double Num(xmlNode* node, const char* name)
{
    const std::string value = Attr(node, name);
    return value.empty() ? -1e9 : std::stod(value);
}

std::string Content(xmlNode* node)
{
    if (node == nullptr)
        return {};
    xmlChar* value = xmlNodeGetContent(node);
    std::string out = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// An XPath string literal for any text (concat of quoted pieces).
std::string Literal(const std::string& text)
{
    if (text.find('"') == std::string::npos)
        return "\"" + text + "\"";
    std::string out = "concat(";
    std::size_t start = 0;
    while (true)
    {
        const std::size_t quote = text.find('"', start);
        out += "\"" + text.substr(start, quote - start) + "\"";
        if (quote == std::string::npos)
            break;
        out += ",'\"',";
        start = quote + 1;
    }
    return out + ")";
}

// The <text> elements whose content is `text`.
std::string TextPath(const std::string& text)
{
    return "//s:text[.=" + Literal(text) + "]";
}

// ---- The window tree ---------------------------------------------------------------------------
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LPCWSTR PlainClass()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = u"Kr70SnapshotPanel";
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? u"Kr70SnapshotPanel" : nullptr;
}

// A library's superclass of the button class: what it leaves goes to the button's procedure.
WNDPROC g_buttonProc = nullptr;
LRESULT CALLBACK SuperButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(g_buttonProc, hwnd, message, wParam, lParam);
}

LPCWSTR SuperButtonClass()
{
    static const bool registered = [] {
        WNDCLASSEXW button{};
        button.cbSize = sizeof(button);
        if (!GetClassInfoExW(nullptr, u"Button", &button))
            return false;
        g_buttonProc = button.lpfnWndProc;
        WNDCLASSEXW wc = button;
        wc.lpfnWndProc = &SuperButtonProc;
        wc.lpszClassName = u"Kr70SnapshotSuperButton";
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? u"Kr70SnapshotSuperButton" : nullptr;
}

constexpr int kEdit = 101;
constexpr int kTree = 102;

class WindowSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A captioned, bordered top-level window away from the screen's corner: the picture
        // is its client area, so every place below is relative to the client's origin.
        m_root = CreateWindowExW(0, PlainClass(), u"Snapshot", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 50, 520,
                                 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_root, nullptr);
        m_font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
    }
    void TearDown() override
    {
        if (m_root != nullptr)
            DestroyWindow(m_root);
        if (m_font != nullptr)
            DeleteObject(m_font);
    }

    HWND Child(LPCWSTR className, LPCWSTR text, DWORD style, int id, RECT r, HWND parent = nullptr, DWORD exStyle = 0)
    {
        HWND hwnd = CreateWindowExW(exStyle, className, text, WS_CHILD | style, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, parent != nullptr ? parent : m_root,
                                    reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }

    // The dialog: a label in a 16-pixel font, edits, buttons, a combo box, a tree, a
    // progress bar, a status bar, a tab control, a date picker and a toolbar.
    void BuildDialog()
    {
        HWND label = Child(u"Static", u"&Pressure:", WS_VISIBLE, 100, {10, 40, 98, 60});
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        Child(u"Edit", u"12.5 bar", WS_VISIBLE, kEdit, {100, 38, 260, 60}, nullptr, WS_EX_CLIENTEDGE);
        Child(u"Edit", u"read only", WS_VISIBLE | ES_READONLY, 103, {270, 38, 370, 60});
        Child(u"Edit", u"disabled", WS_VISIBLE | WS_DISABLED, 104, {380, 38, 480, 60});
        Child(u"Button", u"&Apply", WS_VISIBLE | BS_PUSHBUTTON, 105, {10, 70, 90, 94});
        HWND check = Child(u"Button", u"Damping on", WS_VISIBLE | BS_AUTOCHECKBOX, 106, {100, 70, 220, 94});
        SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
        Child(u"Button", u"Off", WS_VISIBLE | BS_AUTOCHECKBOX, 107, {230, 70, 300, 94});
        Child(u"Button", u"Output", WS_VISIBLE | BS_GROUPBOX, 114, {10, 296, 250, 336});
        HWND radio = Child(u"Button", u"4-20 mA", WS_VISIBLE | BS_AUTORADIOBUTTON, 115, {20, 312, 120, 330});
        SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
        HWND ip = Child(WC_IPADDRESSW, u"", WS_VISIBLE, 116, {300, 270, 450, 290}, nullptr, WS_EX_CLIENTEDGE);
        SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 0, 7));
        HWND combo = Child(u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST, 108, {310, 70, 470, 90});
        for (const char16_t* unit : {u"kPa", u"bar", u"psi"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
        SendMessageW(combo, CB_SETCURSEL, 1, 0);

        HWND tree = Child(WC_TREEVIEWW, u"", WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, kTree,
                          {10, 100, 210, 260}, nullptr, WS_EX_CLIENTEDGE);
        const auto insert = [tree](HTREEITEM parent, const char16_t* text) {
            TVINSERTSTRUCTW data{};
            data.hParent = parent;
            data.hInsertAfter = TVI_LAST;
            data.item.mask = TVIF_TEXT;
            data.item.pszText = const_cast<LPWSTR>(text);
            return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&data)));
        };
        HTREEITEM device = insert(TVI_ROOT, u"Device");
        HTREEITEM settings = insert(device, u"Settings");
        insert(device, u"Diagnosis");
        HTREEITEM closed = insert(TVI_ROOT, u"Service");
        insert(closed, u"Zero trim");
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(device));
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(settings));

        HWND progress = Child(PROGRESS_CLASSW, u"", WS_VISIBLE, 109, {220, 100, 422, 116});
        SendMessageW(progress, PBM_SETRANGE32, 0, 200);
        SendMessageW(progress, PBM_SETPOS, 50, 0);

        HWND tabs = Child(WC_TABCONTROLW, u"", WS_VISIBLE, 110, {220, 130, 500, 250});
        for (const char16_t* page : {u"Values", u"Limits"})
        {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(page);
            SendMessageW(tabs, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
        }
        SendMessageW(tabs, TCM_SETCURSEL, 1, 0);

        HWND date = Child(DATETIMEPICK_CLASSW, u"", WS_VISIBLE, 111, {10, 270, 130, 290});
        SYSTEMTIME time{};
        time.wYear = 2026;
        time.wMonth = 12;
        time.wDay = 13;
        SendMessageW(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));

        HWND toolbar = Child(TOOLBARCLASSNAMEW, u"", WS_VISIBLE | TBSTYLE_TOOLTIPS, 112, {0, 0, 520, 26});
        SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Print\0Help\0"));
        TBBUTTON buttons[2]{};
        buttons[0].idCommand = 7001;
        buttons[0].fsState = TBSTATE_ENABLED;
        buttons[0].dwData = 0;
        buttons[0].iString = -1;
        buttons[1].idCommand = 7002;
        buttons[1].fsState = 0;
        buttons[1].dwData = 1;
        buttons[1].iString = -1;
        SendMessageW(toolbar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));

        HWND status = Child(STATUSCLASSNAMEW, u"", WS_VISIBLE, 113, {0, 340, 520, 362});
        const int edges[] = {200, -1};
        SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
        SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Connected"));
        SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"KR70 online"));
    }

    // A status bar along the bottom, parted at 100, with `icon` in its second part.
    HWND IconStatusBar(int id, HICON icon)
    {
        HWND status = Child(STATUSCLASSNAMEW, u"", WS_VISIBLE, id, {0, 300, 500, 322});
        const int edges[] = {100, -1};
        SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
        SendMessageW(status, SB_SETICON, 1, reinterpret_cast<LPARAM>(icon));
        return status;
    }

    // A toolbar along the top with one enabled button (command 7001) showing picture 1 of `list`.
    HWND ImageToolbar(int id, HIMAGELIST list)
    {
        HWND toolbar = Child(TOOLBARCLASSNAMEW, u"", WS_VISIBLE, id, {0, 0, 500, 26});
        SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
        TBBUTTON button{};
        button.iBitmap = 1;
        button.idCommand = 7001;
        button.fsState = TBSTATE_ENABLED;
        button.iString = -1;
        SendMessageW(toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
        return toolbar;
    }

    // A tree with one root item "Device" showing picture 0 of `list`, `selectedImage` when selected.
    HWND ImageTree(int id, HIMAGELIST list, int selectedImage)
    {
        HWND tree = Child(WC_TREEVIEWW, u"", WS_VISIBLE, id, {0, 60, 200, 200});
        SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
        TVINSERTSTRUCTW item{};
        item.hParent = TVI_ROOT;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.item.pszText = const_cast<LPWSTR>(u"Device");
        item.item.iImage = 0;
        item.item.iSelectedImage = selectedImage;
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return tree;
    }

    // A window's rectangle relative to the root's client area.
    RECT InRoot(HWND hwnd) const
    {
        RECT r{};
        GetWindowRect(hwnd, &r);
        POINT origin{0, 0};
        ClientToScreen(m_root, &origin);
        OffsetRect(&r, -origin.x, -origin.y);
        return r;
    }

    HWND m_root = nullptr;
    HFONT m_font = nullptr;
};

TEST_F(WindowSnapshotTest, IsAValidSvgDocumentAsLargeAsTheRootsClientAreaWithATitlePerWindow)
{
    BuildDialog();
    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    EXPECT_STREQ(reinterpret_cast<const char*>(svg.Root()->name), "svg");
    ASSERT_NE(svg.Root()->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(svg.Root()->ns->href), "http://www.w3.org/2000/svg");
    RECT client{};
    GetClientRect(m_root, &client);
    EXPECT_EQ(Attr(svg.Root(), "width"), std::to_string(client.right));
    EXPECT_EQ(Attr(svg.Root(), "height"), std::to_string(client.bottom));
    EXPECT_EQ(Attr(svg.Root(), "viewBox"), "0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    EXPECT_EQ(Attr(svg.Root(), "version"), "1.1");

    // One group per window, named by its class and id: the root, its 17 children and the
    // IP address control's four fields.
    EXPECT_EQ(svg.All("//s:g[starts-with(@id,'w')]").size(), 22u);
    EXPECT_NE(svg.One("//s:g/s:title[.='Edit #101']"), nullptr);
    EXPECT_NE(svg.One("//s:g/s:title[.='SysTreeView32 #102']"), nullptr);
    EXPECT_NE(svg.One("//s:g/s:title[.='Edit #104 disabled']"), nullptr);
    // The caption of the top-level window is not part of its client area.
    EXPECT_TRUE(svg.All(TextPath("Snapshot")).empty());
}

TEST_F(WindowSnapshotTest, DrawsEachControlsStateAtItsPlace)
{
    BuildDialog();
    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;

    // A text sits inside its window's rectangle, in the window's font size.
    struct Case
    {
        const char* text;
        int id;
        const char* fontSize;
    };
    const Case cases[] = {
        {"Pressure:", 100, "16"},  // the static, its prefix character not shown
        {"12.5 bar", kEdit, "11"}, // the edit's value
        {"Apply", 105, "11"},
        {"Damping on", 106, "11"},
        {"bar", 108, "11"},        // the combo box's selected item
        {"Limits", 110, "11"},     // a tab
        {"2026-12-13", 111, "11"}, // the date picker's date
        {"Output", 114, "11"},     // the group box's label
        {"4-20 mA", 115, "11"},
        {"192", 116, "11"},        // the IP address's first field
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        xmlNode* node = svg.One(TextPath(c.text));
        ASSERT_NE(node, nullptr) << text;
        const RECT r = InRoot(GetDlgItem(m_root, c.id));
        EXPECT_GE(Num(node, "x"), r.left);
        EXPECT_LT(Num(node, "x"), r.right);
        EXPECT_GT(Num(node, "y"), r.top);
        EXPECT_LE(Num(node, "y"), r.bottom);
        EXPECT_EQ(Attr(node, "font-size"), c.fontSize);
    }

    // Edits: white when editable, greyed when read-only or disabled (a disabled one's text too).
    EXPECT_EQ(Attr(svg.One("//s:rect[@class='edit']"), "fill"), "#ffffff");
    EXPECT_EQ(Attr(svg.One("//s:rect[@class='edit read-only']"), "fill"), "#f0f0f0");
    EXPECT_EQ(Attr(svg.One("//s:rect[@class='edit disabled']"), "fill"), "#f0f0f0");
    EXPECT_EQ(Attr(svg.One(TextPath("disabled")), "fill"), "#6d6d6d");
    EXPECT_EQ(Attr(svg.One(TextPath("read only")), "fill"), "#000000");

    // The check boxes: one checked with its mark, one not; the radio button checked; the
    // group box's frame; the IP address's four fields with three dots between them.
    EXPECT_EQ(svg.All("//s:rect[@class='check-box checked']").size(), 1u);
    EXPECT_EQ(svg.All("//s:rect[@class='check-box']").size(), 1u);
    EXPECT_EQ(svg.All("//s:circle[@class='radio checked']").size(), 1u);
    EXPECT_EQ(svg.All("//s:rect[@class='group-box']").size(), 1u);
    std::vector<std::string> address;
    for (xmlNode* node : svg.All("//s:g[s:title='SysIPAddress32 #116']//s:text[@class='value']"))
        address.push_back(Content(node));
    EXPECT_EQ(address, (std::vector<std::string>{"7", "0", "168", "192"})); // bottom of the z-order first
    EXPECT_EQ(svg.All("//s:g[s:title='SysIPAddress32 #116']/s:text[@class='separator']").size(), 3u);

    // The tree: the shown items in order, the selected one highlighted, the collapsed
    // parent's child not drawn.
    std::vector<std::string> items;
    for (xmlNode* title : svg.All("//s:g[starts-with(@class,'tree-item')]/s:title"))
        items.push_back(Content(title));
    EXPECT_EQ(items, (std::vector<std::string>{"Device", "Settings", "Diagnosis", "Service"}));
    xmlNode* selected = svg.One("//s:g[contains(@class,'selected') and starts-with(@class,'tree-item')]");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(Content(svg.One("//s:g[contains(@class,'selected') and starts-with(@class,'tree-item')]/s:title")),
              "Settings");
    EXPECT_EQ(Attr(svg.One("//s:g[contains(@class,'tree-item selected')]/s:rect[@class='selection']"), "fill"),
              "#0078d7");
    EXPECT_EQ(Attr(svg.One("//s:g[contains(@class,'tree-item selected')]/s:text"), "fill"), "#ffffff");
    EXPECT_NE(svg.One("//s:g[@class='tree-item expanded']/s:title[.='Device']"), nullptr);
    EXPECT_NE(svg.One("//s:g[@class='tree-item collapsed']/s:title[.='Service']"), nullptr);
    EXPECT_TRUE(svg.All(TextPath("Zero trim")).empty());

    // The progress bar: 50 of 0..200 fills a quarter of its inside.
    const RECT progress = InRoot(GetDlgItem(m_root, 109));
    xmlNode* bar = svg.One("//s:rect[@class='progress-bar']");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Num(bar, "x"), progress.left + 1);
    EXPECT_EQ(Num(bar, "width"), (progress.right - progress.left - 2) / 4);

    // The status bar's panes, the selected tab, the toolbar's buttons by their tips.
    EXPECT_EQ(svg.All("//s:g[@class='status-pane']/s:text[.='Connected' or .='KR70 online']").size(), 2u);
    EXPECT_NE(svg.One("//s:g[@class='tab selected']/s:title[.='Limits']"), nullptr);
    EXPECT_NE(svg.One("//s:g[@class='tool-button']/s:title[.='Print']"), nullptr);
    EXPECT_NE(svg.One("//s:g[@class='tool-button disabled']/s:title[.='Help']"), nullptr);
}

TEST_F(WindowSnapshotTest, LeavesHiddenWindowsAndTheirChildrenOut)
{
    Child(u"Static", u"shown", WS_VISIBLE, 1, {10, 10, 100, 30});
    Child(u"Static", u"secret", 0, 2, {10, 40, 100, 60});
    HWND hiddenPanel = Child(PlainClass(), u"", 0, 3, {10, 70, 200, 200});
    Child(u"Static", u"inner secret", WS_VISIBLE, 4, {0, 0, 100, 20}, hiddenPanel);
    const Svg svg(RenderWindowSnapshot(m_root));
    ASSERT_TRUE(svg.WellFormed());
    EXPECT_NE(svg.One(TextPath("shown")), nullptr);
    EXPECT_TRUE(svg.All(TextPath("secret")).empty());
    EXPECT_TRUE(svg.All(TextPath("inner secret")).empty());
    EXPECT_TRUE(svg.All("//s:title[contains(.,'#2') or contains(.,'#3') or contains(.,'#4')]").empty());

    // Shown again, it is drawn.
    ShowWindow(hiddenPanel, SW_SHOW);
    const Svg again(RenderWindowSnapshot(m_root));
    EXPECT_NE(again.One(TextPath("inner secret")), nullptr);
}

TEST_F(WindowSnapshotTest, EscapesWindowTextsAndDropsControlCharacters)
{
    struct Case
    {
        std::u16string text;
        std::string shown; // the text as the parsed picture holds it (UTF-8)
    };
    const Case cases[] = {
        {u"<&>", "<&>"},
        {u"a \"quoted\" 'value'", "a \"quoted\" 'value'"},
        {u"x]]>y</text><script>", "x]]>y</text><script>"},
        {u"bell\u0007tab\tline\nend\u0085", "belltablineend"},
        {u"\u00b0C \u00b5m", "\xc2\xb0" "C \xc2\xb5m"},
        {std::u16string(u"lone ") + char16_t(0xD800) + u"!", "lone \xef\xbf\xbd!"},
    };
    int id = 10;
    for (const Case& c : cases)
    {
        // An edit's value is drawn on one line as typed.
        Child(u"Edit", c.text.c_str(), WS_VISIBLE, id, {0, (id - 10) * 22, 500, (id - 10) * 22 + 20});
        ++id;
    }
    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    std::vector<std::string> shown;
    for (xmlNode* node : svg.All("//s:text[@class='value']"))
        shown.push_back(Content(node));
    // Drawn bottom of the z-order first: the last child made comes first.
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.insert(expected.begin(), c.shown);
    EXPECT_EQ(shown, expected);
    EXPECT_NE(text.find("&lt;&amp;&gt;"), std::string::npos);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
}

TEST_F(WindowSnapshotTest, ClipsAChildToItsParentsClientArea)
{
    HWND panel = Child(PlainClass(), u"", WS_VISIBLE | WS_BORDER, 20, {300, 200, 400, 260});
    Child(u"Static", u"overhanging", WS_VISIBLE, 21, {40, 30, 160, 80}, panel);
    Child(u"Static", u"inside", WS_VISIBLE, 22, {2, 2, 40, 20}, panel);
    Child(u"Static", u"outside", WS_VISIBLE, 23, {200, 200, 260, 220}, panel);
    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;

    // The overhanging child is clipped to the panel's client area (inside its border).
    xmlNode* group = svg.One("//s:g[s:title='Static #21']");
    ASSERT_NE(group, nullptr) << text;
    const std::string clip = Attr(group, "clip-path");
    ASSERT_EQ(clip.rfind("url(#", 0), 0u) << clip;
    const std::string clipId = clip.substr(5, clip.size() - 6);
    xmlNode* clipRect = svg.One("//s:clipPath[@id='" + clipId + "']/s:rect");
    ASSERT_NE(clipRect, nullptr);
    POINT client{0, 0};
    ClientToScreen(panel, &client);
    POINT origin{0, 0};
    ClientToScreen(m_root, &origin);
    RECT panelClient{};
    GetClientRect(panel, &panelClient);
    EXPECT_EQ(Num(clipRect, "x"), client.x - origin.x);
    EXPECT_EQ(Num(clipRect, "y"), client.y - origin.y);
    EXPECT_EQ(Num(clipRect, "width"), panelClient.right);
    EXPECT_EQ(Num(clipRect, "height"), panelClient.bottom);
    // A child wholly inside needs no clip; one wholly outside is not drawn.
    EXPECT_EQ(Attr(svg.One("//s:g[s:title='Static #22']"), "clip-path"), "");
    EXPECT_EQ(svg.One("//s:g[s:title='Static #23']"), nullptr);
    EXPECT_TRUE(svg.All(TextPath("outside")).empty());
}

// A static's text as the window system lays it out: 6 pixels a character and 13 a line in
// the default font, words wrapped at the width, its own line breaks kept, lines that do not
// fit left out, aligned by its style; a line that is not wrapped is cut at the window's edge.
TEST_F(WindowSnapshotTest, LaysOutAStaticsTextByItsStyle)
{
    struct Case
    {
        const char16_t* text;
        DWORD style;
        int width;
        int height;
        std::vector<std::string> lines;
        const char* anchor; // text-anchor ("" for the start)
    };
    const Case cases[] = {
        {u"Upper range value of the sensor", SS_LEFT, 60, 30, {"Upper", "range", "value of"}, ""},
        {u"Upper range value of the sensor", SS_LEFTNOWORDWRAP, 60, 30, {"Upper range value of the sensor"}, ""},
        {u"First\r\nSecond", SS_LEFT, 200, 40, {"First", "Second"}, ""},
        {u"Centred", SS_CENTER, 100, 20, {"Centred"}, "middle"},
        {u"Right", SS_RIGHT, 100, 20, {"Right"}, "end"},
        {u"Tom && Jerry", SS_LEFT, 200, 20, {"Tom & Jerry"}, ""},
        {u"Tom && Jerry", SS_LEFT | SS_NOPREFIX, 200, 20, {"Tom && Jerry"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.lines.front()));
        HWND label = Child(u"Static", c.text, WS_VISIBLE | c.style, 70, {10, 10, 10 + c.width, 10 + c.height});
        const std::string text = RenderWindowSnapshot(m_root);
        const Svg svg(text);
        ASSERT_TRUE(svg.WellFormed()) << text;
        const std::vector<xmlNode*> nodes = svg.All("//s:g[s:title='Static #70']//s:text");
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            lines.push_back(Content(nodes[i]));
            EXPECT_EQ(Num(nodes[i], "y"), Num(nodes[0], "y") + 13.0 * static_cast<double>(i));
            EXPECT_EQ(Attr(nodes[i], "text-anchor"), c.anchor);
        }
        EXPECT_EQ(lines, c.lines);
        DestroyWindow(label);
    }
}

TEST_F(WindowSnapshotTest, DrawsAWindowsOwnScrollBarWhileItIsShown)
{
    // The style bit alone shows no bar (the window system shows one once it can scroll).
    HWND panel = Child(PlainClass(), u"", WS_VISIBLE | WS_BORDER | WS_VSCROLL, 40, {10, 10, 210, 210});
    const Svg before(RenderWindowSnapshot(m_root));
    ASSERT_TRUE(before.WellFormed());
    EXPECT_TRUE(before.All("//s:g[@class='scroll-bar']").empty());

    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 99;
    info.nPage = 10;
    info.nPos = 90;
    SetScrollInfo(panel, SB_VERT, &info, TRUE);
    const std::string text = RenderWindowSnapshot(m_root);
    const Svg after(text);
    ASSERT_TRUE(after.WellFormed());
    ASSERT_EQ(Content(after.One("//s:g[@class='scroll-bar']/s:title")), "vertical scroll bar 90/99") << text;
    // The track right of the client area, the thumb at its end (the last page is shown).
    const RECT panelRect = InRoot(panel);
    const std::vector<xmlNode*> parts = after.All("//s:g[@class='scroll-bar']/s:rect");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(Num(parts[0], "x"), panelRect.right - 1 - KR70_SCROLLBAR_WIDTH);
    EXPECT_EQ(Num(parts[1], "y") + Num(parts[1], "height"), panelRect.bottom - 1);
}

HMODULE ThisModule()
{
    return reinterpret_cast<HMODULE>(&ThisModule);
}

// State icons without a picture (a static's icon, a status pane's, a toolbar button's and a
// tree item's image) are squares named by the icon's resource id, at their places.
TEST_F(WindowSnapshotTest, DrawsIconsWithoutAPictureAsSquaresNamedByTheirResource)
{
    const Kr70IconResource icons[] = {{29, 16, 16}, {31, 16, 16}};
    ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{icons, {}, {}}));
    struct Cleanup
    {
        ~Cleanup() { Kr70UnregisterModuleResources(ThisModule()); }
    } cleanup;
    const auto load = [](int id) {
        return static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    };
    HICON warning = load(29);
    HICON normal = load(31);
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(normal, nullptr);

    HWND state = Child(u"Static", u"", WS_VISIBLE | SS_ICON, 50, {300, 40, 316, 56});
    SendMessageW(state, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0);
    Child(u"Static", u"", WS_VISIBLE | SS_ICON, 51, {320, 40, 336, 56}); // no icon: nothing drawn

    HWND status = IconStatusBar(52, normal);
    SendMessageW(status, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(u"Communication with device is in progress"));

    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    ImageList_AddIcon(list, warning);
    ImageList_AddIcon(list, normal);
    HWND toolbar = ImageToolbar(53, list);

    HWND tree = ImageTree(54, list, 1);

    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    const auto iconOf = [&](int id) {
        const std::u16string className = Kr70GetClassName(GetDlgItem(m_root, id));
        const std::string path = "//s:g[s:title='" + std::string(className.begin(), className.end()) + " #" +
                                 std::to_string(id) + "']//s:g[@class='icon']";
        return svg.All(path);
    };
    ASSERT_EQ(iconOf(50).size(), 1u) << text;
    EXPECT_EQ(Content(iconOf(50)[0]->children), "icon 29");
    xmlNode* square = svg.One("//s:g[s:title='Static #50']//s:g[@class='icon']/s:rect");
    EXPECT_EQ(Num(square, "x"), InRoot(state).left + 0.5);
    EXPECT_EQ(Num(square, "y"), InRoot(state).top + 0.5);
    EXPECT_TRUE(iconOf(51).empty());
    ASSERT_EQ(iconOf(52).size(), 1u);
    EXPECT_EQ(Content(iconOf(52)[0]->children), "icon 31");
    EXPECT_NE(svg.One("//s:g[@class='status-pane']/s:title[.='Communication with device is in progress']"), nullptr);
    ASSERT_EQ(iconOf(53).size(), 1u);
    EXPECT_EQ(Content(iconOf(53)[0]->children), "icon 31");
    ASSERT_EQ(iconOf(54).size(), 1u);
    EXPECT_EQ(Content(iconOf(54)[0]->children), "icon 29"); // the item is not selected
    DestroyWindow(toolbar);
    DestroyWindow(tree);
    ImageList_Destroy(list);
    DestroyIcon(warning);
    DestroyIcon(normal);
}

// Texts are measured in the window's font as the window system measures them (what the
// layout gave them room for) and drawn that wide; one wider than its window is drawn whole
// and cut where the window ends, never dropped a character at a time short of the edge.
TEST_F(WindowSnapshotTest, MeasuresTextsInTheWindowsFontAndCutsThemOnlyAtTheWindowsEdge)
{
    HWND big = Child(u"Static", u"Pressure:", WS_VISIBLE | SS_LEFTNOWORDWRAP, 80, {10, 10, 200, 30});
    SendMessageW(big, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // A check box as the controls lay out a status bit: 240 wide, its box 17 of them.
    HWND check = Child(u"Button", u"Primary variable analog output saturated", WS_VISIBLE | BS_AUTOCHECKBOX, 81,
                       {10, 40, 250, 56});
    Child(u"Static", u"Last sensor trim points", WS_VISIBLE | SS_LEFTNOWORDWRAP, 82, {10, 60, 170, 80});
    HWND tree = Child(WC_TREEVIEWW, u"", WS_VISIBLE, 83, {260, 10, 360, 100});
    TVINSERTSTRUCTW item{};
    item.hParent = TVI_ROOT;
    item.hInsertAfter = TVI_LAST;
    item.item.mask = TVIF_TEXT;
    item.item.pszText = const_cast<LPWSTR>(u"Device identification");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));

    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    const auto measured = [](HWND hwnd, const std::u16string& shown) {
        HDC dc = CreateCompatibleDC(nullptr);
        auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
        SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        DeleteDC(dc);
        return std::to_string(size.cx);
    };
    // Room enough: the whole text, as wide as measured (9 pixels a character in the
    // 16-pixel font, 6 in the default one), nothing cut.
    xmlNode* label = svg.One(TextPath("Pressure:"));
    ASSERT_NE(label, nullptr) << text;
    EXPECT_EQ(Attr(label, "textLength"), measured(big, u"Pressure:"));
    EXPECT_EQ(Attr(label, "textLength"), "81");
    xmlNode* roomy = svg.One(TextPath("Last sensor trim points"));
    ASSERT_NE(roomy, nullptr) << text;
    EXPECT_EQ(Attr(roomy, "textLength"), "138");
    EXPECT_EQ(Attr(roomy->parent, "clip-path"), "");

    // Wider than the window: whole, cut by a clip at the window's edge.
    const auto cutAt = [&](const char* shown, HWND window) {
        SCOPED_TRACE(shown);
        xmlNode* node = svg.One(TextPath(shown));
        ASSERT_NE(node, nullptr) << text;
        EXPECT_EQ(Attr(node, "textLength"), measured(window, std::u16string(shown, shown + std::strlen(shown))));
        const std::string clip = Attr(node->parent, "clip-path");
        ASSERT_EQ(clip.rfind("url(#", 0), 0u) << text;
        xmlNode* edge = svg.One("//s:clipPath[@id='" + clip.substr(5, clip.size() - 6) + "']/s:rect");
        ASSERT_NE(edge, nullptr);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        POINT root{0, 0};
        ClientToScreen(m_root, &root);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(Num(edge, "x") + Num(edge, "width"), origin.x - root.x + client.right);
    };
    cutAt("Primary variable analog output saturated", check);
    cutAt("Device identification", tree);
}

// Icons and bitmaps are drawn with their own pixels, embedded as PNG pictures at the
// window's place: a static's icon and bitmap, a status pane's icon, a toolbar's images
// (from an icon and from a bitmap strip whose mask colour is transparent) and a tree item's.
TEST_F(WindowSnapshotTest, DrawsIconsAndBitmapsWithTheirOwnPixels)
{
    // A 16 x 16 icon: opaque red on the left, transparent on the right, one blue pixel and
    // one half-transparent orange one.
    std::vector<COLORREF> iconPixels(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            iconPixels[static_cast<std::size_t>(y * 16 + x)] = 0xFF0000FFu;
    iconPixels[5 * 16 + 3] = 0xFFFF0000u;
    iconPixels[9 * 16 + 12] = 0x801080F0u;
    Kr70IconResource icons[] = {{41, 16, 16}};
    icons[0].pixels = iconPixels.data();
    ASSERT_TRUE(Kr70RegisterModuleResources(ThisModule(), Kr70ModuleResources{icons, {}, {}}));
    struct Cleanup
    {
        ~Cleanup() { Kr70UnregisterModuleResources(ThisModule()); }
    } cleanup;
    HICON icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(41), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(Kr70GetIconPixels(icon), iconPixels);

    // A 7 x 5 bitmap, each pixel its own colour.
    std::vector<COLORREF> bitmapPixels;
    for (int i = 0; i < 35; ++i)
        bitmapPixels.push_back(RGB(static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i % 5 * 50)));
    HBITMAP bitmap = Kr70CreateBitmapFromPixels(7, 5, bitmapPixels.data());
    ASSERT_NE(bitmap, nullptr);
    // A strip of two 4 x 3 images, white the mask colour.
    std::vector<COLORREF> stripPixels(8 * 3, RGB(255, 255, 255));
    stripPixels[4 + 1] = RGB(0, 128, 0);
    HBITMAP strip = Kr70CreateBitmapFromPixels(8, 3, stripPixels.data());
    ASSERT_NE(strip, nullptr);

    HWND state = Child(u"Static", u"", WS_VISIBLE | SS_ICON, 90, {300, 40, 316, 56});
    SendMessageW(state, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    HWND picture = Child(u"Static", u"", WS_VISIBLE | SS_BITMAP, 91, {330, 40, 337, 45});
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    IconStatusBar(92, icon);
    HIMAGELIST small = ImageList_Create(4, 3, ILC_COLOR32 | ILC_MASK, 2, 0);
    ASSERT_EQ(ImageList_AddMasked(small, strip, RGB(255, 255, 255)), 0);
    HWND toolbar = ImageToolbar(93, small);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
    ImageList_AddIcon(list, icon);
    HWND tree = ImageTree(94, list, 0);

    const std::string text = RenderWindowSnapshot(m_root);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    const auto shown = [&](const std::string& window, const char* part) {
        return svg.All("//s:g[s:title='" + window + "']//s:g[@class='" + part + "']/s:use");
    };
    struct Case
    {
        std::string window;
        const char* part;
        std::vector<COLORREF> pixels;
        int width;
        int height;
    };
    std::vector<COLORREF> second(4 * 3, 0); // the strip's second image: white is transparent
    second[1] = 0xFF008000u;
    std::vector<COLORREF> opaque = bitmapPixels;
    for (COLORREF& pixel : opaque)
        pixel |= 0xFF000000u;
    const Case cases[] = {
        {"Static #90", "icon", iconPixels, 16, 16},
        {"Static #91", "bitmap", opaque, 7, 5},
        {"msctls_statusbar32 #92", "icon", iconPixels, 16, 16},
        {"ToolbarWindow32 #93", "icon", second, 4, 3},
        {"SysTreeView32 #94", "icon", iconPixels, 16, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.window);
        const std::vector<xmlNode*> uses = shown(c.window, c.part);
        ASSERT_EQ(uses.size(), 1u) << text;
        const Picture read = svg.PictureOf(uses[0]);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        EXPECT_EQ(read.pixels, c.pixels);
    }
    // At the window's place; the one icon's picture is in the document once.
    EXPECT_EQ(Num(shown("Static #90", "icon")[0], "x"), InRoot(state).left);
    EXPECT_EQ(Num(shown("Static #90", "icon")[0], "y"), InRoot(state).top);
    EXPECT_EQ(Num(shown("Static #91", "bitmap")[0], "x"), InRoot(picture).left);
    EXPECT_EQ(svg.All("//s:defs/s:image").size(), 3u);
    EXPECT_NE(svg.One("//s:g[s:title='Static #90']//s:g[@class='icon']/s:title[.='icon 41']"), nullptr);

    // A picture of large flat areas, as the branding's are, stays small in the document.
    std::vector<COLORREF> banner(300 * 100, RGB(255, 255, 255));
    std::fill(banner.begin(), banner.begin() + 300 * 8, RGB(0, 70, 140));
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 280; x += 20)
            std::fill_n(banner.begin() + y * 300 + x, 8, RGB(0, 70, 140));
    HBITMAP large = Kr70CreateBitmapFromPixels(300, 100, banner.data());
    ASSERT_NE(large, nullptr);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(large));
    const std::string withBanner = RenderWindowSnapshot(m_root);
    const Svg bannerSvg(withBanner);
    ASSERT_TRUE(bannerSvg.WellFormed());
    ASSERT_NE(bannerSvg.One("//s:defs/s:image[@width='300']"), nullptr);
    const Picture bannerRead = bannerSvg.PictureOf(bannerSvg.One("//s:g[s:title='Static #91']//s:use"));
    ASSERT_EQ(bannerRead.error, "");
    for (COLORREF& pixel : banner)
        pixel |= 0xFF000000u;
    EXPECT_EQ(bannerRead.pixels, banner);
    EXPECT_LT(withBanner.size(), text.size() + 3000u) << "300 x 100 pixels take " << withBanner.size() - text.size();
    DeleteObject(large);

    DestroyWindow(toolbar);
    DestroyWindow(tree);
    DestroyWindow(picture);
    ImageList_Destroy(small);
    ImageList_Destroy(list);
    DeleteObject(bitmap);
    DeleteObject(strip);
    DestroyIcon(icon);
}

// A child made by another thread is left out: its state would be read by messages, which
// that thread would have to serve (here it does, so a fault shows as its text drawn rather
// than as a hang).
TEST_F(WindowSnapshotTest, LeavesChildWindowsOfAnotherThreadOut)
{
    Child(u"Edit", u"mine", WS_VISIBLE, 60, {10, 10, 200, 30});
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> created{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread other([&] {
        theirs = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Edit", u"theirs", WS_CHILD | WS_VISIBLE, 10, 40, 190, 20,
                                 m_root, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(61)), nullptr, nullptr);
        created = true;
        while (!release)
            Kr70PumpUntilIdle();
        if (theirs != nullptr)
            DestroyWindow(theirs);
        finished = true;
    });
    // Whatever the window system sends this thread meanwhile is served.
    while (!created)
        Kr70PumpUntilIdle();
    const std::string text = RenderWindowSnapshot(m_root);
    release = true;
    while (!finished)
        Kr70PumpUntilIdle();
    other.join();

    ASSERT_NE(theirs.load(), nullptr);
    const Svg svg(text);
    ASSERT_TRUE(svg.WellFormed()) << text;
    EXPECT_NE(svg.One(TextPath("mine")), nullptr);
    EXPECT_TRUE(svg.All(TextPath("theirs")).empty());
    EXPECT_TRUE(svg.All("//s:title[.='Edit #61']").empty());
}

TEST_F(WindowSnapshotTest, DrawsASuperclassOfAControlAsTheControl)
{
    ASSERT_NE(SuperButtonClass(), nullptr);
    HWND check = Child(SuperButtonClass(), u"Superclassed", WS_VISIBLE | BS_AUTOCHECKBOX, 30, {10, 10, 200, 30});
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    HWND panel = Child(PlainClass(), u"Panel text", WS_VISIBLE, 31, {10, 40, 200, 80});
    EXPECT_EQ(Kr70GetControlClassName(check), u"Button");
    EXPECT_EQ(Kr70GetControlClassName(panel), u"");
    EXPECT_EQ(Kr70GetControlClassName(GetDlgItem(m_root, 999)), u"");

    const Svg svg(RenderWindowSnapshot(m_root));
    ASSERT_TRUE(svg.WellFormed());
    EXPECT_NE(svg.One("//s:g[s:title='Kr70SnapshotSuperButton (Button) #30']/s:rect[@class='check-box checked']"),
              nullptr);
    EXPECT_NE(svg.One(TextPath("Superclassed")), nullptr);
    // A window of a class of its own shows no text of its own.
    EXPECT_TRUE(svg.All(TextPath("Panel text")).empty());
    // A COM control's host window (here without a control) is drawn as the control's place.
    HWND host = Child(u"AtlAxWin", u"", WS_VISIBLE, 32, {10, 90, 210, 190});
    const Svg withHost(RenderWindowSnapshot(m_root));
    xmlNode* place = withHost.One("//s:g[s:title='AtlAxWin #32']/s:g[@class='hosted-control']/s:rect");
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(Num(place, "x"), InRoot(host).left + 0.5);
    EXPECT_EQ(Num(place, "width"), 199);
}

TEST_F(WindowSnapshotTest, WritesTheFileOrSaysWhyItCannot)
{
    Child(u"Static", u"file", WS_VISIBLE, 1, {10, 10, 100, 30});
    const testsupport::TempFolder temp("kr70-snapshot");
    ASSERT_FALSE(temp.Path().empty());
    const std::filesystem::path folder = temp.Path();
    const std::string path = (folder / "step-1.svg").string();

    std::string error = "untouched";
    ASSERT_TRUE(WriteWindowSnapshot(m_root, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), RenderWindowSnapshot(m_root));
    // Written again, the file is replaced, not appended to.
    ASSERT_TRUE(WriteWindowSnapshot(m_root, path, nullptr));
    EXPECT_EQ(std::filesystem::file_size(path), written.str().size());

    // A folder that does not exist: false, with the path in the reason, and no file.
    const std::string missing = (folder / "no-such-folder" / "step.svg").string();
    error.clear();
    EXPECT_FALSE(WriteWindowSnapshot(m_root, missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(WriteWindowSnapshot(m_root, missing, nullptr));

    // No window, or a window of another thread: nothing rendered, nothing written.
    error.clear();
    EXPECT_EQ(RenderWindowSnapshot(nullptr), "");
    EXPECT_FALSE(WriteWindowSnapshot(nullptr, path, &error));
    EXPECT_FALSE(error.empty());
    std::string otherRender = "untouched";
    bool otherWrite = true;
    std::string otherError;
    const std::string otherPath = (folder / "other.svg").string();
    std::thread other([&] {
        otherRender = RenderWindowSnapshot(m_root);
        otherWrite = WriteWindowSnapshot(m_root, otherPath, &otherError);
    });
    other.join();
    EXPECT_EQ(otherRender, "");
    EXPECT_FALSE(otherWrite);
    EXPECT_NE(otherError.find("thread"), std::string::npos) << otherError;
    EXPECT_FALSE(std::filesystem::exists(otherPath));
}

// The --snapshot file of each step: "%d" is the step, "%%" a percent sign, nothing else
// is a format (a "%s" or "%n" in a path stays as written).
TEST(WindowSnapshotPath, NumbersTheStepsFilesFromThePattern)
{
    struct Case
    {
        const char* pattern;
        int step;
        const char* path;
    };
    const Case cases[] = {
        {"out-%d.svg", 1, "out-1.svg"},
        {"out-%d.svg", 12, "out-12.svg"},
        {"out.svg", 3, "out.svg"},
        {"run-%d/step-%d.svg", 2, "run-2/step-2.svg"},
        {"100%%-%d.svg", 4, "100%-4.svg"},
        {"%s-%n-%x-%.svg", 5, "%s-%n-%x-%.svg"},
        {"trailing%", 6, "trailing%"},
        {"", 7, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowSnapshotPath(c.pattern, c.step), c.path) << c.pattern;
}

} // namespace
