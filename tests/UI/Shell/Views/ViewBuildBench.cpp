// The cost of a view request beside one frame of a 60 Hz display (16.7 ms),
// for the largest view of the DTM's online and of its offline layout
// description (the linearization table, 42 parameters): the DTM's
// answer (the view's layout description and its view data, written by the
// menu builder), the control library's share (parse the layout, create every
// control, apply the view data), and both together.
#include "UI/Shell/ViewsTestDoubles.h"

#include "DeviceModel/UI/UIServiceDoubles.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Dtm/DeviceModel/UserInfo.h"

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Shell/Layout/LayoutDescriptionParser.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/support/ReflectingWindow.h"

#include "Platform/AtlWin.h"
#include "Platform/WinInspect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using Frame = uitest::ReflectingWindow;

// The transmitter's memories and menu trees, and a control's frame with its
// navigation tree and a controller that owns the views.
class Setting : public transmittertest::TransmitterMemories
{
public:
    explicit Setting(bool online) : m_online(online)
    {
        // Setting is built directly by the benchmarks, with no googletest runner to call SetUp, so
        // the constructor does it before using the memories.
        SetUp();
        BuildBoth();
        m_registry.SelectMemoryById(2);
        m_builder = std::make_unique<CMenuBuilder>(&m_registry, &m_services, &m_notification, &m_audit, &m_methods);
        CMenuInitializer(m_builder.get()).Initialize();
        uitest::LoadUser(m_user, "userLevel='planningEngineer'");
        // The factory behind GetInstance outlives this object but now refers to one of its
        // members. The destructor has to take the registration back.
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&m_customFactory);
        m_frame.Create(nullptr, nullptr, u"frame", WS_POPUP | WS_VISIBLE, 0, nullptr);
        RECT left{0, 0, 200, 400};
        m_navigation.Create(m_frame.m_hWnd, &left, nullptr, WS_CHILD | WS_VISIBLE);
        m_navigation.SetController(&m_controller);
        m_controller.mainWindow = m_frame.m_hWnd;
        m_controller.navigation = &m_navigation;
        // This comes last because the search already queries the builder, which needs its menus
        // and the loaded user.
        m_largest = FindLargestView();
    }
    ~Setting() override
    {
        // The views go first, while the frame and the custom factory they were built with still
        // exist.
        m_controller.DestroyAllViews();
        CFdtControlFactory::GetInstance().ResetCustomControlFactory(&m_customFactory);
        m_navigation.DestroyWindow();
        m_frame.DestroyWindow();
    }
    // A googletest fixture stays abstract until TestBody is defined. The benchmarks use the object
    // without running a test, so the body is empty.
    void TestBody() override {}

    _bstr_t ViewLayout() { return m_builder->GetLayoutDescription(&m_user, ProgId(), Kind(), m_largest); }
    _bstr_t ViewData() { return m_builder->GetViewData(&m_user, ProgId(), Kind(), m_largest); }
    void Build(const _bstr_t& layout, const _bstr_t& data)
    {
        CLayoutDescriptionParser parser;
        parser.Initialize(m_frame.m_hWnd, &m_controller, &m_navigation);
        parser.Parse(layout);
        // The view is looked up by id after parsing. If the layout did not produce it, the data is
        // skipped without an error, so the layout must be the one for m_largest.
        if (IApplicationView* view = m_controller.GetView(m_largest))
            view->UpdateControls(data);
    }
    // Needed after each Build, so that the next round creates the view anew instead of meeting the
    // one left from the round before.
    void Drop() { m_controller.RemoveView(m_largest); }
    LONG Largest() const { return m_largest; }
    std::size_t Controls()
    {
        IApplicationView* view = m_controller.GetView(m_largest);
        if (view == nullptr)
            return 0;
        IXMLDOMDocument2Ptr list = uitest::Parse(view->GetListOfControls());
        return static_cast<std::size_t>(list->selectNodes(_bstr_t(u"//Control"))->Getlength());
    }

