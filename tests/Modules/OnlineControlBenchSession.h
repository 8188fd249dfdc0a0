// The online control's benchmarks' set-up: the DTM and the online control
// through their real libraries (created with CoCreateInstance, registered in
// a registry of their own), the simulated KR70 behind the frame's HART
// channel, the control opened on its DTM through a call recorder and the
// device check done; released in the frame's order. The frame's thread owns
// the DTM, the control and its windows: reach them through OnFrameIdle.
// Throws std::runtime_error when a step fails.
#pragma once

#include "DtmCallRecorder.h"
#include "DtmTestSupport.h"
#include "support/ControlHost.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/WinInspect.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH names the built online control library"
#endif

namespace modtest
{

inline void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

class OnlineControlSession
{
public:
    static constexpr auto kPatience = std::chrono::seconds(60);

    // `appData`: the name of the temporary folder the DTM keeps its files in;
    // `pressure`: the simulated transmitter's applied pressure.
    OnlineControlSession(const char* appData, double pressure) : m_appData(appData)
    {
        ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1);
        Require(m_registry.SetUpResult() == S_OK && m_satellite.Call("DllRegisterServer") == S_OK &&
                    m_library.Loaded() && m_library.Call("DllRegisterServer") == S_OK && m_online.Loaded() &&
                    m_online.Call("DllRegisterServer") == S_OK,
                "the libraries cannot be registered");
        m_device->SetNumber("applied_pressure", pressure);
        m_frame.Run([&] {
            m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_device);
            CLSID clsid{};
            Require(CLSIDFromProgID(kProgId, &clsid) == S_OK &&
                        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                         reinterpret_cast<void**>(&m_dtm)) == S_OK,
                    "the DTM cannot be created");
            VARIANT_BOOL result = VARIANT_FALSE;
            Require(_com_ptr_t<IPersistStreamInit>(m_dtm)->InitNew() == S_OK, "InitNew");
            _com_ptr_t<IDtm2>(m_dtm)->Environment2(Text(u"PT-101"), m_frame.Container(), Text(kFdt121Version),
                                                   &result);
            m_dtm->InitNew(Text(kDeviceType), &result);
            m_dtm->Config(Text(kUserInformation), &result);
            m_dtm->SetCommunication(m_channel->Communication(), &result);
            Require(result == VARIANT_TRUE, "the DTM cannot be brought up");
            m_recorder = DtmCallRecorder::Create(m_dtm);
        });
        m_host = std::make_unique<testsupport::ControlHost>(m_frame);
        constexpr long kOnlineFunction = 3;
        const auto opened =
            m_host->Open(m_recorder->Unknown(), u"invoke-online", testsupport::FunctionCallOf(kOnlineFunction));
        Require(opened.initialized == VARIANT_TRUE, "the control cannot be opened");
        m_control = opened.window;
        Require(WaitOnFrame([&] {
                    return Kr70FindWindowByText(m_control, u"The online data have been read.") != nullptr;
                }),
                "the device check did not end");
    }

    ~OnlineControlSession()
    {
        m_host.reset();
        m_frame.Run([&] {
            m_recorder->Release();
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->PrepareToReleaseCommunication(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", 1, kPatience);
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->ReleaseCommunication(&result);
            m_dtm->PrepareToRelease(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", 1, kPatience);
        m_frame.Run([&] {
            m_dtm->Release();
            m_channel.reset();
        });
    }

    OnlineControlSession(const OnlineControlSession&) = delete;
    OnlineControlSession& operator=(const OnlineControlSession&) = delete;

    // Runs `work` on the frame's thread once its queue is idle.
    template <class F>
    auto OnFrameIdle(F&& work)
    {
        return m_frame.Run([&] {
            Kr70PumpUntilIdle();
            return work();
        });
    }

    // Asks `condition` on the idle frame's thread until it holds (false after kPatience).
    bool WaitOnFrame(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!OnFrameIdle(condition))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    testsupport::FakeFrame& Frame() { return m_frame; }
    hartsim::SimulatedTransmitter& Device() { return *m_device; }
    hartchannel::CHartChannel& Channel() { return m_channel->Channel(); }
    DtmCallRecorder& Recorder() { return *m_recorder; }
    IDtm* Dtm() const { return m_dtm; }
    HWND Control() const { return m_control; }

private:
    testsupport::TempFolder m_appData;
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    DtmLibrary m_online{KR70_ONLINE_UI_LIBRARY_PATH};
    testsupport::FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    DtmCallRecorder* m_recorder = nullptr;
    std::unique_ptr<testsupport::ControlHost> m_host;
    HWND m_control = nullptr;
};

} // namespace modtest
