#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#ifndef KR70_TEST_SOURCE_ROOT
#error "KR70_TEST_SOURCE_ROOT names the root of the source tree"
#endif

namespace testsupport
{

std::string SourcePath(const std::string& relative) { return std::string(KR70_TEST_SOURCE_ROOT) + "/" + relative; }

std::string ReadFile(const std::string& path)
{
    // One read of the whole size: the tests compare libraries of tens of
    // megabytes before and after a run, which a character-wise copy makes
    // a matter of seconds in a Debug build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    if (size <= 0)
    {
        // Not a regular file, or one that says nothing of its size: copy it.
        in.clear();
        in.seekg(0);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

_bstr_t ReadText(const std::string& path)
{
    const std::string text = ReadFile(path);
    EXPECT_FALSE(text.empty()) << path;
    return _bstr_t(text.c_str());
}

_bstr_t SampleDocument(const std::string& name)
{
    const std::string text = ReadFile(SourcePath("tests/data/fdt/" + name));
    EXPECT_FALSE(text.empty()) << name;
    return _bstr_t(text.c_str());
}

} // namespace testsupport
