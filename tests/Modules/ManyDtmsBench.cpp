// Many DTM objects in one process, as a frame project with one object per
// device holds them. Through the real shared library (CoCreateInstance on the
// fake frame's thread), the frame's HART channel and the simulated KR70:
// - one upload while 0, 100, 500 and 1,000 other DTM objects sit idle (Configured)
//   in the process: the CPU time of the whole process per upload and its
//   context switches, which must not grow with the idle objects, the HART
//   exchanges it makes and the futex calls per exchange (where the kernel's
//   syscall tracepoint may be opened);
// - the heap and the threads one idle DTM object holds;
// - 1,000 objects created, configured and released one after the other, and
//   what of the heap and the threads is left afterwards;
// - the opening of a project of 1, 100 and 1,000 devices, as a frame opens
//   one: each object created, given its stored data set (Load of a saved
//   data set, or InitNew and the device type for a new one), its environment
//   and the user (Config); per object the CPU time of the whole process, the
//   wall time, the heap and the threads it holds once open.
// - the same opening of a project of 1,000 stored devices in a new process
//   (a child process per run, started with the data set saved to a file):
//   the CPU of the whole child from its first object to its last, with what
//   the process builds once, and its resident set.
// The objects of the two measurements of CPU per object are created,
// opened and released on the frame's thread itself, as a frame does it, so
// that the test's handing over of each call from its own thread is not
// counted. The fake frame records every call it receives; the records are
// cleared where they would otherwise count as the DTM's memory.
#include "DtmTestSupport.h"
#include "FutexCounter.h"

#include "support/FakeFrame.h"
#include "support/HeapInUse.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Platform/Messages.h"
#include "Platform/ObjIdl.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>
#include <sstream>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

using namespace modtest;

