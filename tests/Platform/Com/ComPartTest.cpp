// An interface that a member object implements, handed out by the interface
// map (Platform/ComPartImpl.h): the object's count, QueryInterface and
// identity, plain and aggregated.
#include "Platform/AtlCom.h"
#include "Platform/ComPartImpl.h"
#include "Platform/ObjBase.h"

#include <gtest/gtest.h>

struct IPartFace : IUnknown
{
    virtual HRESULT Main() = 0;

protected:
    ~IPartFace() = default;
};
KR70_INTERFACE_ID(IPartFace, "C0FFEE00-0000-4000-8000-000000000011")

struct IPartDual : IDispatch
{
    virtual HRESULT Answer(LONG* value) = 0;

protected:
    ~IPartDual() = default;
};
KR70_INTERFACE_ID(IPartDual, "C0FFEE00-0000-4000-8000-000000000012")

namespace comparttest
{
inline constexpr CLSID CLSID_PartHolder = MakeGuid("C0FFEE00-0000-4000-8000-0000000000B1");

int destroyed = 0;

// The part: a member of the object, implementing the dual interface.
class CAnsweringMember : public CComPartImpl<IPartDual>
{
public:
    HRESULT Answer(LONG* value) override
    {
        *value = 42;
        return S_OK;
    }
};

class CPartHolder : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CPartHolder, &CLSID_PartHolder>,
                    public IPartFace
{
public:
    BEGIN_COM_MAP(CPartHolder)
    COM_INTERFACE_ENTRY(IPartFace)
    COM_INTERFACE_ENTRY_PART(IPartDual, m_part)
    END_COM_MAP()

    ~CPartHolder() { ++destroyed; }
    HRESULT Main() override { return S_OK; }

private:
    CAnsweringMember m_part;
};

// An outer object aggregating a holder: counts its own references.
class CountingOuter final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown))
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, ppv);
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack

    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

class ComParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        destroyed = 0;
    }
};
} // namespace comparttest

using namespace comparttest;

TEST_F(ComParts, PartIsHandedOutWithTheObjectsCountAndIdentity)
{
    IPartFace* face = nullptr;
    ASSERT_EQ(CPartHolder::_CreatorClass::CreateInstance(nullptr, uuidof<IPartFace>(), reinterpret_cast<void**>(&face)),
              S_OK);
    IPartDual* dual = nullptr;
    ASSERT_EQ(face->QueryInterface(&dual), S_OK);
    LONG value = 0;
    EXPECT_EQ(dual->Answer(&value), S_OK);
    EXPECT_EQ(value, 42);
    // Its IDispatch half answers nothing; IDispatch itself is not in the map.
    UINT count = 7;
    EXPECT_EQ(dual->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 0u);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(dual->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);

    // One identity, one count: through the part as through the object.
    IUnknown* throughMember = nullptr;
    IUnknown* fromFace = nullptr;
    ASSERT_EQ(dual->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&throughMember)), S_OK);
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFace)), S_OK);
    EXPECT_EQ(throughMember, fromFace);
    IPartFace* back = nullptr;
    ASSERT_EQ(dual->QueryInterface(&back), S_OK);
    EXPECT_EQ(back, face);
    EXPECT_EQ(dual->AddRef(), 6u);
    EXPECT_EQ(face->Release(), 5u);
    back->Release();
    fromFace->Release();
    throughMember->Release();
    face->Release();
    // The last reference, through the part, destroys the object.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(dual->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComParts, AggregatedPartDelegatesToTheOuterObject)
{
    CountingOuter outer;
    ASSERT_EQ(CPartHolder::_CreatorClass::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IPartDual* dual = nullptr;
    ASSERT_EQ(outer.QueryInterface(uuidof<IPartDual>(), reinterpret_cast<void**>(&dual)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the part's reference is the outer object's";
    IUnknown* identity = nullptr;
    ASSERT_EQ(dual->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    dual->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}
