// The views of both control libraries end to end: the online control (and
// the offline one) created by the class id the DTM names, on the real DTM
// after an upload from the simulated KR70, driven through the input driver.
// What the control asks of the DTM is seen through a tap in front of it.
#include "ControlE2ESupport.h"

#include "support/MethodPage.h"

#include "Contracts/EditSessionActions.h"
#include "Contracts/UiKinds.h"
#include "Platform/MsXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH) || !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH and KR70_OFFLINE_UI_LIBRARY_PATH name the built control libraries"
#endif

using namespace modtest;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr LONG kReadParameter = 4; // the edit-session action that reads a parameter

IXMLDOMDocument2Ptr Load(const std::u16string& xml)
{
    return testsupport::LoadXmlDocument(ToUtf8(xml));
}

std::string Attribute(IXMLDOMNodePtr node, const char16_t* name)
{
    IXMLDOMNodePtr attribute = node != nullptr ? node->selectSingleNode(_bstr_t(name)) : nullptr;
    return attribute != nullptr ? ToUtf8(static_cast<const char16_t*>(_bstr_t(attribute->GetnodeValue()))) : "";
}

// The navigation entries of a layout description as a person reads the tree:
// depth and label, depth first.
std::vector<std::pair<int, std::string>> DescribedEntries(IXMLDOMNodePtr parent, int depth = 0)
{
    std::vector<std::pair<int, std::string>> entries;
    IXMLDOMNodeListPtr children = parent->selectNodes(_bstr_t(u"Entry"));
    for (LONG n = 0; n < children->Getlength(); ++n)
    {
        IXMLDOMNodePtr entry = children->Getitem(n);
        entries.emplace_back(depth, Attribute(entry, u"@label"));
        for (auto& child : DescribedEntries(entry, depth + 1))
            entries.push_back(std::move(child));
    }
    return entries;
}

// The view ids of the entries, in the same order.
std::vector<long> DescribedViewIds(IXMLDOMDocument2Ptr layout)
{
    std::vector<long> ids;
    IXMLDOMNodeListPtr entries = layout->selectNodes(_bstr_t(u"//NavigationArea//Entry"));
    for (LONG n = 0; n < entries->Getlength(); ++n)
    {
        const std::string id = Attribute(entries->Getitem(n), u"@assignedApplicationViewId");
        ids.push_back(id.empty() ? 0 : std::stol(id));
    }
    return ids;
}

// The control elements the control factories make a control of.
const std::set<std::string>& KnownControls()
{
    static const std::set<std::string> known{
        "FdtTextControl",       "FdtPackedAsciiControl", "FdtButtonControl",        "FdtComboBoxControl",
        "FdtImageControl",      "FdtBitEnumControl",     "FdtBitEnumeratedControl", "FdtCaptionControl",
        "FdtStaticTextControl", "FdtStaticControl",      "FdtDatePickerControl",    "FdtNumericControl"};
    return known;
}

// An image control is built only when its picture loads.
bool PictureExists(IXMLDOMNodePtr image)
{
    std::string path = Attribute(image, u"@imagePath");
    std::replace(path.begin(), path.end(), '\\', '/');
    return !path.empty() && std::filesystem::exists(path);
}

// The view's element of a view layout description; null when the view is
// not a generic view (the trend charts the online model makes itself).
IXMLDOMNodePtr GenericViewElement(IXMLDOMDocument2Ptr layout, long viewId)
{
    if (layout == nullptr)
        return nullptr;
    const std::u16string path =
        u"//ApplicationArea/GenericView[@viewId='" + Utf8ToWide(std::to_string(viewId)) + u"']";
    return layout->selectSingleNode(_bstr_t(path.c_str()));
}

// The tags of a list of controls, sorted.
Strings ListedTags(const std::u16string& list)
{
    Strings tags;
    IXMLDOMDocument2Ptr document = Load(list);
    if (document == nullptr)
        return {"<not a document>"};
    IXMLDOMNodeListPtr nodes = document->selectNodes(_bstr_t(u"//Control/@tag"));
    for (LONG n = 0; n < nodes->Getlength(); ++n)
        tags.push_back(ToUtf8(static_cast<const char16_t*>(_bstr_t(nodes->Getitem(n)->GetnodeValue()))));
    std::sort(tags.begin(), tags.end());
    return tags;
}

// The window log's entries from the `from`th on, but for those of the trend
// charts: this installation has no chart object (the trend views log that
// they cannot create it and that they skip the values they cannot chart).
Strings Failures(std::size_t from)
{
    Strings failures;
    const Strings entries = Kr70WindowLogEntries();
    for (std::size_t e = from; e < entries.size(); ++e)
        if (entries[e].find("could not be created: 0x80040154") == std::string::npos &&
            entries[e].find("COnlineEditModel: the trend of parameter") == std::string::npos)
            failures.push_back(entries[e]);
    return failures;
}

class OnlineViewsEndToEnd : public ControlEndToEndTest
{
protected:
    OnlineViewsEndToEnd() : ControlEndToEndTest({kOnlineLibrary | kOfflineLibrary}) {}

