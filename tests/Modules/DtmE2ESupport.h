// Shared by the end-to-end tests of the DTM library: both libraries
// registered into the test's registry, and a DTM object created by ProgID
// with CoCreateInstance and asked on the fake frame's thread. Header-only.
#pragma once

#include "DtmTestSupport.h"

#include "support/CallLog.h"
#include "support/FakeControl.h"
#include "support/FakeFrame.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

namespace modtest
{

// The satellite's and the DTM library's DllRegisterServer into the registry
// the test set up. Stops with a fatal failure (wrap the call in
// ASSERT_NO_FATAL_FAILURE) when the registry or a library is missing.
inline void RegisterLibraries(const testsupport::TempRegistry& registry, const DtmLibrary& satellite,
                              const DtmLibrary& library)
{
    ASSERT_EQ(registry.SetUpResult(), S_OK);
    ASSERT_TRUE(satellite.Loaded()) << ::dlerror();
    ASSERT_EQ(satellite.Call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(library.Loaded()) << ::dlerror();
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
}

// A DTM object created by ProgID on the frame thread; null when that failed.
inline IDtm* CreateDtmOnFrame(testsupport::FakeFrame& frame)
{
    return frame.Run([] {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
        IDtm* created = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                   reinterpret_cast<void**>(&created)),
                  S_OK);
        return created;
    });
}

// A call with a VARIANT_BOOL answer, made on the frame thread; the call must
// return S_OK and set the answer.
inline VARIANT_BOOL CallOnFrame(testsupport::FakeFrame& frame, const std::function<HRESULT(VARIANT_BOOL*)>& call)
{
    return frame.Run([&] {
        VARIANT_BOOL result = 12345;
        EXPECT_EQ(call(&result), S_OK);
        return result;
    });
}

// Calls `visit` with each process channel of the object, in the collection's
// order, on the frame thread.
inline void ForEachChannel(testsupport::FakeFrame& frame, IDtm* dtm, const std::function<void(IFdtChannel*)>& visit)
{
    frame.Run([&] {
        IFdtChannelCollection* collection = nullptr;
        EXPECT_EQ(_com_ptr_t<IDtmChannel>(dtm)->GetChannels(&collection), S_OK);
        if (collection == nullptr)
            return;
        LONG count = 0;
        EXPECT_EQ(collection->Count(&count), S_OK);
        for (LONG position = 1; position <= count; ++position)
        {
            IFdtChannel* item = nullptr;
            EXPECT_EQ(collection->Item(_variant_t(position), &item), S_OK);
            if (item == nullptr)
                continue;
            IFdtChannelPtr channel;
            channel.Attach(item);
            visit(channel);
        }
        collection->Release();
    });
}

// The state name of the DTM's DTMInfo status document, asked on the frame
// thread; empty while the DTM answers none.
inline std::string DtmState(testsupport::FakeFrame& frame, IDtm* dtm)
{
    const std::u16string info = frame.Run([&] {
        BSTR text = nullptr;
        const HRESULT hr = _com_ptr_t<IDTMBaseServices>(dtm)->_GetDTMInfo(&text);
        std::u16string result = Take(text);
        return SUCCEEDED(hr) ? result : std::u16string();
    });
    std::smatch match;
    const std::string text = testsupport::ToUtf8(info);
    return std::regex_search(text, match, std::regex("state=['\"]([A-Za-z]+)['\"]")) ? match[1].str() : "";
}

// Registers the control with the DTM from the control's own thread, so that
// the DTM's notifications reach it there directly; the DTM's services are
// asked for and released on the frame's thread. Stops with a fatal failure
// when the DTM has no services or refuses the control (wrap the call in
// ASSERT_NO_FATAL_FAILURE).
inline void RegisterControlFromItsThread(testsupport::FakeFrame& frame, IDtm* dtm, testsupport::FakeControl& control,
                                         const char16_t* progId, const char16_t* invokeId)
{
    IDTMBaseServices* services = frame.Run([&] {
        IDTMBaseServices* raw = nullptr;
        dtm->QueryInterface(uuidof<IDTMBaseServices>(), reinterpret_cast<void**>(&raw));
        return raw;
    });
    ASSERT_NE(services, nullptr);
    const VARIANT_BOOL registered = control.Run([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        services->_RegisterActiveXControl(Text(progId), Text(invokeId), control.Unknown(), VARIANT_FALSE, &result);
        return result;
    });
    frame.Run([&] { services->Release(); });
    ASSERT_EQ(registered, VARIANT_TRUE);
}

} // namespace modtest
