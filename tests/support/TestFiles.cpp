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
