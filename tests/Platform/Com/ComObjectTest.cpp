// The object layer (AtlCom.h) inside one binary, and the class table of
// platform classes (Kr70RegisterBuiltinClass).
#include "Platform/AtlCom.h"
#include "Platform/ObjBase.h"

#include "RegistryHelpers.h"
#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

struct IWidget : IUnknown
{
    virtual HRESULT Poke() = 0;

protected:
    // Protected and non-virtual, so code that holds an IWidget* cannot delete through it; Release
    // is the way to give the object up. The other interfaces here follow the same rule.
    ~IWidget() = default;
};
KR70_INTERFACE_ID(IWidget, "C0FFEE00-0000-4000-8000-000000000001")

struct IDualWidget : IDispatch
{
    virtual HRESULT Name(LONG* value) = 0;

protected:
    ~IDualWidget() = default;
};
KR70_INTERFACE_ID(IDualWidget, "C0FFEE00-0000-4000-8000-000000000002")

struct IOptional : IUnknown
{
    virtual HRESULT Present() = 0;

protected:
    ~IOptional() = default;
};
KR70_INTERFACE_ID(IOptional, "C0FFEE00-0000-4000-8000-000000000003")

namespace
{
inline constexpr CLSID CLSID_Widget = MakeGuid("C0FFEE00-0000-4000-8000-0000000000A1");
// Given to no class in this test program, so creating it has to fail.
inline constexpr CLSID CLSID_Unknown = MakeGuid("C0FFEE00-0000-4000-8000-0000000000FF");

// The module of this test program: objects lock it.
CAtlModule& TestModule()
{
    // Built on the first call and shared by the whole program, so its lock count carries over from
    // one test to the next. A test that leaks an object would therefore upset the counts checked
    // after it.
    static CAtlModule module;
    return module;
}

// Lives outside the objects, so the counts can still be read after an object is destroyed. The
// last three fields work the other way: a test sets them before it creates an object, and the
// object obeys them while it is being built.
struct Journal
{
    int finalConstructs = 0;
    int finalReleases = 0;
    int destructions = 0;
    // -1 means "not recorded"; CWidget writes it only when it is created without an outer object.
    LONG referencesDuringFinalConstruct = -1;
    HRESULT finalConstructResult = S_OK;
    bool throwInFinalConstruct = false;
    bool throwInConstructor = false;
};
Journal journal;

// The class most tests create: it offers a plain interface, a dual one and one that can be
// switched on, and reports each stage of its life to the journal.
class CWidget : public CComObjectRootEx<CComSingleThreadModel>,
                public CComCoClass<CWidget, &CLSID_Widget>,
                public IWidget,
                public IDispatchImpl<IDualWidget>,
                public IOptional
{
public:
    // Entries are tried from top to bottom, and the first one also stands for IUnknown, so moving
    // IWidget changes the object's identity pointer. IDispatch is answered through the IDualWidget
    // branch, which makes both pointers equal. IOptional goes through a function, so its answer
    // can change while the object lives.
    BEGIN_COM_MAP(CWidget)
    COM_INTERFACE_ENTRY(IWidget)
    COM_INTERFACE_ENTRY2(IDispatch, IDualWidget)
    COM_INTERFACE_ENTRY(IDualWidget)
    COM_INTERFACE_ENTRY_FUNC(IID_IOptional, 0, &CWidget::OptionalOnly)
    END_COM_MAP()

    CWidget()
    {
        // An exception here leaves the object unbuilt: neither FinalConstruct nor the destructor
        // body runs, so both journal counts stay 0.
        if (journal.throwInConstructor)
            throw std::runtime_error("construction failed");
    }
    ~CWidget() { ++journal.destructions; }

    HRESULT FinalConstruct()
    {
        ++journal.finalConstructs;
        if (journal.throwInFinalConstruct)
            throw std::runtime_error("final construction failed");
        // Skipped when aggregated: the request would go to the outer object, whose inner pointer
        // is not yet set while the inner object is still being created.
        if (!m_pOuterUnknown)
        {
            // Hand out and drop a reference to itself: must not destroy the object.
            IWidget* self = nullptr;
            QueryInterface(&self);
            if (self)
                self->Release();
            // The creator holds one reference during this call, so the count goes 1, 2, 1 and is
            // recorded as 1. Without that hold it would go 0, 1, 0, and the Release above would
            // destroy the object in the middle of its own construction.
            journal.referencesDuringFinalConstruct = m_dwRef;
        }
        return journal.finalConstructResult;
    }
    void FinalRelease() { ++journal.finalReleases; }

    HRESULT Poke() override { return S_OK; }
    HRESULT Name(LONG* value) override
    {
        *value = 42;
        return S_OK;
    }
    HRESULT Present() override { return S_OK; }

    // Public so that a test can switch it on a living object, to see the same request refused
    // first and answered later.
    bool optionalOn = false;

private:
    // A conditional entry: answers only while optionalOn is set.
    static HRESULT OptionalOnly(void* pv, REFIID, void** ppv, DWORD_PTR)
    {
        // The map passes the object as a bare void*, so this cast holds only for the CWidget
        // address itself, not for that of one of its interfaces. The cast to IOptional below then
        // moves to the right base.
        auto* self = static_cast<CWidget*>(pv);
        *ppv = nullptr;
        if (!self->optionalOn)
            return E_NOINTERFACE;
        auto* optional = static_cast<IOptional*>(self);
        // The function fills *ppv itself, so it must also take the caller's reference; the
        // caller's later Release would otherwise drop one that was never counted.
        optional->AddRef();
        *ppv = optional;
        return S_OK;
    }
};

// Refuses an outer object. Its Poke returns S_FALSE where CWidget's returns S_OK, so the result
// shows which of the two classes stands behind an IWidget.
class CPlainOnly : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CPlainOnly>, public IWidget
{
public:
    DECLARE_NOT_AGGREGATABLE(CPlainOnly)
    BEGIN_COM_MAP(CPlainOnly)
    COM_INTERFACE_ENTRY(IWidget)
    END_COM_MAP()
    HRESULT Poke() override { return S_FALSE; }
};

class CPoly : public CComObjectRootEx<CComSingleThreadModel>, public CComCoClass<CPoly>, public IWidget
{
public:
    // One creator serves both cases: with a null outer unknown the object controls itself,
    // otherwise it hands its IUnknown calls to the outer one.
    DECLARE_POLY_AGGREGATABLE(CPoly)
    BEGIN_COM_MAP(CPoly)
    COM_INTERFACE_ENTRY(IWidget)
    END_COM_MAP()
    HRESULT FinalConstruct()
    {
        ++journal.finalConstructs;
        // The count lives in the poly object; when it controls itself, taking
        // and dropping a reference here must not destroy it.
        IWidget* self = nullptr;
        QueryInterface(&self);
        // Stays null when the object is aggregated by an Outer whose inner pointer is still unset,
        // since that request ends in E_NOINTERFACE.
        if (self)
            self->Release();
        return S_OK;
    }
    ~CPoly() { ++journal.destructions; }
    HRESULT Poke() override { return S_OK; }
};

// A hand-written outer object that aggregates an inner one and forwards
// IWidget to it, as a frame aggregating a control would.
class Outer final : public IUnknown
{
public:
    // Answers IUnknown itself, which makes this object the identity of the whole aggregate, and
    // passes every other id to the inner object. Only requests that get as far as forwarding are
    // counted, so a null ppv or a request for IUnknown leaves the count alone.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        ++forwarded;
        return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack

    // The inner object's own, non-delegating unknown. The test owns this reference and must
    // release it by hand, as there is no destructor here to do it.
    IUnknown* inner = nullptr;
    // Starts at 1 for the test itself, so an even balance of AddRef and Release ends at 1 again.
    ULONG refs = 1;
    int forwarded = 0;
};

class ComObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the counts and switches left by the test before.
        journal = Journal{};
        // Called for its side effect: the module has to exist before the first object tries to
        // lock it.
        TestModule();
    }
};
} // namespace

TEST_F(ComObjects, InterfaceMapAnswersInOrderWithOneIdentity)
{
    IWidget* widget = nullptr;
    ASSERT_EQ(CWidget::CreateInstance(&widget), S_OK);
    EXPECT_EQ(journal.finalConstructs, 1);
    EXPECT_EQ(journal.referencesDuringFinalConstruct, 1) << "held one higher during FinalConstruct";
    EXPECT_EQ(TestModule().GetLockCount(), 1) << "a living object locks its module";

    IUnknown* unknown = nullptr;
    // From here the references add up: widget 1, unknown 2, dual 3, dispatch 4 and later optional
    // 5. The refused requests add none. Four releases at the end bring the count back to 1, and
    // the last one destroys the object.
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(widget)) << "the first entry answers IUnknown";
    IDualWidget* dual = nullptr;
    ASSERT_EQ(unknown->QueryInterface(&dual), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(unknown->QueryInterface(&dispatch), S_OK);
    EXPECT_EQ(static_cast<void*>(dispatch), static_cast<void*>(dual)) << "IDispatch is the dual interface's half";
    // Starts at 7 so that the 0 checked below must have been written by the call, although the
    // call itself reports E_NOTIMPL.
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    LONG name = 0;
    EXPECT_EQ(dual->Name(&name), S_OK);
    EXPECT_EQ(name, 42);

    // A made-up address that is never used as an object; it shows that a refused request sets the
    // pointer to null.
    IOptional* optional = reinterpret_cast<IOptional*>(0x1);
    EXPECT_EQ(widget->QueryInterface(&optional), E_NOINTERFACE);
    EXPECT_EQ(optional, nullptr);
    // The cast is valid because CreateInstance builds a CComObject<CWidget>, the class derived
    // from CWidget that supplies the reference count.
    static_cast<CComObject<CWidget>*>(widget)->optionalOn = true;
    EXPECT_EQ(widget->QueryInterface(&optional), S_OK);
    ASSERT_NE(optional, nullptr);
    EXPECT_EQ(optional->Present(), S_OK);

    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(widget->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(widget->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    optional->Release();
    dispatch->Release();
    dual->Release();
    unknown->Release();
    EXPECT_EQ(journal.destructions, 0);
    EXPECT_EQ(widget->Release(), 0u);
    EXPECT_EQ(journal.finalReleases, 1);
    EXPECT_EQ(journal.destructions, 1);
    EXPECT_EQ(TestModule().GetLockCount(), 0);
}

TEST_F(ComObjects, FailedConstructionDestroysTheObjectAndReportsWhy)
{
    // Works out to 0x80040222, a code no library call here would give by chance, so finding it
    // again proves that FinalConstruct's own result reaches the caller unchanged.
    const HRESULT failure = MAKE_HRESULT(1, FACILITY_ITF, 0x222);
    journal.finalConstructResult = failure;
    IWidget* widget = reinterpret_cast<IWidget*>(0x1);
    EXPECT_EQ(CWidget::CreateInstance(&widget), failure);
    EXPECT_EQ(widget, nullptr);
    EXPECT_EQ(journal.finalReleases, 1) << "destruction runs FinalRelease";
    EXPECT_EQ(journal.destructions, 1);
    EXPECT_EQ(TestModule().GetLockCount(), 0);

    journal = Journal{};
    journal.throwInFinalConstruct = true;
    // An exception is turned into an error code and does not leave the creator. The object was
    // complete by then, so its destructor runs, unlike in the next case.
    EXPECT_EQ(CWidget::CreateInstance(&widget), E_FAIL);
    EXPECT_EQ(journal.destructions, 1);

    journal = Journal{};
    journal.throwInConstructor = true;
    // A constructor that throws is reported in the same way as a failed allocation. The lock count
    // of 0 below shows that no module lock is left behind.
    EXPECT_EQ(CWidget::CreateInstance(&widget), E_OUTOFMEMORY);
    EXPECT_EQ(journal.finalConstructs, 0);
    EXPECT_EQ(TestModule().GetLockCount(), 0);

    // The interface asked for is not answered: the object goes too.
    journal = Journal{};
    IClassFactory* factory = nullptr;
    // Construction succeeds here and only the final request fails, since CWidget has no
    // IClassFactory entry. Dropping the creator's hold then destroys the object.
    EXPECT_EQ(CWidget::CreateInstance(&factory), E_NOINTERFACE);
    EXPECT_EQ(journal.destructions, 1);
}

TEST_F(ComObjects, AggregatedObjectDelegatesToItsOuterUnknown)
{
    Outer outer;
    // With an outer object the first request must be for IUnknown: the pointer that comes back is
    // the non-delegating one, the outer object's only handle on the inner object's own lifetime.
    ASSERT_EQ(CWidget::_CreatorClass::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    EXPECT_EQ(journal.finalConstructs, 1);
    EXPECT_EQ(TestModule().GetLockCount(), 1);

    // Through the outer object: forwarded to the inner one.
    IWidget* widget = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IWidget, reinterpret_cast<void**>(&widget)), S_OK);
    EXPECT_EQ(outer.forwarded, 1);
    EXPECT_EQ(outer.refs, 2u) << "the inner interface's reference is the outer object's";
    // The inner interface's IUnknown methods go to the outer object.
    IUnknown* identity = nullptr;
    // The outer object answers this itself, so forwarded stays at 1 and refs goes from 2 to 3 and
    // back.
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    IDualWidget* dual = nullptr;
    ASSERT_EQ(widget->QueryInterface(&dual), S_OK);
    EXPECT_EQ(outer.forwarded, 2);
    dual->Release();
    widget->Release();
    EXPECT_EQ(outer.refs, 1u);

    // The non-delegating unknown answers for itself.
    IUnknown* innerUnknown = nullptr;
    // Asked directly, the inner unknown returns itself and counts on the inner object, leaving
    // outer.refs alone. If it delegated as well, the outer object could never end the inner one's
    // life.
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerUnknown)), S_OK);
    EXPECT_EQ(innerUnknown, outer.inner);
    innerUnknown->Release();

    EXPECT_EQ(journal.destructions, 0);
    // Every interface handed out was counted on the outer object, so this is the inner object's
    // one remaining reference.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(journal.finalReleases, 1);
    EXPECT_EQ(journal.destructions, 1);
    EXPECT_EQ(TestModule().GetLockCount(), 0);
}