namespace
{
constexpr char16_t kSystemTag[] = u"PT-101";

using testsupport::HeapInUse;

std::size_t ThreadsInProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long ContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The registry, the libraries, the frame and its HART channel to a simulated
// KR70, set up once for the process.
class Environment
{
public:
    Environment()
    {
        ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1);
        if (m_registry.SetUpResult() != S_OK || m_satellite.Call("DllRegisterServer") != S_OK ||
            !m_library.Loaded() || m_library.Call("DllRegisterServer") != S_OK)
            throw std::runtime_error("the DTM library cannot be registered");
        m_frame.Run([&] {
            m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_device);
        });
    }
    ~Environment()
    {
        if (m_sourceOfDataSet != nullptr)
            Release(m_sourceOfDataSet);
        m_frame.Run([&] {
            if (m_dataSet != nullptr)
                m_dataSet->Release();
            m_channel.reset();
        });
    }

    testsupport::FakeFrame& Frame() { return m_frame; }
    std::size_t Exchanges() const { return m_device->ExchangeCount(); }

    // A new DTM object in state Configured.
    IDtm* CreateConfigured()
    {
        return m_frame.Run([&] {
            IDtm* dtm = nullptr;
            if (FAILED(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                        reinterpret_cast<void**>(&dtm))))
                throw std::runtime_error("CoCreateInstance failed");
            VARIANT_BOOL result = VARIANT_FALSE;
            _com_ptr_t<IPersistStreamInit>(dtm)->InitNew();
            _com_ptr_t<IDtm2>(dtm)->Environment2(Text(kSystemTag), m_frame.Container(), Text(kFdt121Version),
                                                 &result);
            dtm->InitNew(Text(kDeviceType), &result);
            dtm->Config(Text(kUserInformation), &result);
            if (result != VARIANT_TRUE)
                throw std::runtime_error("the DTM did not reach Configured");
            return dtm;
        });
    }

    // The data set of a configured object, saved once, as a frame's project stores it.
    IStream* StoredDataSet()
    {
        if (m_dataSet != nullptr)
            return m_dataSet;
        m_sourceOfDataSet = CreateConfigured();
        m_frame.Run([&] {
            if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &m_dataSet)) ||
                FAILED(_com_ptr_t<IPersistStreamInit>(m_sourceOfDataSet)->Save(m_dataSet, TRUE)))
                throw std::runtime_error("the data set cannot be saved");
        });
        return m_dataSet;
    }

    // A project's object opened: created, loaded from the stored data set
    // (or new: InitNew with the device type), its environment, Config.
    IDtm* Open(bool stored)
    {
        IStream* dataSet = stored ? StoredDataSet() : nullptr;
        return m_frame.Run([&] {
            IDtm* dtm = nullptr;
            if (FAILED(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                        reinterpret_cast<void**>(&dtm))))
                throw std::runtime_error("CoCreateInstance failed");
            VARIANT_BOOL result = VARIANT_FALSE;
            if (stored)
            {
                LARGE_INTEGER start{};
                dataSet->Seek(start, STREAM_SEEK_SET, nullptr);
                if (FAILED(_com_ptr_t<IPersistStreamInit>(dtm)->Load(dataSet)))
                    throw std::runtime_error("Load failed");
            }
            else
            {
                _com_ptr_t<IPersistStreamInit>(dtm)->InitNew();
            }
            _com_ptr_t<IDtm2>(dtm)->Environment2(Text(kSystemTag), m_frame.Container(), Text(kFdt121Version),
                                                 &result);
            if (!stored)
                dtm->InitNew(Text(kDeviceType), &result);
            dtm->Config(Text(kUserInformation), &result);
            if (result != VARIANT_TRUE)
                throw std::runtime_error("the DTM did not reach Configured");
            return dtm;
        });
    }

    // The stored data set's bytes.
    std::string StoredDataSetBytes()
    {
        IStream* dataSet = StoredDataSet();
        std::string bytes;
        m_frame.Run([&] {
            LARGE_INTEGER start{};
            dataSet->Seek(start, STREAM_SEEK_SET, nullptr);
            char block[4096];
            ULONG read = 0;
            while (SUCCEEDED(dataSet->Read(block, sizeof block, &read)) && read > 0)
                bytes.append(block, read);
        });
        return bytes;
    }

    // Makes `bytes` the stored data set (a new process reads what another saved).
    void UseStoredDataSet(const std::string& bytes)
    {
        m_frame.Run([&] {
            if (m_dataSet != nullptr)
                m_dataSet->Release();
            m_dataSet = nullptr;
            ULONG written = 0;
            if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &m_dataSet)) ||
                FAILED(m_dataSet->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
                written != bytes.size())
                throw std::runtime_error("the data set cannot be read back");
        });
    }

    // Configured -> CommunicationSet with the frame's HART channel.
    void SetCommunication(IDtm* dtm)
    {
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->SetCommunication(m_channel->Communication(), &result);
            if (result != VARIANT_TRUE)
                throw std::runtime_error("SetCommunication refused");
        });
    }

    void ReleaseCommunication(IDtm* dtm)
    {
        const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->PrepareToReleaseCommunication(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1);
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->ReleaseCommunication(&result);
        });
    }

    // One upload requested by the frame, up to the DTM's report and the
    // return of the data set.
    void Upload(IDtm* dtm)
    {
        const std::size_t finished = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
        const std::size_t unlocks = m_frame.Log().Count("IFdtContainer::UnlockDataSet");
        m_frame.Run([&] {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            _com_ptr_t<IDtmOnlineParameter>(dtm)->UploadRequest(Text(u"upload"), nullptr, &accepted);
            if (accepted != VARIANT_TRUE)
                throw std::runtime_error("the upload was refused");
        });
        const auto report = m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", finished + 1);
        if (!report || report->Text(1) != u"-1" ||
            !m_frame.Log().WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1))
            throw std::runtime_error("the upload did not succeed");
    }

    // Configured -> released and destroyed. On the frame's thread (as a
    // frame's project loop calls it) the thread serves its own queue until
    // the DTM's answer has arrived and its release has ended.
    void Release(IDtm* dtm)
    {
        const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->PrepareToRelease(&result);
        });
        if (m_frame.Thread().IsCurrent())
        {
            ServeFrameQueueUntil([&] { return m_frame.Log().Count("IDtmEvents::OnPreparedToRelease") > before; });
            dtm->Release();
            ServeFrameQueueUntil([] { return true; });
            return;
        }
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", before + 1);
        m_frame.Run([&] { dtm->Release(); });
    }

    // Runs `work` on the frame's thread: the benchmarks that count the CPU
    // of many objects call the DTM from there, as a frame opens or closes
    // its project, so that the handing over of each call between the
    // benchmark's thread and the frame's (the test's own cost, two thread
    // wake-ups per call) is not counted as the DTM's.
    template <class F>
    void OnFrameThread(F&& work)
    {
        m_frame.Run(std::forward<F>(work));
    }

