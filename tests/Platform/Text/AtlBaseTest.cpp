// CComPtr, CComQIPtr, CComBSTR and CComVariant.
#include "Platform/AtlBase.h"

#include "FakeObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(AtlBase, CComPtrCountsReferencesAndQueries)
{
    bool destroyed = false;
    auto* object = new FakeObject(&destroyed);
    {
        CComPtr<IWidget> widget(static_cast<IWidget*>(object));
        // One reference from the creation of the object and one from the smart pointer.
        EXPECT_EQ(object->Refs(), 2u);
        CComPtr<IWidget> copy = widget;
        EXPECT_EQ(object->Refs(), 3u);
        CComPtr<IGadget> gadget;
        EXPECT_EQ(widget.QueryInterface(&gadget), S_OK);
        EXPECT_EQ(gadget->Twice(), 14);
        // The cast goes through IWidget because FakeObject derives from IUnknown by several paths
        // and a direct cast would be ambiguous.
        CComQIPtr<IGadget> viaQi(static_cast<IUnknown*>(static_cast<IWidget*>(object)));
        ASSERT_TRUE(viaQi != nullptr);
        // The two interface pointers differ in address, so identity has to be decided by more than
        // comparing them.
        EXPECT_TRUE(widget.IsEqualObject(static_cast<IGadget*>(gadget)));
        IWidget* out = nullptr;
        EXPECT_EQ(widget.CopyTo(&out), S_OK);
        // CopyTo hands out a reference of its own, which the caller must release, or the count
        // after the block would not return to 1.
        out->Release();
        copy.Release();
        EXPECT_TRUE(copy == nullptr);
    }
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
    EXPECT_TRUE(destroyed);

    auto* noGadget = new FakeObject(nullptr, false);
    // A failed query leaves the pointer null instead of reporting an error.
    CComQIPtr<IGadget> missing(static_cast<IWidget*>(noGadget));
    EXPECT_TRUE(!missing);
    noGadget->Release();
}

TEST(AtlBase, CComBstrOwnsAndAppends)
{
    CComBSTR text(u"ab");
    text += u"cd";
    // Source and target are the same text, so the old characters must stay readable until the new
    // text is built: abcd becomes abcdabcd.
    text.Append(text);
    EXPECT_EQ(std::u16string(text.m_str), u"abcdabcd");
    EXPECT_EQ(text.Length(), 8u);
    text.ToUpper();
    EXPECT_EQ(std::u16string(text.m_str), u"ABCDABCD");
    CComBSTR copy = text;
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == text);
    CComBSTR empty;
    EXPECT_TRUE(empty == CComBSTR(u""));
    EXPECT_EQ(empty.Length(), 0u);
    BSTR detached = copy.Detach();
    EXPECT_EQ(copy.m_str, nullptr);
    // After Detach the caller owns the text and has to free it.
    SysFreeString(detached);
    BSTR* out = &empty;
    *out = SysAllocString(u"out");
    EXPECT_EQ(empty.Length(), 3u);
}

TEST(AtlBase, CComVariantCopiesConvertsAndReportsFailures)
{
    CComVariant v(u"12");
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);
    CComVariant text(u"x");
    CComVariant copy = text;
    EXPECT_TRUE(copy == text);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(copy.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    // A failed conversion leaves the old value in place.
    EXPECT_EQ(copy.vt, VT_BSTR);
    BSTR out = nullptr;
    EXPECT_EQ(copy.CopyTo(&out), S_OK);
    EXPECT_EQ(std::u16string(out), u"x");
    SysFreeString(out);
    CComVariant bad(1.0, VT_I4);
    // A double cannot be stored as VT_I4 by this constructor; the failure is kept in the variant
    // itself as VT_ERROR with the code in scode.
    EXPECT_EQ(bad.vt, VT_ERROR);
    EXPECT_EQ(bad.scode, E_INVALIDARG);
    VARIANT raw;
    VariantInit(&raw);
    EXPECT_EQ(text.Detach(&raw), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(copy.Attach(&raw), S_OK);
    // Attach moves the content and empties the source, so the text has one owner.
    EXPECT_EQ(raw.vt, VT_EMPTY);
}
} // namespace
