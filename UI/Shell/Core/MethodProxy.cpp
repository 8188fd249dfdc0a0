/*
 * Lends the control's user interface to a device method or an edit action and restores it
 * afterwards. StartMethod and BeginEditAction save the current view, navigation state and user
 * level, then lock the interface. Page notifications load a document into m_page, HandlePageEvent
 * writes the user's entries into that same document, and a command event sends it back as the
 * response. The matching end notification restores what was saved. Initialize has to come first,
 * since nothing starts without a controller.
 */
#include "UI/Shell/Core/MethodProxy.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Platform/WinUser.h"
#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Shell/Areas/IActionArea.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/IUIController.h"

namespace
{
constexpr char16_t kPageUserLevel[] = u"PlanningEngineer";
constexpr char16_t kAnsweringUserLevel[] = u"observer";
} // namespace

void CMethodProxy::Initialize(IUIController* controller, IUnknown* dtm)
{
    m_controller = controller;
    // Cleared before the query, so that a null `dtm`, or one without the interface, leaves it null
    // and StartMethod refuses.
    m_methodInteraction = nullptr;
    if (dtm != nullptr)
        dtm->QueryInterface(uuidof<IMethodInteraction>(), reinterpret_cast<void**>(&m_methodInteraction));
    m_methodState = MethodState_Idle;
}

void CMethodProxy::TakeInterface()
{
    m_savedViewId = m_controller->GetCurrentViewId();
    m_savedNavigationHidden = m_controller->IsNavigationHidden();
    m_savedUserLevel = m_controller->GetUserLevel();
    // Locking comes after saving: it hides the navigation, and a flag read later would record that
    // as the user's own state.
    LockInterface();
}

// Saves nothing, so that locking again through ReapplyInterfaceLock cannot overwrite the saved
// values with those of the locked interface.
void CMethodProxy::LockInterface()
{
    m_controller->SetNavigationHidden(true);
    if (IActionArea* actionArea = m_controller->GetActionArea())
        actionArea->EnableAllButtons(false);
    m_controller->HideToolbar(true);
}

void CMethodProxy::ReapplyInterfaceLock()
{
    if (m_methodState == MethodState_Running && m_controller != nullptr)
        LockInterface();
}

void CMethodProxy::StartMethod(const _bstr_t& method)
{
    // A running edit action blocks a method too, because BeginEditAction also sets m_methodState.
    if (m_methodState != MethodState_Idle || m_methodInteraction == nullptr || m_controller == nullptr)
        return;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // The call must succeed and the DTM must accept; otherwise the interface stays untouched, as
    // no end notification could be counted on to release it.
    if (FAILED(m_methodInteraction->_StartMethod(m_callerProgId, method, &accepted)) || accepted != VARIANT_TRUE)
        return;
    m_methodState = MethodState_Running;
    m_method = method;
    TakeInterface();
    // View 0 stands until the first page arrives. The user's own view was saved just before, so
    // the end returns there.
    m_controller->ShowView(0);
}

void CMethodProxy::BeginEditAction()
{
    if (m_methodState != MethodState_Idle || m_editActionState != MethodState_Idle || m_controller == nullptr)
        return;
    m_methodState = MethodState_Running;
    // Both states run during an edit action; this one tells the two kinds apart, so that
    // NotifyMethodEnd does not end an edit action.
    m_editActionState = MethodState_Running;
    TakeInterface();
}

void CMethodProxy::CancelMethod()
{
    if (m_methodInteraction != nullptr)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        // By its name: one that still waits in the DTM's queue ends unrun.
        m_methodInteraction->_CancelMethod(m_editActionState == MethodState_Running ? _bstr_t(u"") : m_method, &done);
    }
    // A late NotifyMethodEnd finds the proxy idle and leaves the interface alone.
    m_methodState = MethodState_Idle;
}

// True means the notification is consumed. Page and end ids are consumed even when the proxy is
// idle and ignores them; NotifyParameterRedisplay is held back only while a method or edit action
// runs.
bool CMethodProxy::OnNotification(LONG id, const _bstr_t& text)
{
    switch (id)
    {
    case NotifyMethodPage:
        if (m_methodState == MethodState_Running)
            EnterMethodPage(text);
        return true;
    case NotifyMethodEnd:
        if (m_editActionState != MethodState_Running && m_methodState == MethodState_Running)
        {
            m_methodState = MethodState_Idle;
            GiveInterfaceBack();
        }
        return true;
    case NotifyParameterRedisplay:
        return m_methodState == MethodState_Running;
    case NotifyEditActionPage:
        if (m_editActionState == MethodState_Running)
            EnterMethodPage(text);
        return true;
    case NotifyEditActionEnd:
        if (m_methodState == MethodState_Running && m_editActionState == MethodState_Running)
        {
            GiveInterfaceBack();
            m_methodState = MethodState_Idle;
            m_editActionState = MethodState_Idle;
        }
        return true;
    default:
        return false;
    }
}

