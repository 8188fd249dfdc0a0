// A registry file of its own in a fresh temporary folder, chosen for the
// whole process while the object lives. Header-only.
#pragma once

#include "support/TempFolder.h"

#include "Platform/WinReg.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport
{

class TempRegistry
{
public:
    TempRegistry() : m_folder("kr70-registry")
    {
        m_path = (m_folder.Path() / "registry").string();
        m_result = m_folder.Path().empty() ? E_FAIL : Kr70SetRegistryFile(m_path.c_str());
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& Path() const { return m_path; }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    HRESULT SetUpResult() const { return m_result; }

    // Rereads the file, as a new process would.
    HRESULT Reload() const { return Kr70SetRegistryFile(m_path.c_str()); }

    std::string FileContent() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    TempFolder m_folder;
    std::string m_path;
    HRESULT m_result = E_FAIL;
};

} // namespace testsupport
