/*
 * Checks GetModuleFileNameW and GetModuleHandleW together with the last-error value they leave
 * behind. Program and library names are compared with canonical paths from RealPath, and the probe
 * library supplies a handle from the COM module layer. The remaining tests cover short buffers,
 * bad arguments and the separation of last-error values between threads.
 */
#include "Platform/Module.h"

#include "ModuleProbe.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{

std::string FileNameOf(HMODULE module)
{
    WCHAR buffer[4096] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, 4096);
    // The success check makes this helper fit only for handles that resolve; the error cases call
    // GetModuleFileNameW directly.
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    return WideToUtf8(std::u16string_view(buffer, length));
}

TEST(ModuleFileName, NullHandleNamesTheProgram)
{
    EXPECT_EQ(RealPath("/proc/self/exe"), FileNameOf(nullptr));
}

TEST(ModuleFileName, ProgramHandleNamesTheProgram)
{
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    EXPECT_EQ(RealPath("/proc/self/exe"), FileNameOf(program));
}

TEST(ModuleFileName, AddressInsideTheProgramNamesTheProgram)
{
    static const int anchor = 0;
    // A handle may be any address inside the image; a static object lies in the program, unlike
    // the stack variable in the error test.
    EXPECT_EQ(RealPath("/proc/self/exe"), FileNameOf(const_cast<int*>(&anchor)));
}

TEST(ModuleFileName, ComModuleHandleNamesTheLibraryLikeTheModuleLayer)
{
    ProbeLibrary probe;
    ASSERT_TRUE(probe.IsLoaded());
    const HINSTANCE instance = probe.ModuleInstance();
    ASSERT_NE(nullptr, instance);

    const std::string name = FileNameOf(instance);
    EXPECT_EQ(RealPath(KR70_MODULE_PROBE_PATH), name);
    EXPECT_EQ(probe.ModulePath(), Utf8ToWide(name));
    EXPECT_NE(FileNameOf(nullptr), name);
}

TEST(ModuleFileName, PlatformLibraryAddressNamesThePlatformLibrary)
{
    // A function of the shared platform library is not part of the program.
    const auto name = FileNameOf(reinterpret_cast<HMODULE>(reinterpret_cast<void*>(&GetModuleFileNameW)));
    EXPECT_NE(RealPath("/proc/self/exe"), name);
    EXPECT_NE(std::string::npos, name.find("kr70_platform"));
}

TEST(ModuleFileName, ShortBufferIsCutAndReportsInsufficientBuffer)
{
    WCHAR full[4096] = {};
    const DWORD length = GetModuleFileNameW(nullptr, full, 4096);
    ASSERT_GT(length, 4u);

    // Sizes up to length have no room for the terminator and are cut; length + 1 is the first that
    // fits. Size 4, for example, yields three characters and a zero, and returns 4.
    for (const DWORD size : {1u, 2u, 4u, length, length + 1})
    {
        SCOPED_TRACE(size);
        // The four extra units hold a marker, so a write just past the stated size shows up.
        std::u16string buffer(size + 4, u'#');
        const DWORD result = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (size > length)
        {
            EXPECT_EQ(length, result);
            EXPECT_EQ(ERROR_SUCCESS, GetLastError());
            EXPECT_EQ(std::u16string(full, length), buffer.substr(0, length));
            EXPECT_EQ(u'\0', buffer[length]);
            continue;
        }
        EXPECT_EQ(size, result);
        EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
        EXPECT_EQ(std::u16string(full, size - 1), buffer.substr(0, size - 1));
        EXPECT_EQ(u'\0', buffer[size - 1]);
        EXPECT_EQ(u'#', buffer[size]); // nothing written past the buffer
    }
}

TEST(ModuleFileName, ErrorsAnswerZeroWithTheReason)
{
    WCHAR buffer[16] = {u'#'};
    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, buffer, 0));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    // A size of zero leaves no room even for the terminator, so the marker must survive.
    EXPECT_EQ(u'#', buffer[0]);

    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, nullptr, 16));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    int onTheStack = 0;
    EXPECT_EQ(0u, GetModuleFileNameW(&onTheStack, buffer, 16));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());

    EXPECT_EQ(nullptr, GetModuleHandleW(u"libkr70.so"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
}

TEST(ModuleFileName, LastErrorIsPerThread)
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    // The new thread starts with ERROR_SUCCESS although its creator has set an error, and what it
    // sets must not reach the creator.
    std::thread([] {
        EXPECT_EQ(ERROR_SUCCESS, GetLastError());
        SetLastError(ERROR_INVALID_PARAMETER);
    }).join();
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
}

} // namespace