    // The online control, seeing the DTM through the tap, in its normal
    // layout after an upload through the frame; the control has taken the
    // upload's end (it loads its view's data again). Null on failure.
    HWND OpenOnlineAfterAnUpload()
    {
        HWND control = OpenOnlineReady(Tap()->Unknown());
        if (control == nullptr)
            return nullptr;
        const std::size_t loads = Tap()->Count("_GetControlsViewData");
        EXPECT_TRUE(UploadThroughFrame());
        EXPECT_TRUE(WaitOnFrame([&] { return Tap()->Count("_GetControlsViewData") > loads; }))
            << "the control did not take the upload's end";
        return control;
    }

    // The process variables shown after an upload with the view's reads kept
    // back, as a slow device would keep them: the control, the view's layout
    // element, the control's calls for view data so far and the view data it
    // received last.
    struct HeldView
    {
        HWND control = nullptr;
        IXMLDOMNodePtr view;
        std::vector<DtmCallRecorder::Call> lists;
        IXMLDOMDocument2Ptr data;
    };
    void ShowProcessVariablesWithReadsHeld(HeldView& shown);

    // The answer of the last call of `method` whose arguments include `arg`
    // (any when empty); empty when there was none.
    std::u16string LastAnswer(const std::string& method, const std::u16string& arg = u"")
    {
        const std::vector<DtmCallRecorder::Call> calls = Tap()->Calls(method);
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (arg.empty() || std::find(call->args.begin(), call->args.end(), arg) != call->args.end())
                return call->answer;
        return u"";
    }
};

