// Shared by the end-to-end tests and the benchmark of the DTM library: the
// library loaded by path (as a registration tool loads it), the documents a
// frame hands to the DTM, and small text helpers. Header-only.
#pragma once

#include "Dtm/CoreImpl/DTMCoreIds.h"
#include "tools/TestFrame/FrameDocuments.h"

#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <dlfcn.h>

#if !defined(KR70_DTM_LIBRARY_PATH) || !defined(KR70_SATELLITE_LIBRARY_PATH)
#error "KR70_DTM_LIBRARY_PATH and KR70_SATELLITE_LIBRARY_PATH name the built libraries"
#endif

namespace modtest
{

inline constexpr char16_t kProgId[] = u"TarvonixKR70.DTMCore";
inline constexpr char16_t kVersionedProgId[] = u"TarvonixKR70.DTMCore.1";

// The documents a frame hands the DTM at InitNew and Config, as the test frame's.
using kr70frame::kDeviceType;
using kr70frame::kUserInformation;
inline constexpr char16_t kFdt121Version[] = u"<FDT xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\">"
                                             u"<fdtvers:FDTVersion major=\"1\" minor=\"2\" release=\"1\" build=\"0\"/>"
                                             u"</FDT>";

// A COM library as a registration tool sees it: loaded by path, its exports
// looked up by name. By default the DTM library.
class DtmLibrary
{
public:
    explicit DtmLibrary(const char* path = KR70_DTM_LIBRARY_PATH) : m_handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~DtmLibrary()
    {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    DtmLibrary(const DtmLibrary&) = delete;
    DtmLibrary& operator=(const DtmLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    HRESULT Call(const char* exportName) const
    {
        auto* entry = reinterpret_cast<HRESULT (*)()>(::dlsym(m_handle, exportName));
        return entry != nullptr ? entry() : E_UNEXPECTED;
    }
    bool Exports(const char* name) const { return ::dlsym(m_handle, name) != nullptr; }
    // DllCanUnloadNow as a frame asks it before it unloads the library: a
    // thread of the library may still be ending after the last object went
    // (the communication thread keeps its apartment for a bounded while, until
    // the frame has let go of its sink), and the library answers S_FALSE until
    // then. Asks again until S_OK or until the bound has passed (the test frame
    // waits as long), and returns the last answer.
    HRESULT CanUnloadWithin(std::chrono::milliseconds bound = std::chrono::seconds(15)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        HRESULT answer = Call("DllCanUnloadNow");
        while (answer == S_FALSE && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            answer = Call("DllCanUnloadNow");
        }
        return answer;
    }

    static std::u16string Path()
    {
        const std::string path = std::filesystem::canonical(KR70_DTM_LIBRARY_PATH).string();
        return std::u16string(path.begin(), path.end());
    }

private:
    void* m_handle;
};

// An owned BSTR for in-arguments.
class Text
{
public:
    explicit Text(const char16_t* text) : m_text(SysAllocString(text)) {}
    ~Text() { SysFreeString(m_text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// Takes over an out-BSTR.
inline std::u16string Take(BSTR& text)
{
    std::u16string out = text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
    SysFreeString(text);
    text = nullptr;
    return out;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Where the DTM writes its log with the shipped XML/DTMSettings.xml, for the
// application-data folder given by KR70_APPDATA.
inline std::filesystem::path DtmLogFile(const std::filesystem::path& appData)
{
    return appData / "Zenvard" / "DTMlogging" / "TarvonixKR70.log";
}

// The ASCII text as it stands in the data set's UTF-16LE sections.
inline std::string Wide(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The text of an element of the device model's section in a saved data set.
inline std::string Section(const std::string& dataSet, const std::string& element)
{
    const std::string open = Wide("<" + element + ">");
    const std::string close = Wide("</" + element + ">");
    const std::size_t begin = dataSet.find(open);
    const std::size_t end = begin == std::string::npos ? begin : dataSet.find(close, begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "";
    std::string text;
    for (std::size_t i = begin + open.size(); i < end; i += 2)
        text += dataSet[i];
    return text;
}

} // namespace modtest
