// _bstr_t, _variant_t, _com_error and _com_ptr_t.
#include "Platform/ComDef.h"
#include "Platform/WideText.h"

#include "FakeObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Declares IWidgetPtr and IGadgetPtr, the smart pointers used by the ComPtr tests below.
_COM_SMARTPTR_TYPEDEF(IWidget, uuidof<IWidget>());
_COM_SMARTPTR_TYPEDEF(IGadget, uuidof<IGadget>());

namespace
{
// Takes the length from the object and not from the first zero, so embedded zeros are kept; a null
// text becomes an empty string.
std::u16string Str(const _bstr_t& b) { return std::u16string(static_cast<const WCHAR*>(b) ? static_cast<const WCHAR*>(b) : u"", b.length()); }

TEST(BstrT, NullAndEmptyHaveLengthZeroAndCompareEqual)
{
    const _bstr_t null;
    const _bstr_t empty(u"");
    EXPECT_EQ(null.length(), 0u);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(!null);
    // Negation asks whether there is a text at all, not whether it has characters, so null and
    // empty differ here although they compare equal.
    EXPECT_FALSE(!empty);
    EXPECT_EQ(static_cast<const WCHAR*>(null), nullptr);
    EXPECT_EQ(static_cast<const char*>(null), nullptr);
    EXPECT_EQ(null.copy(), nullptr);
}

TEST(BstrT, ConcatenationComparisonAndNarrowText)
{
    _bstr_t a(u"K\u00e4se");
    const _bstr_t b("-\xe2\x82\xac"); // UTF-8
    // The narrow operand was converted from UTF-8 on construction: its four bytes become two
    // characters, the hyphen and U+20AC.
    _bstr_t c = a + b;
    EXPECT_EQ(Str(c), u"K\u00e4se-\u20ac");
    EXPECT_STREQ(static_cast<const char*>(c), "K\xc3\xa4se-\xe2\x82\xac");
    c += u"!";
    EXPECT_EQ(Str(c), u"K\u00e4se-\u20ac!");
    EXPECT_STREQ(static_cast<const char*>(c), "K\xc3\xa4se-\xe2\x82\xac!"); // cache follows the text
    EXPECT_EQ(Str(u"x" + _bstr_t(u"y")), u"xy");
    EXPECT_EQ(Str("x" + _bstr_t(u"y")), u"xy");
    // Joining two null texts must give a usable result of length zero.
    EXPECT_EQ(Str(_bstr_t() + _bstr_t()), u"");

    EXPECT_TRUE(_bstr_t(u"abc") == u"abc");
    EXPECT_TRUE(u"abc" == _bstr_t(u"abc"));
    EXPECT_TRUE(_bstr_t(u"abc") != "abd");
    // The order is case-sensitive by code unit: T is 0x54 and t is 0x74.
    EXPECT_TRUE(_bstr_t(u"Tag") < _bstr_t(u"tag"));
    // When one text is the beginning of the other, the shorter one sorts first.
    EXPECT_TRUE(_bstr_t(u"ab") < _bstr_t(u"abc"));
    EXPECT_TRUE(_bstr_t() < _bstr_t(u"a"));
}

TEST(BstrT, CopiesShareOneTextAndDetachHandsItOver)
{
    _bstr_t a(u"shared");
    _bstr_t b = a;
    EXPECT_EQ(static_cast<const WCHAR*>(a), static_cast<const WCHAR*>(b));
    BSTR detached = b.Detach(); // shared: b gets a copy to hand over
    EXPECT_NE(detached, static_cast<const WCHAR*>(a));
    EXPECT_EQ(std::u16string(detached), u"shared");
    EXPECT_EQ(b.length(), 0u);
    SysFreeString(detached);

    BSTR own = a.Detach(); // sole owner: the BSTR itself
    EXPECT_EQ(std::u16string(own), u"shared");
    // Attach takes ownership without copying, so the test must not free this BSTR itself.
    a.Attach(own);
    EXPECT_EQ(static_cast<const WCHAR*>(a), own);

    BSTR copy = a.copy();
    // Unlike the pointer conversion, copy() allocates a new BSTR that the caller frees.
    EXPECT_NE(copy, own);
    EXPECT_EQ(SysStringLen(copy), 6u);
    SysFreeString(copy);

    _bstr_t out;
    *out.GetAddress() = SysAllocString(u"filled");
    EXPECT_EQ(Str(out), u"filled");
    _bstr_t keep(u"kept");
    BSTR* address = keep.GetAddress(); // frees the old text
    EXPECT_EQ(*address, nullptr);

    const BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    // The false argument means take over instead of copy, so the object now frees the BSTR. The
    // length of 3 comes from the BSTR's prefix and counts the embedded zero.
    _bstr_t withZero(embedded, false);
    EXPECT_EQ(withZero.length(), 3u);
}

TEST(BstrT, CopiesAcrossThreadsAreSafe)
{
    const _bstr_t text(u"shared across threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&text] {
            for (int i = 0; i < 2000; ++i)
            {
                // Each round adds and drops a sharer of the same text and asks for its narrow
                // form, so that four threads do both at the same time.
                _bstr_t copy = text;
                EXPECT_STREQ(static_cast<const char*>(copy), "shared across threads");
            }
        });
    // The threads hold a reference to the local text, so they must be joined before it goes out of
    // scope.
    for (std::thread& t : threads)
        t.join();
}