private:
    // Serves the frame thread's queue (the calling thread's) until `done`
    // holds and no message is left, or throws after a generous bound.
    template <class Done>
    static void ServeFrameQueueUntil(Done done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            MSG message{};
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&message);
                DispatchMessageW(&message);
                continue;
            }
            if (done())
                return;
            if (std::chrono::steady_clock::now() > limit)
                throw std::runtime_error("the DTM did not answer on the frame's thread");
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }

    testsupport::TempFolder m_appData{"kr70-many-dtms-appdata"};
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    testsupport::FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IStream* m_dataSet = nullptr;
    IDtm* m_sourceOfDataSet = nullptr;
};

// The environment lives from its first use until main() ends the run
// (ShutDown): the DTM library builds what it shares once per process on
// first need, so its objects are destroyed at the process's exit before the
// environment would be, and the environment's last DTM must be released
// while they still exist.
std::unique_ptr<Environment>& EnvironmentHolder()
{
    static std::unique_ptr<Environment> environment;
    return environment;
}

Environment& Shared()
{
    std::unique_ptr<Environment>& environment = EnvironmentHolder();
    if (!environment)
        environment = std::make_unique<Environment>();
    return *environment;
}

void ShutDown()
{
    EnvironmentHolder().reset();
}

// The idle objects stay from one run of the upload benchmark to the next
// (each run adds what it lacks), so that each is created only once.
std::vector<IDtm*>& IdleDtms()
{
    static std::vector<IDtm*> idle;
    return idle;
}

void BM_UploadWithIdleDtms(benchmark::State& state)
{
    Environment& env = Shared();
    std::vector<IDtm*>& idle = IdleDtms();
    while (idle.size() < static_cast<std::size_t>(state.range(0)))
    {
        idle.push_back(env.CreateConfigured());
        env.Frame().Log().Clear();
    }
    IDtm* dtm = env.CreateConfigured();
    env.SetCommunication(dtm);
    env.Upload(dtm); // the first one connects

    // Under callgrind the uploads alone make one dump ("uploads"): its
    // instructions over the iterations are one upload's.
    long switches = 0;
    std::size_t exchanges = 0;
    benchsupport::FutexCounter futexes = benchsupport::FutexCounter::ForThisProcess();
    std::uint64_t futexCalls = 0;
    CALLGRIND_ZERO_STATS;
    for (auto _ : state)
    {
        const long before = ContextSwitches();
        const std::size_t exchangesBefore = env.Exchanges();
        futexes.Start();
        env.Upload(dtm);
        futexCalls += futexes.Stop();
        exchanges += env.Exchanges() - exchangesBefore;
        switches += ContextSwitches() - before;
    }
    CALLGRIND_DUMP_STATS_AT("uploads");
    state.counters["idle DTMs"] = static_cast<double>(idle.size());
    state.counters["context switches"] =
        benchmark::Counter(static_cast<double>(switches), benchmark::Counter::kAvgIterations);
    state.counters["exchanges"] = benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kAvgIterations);
    if (futexes.Available() && exchanges != 0)
        state.counters["futex calls per exchange"] = static_cast<double>(futexCalls) / static_cast<double>(exchanges);
    env.ReleaseCommunication(dtm);
    env.Release(dtm);
    env.Frame().Log().Clear();
}
BENCHMARK(BM_UploadWithIdleDtms)
    ->Arg(0)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(30);