void CMethodProxy::EnterMethodPage(const _bstr_t& page)
{
    // Text that yields no document leaves m_page null: the view shown stays, and later entries
    // have nothing to be written to.
    m_page = CGlobalUtilities::LoadXml(page);
    if (m_methodState != MethodState_Running || m_page == nullptr || m_controller == nullptr)
        return;
    m_controller->SetUserLevel(kPageUserLevel);
    m_controller->RefreshAllViews();
    // Written before PageXml serializes the document, so that the text given to LoadLayout and
    // UpdateView carries the id the page is shown under.
    CGlobalUtilities::SetAttribute(m_page, u"//@viewId", CConversions::to_string(static_cast<int>(MethodPageViewId)));
    const _bstr_t xml = PageXml();
    m_controller->LoadLayout(xml);
    m_controller->UpdateView(MethodPageViewId, xml);
    m_controller->ShowView(MethodPageViewId);
    FocusView(MethodPageViewId);
}

// The level is restored before the refresh, so the views are rebuilt under the user's own level;
// the focus moves last, once the saved view is showing again.
void CMethodProxy::GiveInterfaceBack()
{
    if (m_controller == nullptr)
        return;
    m_controller->SetUserLevel(m_savedUserLevel);
    m_controller->RefreshAllViews();
    m_controller->ShowView(m_savedViewId);
    // Navigation that was already hidden before the lock stays hidden.
    m_controller->SetNavigationHidden(m_savedNavigationHidden);
    if (IActionArea* actionArea = m_controller->GetActionArea())
        actionArea->EnableAllButtons(true);
    m_controller->HideToolbar(false);
    FocusView(m_savedViewId);
}

// False leaves the event to the caller. While another view than the page is current, that is the
// answer for every event.
bool CMethodProxy::HandlePageEvent(CUIEventBase* event)
{
    if (event == nullptr || m_controller == nullptr || m_controller->GetCurrentViewId() != MethodPageViewId)
        return false;
    switch (event->GetType())
    {
    case UIEventComboBoxSet:
    {
        auto* comboBox = static_cast<CComboBoxSetEvent*>(event);
        const CChoice choice = comboBox->GetChoice();
        if (choice.IsInvalid())
            return false;
        SetPageValue(comboBox->GetTag(), choice.GetTag());
        return true;
    }
    case UIEventCommand:
    {
        auto* command = static_cast<CCommandEvent*>(event);
        // This level holds until the next page sets kPageUserLevel or the end restores the saved
        // one.
        m_controller->SetUserLevel(kAnsweringUserLevel);
        m_controller->RefreshAllViews();
        if (m_page == nullptr)
            return true;
        // The button's tag goes in before serializing; the response is the whole page with the
        // entries made so far.
        CGlobalUtilities::SetAttribute(m_page, u"//@clicked", command->GetTag());
        if (m_methodInteraction != nullptr)
        {
            VARIANT_BOOL done = VARIANT_FALSE;
            m_methodInteraction->_SetMethodResponse(PageXml(), &done);
        }
        return true;
    }
    case UIEventTextDataSet:
    {
        auto* text = static_cast<CTextDataSetEvent*>(event);
        // Invalid text is not written, so the page keeps its previous value, yet the event counts
        // as handled.
        if (text->IsValid())
            SetPageValue(text->GetTag(), text->GetText());
        return true;
    }
    case UIEventBitEnumSet:
    {
        auto* bits = static_cast<CBitEnumSetEvent*>(event);
        // Converted as unsigned, so that a set top bit does not become a minus sign; bits 0 and 2
        // give 5.
        SetPageValue(bits->GetTag(), CConversions::to_string(static_cast<unsigned int>(bits->GetValue())));
        return true;
    }
    default:
        return false;
    }
}

void CMethodProxy::SetPageValue(const _bstr_t& tag, const _bstr_t& value)
{
    if (m_page == nullptr)
        return;
    // A tag with an apostrophe cannot be written into the query; such a page
    // value is left as it is.
    const WCHAR* tagText = static_cast<const WCHAR*>(tag);
    for (UINT i = 0; tagText != nullptr && i < tag.length(); ++i)
        if (tagText[i] == u'\'')
            return;
    // For the tag Mode the query reads //Value[@tag='Mode']/@value.
    CGlobalUtilities::SetAttribute(m_page, _bstr_t(u"//Value[@tag='") + tag + _bstr_t(u"']/@value"), value);
}

void CMethodProxy::FocusView(LONG viewId)
{
    if (m_controller == nullptr)
        return;
    // A view that is missing or has no window yet leaves the focus where it is.
    if (IApplicationView* view = m_controller->GetView(viewId))
        if (HWND window = view->GetWindow())
            ::SetFocus(window);
}

_bstr_t CMethodProxy::PageXml() const
{
    return m_page != nullptr ? m_page->Getxml() : _bstr_t(u"");
}
