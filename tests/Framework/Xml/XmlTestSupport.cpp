#include "XmlTestSupport.h"

#include "Framework/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace xmltest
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
        m_folder = std::make_unique<TempFolder>();
        ProcessLogPath() = m_folder->Path() / "process.log";
        const std::string configuration =
            "<Configuration outFile='" + ProcessLogPath().string() + "' truncate='1' logLevel='5'/>";
        ASSERT_TRUE(GetLogger()->Configure(_bstr_t(configuration.c_str())));
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<TempFolder> m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);
} // namespace

std::string SourcePath(const std::string& relative)
{
    return std::string(KR70_SOURCE_DIR) + "/" + relative;
}

std::string FixturePath(const std::string& relative)
{
    return std::string(KR70_XML_FIXTURES) + "/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("kr70-fwxml-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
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
} // namespace xmltest