private:
    // ProgId and Kind both follow m_online and are passed together, so a change to one has to keep
    // the pair matched.
    _bstr_t ProgId() const { return _bstr_t(m_online ? u"KR70OnlineUI.UICtrl" : u"KR70OfflineUI.UICtrl"); }
    LONG Kind() const { return m_online ? 2 : 1; }
    // The view with the most control elements among the entries' views.
    LONG FindLargestView()
    {
        // Without a view id the builder describes the whole layout, whose entries name the views.
        // Each id is then asked for separately to count its elements.
        IXMLDOMDocument2Ptr whole = uitest::Parse(m_builder->GetLayoutDescription(&m_user, ProgId(), Kind()));
        IXMLDOMNodeListPtr ids = whole->selectNodes(_bstr_t(u"//Entry/@assignedApplicationViewId"));
        LONG largest = 0;
        // Starting at -1 lets even a view with no elements be chosen. Counts of 0, 12 and 12
        // select the second view, since a tie keeps the earlier one. With no entries at all the
        // result is view 0 and -1 elements.
        LONG most = -1;
        for (LONG i = 0; i < ids->Getlength(); ++i)
        {
            const LONG viewId = static_cast<LONG>(std::stol(viewstest::Utf8(_bstr_t(ids->Getitem(i)->GetnodeValue()))));
            IXMLDOMDocument2Ptr view = uitest::Parse(m_builder->GetLayoutDescription(&m_user, ProgId(), Kind(), viewId));
            // Direct children of GenericView are counted. Elements nested deeper do not add to the
            // number.
            const LONG count = view->selectNodes(_bstr_t(u"//GenericView/*"))->Getlength();
            // Being set is enough, whatever the value. The lines go to stderr and so stay out of
            // the results on stdout.
            if (std::getenv("KR70_BENCH_VERBOSE") != nullptr)
                std::fprintf(stderr, "view %d: %d elements\n", static_cast<int>(viewId), static_cast<int>(count));
            if (count > most)
            {
                most = count;
                largest = viewId;
            }
        }
        m_elements = most;
        return largest;
    }

    bool m_online;
    uitest::RecordingAudit m_audit;
    uitest::RecordingNotification m_notification;
    uitest::StandInMethods m_methods;
    CUserInfo m_user;
    // Declared after the audit, notification and methods it points to, so it is destroyed before
    // them.
    std::unique_ptr<CMenuBuilder> m_builder;
    CCustomControlFactory m_customFactory;
    Frame m_frame;
    CNavigationArea m_navigation;
    viewstest::FakeController m_controller;
    LONG m_largest = 0;
    LONG m_elements = 0;

public:
    LONG Elements() const { return m_elements; }
};

void BM_DtmAnswersTheViewRequest(benchmark::State& state)
{
    // The setup, including the search for the largest view, runs ahead of the loop and is not
    // timed.
    Setting setting(state.range(0) == 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setting.ViewLayout());
        benchmark::DoNotOptimize(setting.ViewData());
    }
    state.counters["view"] = static_cast<double>(setting.Largest());
    state.counters["elements"] = static_cast<double>(setting.Elements());
}
// Argument 0: the largest online view; 1: the largest offline view.
BENCHMARK(BM_DtmAnswersTheViewRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ControlBuildsTheView(benchmark::State& state)
{
    Setting setting(state.range(0) == 0);
    // Both answers are fetched once outside the loop, which leaves the parsing, control creation
    // and data update as the timed work.
    const _bstr_t layout = setting.ViewLayout();
    const _bstr_t data = setting.ViewData();
    for (auto _ : state)
    {
        setting.Build(layout, data);
        // Counting and removing the view are kept out of the time. The count must come before
        // Drop, as it would be 0 afterwards.
        state.PauseTiming();
        state.counters["controls"] = static_cast<double>(setting.Controls());
        setting.Drop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ControlBuildsTheView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ViewRequestToFinishedView(benchmark::State& state)
{
    Setting setting(state.range(0) == 0);
    for (auto _ : state)
    {
        // C++ leaves open which of the two arguments is evaluated first, but both answers are
        // complete before Build starts.
        setting.Build(setting.ViewLayout(), setting.ViewData());
        state.PauseTiming();
        setting.Drop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewRequestToFinishedView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