TEST(VariantT, ConstructorsPickTheVariantType)
{
    EXPECT_EQ(_variant_t(true).vt, VT_BOOL);
    EXPECT_EQ(_variant_t(true).boolVal, VARIANT_TRUE);
    // A VARIANT_BOOL is a plain short to the compiler, so the explicit type is what separates it
    // from the VT_I2 case below.
    EXPECT_EQ(_variant_t(static_cast<VARIANT_BOOL>(VARIANT_TRUE), VT_BOOL).boolVal, VARIANT_TRUE);
    EXPECT_EQ(_variant_t(static_cast<short>(5)).vt, VT_I2);
    EXPECT_EQ(_variant_t(static_cast<LONG>(5)).vt, VT_I4);
    EXPECT_EQ(_variant_t(5).vt, VT_I4);
    EXPECT_EQ(_variant_t(3, VT_INT).vt, VT_INT);
    EXPECT_EQ(_variant_t(5u).vt, VT_UI4);
    EXPECT_EQ(_variant_t(static_cast<LONGLONG>(5)).vt, VT_I8);
    EXPECT_EQ(_variant_t(5ULL).vt, VT_UI8);
    EXPECT_EQ(_variant_t(1.5f).vt, VT_R4);
    EXPECT_EQ(_variant_t(1.5).vt, VT_R8);
    // A date is stored as a double; without the type argument the value would become VT_R8 as in
    // the line above.
    EXPECT_EQ(_variant_t(39879.0, VT_DATE).vt, VT_DATE);
    EXPECT_EQ(_variant_t(static_cast<BYTE>(1)).vt, VT_UI1);
    EXPECT_EQ(_variant_t('a').vt, VT_I1);
    EXPECT_EQ(_variant_t(u"x").vt, VT_BSTR);
    EXPECT_EQ(std::u16string(_variant_t("\xc3\xa4").bstrVal), u"\u00e4");
    // A null text stays null inside the variant and does not turn into an empty BSTR.
    EXPECT_EQ(_variant_t(static_cast<const WCHAR*>(nullptr)).bstrVal, nullptr);
    // The type argument must suit the C++ type of the value; a double as VT_I4 or an int as VT_R8
    // is refused and not converted.
    EXPECT_THROW(_variant_t(1.0, VT_I4), _com_error);
    EXPECT_THROW(_variant_t(1, VT_R8), _com_error);
}

