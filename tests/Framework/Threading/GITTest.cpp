// The global-interface-table wrapper: an interface registered in one
// apartment and called from another runs on its owner's thread, also while
// the owner sits in a pumping wait; cookies, revocation and failures.
#include "Framework/GIT.h"

#include "Framework/BaseException.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/TestSupport.h"

#include "Platform/Apartment.h"
#include "Platform/ComDef.h"
#include "Platform/Git.h"
#include "support/SelfDeletingReferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kr70test::ApartmentThread;

namespace
{

// Checks that an interface registered in the global interface table by one apartment can be
// fetched and called from another, and that the call lands on the owner's thread. The probe
// answers with the id of the thread it runs on, so comparing ids shows where a call was carried
// out. The fixture registers one probe on m_owner's thread and keeps its cookie; CallFromHere then
// fetches, calls and releases on whichever thread runs it. The last test does without the fixture,
// because it needs a thread that has joined no apartment.
struct IThreadProbe : IUnknown
{
    // The id of the thread the call runs on.
    virtual HRESULT WhereAmI(DWORD* pThreadId) = 0;

protected:
    ~IThreadProbe() = default;
};

} // namespace

KR70_INTERFACE_ID(IThreadProbe, "6C1F0A52-3B7E-4E2D-9C41-8A0D5B7E2F13")

namespace
{

class CThreadProbeProxy final : public Kr70Proxy<IThreadProbe>
{
public:
    using Kr70Proxy::Kr70Proxy;
    HRESULT WhereAmI(DWORD* pThreadId) override { return Call(&IThreadProbe::WhereAmI, pThreadId); }
};

class CThreadProbe final : public IThreadProbe
{
public:
    // The result is cleared before the id is compared, so a refused id leaves null behind together
    // with E_NOINTERFACE. A successful answer adds a reference that the caller must release.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IThreadProbe))
        {
            *ppv = static_cast<IThreadProbe*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    // The object must come from new, since the action handed to m_refs is a delete of the object
    // itself.
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }
    HRESULT WhereAmI(DWORD* pThreadId) override
    {
        *pThreadId = GetCurrentThreadId();
        return S_OK;
    }

private:
    CSelfDeletingReferences m_refs;
};

class GITTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Kr70RegisterProxy<IThreadProbe, CThreadProbeProxy>();
        CoInitialize(nullptr);
        // Registering inside Run makes m_owner's apartment the probe's home; the tests then fetch
        // it from the test thread's apartment.
        m_owner.Run([&] {
            auto* pProbe = new CThreadProbe();
            m_cookie = GetGIT().RegisterInterface(pProbe, IID_IThreadProbe);
            pProbe->Release(); // the table holds the object now
        });
        ASSERT_NE(m_cookie, 0u);
    }
    void TearDown() override
    {
        // m_owner is a member and outlives TearDown, so its thread can still revoke the cookie
        // here.
        m_owner.Run([&] { GetGIT().RevokeInterface(m_cookie); });
        CoUninitialize();
    }

    // Answers 0 when the cookie yields nothing. That is no valid thread id, so a failed fetch also
    // fails the comparisons with the owner's id.
    DWORD CallFromHere()
    {
        IThreadProbe* pProbe = nullptr;
        GetGIT().GetInterface(&pProbe, m_cookie);
        if (pProbe == nullptr)
            return 0;
        DWORD threadId = 0;
        EXPECT_EQ(pProbe->WhereAmI(&threadId), S_OK);
        // Gives back only the fetched reference; the registration stays, so the same cookie can be
        // fetched again.
        pProbe->Release();
        return threadId;
    }

    ApartmentThread m_owner;
    DWORD m_cookie = 0;
};

} // namespace

TEST_F(GITTest, InterfaceFetchedInAnotherApartmentRunsOnItsOwnersThread)
{
    const DWORD threadId = CallFromHere();
    EXPECT_EQ(threadId, m_owner.ThreadId());
    EXPECT_NE(threadId, GetCurrentThreadId());
    // In the owner's apartment the object itself is handed out.
    m_owner.Run([&] { EXPECT_EQ(CallFromHere(), m_owner.ThreadId()); });
}

