// The fixture of the end-to-end tests that drive DTM objects as a frame does:
// both libraries registered into a temporary registry, the fake frame, and
// the steps of the FDT life cycle (create, set up, save, load, take out of
// service) each in one call. A test binary derives its own fixture and adds
// what its tests set up beyond that (a communication channel, a device).
// Header-only.
//
// Lives on: the test's thread; every call to a DTM object goes to the frame's
// thread through the frame.
#pragma once

#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"
#include "ProcessAppData.h"

#include "support/FakeFrame.h"
#include "support/MemoryStreams.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace modtest
{

inline constexpr char16_t kSystemTag[] = u"PT-101";

class DtmFixture : public ::testing::Test
{
protected:
    // The application-data folder of the whole test process. The DTM library
    // configures its logger once per process (with the first DTM object), so
    // every test of a binary shares the log file and reads what it added.
    static const testsupport::TempFolder& AppData() { return ProcessAppData(); }

    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
    }

    void TearDown() override
    {
        // A test that stopped early still leaves no object behind the frame thread.
        for (IDtm* dtm : std::vector<IDtm*>(m_created))
            Dispose(dtm);
    }

    // A DTM object created by ProgID on the frame thread; the frame holds the reference.
    IDtm* CreateDtm()
    {
        IDtm* dtm = CreateDtmOnFrame(m_frame);
        if (dtm != nullptr)
            m_created.push_back(dtm);
        return dtm;
    }

    // A call with a VARIANT_BOOL answer, made on the frame thread.
    VARIANT_BOOL OnFrame(const std::function<HRESULT(VARIANT_BOOL*)>& call) { return CallOnFrame(m_frame, call); }

    template <class I>
    static _com_ptr_t<I> As(IDtm* dtm)
    {
        return _com_ptr_t<I>(dtm);
    }

    // The state name of the DTMInfo status document; empty while the DTM
    // answers none (before it knows its device type).
    std::string State(IDtm* dtm) { return DtmState(m_frame, dtm); }

    VARIANT_BOOL Environment2(IDtm* dtm)
    {
        return OnFrame([&](VARIANT_BOOL* result) {
            return As<IDtm2>(dtm)->Environment2(Text(kSystemTag), m_frame.Container(), Text(kFdt121Version), result);
        });
    }

    // Persistence InitNew, Environment2, InitNew with the KR70, Config.
    void SetUpToConfigured(IDtm* dtm)
    {
        EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
        EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(State(dtm), "Running");
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        EXPECT_EQ(State(dtm), "Configured");
    }

    // ... and SetCommunication with the given channel.
    void SetUpWithCommunication(IDtm* dtm, IFdtCommunication* communication)
    {
        SetUpToConfigured(dtm);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->SetCommunication(communication, r); }), VARIANT_TRUE);
        EXPECT_EQ(State(dtm), "CommunicationSet");
    }

    // Takes a DTM object out of service from whatever set-up state it is in
    // and releases the frame's reference; the number of references left.
    ULONG Dispose(IDtm* dtm)
    {
        const std::string state = State(dtm);
        if (state.empty())
        {
            // Up, NewCreated or NewEnabled: what does not apply is refused.
            m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); });
            Environment2(dtm);
        }
        else if (state == "Running")
        {
            OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); });
        }
        else if (state == "CommunicationSet" || state == "Online" || state == "GoingOnline")
        {
            // With the communication set (connecting, or connected: Online).
            const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); });
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1);
            OnFrame([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); });
        }
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1);
        std::erase(m_created, dtm);
        return m_frame.Run([&] { return dtm->Release(); });
    }

    // The data set the DTM saves now, as bytes.
    std::string SaveDataSet(IDtm* dtm)
    {
        return m_frame.Run([&] {
            IStream* stream = testsupport::NewMemoryStream(nullptr, 0);
            EXPECT_EQ(As<IPersistStreamInit>(dtm)->Save(stream, TRUE), S_OK);
            std::string bytes = testsupport::StreamContents(stream);
            stream->Release();
            return bytes;
        });
    }

    HRESULT LoadDataSet(IDtm* dtm, const std::string& bytes)
    {
        return m_frame.Run([&] {
            IStream* stream = testsupport::NewMemoryStream(bytes);
            const HRESULT hr = As<IPersistStreamInit>(dtm)->Load(stream);
            stream->Release();
            return hr;
        });
    }

    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    testsupport::FakeFrame m_frame;
    std::vector<IDtm*> m_created;
};

} // namespace modtest
