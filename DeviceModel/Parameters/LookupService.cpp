#include "DeviceModel/Parameters/LookupService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/SharedText.h"
#include "Framework/BaseException.h"

#include <string>

_bstr_t CLookupService::Key(const _bstr_t& name)
{
    const WCHAR* text = name;
    if (text == nullptr)
        return EmptyText();
    // Compared as far as the first NUL, as a C string would be.
    return std::char_traits<char16_t>::length(text) == name.length() ? name : _bstr_t(text);
}

_bstr_t CLookupService::GetNameForID(ULONG id)
{
    auto found = m_names.find(id);
    if (found != m_names.end())
        return found->second;
    return FormatText(_bstr_t(u"No name for %d"), {static_cast<LONG>(id)});
}

ULONG CLookupService::GetIDForName(const _bstr_t& name)
{
    auto found = m_ids.find(Key(name));
    if (found == m_ids.end())
        throw CBaseException(KR70_POSITION(u"CLookupService::GetIDForName"),
                             FormatText(_bstr_t(u"no id for name %s found"), {name}), _bstr_t(u""));
    return found->second;
}

void CLookupService::AddName(ULONG id, const _bstr_t& name)
{
    m_names.emplace(id, name);
    m_ids.emplace(Key(name), id);
}

bool CLookupService::HasName(const _bstr_t& name)
{
    return m_ids.count(Key(name)) != 0;
}

bool CLookupService::HasID(ULONG id)
{
    return m_names.count(id) != 0;
}
