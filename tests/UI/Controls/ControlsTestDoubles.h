// Doubles around the parameter controls: a host view with a real window that
// reflects its children's notifications and records the tooltip and state
// calls, a controller that records the events it receives, a text resource
// with the built-in English texts, and helpers that parse XML snippets.
//
// Lives on: the test's thread (windows are owned by the creating thread).
#pragma once

#include "UI/Contracts/Events/UIEventBase.h"
#include "UI/support/FakeApplicationView.h"
#include "UI/support/FakeTextResource.h"
#include "UI/support/FakeUIController.h"
#include "UI/support/ReflectingWindow.h"

#include "Common/GlobalUtilities.h"

#include "Platform/AtlWin.h"
#include "Platform/MsXml.h"
#include "Platform/WinInspect.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uicontrols_test
{

using testsupport::Utf8;

// The built-in English texts of the ids the controls and validators use.
class FakeTexts : public uitest::FakeTextResource
{
public:
    FakeTexts()
        : FakeTextResource({
              {20, u"Numeric value must be within {min} and {max}"},
              {22, u"Input is not a valid whole number"},
              {23, u"Input is not a valid floating number"},
              {24, u"Input value must be divisible by {step}"},
              {28, u"Value is not available!"},
              {29, u"This value is read from device periodically!"},
              {30, u"This value is modified!"},
          })
    {
    }
};

// One event as the controller saw it.
struct SeenEvent
{
    int type;
    CUIEventBase* event; // valid only during the dispatch
};

// Records the types of the events dispatched to it.
class FakeController : public uitest::FakeUIController
{
public:
    FakeController() { currentViewId = 0; }

    std::vector<int> eventTypes;
    // Called with each event during its dispatch.
    std::function<void(CUIEventBase&)> onEvent;

    bool DispatchEvent(CUIEventBase* event) override
    {
        eventTypes.push_back(event->GetType());
        if (onEvent)
            onEvent(*event);
        return true;
    }
};

// The window of the host view: reflects its children's notifications back to
// them, as the generic view does.
using HostWindow = uitest::ReflectingWindow;

class FakeView : public uitest::FakeApplicationView
{
public:
    // Calls in order: "add <text>", "remove", "state <control id>", with the window.
    struct Call
    {
        std::string what;
        HWND window;
    };
    std::vector<Call> calls;
    std::map<HWND, std::string> tooltips;

    explicit FakeView(RECT placement = {30, 40, 830, 640})
    {
        window.Create(nullptr, placement, u"host", WS_VISIBLE);
    }
    ~FakeView() override
    {
        if (window.m_hWnd != nullptr)
            window.DestroyWindow();
    }

    ULONG GetViewId() override { return 7; }
    HWND GetWindow() override { return window.m_hWnd; }
    bool IsActive() override { return true; }
    void AddTooltip(HWND target, const _bstr_t& text) override
    {
        calls.push_back({"add " + Utf8(text), target});
        tooltips[target] = Utf8(text);
    }
    void RemoveTooltip(HWND target) override
    {
        calls.push_back({"remove", target});
        tooltips.erase(target);
    }
    void UpdateViewState(int controlId) override { calls.push_back({"state " + std::to_string(controlId), nullptr}); }

    int StateCalls() const
    {
        int count = 0;
        for (const Call& call : calls)
            count += call.what.rfind("state ", 0) == 0 ? 1 : 0;
        return count;
    }

    HostWindow window;
};

// The document element of an XML snippet (fails the test when it does not parse).
inline IXMLDOMNodePtr Element(const _bstr_t& xml, IXMLDOMDocument2Ptr* keep = nullptr)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(xml);
    EXPECT_TRUE(document != nullptr) << Utf8(xml);
    if (document == nullptr)
        return nullptr;
    if (keep != nullptr)
        *keep = document;
    return IXMLDOMNodePtr(document->GetdocumentElement());
}

// The first node an XPath selects in the snippet.
inline IXMLDOMNodePtr Select(const _bstr_t& xml, const _bstr_t& xpath)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(xml);
    EXPECT_TRUE(document != nullptr) << Utf8(xml);
    return document == nullptr ? nullptr : document->selectSingleNode(xpath);
}

// A window's rectangle in its parent's client coordinates.
inline RECT InParent(HWND window) { return Kr70GetWindowRectInParent(window); }

} // namespace uicontrols_test
