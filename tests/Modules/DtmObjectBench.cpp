// Figures of the DTM object through its real shared library, on the fake
// frame's thread:
// - creation by ProgID up to state Running (persistence InitNew,
//   Environment2, InitNew with the KR70 device type), with no other DTM
//   object alive (the process-wide schema cache and texts are built for each
//   object) and with another one alive (they are shared);
// - Save of the data set of a configured DTM, and Load of it into a new DTM.
// The release of each object (Config, PrepareToRelease, the release message,
// the last release) is not timed; it takes tens of milliseconds (the DTM
// waits for its notification thread), so the iteration counts are fixed to
// keep a run to about a minute.
#include "DtmTestSupport.h"

#include "support/FakeFrame.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Platform/ObjIdl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace modtest;

namespace
{
constexpr char16_t kSystemTag[] = u"PT-101";

// The registry, the library and the frame, set up once for the process.
class Environment
{
public:
    Environment()
    {
        ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1);
        if (m_registry.SetUpResult() != S_OK || m_satellite.Call("DllRegisterServer") != S_OK ||
            !m_library.Loaded() || m_library.Call("DllRegisterServer") != S_OK)
            throw std::runtime_error("the DTM library cannot be registered");
    }

    testsupport::FakeFrame& Frame() { return m_frame; }

    // On the frame thread: a new DTM object in state Up.
    IDtm* Create()
    {
        IDtm* dtm = nullptr;
        if (FAILED(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                    reinterpret_cast<void**>(&dtm))))
            throw std::runtime_error("CoCreateInstance failed");
        return dtm;
    }

    // On the frame thread: from Up (new) or ExistingCreated (loaded) to Running.
    void ToRunning(IDtm* dtm, bool loaded)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        if (!loaded)
            _com_ptr_t<IPersistStreamInit>(dtm)->InitNew();
        const Text tag(kSystemTag);
        const Text version(kFdt121Version);
        _com_ptr_t<IDtm2>(dtm)->Environment2(tag, m_frame.Container(), version, &result);
        if (!loaded)
            dtm->InitNew(Text(kDeviceType), &result);
        if (result != VARIANT_TRUE)
            throw std::runtime_error("the DTM did not reach Running");
    }

    void Configure(IDtm* dtm)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        dtm->Config(Text(kUserInformation), &result);
    }

    // From the frame's side of the thread: Configured -> released and destroyed.
    void Release(IDtm* dtm)
    {
        const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->PrepareToRelease(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", before + 1);
        m_frame.Run([&] { dtm->Release(); });
    }

private:
    testsupport::TempFolder m_appData{"kr70-bench-appdata"};
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    testsupport::FakeFrame m_frame;
};

Environment& Shared()
{
    static Environment environment;
    return environment;
}

void CreateToRunning(benchmark::State& state, bool withAnotherDtm)
{
    Environment& env = Shared();
    IDtm* other = nullptr;
    if (withAnotherDtm)
        other = env.Frame().Run([&] {
            IDtm* dtm = env.Create();
            env.ToRunning(dtm, false);
            env.Configure(dtm);
            return dtm;
        });
    for (auto _ : state)
    {
        IDtm* dtm = env.Frame().Run([&] {
            IDtm* created = env.Create();
            env.ToRunning(created, false);
            return created;
        });
        state.PauseTiming();
        env.Frame().Run([&] { env.Configure(dtm); });
        env.Release(dtm);
        state.ResumeTiming();
    }
    if (other != nullptr)
        env.Release(other);
}

void BM_CreateToRunning(benchmark::State& state)
{
    CreateToRunning(state, false);
}
BENCHMARK(BM_CreateToRunning)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_CreateToRunningWithAnotherDtmAlive(benchmark::State& state)
{
    CreateToRunning(state, true);
}
BENCHMARK(BM_CreateToRunningWithAnotherDtmAlive)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_SaveAndLoadDataSet(benchmark::State& state)
{
    Environment& env = Shared();
    IDtm* source = env.Frame().Run([&] {
        IDtm* dtm = env.Create();
        env.ToRunning(dtm, false);
        env.Configure(dtm);
        return dtm;
    });
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        IDtm* target = env.Frame().Run([&] { return env.Create(); });
        ULARGE_INTEGER empty{};
        stream->SetSize(empty);
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        state.ResumeTiming();

        env.Frame().Run([&] {
            if (FAILED(_com_ptr_t<IPersistStreamInit>(source)->Save(stream, TRUE)))
                throw std::runtime_error("Save failed");
            ULARGE_INTEGER end{};
            stream->Seek(start, STREAM_SEEK_CUR, &end);
            bytes = static_cast<std::size_t>(end.QuadPart);
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            if (FAILED(_com_ptr_t<IPersistStreamInit>(target)->Load(stream)))
                throw std::runtime_error("Load failed");
        });

        state.PauseTiming();
        env.Frame().Run([&] {
            env.ToRunning(target, true);
            env.Configure(target);
        });
        env.Release(target);
        state.ResumeTiming();
    }
    state.counters["data set bytes"] = static_cast<double>(bytes);
    stream->Release();
    env.Release(source);
}
BENCHMARK(BM_SaveAndLoadDataSet)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
