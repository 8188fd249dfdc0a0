// Fixtures of the edit control tests: a host view (a real window that
// reflects its children's notifications to them, as the generic view does,
// and records the tooltips and view-state reports of its controls), a
// recording controller, a validator that refuses one text, and helpers that
// drive the controls through the window system's input driver.
#pragma once

#include "UI/Controls/Validators/IValidator.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/UIEventBase.h"
#include "UI/support/FakeApplicationView.h"
#include "UI/support/FakeTextResource.h"
#include "UI/support/FakeUIController.h"

#include "Common/GlobalUtilities.h"
#include "Platform/AtlWin.h"
#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"
#include "Platform/ObjBase.h"
#include "Platform/WinInspect.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace edit_controls_test
{

inline std::u16string Text(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    return raw != nullptr ? std::u16string(raw, text.length()) : std::u16string();
}

// The parent of the controls' windows.
class CTestHostView : public CWindowImpl<CTestHostView>, public uitest::FakeApplicationView
{
public:
    BEGIN_MSG_MAP(CTestHostView)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    HWND Create()
    {
        return CWindowImpl<CTestHostView>::Create(nullptr, RECT{0, 0, 800, 600}, u"host",
                                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    }
    ~CTestHostView() override
    {
        if (IsWindow())
            DestroyWindow();
    }

    ULONG GetViewId() override { return 7; }
    HWND GetWindow() override { return m_hWnd; }
    bool IsActive() override { return true; }
    void AddTooltip(HWND window, const _bstr_t& text) override { tooltips[window] = Text(text); }
    void RemoveTooltip(HWND window) override { tooltips.erase(window); }
    void UpdateViewState(int) override { ++viewStateReports; }

    // The tooltip of a window; "" when it has none.
    std::u16string TooltipOf(HWND window) const
    {
        const auto found = tooltips.find(window);
        return found != tooltips.end() ? found->second : std::u16string();
    }
    bool HasTooltip(HWND window) const { return tooltips.count(window) != 0; }

    std::map<HWND, std::u16string> tooltips;
    int viewStateReports = 0;
};

// One dispatched event as the handler saw it.
struct Recorded
{
    int type = 0;
    LONG viewId = 0;
    LONG controlId = 0;
    std::u16string tag;
    std::u16string value; // text, date, choice tag, or the bit value in decimal
    bool valid = false;
    LONG index = 0;
};

class CRecordingController : public uitest::FakeUIController
{
public:
    // Called after recording each event: may refuse it (SetError) or delete the control.
    std::function<void(CUIEventBase&)> onEvent;
    std::vector<Recorded> events;

    bool DispatchEvent(CUIEventBase* event) override
    {
        Recorded r;
        r.type = event->GetType();
        if (auto* text = dynamic_cast<CTextDataSetEvent*>(event))
            r = Recorded{r.type, text->GetViewId(), text->GetControlId(), Text(text->GetTag()), Text(text->GetText()),
                         text->IsValid(), 0};
        else if (auto* combo = dynamic_cast<CComboBoxSetEvent*>(event))
            r = Recorded{r.type, combo->GetViewId(), combo->GetControlId(), Text(combo->GetTag()),
                         Text(combo->GetChoice().GetTag()), !combo->GetChoice().IsInvalid(), combo->GetSelectedIndex()};
        else if (auto* bits = dynamic_cast<CBitEnumSetEvent*>(event))
            r = Recorded{r.type, bits->GetViewId(), bits->GetControlId(), Text(bits->GetTag()),
                         std::u16string(u"") + Number(bits->GetValue()), bits->IsValid(), 0};
        else if (auto* generic = dynamic_cast<CGenericSetEvent*>(event))
            r = Recorded{r.type, generic->GetViewId(), generic->GetControlId(), Text(generic->GetTag()),
                         Text(generic->GetValue()), generic->IsValid(), 0};
        events.push_back(r);
        if (onEvent)
            onEvent(*event);
        return true;
    }
    static std::u16string Number(LONG value)
    {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
};

// Answers "text <id>" for every UI text id.
using CNumberedTexts = uitest::NumberedTextResource;

// Refuses one text (or one number) with a message; counts its calls.
class CRefusingValidator : public IValidator
{
public:
    explicit CRefusingValidator(std::u16string refused) : m_refused(std::move(refused)) {}
    bool Validate(const VARIANT& value) override
    {
        ++calls;
        lastType = value.vt;
        _variant_t copy(value);
        std::u16string text;
        if (value.vt == VT_I4)
            text = CRecordingController::Number(value.lVal);
        else if (value.vt == VT_BSTR)
            text = Text(_bstr_t(value.bstrVal));
        lastText = text;
        if (text == m_refused)
        {
            m_message = u"refused " + text;
            return false;
        }
        m_message.clear();
        return true;
    }
    _bstr_t GetMessage() override { return _bstr_t(m_message.c_str()); }

    int calls = 0;
    VARTYPE lastType = VT_EMPTY;
    std::u16string lastText;

private:
    std::u16string m_refused;
    std::u16string m_message;
};

// A host view, a controller and COM on the test's thread; XML and input helpers.
class EditControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_NE(view.Create(), nullptr);
    }
    void TearDown() override
    {
        Kr70PumpUntilIdle();
        if (view.IsWindow())
            view.DestroyWindow();
        CoUninitialize();
    }

    // The root element of the document `xml` (kept alive by the fixture).
    IXMLDOMNodePtr Element(const std::u16string& xml)
    {
        IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(_bstr_t(xml.c_str()));
        EXPECT_NE(document, nullptr) << "not well formed";
        if (document == nullptr)
            return nullptr;
        documents.push_back(document);
        return IXMLDOMNodePtr(document->GetdocumentElement());
    }
    void Focus(HWND window)
    {
        ::SetFocus(window);
        Kr70PumpUntilIdle();
    }
    void Type(const std::u16string& text)
    {
        ASSERT_TRUE(Kr70TypeText(text));
        Kr70PumpUntilIdle();
    }
    void Press(int key, bool shift = false, bool ctrl = false)
    {
        ASSERT_TRUE(Kr70PressKey(key, shift, ctrl));
        Kr70PumpUntilIdle();
    }
    // Moves the focus away from the control (to the host view).
    void Leave() { Focus(view.m_hWnd); }

    CTestHostView view;
    CRecordingController controller;
    std::vector<IXMLDOMDocument2Ptr> documents;
};

} // namespace edit_controls_test