TEST(VariantT, ExtractorsConvertOrThrow)
{
    const _variant_t number(u"42");
    EXPECT_EQ(static_cast<LONG>(number), 42);
    EXPECT_EQ(static_cast<double>(number), 42.0);
    EXPECT_EQ(static_cast<ULONG>(number), 42u);
    EXPECT_EQ(Str(static_cast<_bstr_t>(_variant_t(0.1))), u"0.1");
    EXPECT_EQ(Str(_bstr_t(_variant_t(static_cast<LONG>(-5)))), u"-5");
    EXPECT_TRUE(static_cast<bool>(_variant_t(u"True")));
    EXPECT_EQ(number.vt, VT_BSTR); // extraction converts a copy

    try
    {
        (void)static_cast<LONG>(_variant_t(u"abc"));
        FAIL() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    // 40000 is a number but lies above 32767, the largest short, so the error is an overflow and
    // not a type mismatch.
    try
    {
        (void)static_cast<short>(_variant_t(static_cast<LONG>(40000)));
        FAIL() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), DISP_E_OVERFLOW);
    }
}

TEST(VariantT, AssignmentChangeTypeAttachAndDetach)
{
    _variant_t v(static_cast<LONG>(3), VT_INT);
    v = static_cast<LONG>(4); // keeps VT_INT
    EXPECT_EQ(v.vt, VT_INT);
    EXPECT_EQ(v.intVal, 4);
    // A text has no place in an integer variant, so here the assignment does change the type.
    v = u"text";
    EXPECT_EQ(v.vt, VT_BSTR);
    v.ChangeType(VT_BSTR);
    v = u"12";
    v.ChangeType(VT_I4);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 12);
    // Conversion to VT_ERROR is not offered, and this class reports that by throwing where
    // CComVariant returns a code.
    EXPECT_THROW(v.ChangeType(VT_ERROR), _com_error);

    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_BSTR;
    raw.bstrVal = SysAllocString(u"owned");
    v.Attach(raw);
    // Attach moves the content out of raw; were raw left as it was, both would free the same BSTR.
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(v.bstrVal), u"owned");
    VARIANT out = v.Detach();
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(out.vt, VT_BSTR);
    // The detached VARIANT belongs to the caller, who has to clear it.
    VariantClear(&out);

    _variant_t a(u"same");
    _variant_t b(u"same");
    EXPECT_TRUE(a == b);
    b = 1.0;
    EXPECT_TRUE(a != b);

    _variant_t copy = a;
    EXPECT_NE(copy.bstrVal, a.bstrVal);
    _variant_t moved = std::move(copy);
    // A move leaves the source as VT_EMPTY, so reading it here is well defined.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(moved.bstrVal), u"same");
}

TEST(VariantT, InterfacesAreReferencedAndReleased)
{
    bool destroyed = false;
    auto* object = new FakeObject(&destroyed);
    {
        _variant_t v(static_cast<IUnknown*>(static_cast<IWidget*>(object)));
        EXPECT_EQ(object->Refs(), 2u);
        // Extraction adds a reference for the receiver, which the Release below gives back.
        IUnknown* extracted = v;
        EXPECT_EQ(object->Refs(), 3u);
        extracted->Release();
        _variant_t copy = v;
        // Creation, v and copy hold one reference each; copying a variant with an interface adds a
        // reference to the same object.
        EXPECT_EQ(object->Refs(), 3u);
        EXPECT_THROW((void)static_cast<LONG>(v), _com_error);
    }
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
    EXPECT_TRUE(destroyed);
}

TEST(ComError, MessagesComeFromTheTableOrTheUnknownForm)
{
    EXPECT_EQ(std::u16string(_com_error(E_FAIL).ErrorMessage()), u"Unspecified error");
    EXPECT_EQ(std::u16string(_com_error(E_POINTER).ErrorMessage()), u"Invalid pointer");
    EXPECT_EQ(std::u16string(_com_error(E_OUTOFMEMORY).ErrorMessage()),
              u"Not enough memory resources are available to complete this operation.");
    // A code without a table entry is shown as eight hexadecimal digits.
    EXPECT_EQ(std::u16string(_com_error(static_cast<HRESULT>(0x8004020D)).ErrorMessage()),
              u"Unknown error 0x8004020D");
    // WCode is the distance from 0x80040200: 0x8004020D minus 0x80040200 is 0x0D, or 13. E_FAIL
    // lies outside that range and gives 0.
    EXPECT_EQ(_com_error(static_cast<HRESULT>(0x8004020D)).WCode(), 13);
    EXPECT_EQ(_com_error(E_FAIL).WCode(), 0);
}

