// Test fixture support: a registry file of its own in a fresh temporary
// folder, chosen for the whole process while the object lives.
#pragma once

#include "Platform/WinReg.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempRegistry
{
public:
    TempRegistry()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kr70-registry-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        path_ = (folder_ / "registry").string();
        result_ = Kr70SetRegistryFile(path_.c_str());
    }
    ~TempRegistry()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& Path() const { return path_; }
    const std::filesystem::path& Folder() const { return folder_; }
    HRESULT SetUpResult() const { return result_; }

    // Rereads the file, as a new process would.
    HRESULT Reload() const { return Kr70SetRegistryFile(path_.c_str()); }

    std::string FileContent() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path folder_;
    std::string path_;
    HRESULT result_ = E_FAIL;
};
