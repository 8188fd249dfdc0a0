/*
 * Keeps views in a map that owns them and notes the calls made on the doubles, so that a test can
 * check them afterwards. RemoveView and DestroyAllViews both take the entry out of the map first
 * and then pass the view to DestroyView. Controls may share one journal, which then shows the
 * order of updates and deletions across them.
 */
#include "ViewsTestDoubles.h"

#include "UI/Contracts/Events/UIEventBase.h"

namespace viewstest
{

FakeController::~FakeController()
{
    DestroyAllViews();
}

bool FakeController::DispatchEvent(CUIEventBase* event)
{
    events.push_back(event != nullptr ? event->GetType() : -1);
    return false;
}

// A second view under a used id is refused with false and not stored, so it stays with the caller;
// the call is logged either way.
bool FakeController::AddView(LONG viewId, IApplicationView* view)
{
    calls.push_back("add " + std::to_string(viewId));
    return views.emplace(viewId, view).second;
}

void FakeController::DestroyAllViews()
{
    while (!views.empty())
    {
        IApplicationView* view = views.begin()->second;
        // The entry goes first, so a lookup made while the view is being destroyed cannot find it.
        views.erase(views.begin());
        DestroyView(view);
    }
}

void FakeController::DestroyView(IApplicationView* view)
{
    if (view == nullptr)
        return;
    // The handle comes from the view itself, so the window has to go before the delete.
    if (IsWindow(view->GetWindow()))
        DestroyWindow(view->GetWindow());
    delete view;
}

void FakeController::RemoveView(LONG viewId)
{
    calls.push_back("remove " + std::to_string(viewId));
    const auto found = views.find(viewId);
    if (found == views.end())
        return;
    IApplicationView* view = found->second;
    views.erase(found);
    DestroyView(view);
}

IApplicationView* FakeController::GetView(LONG viewId)
{
    const auto found = views.find(viewId);
    return found == views.end() ? nullptr : found->second;
}

void FakeController::ShowHelp(LONG viewId, ULONG helpContextId)
{
    helpRequests.push_back({viewId, helpContextId});
    if (onShowHelp)
        onShowHelp();
}

FakeControl::FakeControl(int controlId, IApplicationView* view, const char* tag, std::vector<std::string>* journal)
    : m_controlId(controlId), m_view(view), m_tag(tag), m_journal(journal)
{
}

FakeControl::~FakeControl()
{
    Destroy();
    if (m_journal != nullptr)
        m_journal->push_back("delete " + std::to_string(m_controlId));
}

void FakeControl::Create()
{
    window = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, position.x, position.y, size.cx, size.cy,
                             m_view->GetWindow(), nullptr, nullptr, nullptr);
}

void FakeControl::Destroy()
{
    // Destroying the view's window also destroys this child, so the stored handle may already be
    // dead.
    if (window != nullptr && IsWindow(window))
        DestroyWindow(window);
    window = nullptr;
}

void FakeControl::Update(IXMLDOMNodePtr element)
{
    IXMLDOMNodePtr value = element->selectSingleNode(_bstr_t(u"./@value"));
    updates.push_back(value ? Utf8(_bstr_t(value->GetnodeValue())) : std::string("<none>"));
    if (m_journal != nullptr)
        m_journal->push_back("update " + std::to_string(m_controlId) + " " + updates.back());
}

} // namespace viewstest