TEST(ComError, TakesOverTheThreadsErrorInformation)
{
    RaiseErrorInfo(u"Class is not initialized", u"KR70.Dtm");
    // The constructor fetches the error information from the calling thread, so RaiseErrorInfo has
    // to run first.
    const _com_error error(static_cast<HRESULT>(0x80040210));
    EXPECT_EQ(Str(error.Description()), u"Class is not initialized");
    EXPECT_EQ(Str(error.Source()), u"KR70.Dtm");
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE); // the exception holds it now

    const _com_error copy = error;
    EXPECT_EQ(Str(copy.Description()), u"Class is not initialized");
    IErrorInfo* info = copy.ErrorInfo();
    ASSERT_NE(info, nullptr);
    // ErrorInfo returns the interface with a reference added for the caller.
    info->Release();

    // The thread slot was emptied by the first exception, so this one finds nothing and answers
    // with empty values.
    const _com_error bare(E_FAIL);
    EXPECT_EQ(Str(bare.Description()), u"");
    EXPECT_EQ(bare.ErrorInfo(), nullptr);
    EXPECT_EQ(bare.GUID(), GUID_NULL);
}

TEST(ComError, IssueErrorExAsksTheObjectWhetherItReportsErrors)
{
    // The last argument makes the object support ISupportErrorInfo and confirm IWidget; the
    // description in the slot is used on that condition.
    auto* object = new FakeObject(nullptr, true, true);
    RaiseErrorInfo(u"from the widget", u"");
    try
    {
        _com_issue_errorex(E_FAIL, static_cast<IWidget*>(object), uuidof<IWidget>());
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(Str(e.Description()), u"from the widget");
    }
    object->Release();
    EXPECT_THROW(_com_issue_error(E_INVALIDARG), _com_error);
}

TEST(ComPtr, QueriesOnAssignmentFromOtherInterfaces)
{
    bool destroyed = false;
    auto* object = new FakeObject(&destroyed);
    {
        IWidgetPtr widget(static_cast<IWidget*>(object)); // same interface: AddRef
        EXPECT_EQ(object->Refs(), 2u);
        IGadgetPtr gadget = widget; // other interface: QueryInterface
        ASSERT_TRUE(gadget);
        EXPECT_EQ(gadget->Twice(), 14);
        IUnknownPtr unknown(static_cast<IUnknown*>(static_cast<IWidget*>(object)));
        IWidgetPtr fromUnknown = unknown;
        EXPECT_EQ(fromUnknown->Value(), 7);
        // One reference from creation plus one each for widget, gadget, unknown and fromUnknown.
        EXPECT_EQ(object->Refs(), 5u);
        // Detach gives up the pointer without Release and Attach takes it without AddRef, so the
        // count stays the same over the pair.
        IWidget* raw = widget.Detach();
        EXPECT_EQ(widget, nullptr);
        widget.Attach(raw);
        EXPECT_EQ(widget.GetInterfacePtr(), raw);
        widget = nullptr;
        EXPECT_TRUE(!widget);
    }
    EXPECT_EQ(object->Refs(), 1u);
    object->Release();
    EXPECT_TRUE(destroyed);

    auto* plain = new FakeObject(nullptr, false);
    IWidgetPtr widget(static_cast<IWidget*>(plain));
    IGadgetPtr gadget = widget; // not offered: null, no exception
    EXPECT_EQ(gadget, nullptr);
    // Drops the reference from creation; widget still holds the object and destroys it at the end
    // of the test.
    plain->Release();
}

TEST(ComPtr, CallingThroughNullRaisesInvalidPointer)
{
    IWidgetPtr empty;
    try
    {
        empty->Value();
        FAIL() << "no exception";
    }
    catch (const _com_error& e)
    {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // Releasing a null pointer throws as well, so callers have to test for null first.
    EXPECT_THROW(empty.Release(), _com_error);
    // The new object starts with one reference, which passes to the smart pointer; an extra
    // Release would be one too many.
    IWidget** out = &empty; // out-parameter use
    *out = new FakeObject();
    EXPECT_EQ(empty->Value(), 7);
}
} // namespace
