#include "FrameTestSupport.h"

#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace frametest
{
namespace
{
std::filesystem::path& ProcessLogPath()
{
    static std::filesystem::path path;
    return path;
}

// Configures the process-wide logger once per test process: a file in a
// folder of its own, level 5, so that tests can read what the library logs.
class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("kr70-frame-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_folder);
        ProcessLogPath() = m_folder / "process.log";
        const std::string configuration =
            "<Configuration outFile='" + ProcessLogPath().string() + "' truncate='1' logLevel='5'/>";
        ASSERT_TRUE(GetLogger()->Configure(_bstr_t(configuration.c_str())));
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

private:
    std::filesystem::path m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);
} // namespace

std::string SourcePath(const std::string& relative)
{
    return std::string(KR70_SOURCE_DIR) + "/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

_bstr_t SampleDocument(const std::string& name)
{
    const std::string text = ReadFile(SourcePath("tests/data/fdt/" + name));
    EXPECT_FALSE(text.empty()) << name;
    return _bstr_t(text.c_str());
}

LogTail::LogTail()
{
    std::error_code error;
    m_start = std::filesystem::file_size(ProcessLogPath(), error);
    if (error)
        m_start = 0;
}

std::string LogTail::Text() const
{
    const std::string all = ReadFile(ProcessLogPath().string());
    return all.size() > m_start ? all.substr(m_start) : std::string();
}

SchemaCacheScope::SchemaCacheScope(const std::string& folder)
{
    GetXMLLoader()->Reset();
    EXPECT_TRUE(GetXMLLoader()->LoadSchemas(_bstr_t(SourcePath("tools/schemas/" + folder).c_str())));
}

SchemaCacheScope::~SchemaCacheScope()
{
    GetXMLLoader()->Reset();
}
} // namespace frametest
