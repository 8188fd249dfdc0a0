#include "DeviceModel/Parameters/LookupService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/SharedText.h"
#include "Framework/BaseException.h"

#include <algorithm>
#include <string>

namespace
{
template <class Table, class Key>
auto LowerBound(Table& table, const Key& key)
{
    return std::lower_bound(table.begin(), table.end(), key,
                            [](const auto& entry, const Key& wanted) { return entry.first < wanted; });
}

template <class Table, class Key>
auto Find(Table& table, const Key& key)
{
    auto found = LowerBound(table, key);
    return found != table.end() && !(key < found->first) ? found : table.end();
}
} // namespace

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
    auto found = Find(m_names, id);
    if (found != m_names.end())
        return found->second;
    return FormatText(_bstr_t(u"No name for %d"), {static_cast<LONG>(id)});
}

ULONG CLookupService::GetIDForName(const _bstr_t& name)
{
    auto found = Find(m_ids, Key(name));
    if (found == m_ids.end())
        throw CBaseException(KR70_POSITION(u"CLookupService::GetIDForName"),
                             FormatText(_bstr_t(u"no id for name %s found"), {name}), _bstr_t(u""));
    return found->second;
}

void CLookupService::AddName(ULONG id, const _bstr_t& name)
{
    if (auto at = LowerBound(m_names, id); at == m_names.end() || at->first != id)
        m_names.emplace(at, id, name);
    const _bstr_t key = Key(name);
    if (auto at = LowerBound(m_ids, key); at == m_ids.end() || key < at->first)
        m_ids.emplace(at, key, id);
}

bool CLookupService::HasName(const _bstr_t& name)
{
    return Find(m_ids, Key(name)) != m_ids.end();
}

bool CLookupService::HasID(ULONG id)
{
    return Find(m_names, id) != m_names.end();
}