// Every view of both layout descriptions, through the libraries: the tree
// mirrors the description the control asked the DTM for, entry for entry; a
// click on each entry shows its view without an error, and the list of
// controls the DTM then receives names one control for every control element
// of the view's description that the factories know. Together the views build
// every control kind the DTM writes.
TEST_F(OnlineViewsEndToEnd, EveryViewOfBothLayoutsOpensWithItsControlsThroughTheLibraries)
{
    struct Case
    {
        const char* name;
        const char16_t* invokeId;
        const char16_t* progId;
    };
    std::set<std::string> kinds;
    for (const Case& c : {Case{"online", kOnlineInvokeId, u"KR70OnlineUI.UICtrl"},
                          Case{"offline", kOfflineInvokeId, u"KR70OfflineUI.UICtrl"}})
    {
        SCOPED_TRACE(c.name);
        const bool online = c.invokeId == kOnlineInvokeId;
        HWND control = nullptr;
        if (online)
            control = OpenOnlineAfterAnUpload();
        else
            control = OpenOffline(Tap()->Unknown()).window;
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(WaitOnFrame([&] { return NormalLayoutShown(control); }))
            << OnFrameIdle([&] { return Kr70DumpWindowTree(control); });

        const std::u16string whole = LastAnswer("_GetLayoutDescription", c.progId);
        IXMLDOMDocument2Ptr layout = Load(whole);
        ASSERT_NE(layout, nullptr) << ToUtf8(whole);
        IXMLDOMNodePtr navigation = layout->selectSingleNode(_bstr_t(u"//NavigationArea"));
        ASSERT_NE(navigation, nullptr);
        const std::vector<std::pair<int, std::string>> described = DescribedEntries(navigation);
        const std::vector<long> viewIds = DescribedViewIds(layout);
        ASSERT_EQ(viewIds.size(), described.size());
        const std::vector<TreeEntry> shown = OnFrameIdle([&] { return TreeEntries(NavigationTree(control)); });
        std::vector<std::pair<int, std::string>> shownEntries;
        for (const TreeEntry& entry : shown)
            shownEntries.emplace_back(entry.depth, ToUtf8(entry.text));
        ASSERT_EQ(shownEntries, described);
        ASSERT_GT(described.size(), 10u);

        const std::size_t logged = Kr70WindowLogEntries().size();
        std::size_t opened = 0;
        for (std::size_t e = 0; e < shown.size(); ++e)
        {
            SCOPED_TRACE(described[e].second + " (view " + std::to_string(viewIds[e]) + ")");
            // The entry shown first was asked for when the control opened.
            const bool selected = OnFrameIdle([&] {
                return TreeNext(NavigationTree(control), nullptr, TVGN_CARET) == shown[e].item;
            });
            const std::size_t lists = Tap()->Count("_GetControlsViewData") - (selected ? 1 : 0);
            ASSERT_TRUE(OnFrameIdle([&] { return ClickTreeItem(NavigationTree(control), shown[e].item); }));
            HWND view = nullptr;
            ASSERT_TRUE(WaitOnFrame([&] {
                view = ShownView(control);
                return view != nullptr;
            }));
            IXMLDOMNodePtr element = GenericViewElement(
                Load(LastAnswer("_GetViewLayoutDescription", Utf8ToWide(std::to_string(viewIds[e])))), viewIds[e]);
            if (element == nullptr)
                continue; // a trend chart the online model makes itself
            ++opened;
            // The view shown is the entry's: its caption reads the entry's label.
            EXPECT_TRUE(OnFrameIdle([&] { return FindLabel(ShownView(control), shown[e].text) != nullptr; }));
            Strings expected;
            for (IXMLDOMNodePtr child = element->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
            {
                if (child->GetnodeType() != NODE_ELEMENT)
                    continue;
                const std::string kind = ToUtf8(static_cast<const char16_t*>(child->GetnodeName()));
                kinds.insert(kind);
                if (KnownControls().count(kind) != 0 && (kind != "FdtImageControl" || PictureExists(child)))
                    expected.push_back(Attribute(child, u"@tag"));
            }
            std::sort(expected.begin(), expected.end());
            // The view's list of controls, as the DTM received it for the view's data.
            ASSERT_TRUE(WaitOnFrame([&] { return Tap()->Count("_GetControlsViewData") > lists; }));
            EXPECT_EQ(ListedTags(Tap()->Calls("_GetControlsViewData").back().args[1]), expected)
                << ToUtf8(Tap()->Calls("_GetControlsViewData").back().args[1]) << "\n"
                << ToUtf8(LastAnswer("_GetViewLayoutDescription", Utf8ToWide(std::to_string(viewIds[e]))));
        }
        EXPECT_GT(opened, 10u);
        EXPECT_EQ(Failures(logged), Strings{}) << "no window procedure failed";
        EXPECT_EQ(m_host->Close(c.invokeId), VARIANT_TRUE);
    }
    // Every control kind the DTM writes into its views is among those the
    // factories build.
    for (const std::string& kind : kinds)
        EXPECT_TRUE(KnownControls().count(kind) != 0) << kind;
    std::string written;
    for (const std::string& kind : kinds)
        written += kind + " ";
    std::cout << "element kinds the DTM writes: " << written << std::endl;
}

// The value windows as a person sees them (frame thread).
std::string TextOf(HWND window)
{
    return ToUtf8(Kr70GetWindowText(window));
}

// Takes input: enabled and, for an edit, not read-only.
bool Editable(HWND field)
{
    return field != nullptr && ::IsWindowEnabled(field) && (::GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) == 0;
}

bool IsComboBox(HWND field)
{
    return field != nullptr && ::SendMessageW(field, CB_GETCOUNT, 0, 0) > 0;
}

int IconIdOf(HWND icon)
{
    return icon != nullptr ? Kr70GetIconResourceId(reinterpret_cast<HICON>(::SendMessageW(icon, STM_GETICON, 0, 0)))
                           : -2;
}

// The state icon a control shows for its control data: not available (29),
// refreshed cyclically (16), modified (31), else normal (34).
int ExpectedIcon(IXMLDOMNodePtr data)
{
    if (Attribute(data, u"@available") == "0")
        return 29;
    if (Attribute(data, u"@refreshing") == "1")
        return 16;
    if (Attribute(data, u"@modified") == "1")
        return 31;
    return 34;
}

// The generic view's element of the last view layout the control asked for.
IXMLDOMNodePtr LastViewElement(DtmCallRecorder& tap, long& viewId)
{
    const std::vector<DtmCallRecorder::Call> calls = tap.Calls("_GetViewLayoutDescription");
    if (calls.empty())
        return nullptr;
    viewId = std::stol(ToUtf8(calls.back().args[2]));
    return GenericViewElement(Load(calls.back().answer), viewId);
}

void OnlineViewsEndToEnd::ShowProcessVariablesWithReadsHeld(HeldView& shown)
{
    shown.control = OpenOnlineAfterAnUpload();
    ASSERT_NE(shown.control, nullptr);
    Tap()->Hold(kReadParameter);
    ASSERT_TRUE(ShowView(shown.control, u"Process variables"));
    long viewId = 0;
    shown.view = LastViewElement(*Tap(), viewId);
    ASSERT_NE(shown.view, nullptr);
    shown.lists = Tap()->Calls("_GetControlsViewData");
    ASSERT_FALSE(shown.lists.empty());
    shown.data = Load(shown.lists.back().answer);
    ASSERT_NE(shown.data, nullptr) << ToUtf8(shown.lists.back().answer);
}

// The label of the control of `tag` in the view data the control received last.
std::u16string LabelOfTag(DtmCallRecorder& tap, const std::string& tag)
{
    const std::vector<DtmCallRecorder::Call> calls = tap.Calls("_GetControlsViewData");
    IXMLDOMDocument2Ptr data = calls.empty() ? nullptr : Load(calls.back().answer);
    if (data == nullptr)
        return u"";
    IXMLDOMNodePtr element = data->selectSingleNode(_bstr_t(Utf8ToWide("//ControlData[@tag='" + tag + "']").c_str()));
    return Utf8ToWide(Attribute(element, u"@label"));
}

// The process variables after an upload, as loaded before the device
// answers a read: the controls stand in rows one below the other, label left
// of the value and unit right of it, with the values of the transmitter and
// the state icons of the view data the DTM gave; the list of controls the DTM
// received names the view's tags. Readable values stand read-only, the
// write-only unit is editable. When the reads come back the read/write values
// become editable; a read-only one never does.
TEST_F(OnlineViewsEndToEnd, TheProcessVariablesShowTheDevicesValuesInRowsReadOnlyUntilRead)
{
    HeldView variables;
    ASSERT_NO_FATAL_FAILURE(ShowProcessVariablesWithReadsHeld(variables));
    HWND control = variables.control;
    IXMLDOMNodePtr view = variables.view;
    IXMLDOMDocument2Ptr data = variables.data;

    struct Value
    {
        const char* tag;
        const char* kind;
        const char* deviceName; // compared with the simulator's number; null: a number is shown
        bool readOnly;          // RO in the menu: never editable
    };
    const Value values[] = {
        {"34", "FdtNumericControl", "upperRange_value", false},
        {"35", "FdtNumericControl", "lowerRange_value", false},
        {"21", "FdtNumericControl", "pressureDampingValue", false},
        {"17", "FdtNumericControl", nullptr, true},
        {"15", "FdtNumericControl", nullptr, true},
    };
    Strings tags;
    for (IXMLDOMNodePtr child = view->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
        if (child->GetnodeType() == NODE_ELEMENT && !Attribute(child, u"@tag").empty())
            tags.push_back(Attribute(child, u"@tag"));
    for (const Value& value : values)
        EXPECT_NE(std::find(tags.begin(), tags.end(), value.tag), tags.end()) << value.tag;
    std::sort(tags.begin(), tags.end());
    Strings listed = ListedTags(variables.lists.back().args[1]);
    listed.erase(std::remove(listed.begin(), listed.end(), ""), listed.end());
    EXPECT_EQ(listed, tags) << "the list of controls names the view's tags";

    // Rows, in the order of the description: one below the other.
    HWND shown = OnFrameIdle([&] { return ShownView(control); });
    ASSERT_NE(shown, nullptr);
    LONG previousBottom = -1;
    for (IXMLDOMNodePtr child = view->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
    {
        const std::string kind = ToUtf8(static_cast<const char16_t*>(child->GetnodeName()));
        const std::string tag = Attribute(child, u"@tag");
        if (child->GetnodeType() != NODE_ELEMENT || tag.empty())
            continue; // captions
        const std::u16string label = LabelOfTag(*Tap(), tag);
        SCOPED_TRACE(kind + " " + ToUtf8(label));
        const auto rects = OnFrameIdle([&] {
            const ControlRow row = RowOf(shown, label);
            std::vector<RECT> r;
            for (HWND window : {row.label, row.icon, row.field, row.unit})
                r.push_back(window != nullptr ? Kr70GetWindowRectInParent(window) : RECT{-1, -1, -1, -1});
            return r;
        });
        const RECT labelRect = rects[0], icon = rects[1], field = rects[2], unit = rects[3];
        ASSERT_GE(labelRect.left, 0) << "no label window";
        EXPECT_GE(labelRect.top, previousBottom) << "below the row before it";
        EXPECT_LE(labelRect.right, icon.left) << "the state icon right of the label";
        if (kind == "FdtNumericControl" || kind == "FdtComboBoxControl")
        {
            EXPECT_LE(icon.right, field.left) << "the value right of the state icon";
            EXPECT_LE(field.right, unit.left) << "the unit right of the value";
            EXPECT_LT(field.top, labelRect.bottom) << "value and label on one row";
        }
        previousBottom = std::max({labelRect.bottom, icon.bottom, field.bottom});
    }

    // Icons and editing as loaded (no read has come back).
    for (const Value& value : values)
    {
        SCOPED_TRACE(value.tag);
        const std::u16string label = LabelOfTag(*Tap(), value.tag);
        IXMLDOMNodePtr controlData =
            data->selectSingleNode(_bstr_t(Utf8ToWide(std::string("//*[@tag='") + value.tag + "']").c_str()));
        ASSERT_NE(controlData, nullptr);
        const auto [editable, icon] = OnFrameIdle([&] {
            const ControlRow row = RowOf(shown, label);
            return std::pair{Editable(row.field), IconIdOf(row.icon)};
        });
        EXPECT_FALSE(editable) << "read-only until read";
        EXPECT_EQ(icon, ExpectedIcon(controlData));
    }
    // The write-only unit: a combo box, editable at once, "not available".
    {
        const std::u16string label = LabelOfTag(*Tap(), "14");
        ASSERT_FALSE(label.empty());
        const auto [combo, editable, icon] = OnFrameIdle([&] {
            const ControlRow row = RowOf(shown, label);
            return std::tuple{IsComboBox(row.field), Editable(row.field), IconIdOf(row.icon)};
        });
        EXPECT_TRUE(combo);
        EXPECT_TRUE(editable);
        EXPECT_EQ(icon, 29);
    }
    // The status bit enumeration is there with its label.
    EXPECT_TRUE(OnFrameIdle([&] { return FindLabel(shown, LabelOfTag(*Tap(), "0")) != nullptr; }));

    // The device answers: the read/write values become editable once read;
    // the read-only ones stay so.
    std::size_t held = 0;
    for (const DtmCallRecorder::Call& call : Tap()->Calls("_ManageEditSession"))
        held += call.answer == u"held" ? 1 : 0;
    EXPECT_GT(held, 0u) << "the view's reads were asked for";
    m_frame.Run([&] { Tap()->ReleaseHeld(); });
    for (const Value& value : values)
    {
        SCOPED_TRACE(value.tag);
        const std::u16string label = LabelOfTag(*Tap(), value.tag);
        if (!value.readOnly)
        {
            EXPECT_TRUE(WaitOnFrame([&] { return Editable(RowOf(shown, label).field); })) << "editable once read";
        }
        if (value.deviceName != nullptr)
        {
            const std::optional<double> device = m_device->GetNumber(value.deviceName);
            ASSERT_TRUE(device.has_value());
            std::string text;
            EXPECT_TRUE(WaitOnFrame([&] {
                text = TextOf(RowOf(shown, label).field);
                char* end = nullptr;
                const double number = std::strtod(text.c_str(), &end);
                return !text.empty() && *end == 0 && std::abs(number - *device) <= 1e-3 * std::max(1.0, std::abs(*device));
            })) << "the transmitter's " << *device << ", shown '" << text << "'";
        }
    }
    for (const Value& value : values)
        if (value.readOnly)
        {
            const std::string text = OnFrameIdle([&] { return TextOf(RowOf(shown, LabelOfTag(*Tap(), value.tag)).field); });
            char* end = nullptr;
            std::strtod(text.c_str(), &end);
            EXPECT_TRUE(!text.empty() && *end == 0) << value.tag << " shows a number: '" << text << "'";
            EXPECT_FALSE(OnFrameIdle([&] { return Editable(RowOf(shown, LabelOfTag(*Tap(), value.tag)).field); }))
                << value.tag;
        }
}

// Every control of the process variables (the largest view) shows what the
// DTM's view data says of it, read in the windows as a person reads them
// after a click on the view's entry: its label, the state icon of its flags
// (a parameter it can only write is not available online), its unit, and its
// value (without the blanks around it in a number field; a list shows a
// choice exactly when it has a value).
TEST_F(OnlineViewsEndToEnd, EveryControlOfTheProcessVariablesShowsItsControlData)
{
    HeldView variables;
    ASSERT_NO_FATAL_FAILURE(ShowProcessVariablesWithReadsHeld(variables));
    HWND control = variables.control;
    IXMLDOMNodePtr view = variables.view;
    IXMLDOMDocument2Ptr data = variables.data;
    HWND shown = OnFrameIdle([&] { return ShownView(control); });
    ASSERT_NE(shown, nullptr);

    const auto trimmed = [](std::string text) {
        const char* blanks = " \t\r\n\v\f";
        text.erase(0, text.find_first_not_of(blanks));
        text.erase(text.find_last_not_of(blanks) + 1);
        return text;
    };
    int rows = 0;
    for (IXMLDOMNodePtr child = view->GetfirstChild(); child != nullptr; child = child->GetnextSibling())
    {
        const std::string kind = ToUtf8(static_cast<const char16_t*>(child->GetnodeName()));
        const std::string tag = Attribute(child, u"@tag");
        if (child->GetnodeType() != NODE_ELEMENT || tag.empty())
            continue;
        IXMLDOMNodePtr controlData =
            data->selectSingleNode(_bstr_t(Utf8ToWide("//ControlData[@tag='" + tag + "']").c_str()));
        ASSERT_NE(controlData, nullptr) << tag;
        const std::u16string label = Utf8ToWide(Attribute(controlData, u"@label"));
        SCOPED_TRACE(kind + " " + tag + " " + ToUtf8(label));
        ASSERT_FALSE(label.empty());
        struct Shown
        {
            bool found = false;
            int icon = -2;
            std::string value;
            std::string unit;
            LRESULT selection = CB_ERR;
            bool visible = false;
        };
        const Shown seen = OnFrameIdle([&] {
            Shown s;
            const ControlRow row = RowOf(shown, label);
            s.found = row.label != nullptr;
            s.icon = IconIdOf(row.icon);
            s.value = row.field != nullptr ? TextOf(row.field) : "";
            s.unit = row.unit != nullptr ? TextOf(row.unit) : "";
            s.selection = IsComboBox(row.field) ? ::SendMessageW(row.field, CB_GETCURSEL, 0, 0) : CB_ERR;
            s.visible = row.field != nullptr && ::IsWindowVisible(row.field);
            return s;
        });
        ASSERT_TRUE(seen.found) << "no row shows the label";
        // The online control shows a parameter it can only write as not available.
        const bool writeOnly = Attribute(controlData, u"@handling") == "ParameterHandlingWrite";
        EXPECT_EQ(seen.icon, writeOnly ? 29 : ExpectedIcon(controlData));
        if (kind != "FdtNumericControl" && kind != "FdtTextControl" && kind != "FdtComboBoxControl")
            continue;
        ++rows;
        EXPECT_TRUE(seen.visible);
        if (controlData->selectSingleNode(_bstr_t(u"@unit")) != nullptr)
        {
            EXPECT_EQ(seen.unit, Attribute(controlData, u"@unit"));
        }
        const bool hasValue = controlData->selectSingleNode(_bstr_t(u"@value")) != nullptr;
        if (kind == "FdtComboBoxControl")
        {
            // The value's choice is selected, also when it is not available.
            EXPECT_EQ(seen.selection != CB_ERR, hasValue) << seen.selection;
        }
        else if (hasValue)
        {
            const std::string value = Attribute(controlData, u"@value");
            EXPECT_EQ(seen.value, kind == "FdtNumericControl" ? trimmed(value) : value);
        }
    }
    EXPECT_GE(rows, 6) << "the view's value rows";
}

// The values the control wrote to the DTM for the parameter `tag`.
Strings WritesOf(DtmCallRecorder& tap, const std::string& tag)
{
    Strings values;
    for (const DtmCallRecorder::Call& call : tap.Calls("_SetParameterValue"))
        if (ToUtf8(call.args[1]) == tag)
            values.push_back(ToUtf8(call.args[2]));
    return values;
}

// A value typed online and Enter: the number field drops what a number of
// its type refuses, and the control writes the value once (one write request
// at the DTM, which writes it to the transmitter).
TEST_F(OnlineViewsEndToEnd, ATypedValueAndEnterWriteItOnceToTheDevice)
{
    HWND control = OpenOnlineAfterAnUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    long viewId = 0;
    IXMLDOMNodePtr view = LastViewElement(*Tap(), viewId);
    ASSERT_NE(view, nullptr);
    const std::u16string damping = LabelOfTag(*Tap(), "21");
    ASSERT_FALSE(damping.empty());
    HWND shown = OnFrameIdle([&] { return ShownView(control); });
    ASSERT_TRUE(WaitOnFrame([&] { return Editable(RowOf(shown, damping).field); })) << "editable once read";

    const Strings before = WritesOf(*Tap(), "21");
    const std::string typed = OnFrameIdle([&] {
        TypeIntoField(RowOf(shown, damping).field, u"a2b.5,x", 0);
        return TextOf(RowOf(shown, damping).field);
    });
    EXPECT_EQ(typed, "2.5");
    EXPECT_EQ(WritesOf(*Tap(), "21"), before) << "nothing is written before Enter";
    OnFrameIdle([&] {
        Kr70PressKey(VK_RETURN);
        Kr70PumpUntilIdle();
        return 0;
    });
    Strings after = WritesOf(*Tap(), "21");
    ASSERT_EQ(after.size(), before.size() + 1) << ::testing::PrintToString(after);
    EXPECT_DOUBLE_EQ(std::stod(after.back()), 2.5);
    EXPECT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue") == 2.5; }))
        << "the transmitter's damping: " << m_device->GetNumber("pressureDampingValue").value_or(-1);
    EXPECT_EQ(WritesOf(*Tap(), "21").size(), before.size() + 1) << "one write only";
}

// Two controls side by side: a damping typed into the online control and
// not sent (no Enter) keeps the keyboard focus while the offline control
// loads its layout again at an upload's end. A field that loses the focus
// sends what was typed into it, so taking the focus there would write the
// damping without the user's Enter: nothing reaches the device until the
// user types into the field again and presses Enter, which writes it once.
// The DTM tells the two controls of the upload's end one after the other, so
// the test waits for each control's own reload; the online control's shows
// the damping read-only until the device's value has come back for it, and
// only then does the field take the user's keys again.
TEST_F(OnlineViewsEndToEnd, AnotherControlsReloadAtAnUploadsEndLeavesTheTypedDampingFocusedAndUnsent)
{
    const HWND offline = OpenOffline(Tap()->Unknown()).window;
    ASSERT_NE(offline, nullptr);
    const HWND control = OpenOnlineReady(Tap()->Unknown());
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Process variables"));
    const auto field = [&] { return RowOf(ShownView(control), u"Damping").field; };
    ASSERT_TRUE(WaitOnFrame([&] { return Editable(field()); })) << "editable once read";
    const std::optional<double> device = m_device->GetNumber("pressureDampingValue");
    ASSERT_TRUE(device.has_value());
    ASSERT_NE(*device, 4.0);
    // The offline control's layout fetches: it loads its layout again when the upload ends.
    const auto offlineLoads = [&] {
        std::size_t loads = 0;
        for (const DtmCallRecorder::Call& call : Tap()->Calls("_GetLayoutDescription"))
            loads += call.args.size() > 1 && ToUtf8(call.args[1]) == "1" ? 1 : 0;
        return loads;
    };
    const std::size_t loads = offlineLoads();
    ASSERT_GE(loads, 1u);
    // The online control's fetches of its view data: it fetches them again when it takes the upload's end.
    const auto onlineViewLoads = [&] {
        std::size_t fetches = 0;
        for (const DtmCallRecorder::Call& call : Tap()->Calls("_GetControlsViewData"))
            fetches += !call.args.empty() && ToUtf8(call.args[0]) == std::to_string(kUiKindOnline) ? 1 : 0;
        return fetches;
    };

    const Strings before = WritesOf(*Tap(), "21");
    const HWND focused = OnFrameIdle([&] {
        TypeIntoField(field(), u"4", 0);
        return ::GetFocus();
    });
    ASSERT_TRUE(OnFrameIdle([&] { return focused != nullptr && (focused == field() || ::IsChild(field(), focused)); }))
        << "the typed damping does not hold the focus";
    const std::size_t viewLoads = onlineViewLoads();
    ASSERT_TRUE(UploadThroughFrame());
    ASSERT_TRUE(WaitOnFrame([&] { return offlineLoads() > loads; })) << "the offline control did not load its layout again";
    ASSERT_TRUE(WaitOnFrame([&] { return onlineViewLoads() > viewLoads; }))
        << "the online control did not take the upload's end";
    // Both controls have taken the upload's end; the damping's read asked by
    // the online control's reload has come back.
    ASSERT_TRUE(WaitOnFrame([&] { return Editable(field()); })) << "the damping field takes no input after the upload";

    EXPECT_EQ(OnFrameIdle([&] { return ::GetFocus(); }), focused) << "the reload took the keyboard focus";
    EXPECT_EQ(WritesOf(*Tap(), "21"), before) << "the damping was written without Enter";
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), device);

    // Typed again, Enter writes it once.
    EXPECT_TRUE(OnFrameIdle([&] {
        const bool typed = TypeIntoField(field(), u"4", VK_RETURN);
        Kr70PumpUntilIdle();
        return typed;
    })) << "the damping field took no input";
    const Strings after = WritesOf(*Tap(), "21");
    ASSERT_EQ(after.size(), before.size() + 1) << ::testing::PrintToString(after);
    EXPECT_DOUBLE_EQ(std::stod(after.back()), 4.0);
    EXPECT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue") == 4.0; }));
}

// Two controls side by side: the user clicks into the offline control's
// descriptor while the online control's device check still waits for the
// DTM, and types once the check has ended. The check's end brings the online
// control's normal layout back on its own (its tree's selection cleared
// first); taking the keyboard focus then would send the keys the user types
// next to the online control's tree, and the descriptor would never reach
// the DTM.
TEST_F(OnlineViewsEndToEnd, TheOnlineDeviceChecksEndLeavesTheFocusInTheOfflineFieldTheUserTypesInto)
{
    const HWND offline = OpenOffline(Tap()->Unknown()).window;
    ASSERT_NE(offline, nullptr);
    ASSERT_TRUE(ShowView(offline, u"Device information"));
    const auto field = [&] { return FieldOf(offline, u"Descriptor"); };
    ASSERT_TRUE(WaitOnFrame([&] { return Editable(field()); })) << "the descriptor takes no input";
    ASSERT_TRUE(IdentityCheckNeeded());
    // The online control's start, which runs its device check, is kept back from the DTM.
    Tap()->Hold(EditActionStart);
    const HWND online = OpenOnline(testsupport::ControlHost::InitOrder::WindowFirst, Tap()->Unknown()).window;
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(WaitOnFrame([&] { return !Tap()->Actions(EditActionStart).empty(); }))
        << "the online control did not start";

    // The user clicks into the descriptor and selects its text.
    const HWND focused = OnFrameIdle([&] {
        Kr70Click(field());
        Kr70PumpUntilIdle();
        ::SendMessageW(field(), EM_SETSEL, 0, -1);
        return ::GetFocus();
    });
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused, OnFrameIdle(field)) << "the click did not give the descriptor the focus";

    // The device check runs and ends; the online control shows its normal layout again.
    m_frame.Run([&] { Tap()->ReleaseHeld(); });
    ASSERT_TRUE(WaitForDeviceCheck(online)) << "the device check did not end";
    ASSERT_TRUE(WaitOnFrame([&] {
        HWND progress = Kr70FindWindowByClass(online, PROGRESS_CLASSW);
        return NormalLayoutShown(online) && (progress == nullptr || !::IsWindowVisible(progress));
    })) << "the online control's normal layout did not come back";
    EXPECT_EQ(OnFrameIdle([&] { return ::GetFocus(); }), focused)
        << "the online control's layout took the keyboard focus";

    // What the user types now goes into the descriptor; Tab hands it to the DTM once.
    const std::size_t sets = Tap()->Count("_SetParameterValue");
    OnFrameIdle([&] {
        Kr70TypeText(u"PUMP 7");
        Kr70PressKey(VK_TAB);
        Kr70PumpUntilIdle();
        return 0;
    });
    const std::vector<DtmCallRecorder::Call> calls = Tap()->Calls("_SetParameterValue");
    ASSERT_EQ(calls.size(), sets + 1) << "the typed descriptor did not reach the DTM";
    EXPECT_EQ(calls.back().argument, "PUMP 7");
    EXPECT_TRUE(calls.back().accepted);
    // The field shows the DTM's value (a descriptor padded with blanks).
    std::string shown = OnFrameIdle([&] { return TextOf(field()); });
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, "PUMP 7");
}

