/*
 * Checks GUID parsing, interface ids and HRESULT composition against known constants.
 */
#include "Platform/Unknwn.h"

#include <gtest/gtest.h>

TEST(Guid, LiteralIsParsedWithAndWithoutBraces)
{
    constexpr GUID a = MakeGuid("{036D1481-387B-11D4-86E1-00E0987270B9}");
    constexpr GUID b = MakeGuid("036d1481-387b-11d4-86e1-00e0987270b9");
    // Checked by the compiler, which proves that MakeGuid works in constant expressions.
    static_assert(a.Data1 == 0x036D1481u && a.Data2 == 0x387B && a.Data3 == 0x11D4);
    static_assert(a.Data4[0] == 0x86 && a.Data4[7] == 0xB9);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, GUID_NULL);
}

TEST(Guid, InterfaceIdsComeFromTheTrait)
{
    EXPECT_EQ(uuidof<IUnknown>(), MakeGuid("00000000-0000-0000-C000-000000000046"));
    EXPECT_EQ(uuidof<IClassFactory>(), IID_IClassFactory);
}

TEST(HResult, Win32ErrorsMapToFacilitySeven)
{
    // Win32 code 122 is 0x7A, placed below 0x80070000. Zero stays S_OK and gets no facility.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), static_cast<HRESULT>(0x8007007Au));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    // 525 is 0x20D, and FACILITY_ITF is 4.
    EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 525), static_cast<HRESULT>(0x8004020Du));
}
