#include "DataSetStore.h"

#include "Console.h"
#include "TerminalText.h"

namespace testframe
{

std::string DataSetFileName(const std::u16string& systemTag)
{
    std::u16string tag;
    for (std::size_t i = 0; i < systemTag.size(); ++i)
    {
        const char16_t c = systemTag[i];
        // A character above the BMP is a pair of surrogates.
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < systemTag.size() && systemTag[i + 1] >= 0xDC00 &&
                          systemTag[i + 1] <= 0xDFFF;
        const char32_t point = pair ? 0x10000 + ((c - 0xD800) << 10) + (systemTag[i + 1] - 0xDC00) : c;
        if (c == u'/' || c == u'\\' || c == u':' || IsControlOrFormat(point))
            tag += u'_';
        else
            tag.append(systemTag, i, pair ? 2 : 1);
        i += pair ? 1 : 0;
    }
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