TEST_F(GITTest, CallsReachTheOwnerWhileItWaitsWithMessagePumping)
{
    HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hWaiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD waitResult = 0;
    // Run keeps its caller until the work is done, so a second thread starts the wait and leaves
    // the test thread free to call in.
    std::thread driver([&] {
        m_owner.Run([&] {
            SetEvent(hWaiting);
            waitResult = Threading::WaitWithMessagePump(1, &hRelease, FALSE, INFINITE);
        });
    });
    WaitForSingleObject(hWaiting, INFINITE);
    EXPECT_EQ(CallFromHere(), m_owner.ThreadId());
    EXPECT_EQ(CallFromHere(), m_owner.ThreadId());
    SetEvent(hRelease);
    // The join comes before waitResult is read, as the owner's thread writes it.
    driver.join();
    EXPECT_EQ(waitResult, WAIT_OBJECT_0);
    CloseHandle(hRelease);
    CloseHandle(hWaiting);
}

TEST_F(GITTest, CookieZeroAndRevokedCookiesAnswerNull)
{
    // A non-null start value proves that GetInterface itself writes the null; the pointer is never
    // followed.
    IThreadProbe* pProbe = reinterpret_cast<IThreadProbe*>(0x1);
    GetGIT().GetInterface(&pProbe, 0);
    EXPECT_EQ(pProbe, nullptr);

    DWORD revoked = 0;
    // The fixture's probe is already registered, so the counts are compared with this starting
    // value and not with zero.
    const LONG before = GetGIT().GetRegistrationCount();
    m_owner.Run([&] {
        auto* pObject = new CThreadProbe();
        revoked = GetGIT().RegisterInterface(pObject, IID_IThreadProbe);
        pObject->Release();
    });
    EXPECT_EQ(GetGIT().GetRegistrationCount(), before + 1);
    GetGIT().RevokeInterface(revoked);
    EXPECT_EQ(GetGIT().GetRegistrationCount(), before);
    GetGIT().RevokeInterface(revoked); // a second revocation fails quietly
    GetGIT().RevokeInterface(0);
    EXPECT_EQ(GetGIT().GetRegistrationCount(), before);

    pProbe = reinterpret_cast<IThreadProbe*>(0x1);
    GetGIT().GetInterface(&pProbe, revoked);
    EXPECT_EQ(pProbe, nullptr);
}

TEST_F(GITTest, InterfaceTheObjectRefusesCannotBeRegistered)
{
    auto* pProbe = new CThreadProbe();
    try
    {
        // QueryInterface knows two ids only and refuses this one, which must surface as an
        // exception and not as a cookie.
        GetGIT().RegisterInterface(pProbe, MakeGuid("0000000C-0000-0000-C000-000000000046"));
        FAIL() << "registered an interface the object does not have";
    }
    catch (const CBaseException& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 548);
        EXPECT_EQ(e.GetDescription(), _bstr_t(u""));
    }
    pProbe->Release();
}

TEST(GITWithoutCom, ThreadOutsideAnyApartmentCanNeitherRegisterNorFetch)
{
    std::thread noCom([] {
        // A table wrapper of its own, so the count checked below owes nothing to registrations
        // made through GetGIT.
        CGIT git;
        auto* pProbe = new CThreadProbe();
        try
        {
            git.RegisterInterface(pProbe, IID_IThreadProbe);
            // ADD_FAILURE does not return, so the checks and the Release below still run.
            ADD_FAILURE() << "registered outside an apartment";
        }
        catch (const CBaseException& e)
        {
            EXPECT_EQ(e.GetErrorCode(), 548);
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(e.Error(), E_POINTER); // where the table itself cannot be made
        }
        EXPECT_EQ(git.GetRegistrationCount(), 0);
        IThreadProbe* pOut = reinterpret_cast<IThreadProbe*>(0x1);
        git.GetInterface(&pOut, 5);
        EXPECT_EQ(pOut, nullptr);
        git.RevokeInterface(5);
        pProbe->Release();
    });
    noCom.join();
}
