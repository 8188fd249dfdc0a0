/*
 * The constructor cuts a text into m_pieces, one more than there are holes, and Fill interleaves
 * them with the values. Fill checks and measures everything before it allocates, so a refused
 * value costs no allocation.
 */
#include "Framework/XmlTextTemplate.h"

#include "Platform/OleAuto.h"

#include <algorithm>

std::u16string_view CXmlTextTemplate::View(const _bstr_t& text)
{
    const WCHAR* characters = text;
    return characters == nullptr ? std::u16string_view() : std::u16string_view(characters, text.length());
}

CXmlTextTemplate::CXmlTextTemplate(const _bstr_t& serialised, std::u16string_view marker)
{
    const std::u16string_view text = View(serialised);
    std::size_t from = 0;
    // An empty marker would match at every position without advancing, and the loop would not end.
    // With the marker # the text a#b# gives the pieces a, b and an empty one, hence two holes.
    if (!marker.empty())
    {
        for (std::size_t at = text.find(marker); at != std::u16string_view::npos; at = text.find(marker, from))
        {
            m_pieces.emplace_back(text.substr(from, at - from));
            from = at + marker.size();
        }
    }
    m_pieces.emplace_back(text.substr(from));
}

bool CXmlTextTemplate::IsVerbatim(std::u16string_view value)
{
    for (const char16_t c : value)
    {
        if (c < 0x20 || c > 0x7E || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'')
            return false;
    }
    return true;
}

bool CXmlTextTemplate::Fill(std::initializer_list<std::u16string_view> values, _bstr_t& text) const
{
    if (values.size() != Holes())
        return false;
    // The last piece follows the final value, so it is counted here; the loop pairs each value
    // with the piece before it.
    std::size_t length = m_pieces.back().size();
    auto piece = m_pieces.begin();
    for (const std::u16string_view value : values)
    {
        if (!IsVerbatim(value))
            return false;
        length += piece->size() + value.size();
        ++piece;
    }
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result == nullptr)
        return false;
    char16_t* out = result;
    piece = m_pieces.begin();
    for (const std::u16string_view value : values)
    {
        out = std::copy(piece->begin(), piece->end(), out);
        out = std::copy(value.begin(), value.end(), out);
        ++piece;
    }
    std::copy(piece->begin(), piece->end(), out);
    // False hands the allocated string over without another copy.
    text = _bstr_t(result, false);
    return true;
}