void BM_IdleDtmFootprint(benchmark::State& state)
{
    Environment& env = Shared();
    constexpr std::size_t kObjects = 100;
    // One object first, so that what the process builds once (the language's
    // texts, the compiled schemas, the shared tables) is not counted as the
    // objects' own, whichever benchmarks ran before.
    env.Release(env.CreateConfigured());
    double heap = 0;
    double threads = 0;
    for (auto _ : state)
    {
        env.Frame().Log().Clear();
        const std::size_t heapBefore = HeapInUse();
        const std::size_t threadsBefore = ThreadsInProcess();
        std::vector<IDtm*> created;
        for (std::size_t i = 0; i < kObjects; ++i)
            created.push_back(env.CreateConfigured());
        env.Frame().Log().Clear();
        heap = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / kObjects;
        threads = (static_cast<double>(ThreadsInProcess()) - static_cast<double>(threadsBefore)) / kObjects;
        state.PauseTiming();
        for (IDtm* dtm : created)
            env.Release(dtm);
        env.Frame().Log().Clear();
        state.ResumeTiming();
    }
    state.counters["heap bytes per DTM"] = heap;
    state.counters["threads per DTM"] = threads;
}
BENCHMARK(BM_IdleDtmFootprint)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CreateAndRelease1000(benchmark::State& state)
{
    Environment& env = Shared();
    constexpr int kObjects = 1000;
    double heapLeft = 0;
    double threadsLeft = 0;
    for (auto _ : state)
    {
        // One object first, so that what the process builds once (and the
        // frame thread's allocator caches) is not counted.
        env.OnFrameThread([&] { env.Release(env.CreateConfigured()); });
        env.Frame().Log().Clear();
        const std::size_t heapBefore = HeapInUse();
        const std::size_t threadsBefore = ThreadsInProcess();
        env.OnFrameThread([&] {
            for (int i = 0; i < kObjects; ++i)
            {
                env.Release(env.CreateConfigured());
                env.Frame().Log().Clear();
            }
        });
        heapLeft = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / kObjects;
        threadsLeft = static_cast<double>(ThreadsInProcess()) - static_cast<double>(threadsBefore);
    }
    state.counters["objects"] = kObjects;
    state.counters["heap bytes left per object"] = heapLeft;
    state.counters["threads left"] = threadsLeft;
}
BENCHMARK(BM_CreateAndRelease1000)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