std::string DateText(const SYSTEMTIME& time)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(time.wYear) % 10000u,
                  static_cast<unsigned>(time.wMonth) % 100u, static_cast<unsigned>(time.wDay) % 100u);
    return text;
}

// Keystrokes through the offline library: each field shows what its kind
// takes (numbers of the parameter's type, packed ASCII in upper case), and
// Enter hands the value to the DTM once. The date picker commits its date as
// "YYYY-MM-DD" when the calendar closes, on Enter and when it loses the focus.
TEST_F(OnlineViewsEndToEnd, KeystrokesThroughTheOfflineLibrary)
{
    HWND control = OpenOffline(Tap()->Unknown()).window;
    ASSERT_NE(control, nullptr);
    struct Keys
    {
        const char16_t* view;
        const char* tag;
        const char16_t* typed;
        const char* shown;
        bool written; // false: the validator refuses it (response preambles: 5 to 20)
    };
    const Keys table[] = {
        {u"Signal conditioning", "21", u"x1.y25z", "1.25", true},        // a float: digits, one point
        {u"Signal conditioning", "21", u"-2e1-", "-2e1", true},          // sign, exponent
        {u"HART output", "102", u"-1a2", "12", true},                    // unsigned: no sign, no letters
        {u"HART output", "102", u"1234", "123", false},                  // three digits at most
        {u"HART output", "102", u"300", "30", false},                    // within its type's range
        {u"Device information", "2", u"pt-101~{a}", "PT-101A", true},    // packed ASCII: upper case, drops ~ { }
        {u"Device information", "31", u"ab|c_d\u00e9", "ABC_D", true}, // drops | and what is not ASCII
    };
    for (const Keys& keys : table)
    {
        SCOPED_TRACE(ToUtf8(keys.view) + " " + keys.tag + " '" + ToUtf8(keys.typed) + "'");
        ASSERT_TRUE(ShowView(control, keys.view));
        const std::u16string label = LabelOfTag(*Tap(), keys.tag);
        ASSERT_FALSE(label.empty());
        HWND shown = OnFrameIdle([&] { return ShownView(control); });
        const Strings before = WritesOf(*Tap(), keys.tag);
        EXPECT_EQ(OnFrameIdle([&] {
                      TypeIntoField(RowOf(shown, label).field, keys.typed, 0);
                      return TextOf(RowOf(shown, label).field);
                  }),
                  keys.shown);
        OnFrameIdle([&] {
            Kr70PressKey(VK_RETURN);
            Kr70PumpUntilIdle();
            return 0;
        });
        const Strings after = WritesOf(*Tap(), keys.tag);
        ASSERT_EQ(after.size(), before.size() + (keys.written ? 1 : 0)) << ::testing::PrintToString(after);
        if (keys.written)
        {
            EXPECT_EQ(after.back(), keys.shown);
        }
    }

    // The date picker of "Device information".
    ASSERT_TRUE(ShowView(control, u"Device information"));
    long viewId = 0;
    IXMLDOMNodePtr view = LastViewElement(*Tap(), viewId);
    ASSERT_NE(view, nullptr);
    const std::u16string label = LabelOfTag(*Tap(), "32");
    ASSERT_FALSE(label.empty());
    HWND shown = OnFrameIdle([&] { return ShownView(control); });
    struct Commit
    {
        const char* how;
        std::function<void(HWND)> keys;
    };
    const Commit commits[] = {
        {"close-up",
         [](HWND picker) {
             Kr70Click(picker); // opens the calendar
             Kr70PumpUntilIdle();
             Kr70PressKey(VK_RIGHT); // the next day
             Kr70PumpUntilIdle();
             Kr70Click(picker); // closes it
         }},
        {"Enter",
         [](HWND picker) {
             ::SetFocus(picker);
             Kr70PressKey(VK_UP); // the day rolls
             Kr70PumpUntilIdle();
             Kr70PressKey(VK_RETURN);
         }},
        {"focus loss",
         [](HWND picker) {
             ::SetFocus(picker);
             Kr70PressKey(VK_UP);
             Kr70PumpUntilIdle();
             Kr70Tab();
         }},
    };
    for (const Commit& commit : commits)
    {
        SCOPED_TRACE(commit.how);
        const Strings before = WritesOf(*Tap(), "32");
        const auto [was, now] = OnFrameIdle([&] {
            HWND picker = RowOf(shown, label).field;
            SYSTEMTIME time{};
            ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
            const std::string was = DateText(time);
            commit.keys(picker);
            Kr70PumpUntilIdle();
            ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
            return std::pair{was, DateText(time)};
        });
        EXPECT_NE(now, was) << "the date changed";
        const Strings after = WritesOf(*Tap(), "32");
        ASSERT_EQ(after.size(), before.size() + 1) << ::testing::PrintToString(after);
        EXPECT_EQ(after.back(), now);
    }
}

} // namespace