TEST_F(ComObjects, CreatorsHonourTheAggregationDeclarations)
{
    Outer outer;
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CPlainOnly::_CreatorClass::CreateInstance(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);

    // Poly: plain without an outer unknown (count held higher), aggregated with one.
    IWidget* plain = nullptr;
    ASSERT_EQ(CPoly::CreateInstance(&plain), S_OK);
    EXPECT_EQ(journal.finalConstructs, 1);
    EXPECT_EQ(journal.destructions, 0);
    EXPECT_EQ(plain->Poke(), S_OK);
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(journal.destructions, 1);
    // The same creator, now with an outer object. The journal is not cleared in between, so its
    // counts would go on from the plain object's.
    ASSERT_EQ(CPoly::_CreatorClass::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    IWidget* aggregated = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IWidget, reinterpret_cast<void**>(&aggregated)), S_OK);
    EXPECT_EQ(outer.refs, 2u);
    aggregated->Release();
    // The aggregated interface is already released, so this drops the last reference and with it
    // the module lock.
    outer.inner->Release();
    EXPECT_EQ(TestModule().GetLockCount(), 0);

    // The class factory: aggregation only for IUnknown; LockServer counts.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Kr70GetClassObject<CWidget>(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(TestModule().GetLockCount(), 0) << "a class factory alone does not lock";
    // Even a class that can be aggregated refuses here, because IWidget is requested together with
    // an outer object. A delegating interface would leave the outer object without a handle on the
    // inner one.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IWidget, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(TestModule().GetLockCount(), 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(TestModule().GetLockCount(), 0);
    factory->Release();
}

