#include "DataSetStore.h"

#include "Console.h"

namespace testframe
{

std::string DataSetFileName(const std::u16string& systemTag)
{
    std::u16string tag;
    for (char16_t c : systemTag)
        tag += (c == u'/' || c == u'\\' || c == u':' || c < 0x20) ? u'_' : c;
    return Utf8(tag.empty() ? u"dataset" : tag) + ".kr70data";
}

std::string CheckSystemTag(const std::u16string& systemTag, long nameLimit)
{
    if (systemTag.empty())
        return "the system tag must not be empty";
    const std::string name = DataSetFileName(systemTag);
    if (nameLimit > 0 && name.size() > static_cast<std::size_t>(nameLimit))
        return "the system tag of " + std::to_string(systemTag.size()) +
               " characters is too long: it names the data set's file, and " + std::to_string(name.size()) +
               " bytes (with \".kr70data\") are more than the " + std::to_string(nameLimit) +
               " a file name may have";
    return {};
}

} // namespace testframe
