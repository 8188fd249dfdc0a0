// Per-thread COM error information.
#include "Platform/OleAuto.h"

#include "FakeObject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
// Reads any one text property through a pointer to its getter. The getter allocates a BSTR that is
// copied and freed here, and a null result becomes an empty string.
std::u16string Take(HRESULT (IErrorInfo::*getter)(BSTR*), IErrorInfo* info)
{
    BSTR b = nullptr;
    EXPECT_EQ((info->*getter)(&b), S_OK);
    std::u16string s(b ? b : u"", SysStringLen(b));
    SysFreeString(b);
    return s;
}

TEST(ErrorInfo, ObjectKeepsWhatWasSet)
{
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    const GUID id = MakeGuid("11111111-2222-3333-4444-555555555555");
    create->SetGUID(id);
    create->SetSource(const_cast<LPOLESTR>(u"KR70.Dtm.1"));
    create->SetDescription(const_cast<LPOLESTR>(u"Class is not initialized"));
    create->SetHelpContext(12);
    IErrorInfo* info = nullptr;
    // The query adds a reference, so info and create are released separately at the end.
    ASSERT_EQ(create->QueryInterface(uuidof<IErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
    GUID got{};
    info->GetGUID(&got);
    EXPECT_EQ(got, id);
    EXPECT_EQ(Take(&IErrorInfo::GetSource, info), u"KR70.Dtm.1");
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"Class is not initialized");
    // The help file was never set; the getter still succeeds and yields no text.
    EXPECT_EQ(Take(&IErrorInfo::GetHelpFile, info), u"");
    DWORD context = 0;
    info->GetHelpContext(&context);
    EXPECT_EQ(context, 12u);
    EXPECT_EQ(info->GetSource(nullptr), E_INVALIDARG);
    info->Release();
    create->Release();
}

TEST(ErrorInfo, GetErrorInfoHandsOverAndClearsTheThreadSlot)
{
    RaiseErrorInfo(u"first", u"src");
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"first");
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    // S_FALSE also nulls the out-parameter, which until then held the pointer released just above.
    EXPECT_EQ(info, nullptr);

    RaiseErrorInfo(u"second", u"src");
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK); // clears
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    // The first argument is reserved and must be 0.
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot)
{
    RaiseErrorInfo(u"main", u"");
    bool otherSawNone = false;
    std::thread([&] {
        IErrorInfo* info = nullptr;
        // A new thread starts with an empty slot although the main thread has just filled its own.
        otherSawNone = GetErrorInfo(0, &info) == S_FALSE;
        RaiseErrorInfo(u"left behind", u""); // released when the thread ends
    }).join();
    EXPECT_TRUE(otherSawNone);
    IErrorInfo* info = nullptr;
    // Neither the other thread's read nor its own error has touched this slot.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"main");
    info->Release();
}
} // namespace
