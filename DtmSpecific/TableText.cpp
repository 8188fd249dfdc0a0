#include "DtmSpecific/TableText.h"

#include "Platform/WideText.h"

#include <mutex>
#include <unordered_map>

_bstr_t TableText(const std::string& text)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, _bstr_t> made;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = made.find(text);
    if (found == made.end())
        found = made.emplace(text, _bstr_t(Utf8ToWide(text).c_str())).first;
    return found->second;
}
