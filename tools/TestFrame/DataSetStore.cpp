/*
 * Turns a system tag into a file name and checks that name's length, so both functions agree on
 * the bytes that count.
 */
#include "DataSetStore.h"

#include "TerminalText.h"

namespace testframe
{

std::string DataSetFileName(std::string_view tagText)
{
    std::string name;
    for (std::size_t i = 0; i < tagText.size();)
    {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(tagText, i, length);
        // A length of 0 marks a byte that is not UTF-8; the loop then steps over that one byte.
        // "A/B" becomes "A_B.kr70data".
        if (length == 0 || c == U'/' || c == U'\\' || c == U':' || IsControlOrFormat(c))
            name += '_';
        else
            name.append(tagText.substr(i, length));
        i += length == 0 ? 1 : length;
    }
    return (name.empty() ? std::string("dataset") : name) + ".kr70data";
}

std::string CheckSystemTag(std::string_view tagText, long nameLimit)
{
    if (tagText.empty())
        return "the system tag must not be empty";
    const std::string name = DataSetFileName(tagText);
    // A limit of 0 or less means no limit. The suffix takes 9 bytes, so 255 leaves 246 for the
    // tag; 130 two-byte characters make 269 and are refused.
    if (nameLimit <= 0 || name.size() <= static_cast<std::size_t>(nameLimit))
        return {};
    std::size_t characters = 0;
    for (std::size_t i = 0, length = 0; i < tagText.size(); i += length == 0 ? 1 : length, ++characters)
        DecodeUtf8(tagText, i, length);
    return "the system tag of " + std::to_string(characters) +
               " characters is too long: it names the data set's file, and " + std::to_string(name.size()) +
               " bytes (with \".kr70data\") are more than the " + std::to_string(nameLimit) +
               " a file name may have";
}

} // namespace testframe