TEST_F(ComObjects, PlatformClassesAreCreatedWithoutRegistryEntries)
{
    TempRegistry temp;
    ASSERT_EQ(temp.SetUpResult(), S_OK);
    // A registry entry for the same class points nowhere: the built-in entry wins.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{C0FFEE00-0000-4000-8000-0000000000A1}\\InprocServer32", nullptr,
                        u"/nowhere/libmissing.so"),
              ERROR_SUCCESS);
    // A null function is refused, so the table never holds an entry that cannot be called.
    EXPECT_EQ(Kr70RegisterBuiltinClass(CLSID_Widget, nullptr), E_INVALIDARG);
    ASSERT_EQ(Kr70RegisterBuiltinClass(CLSID_Widget, &Kr70GetClassObject<CPlainOnly>), S_OK);
    // The second registration takes over the class id. Poke below tells the two apart: S_OK comes
    // from CWidget, whereas CPlainOnly would give S_FALSE.
    ASSERT_EQ(Kr70RegisterBuiltinClass(CLSID_Widget, &Kr70GetClassObject<CWidget>), S_OK) << "replaces";

    IWidget* widget = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IWidget, reinterpret_cast<void**>(&widget)), S_OK);
    EXPECT_EQ(widget->Poke(), S_OK) << "the replacement's class";
    // CWidget has no entry for a runnable object, and OleRun treats such an object as already
    // running.
    EXPECT_EQ(OleRun(widget), S_OK);
    widget->Release();

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->Release();

    void* p = reinterpret_cast<void*>(0x1);
    // Built-in classes run inside the process, so a request for a local server alone does not find
    // them, although the same id worked above.
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_LOCAL_SERVER, IID_IWidget, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_Unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
    EXPECT_EQ(TestModule().GetLockCount(), 0);
}
