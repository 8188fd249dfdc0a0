/*
 * Converts a UTF-8 text to a BSTR on its first request and answers repeated requests for it from a
 * mutex-guarded map.
 */
#include "DtmSpecific/TableText.h"

#include "Platform/Mutex.h"
#include "Platform/WideText.h"

#include <unordered_map>

_bstr_t TableText(const std::string& text)
{
    static Threading::CMutex mutex;
    static std::unordered_map<std::string, _bstr_t> made KR70_GUARDED_BY(mutex);
    const Threading::CMutexLock lock(mutex);
    auto found = made.find(text);
    if (found == made.end())
        found = made.emplace(text, _bstr_t(Utf8ToWide(text).c_str())).first;
    return found->second;
}