// A project of N devices opened (range 0), each from its stored data set
// (range 1 = 1) or new (0); then released (not timed). Per object: the CPU
// time of the whole process and the wall time of the opening, the heap and
// the threads held while the project is open.
void BM_OpenProject(benchmark::State& state)
{
    Environment& env = Shared();
    const auto objects = static_cast<std::size_t>(state.range(0));
    const bool stored = state.range(1) != 0;
    // What the process builds once (and the stored data set) is not counted.
    env.Release(env.Open(stored));
    env.Frame().Log().Clear();
    double cpu = 0;
    double wall = 0;
    double heap = 0;
    double threads = 0;
    for (auto _ : state)
    {
        const std::size_t heapBefore = HeapInUse();
        const std::size_t threadsBefore = ThreadsInProcess();
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::vector<IDtm*> opened;
        opened.reserve(objects);
        env.OnFrameThread([&] {
            for (std::size_t i = 0; i < objects; ++i)
                opened.push_back(env.Open(stored));
        });
        cpu = ProcessCpuSeconds() - cpuBefore;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        env.Frame().Log().Clear();
        heap = static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore);
        threads = static_cast<double>(ThreadsInProcess()) - static_cast<double>(threadsBefore);
        state.PauseTiming();
        for (IDtm* dtm : opened)
            env.Release(dtm);
        env.Frame().Log().Clear();
        state.ResumeTiming();
    }
    const double count = static_cast<double>(objects);
    state.SetLabel(stored ? "stored data sets" : "new");
    state.counters["objects"] = count;
    state.counters["CPU ms per DTM"] = cpu * 1e3 / count;
    state.counters["wall ms per DTM"] = wall * 1e3 / count;
    state.counters["heap bytes per DTM"] = heap / count;
    state.counters["threads per DTM"] = threads / count;
}
BENCHMARK(BM_OpenProject)
    ->ArgsProduct({{1, 100, 1000}, {1, 0}})
    ->ArgNames({"objects", "stored"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

// The child's side of BM_OpenStoredProjectInNewProcess: environment
// "KR70_OPEN_PROJECT_CHILD=<data set file>;<result file>;<objects>".
constexpr char kChildVariable[] = "KR70_OPEN_PROJECT_CHILD";

// This program's path, as it was started (under a tool such as valgrind,
// /proc/self/exe names the tool).
std::string& ProgramPath()
{
    static std::string path = "/proc/self/exe";
    return path;
}

long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Opens the project the parent saved, as the first objects of this process,
// and writes "<CPU s> <heap bytes> <resident kB before> <after> <peak>".
int RunOpenProjectChild(const std::string& arguments)
{
    std::istringstream fields(arguments);
    std::string dataSetFile;
    std::string resultFile;
    std::string count;
    if (!std::getline(fields, dataSetFile, ';') || !std::getline(fields, resultFile, ';') ||
        !std::getline(fields, count, ';'))
        return 2;
    std::ifstream in(dataSetFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Environment& env = Shared();
    env.UseStoredDataSet(bytes);
    const std::size_t objects = std::stoul(count);
    std::vector<IDtm*> opened;
    opened.reserve(objects);
    const long residentBefore = ResidentKilobytes();
    const std::size_t heapBefore = HeapInUse();
    const double cpuBefore = ProcessCpuSeconds();
    env.OnFrameThread([&] {
        for (std::size_t i = 0; i < objects; ++i)
            opened.push_back(env.Open(true));
    });
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const std::size_t heap = HeapInUse() - heapBefore;
    const long residentAfter = ResidentKilobytes();
    const long peak = PeakResidentKilobytes();
    env.Frame().Log().Clear();
    for (IDtm* dtm : opened)
        env.Release(dtm);
    env.Frame().Log().Clear();
    std::ofstream(resultFile) << cpu << ' ' << heap << ' ' << residentBefore << ' ' << residentAfter << ' ' << peak
                              << '\n';
    return 0;
}

// A project of 1,000 stored devices opened in a new process: each run starts
// this program again as a child that opens it (RunOpenProjectChild); the
// time reported is the child's CPU for the opening.
void BM_OpenStoredProjectInNewProcess(benchmark::State& state)
{
    const auto objects = static_cast<std::size_t>(state.range(0));
    static const std::string bytes = Shared().StoredDataSetBytes();
    testsupport::TempFolder folder{"kr70-open-project"};
    const std::string dataSetFile = (folder.Path() / "project.kr70data").string();
    const std::string resultFile = (folder.Path() / "result.txt").string();
    std::ofstream(dataSetFile, std::ios::binary) << bytes;

    double cpu = 0;
    double heap = 0;
    double residentBefore = 0;
    double residentAfter = 0;
    double peak = 0;
    for (auto _ : state)
    {
        const std::string variable =
            std::string(kChildVariable) + "=" + dataSetFile + ";" + resultFile + ";" + std::to_string(objects);
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.push_back(*entry);
        environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);
        std::string program = ProgramPath();
        char* arguments[] = {program.data(), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
            throw std::runtime_error("the child process cannot be started");
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the child process failed");
        std::ifstream result(resultFile);
        if (!(result >> cpu >> heap >> residentBefore >> residentAfter >> peak))
            throw std::runtime_error("the child process gave no result");
        state.SetIterationTime(cpu);
    }
    const double count = static_cast<double>(objects);
    state.counters["objects"] = count;
    state.counters["CPU s"] = cpu;
    state.counters["heap bytes per DTM"] = heap / count;
    state.counters["RSS growth MB"] = (residentAfter - residentBefore) / 1024.0;
    state.counters["RSS MB"] = residentAfter / 1024.0;
    state.counters["peak RSS MB"] = peak / 1024.0;
}
BENCHMARK(BM_OpenStoredProjectInNewProcess)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0 && std::string(argv[0]).find('/') != std::string::npos)
        ProgramPath() = std::filesystem::absolute(argv[0]).string();
    if (const char* child = std::getenv(kChildVariable); child != nullptr)
    {
        const int result = RunOpenProjectChild(child);
        ShutDown();
        return result;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShutDown();
    return 0;
}
