#include "DeviceModel/Parameters/LookupService.h"

#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/SharedText.h"
#include "Framework/BaseException.h"

#include <algorithm>
#include <mutex>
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

CLookupService::CLookupService()
{
    auto own = std::make_shared<Tables>();
    m_pOwn = own.get();
    m_pTables = std::move(own);
}

CLookupService::Tables& CLookupService::Own()
{
    if (m_pOwn == nullptr)
    {
        auto own = std::make_shared<Tables>(*m_pTables);
        m_pOwn = own.get();
        m_pTables = std::move(own);
    }
    return *m_pOwn;
}

void CLookupService::Share()
{
    // The tables shared so far, one per distinct set of names (a process
    // normally has one); entries whose last reader has gone are dropped.
    static std::mutex lock;
    static std::vector<std::weak_ptr<const Tables>> shared;
    std::lock_guard<std::mutex> guard(lock);
    std::erase_if(shared, [](const std::weak_ptr<const Tables>& tables) { return tables.expired(); });
    for (const std::weak_ptr<const Tables>& candidate : shared)
    {
        std::shared_ptr<const Tables> tables = candidate.lock();
        if (tables == m_pTables)
            return;
        if (tables && *tables == *m_pTables)
        {
            m_pTables = std::move(tables);
            m_pOwn = nullptr;
            return;
        }
    }
    if (m_pOwn != nullptr)
    {
        m_pOwn->names.shrink_to_fit();
        m_pOwn->ids.shrink_to_fit();
    }
    shared.push_back(m_pTables);
    m_pOwn = nullptr;
}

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
    auto found = Find(m_pTables->names, id);
    if (found != m_pTables->names.end())
        return found->second;
    return FormatText(_bstr_t(u"No name for %d"), {static_cast<LONG>(id)});
}

ULONG CLookupService::GetIDForName(const _bstr_t& name)
{
    auto found = Find(m_pTables->ids, Key(name));
    if (found == m_pTables->ids.end())
        throw CBaseException(KR70_POSITION(u"CLookupService::GetIDForName"),
                             FormatText(_bstr_t(u"no id for name %s found"), {name}), _bstr_t(u""));
    return found->second;
}

void CLookupService::AddName(ULONG id, const _bstr_t& name)
{
    const _bstr_t key = Key(name);
    const Tables& tables = *m_pTables;
    const auto atId = LowerBound(tables.names, id);
    const bool newId = atId == tables.names.end() || atId->first != id;
    const auto atName = LowerBound(tables.ids, key);
    const bool newName = atName == tables.ids.end() || key < atName->first;
    if (!newId && !newName)
        return;
    Tables& own = Own();
    if (newId)
        own.names.emplace(LowerBound(own.names, id), id, name);
    if (newName)
        own.ids.emplace(LowerBound(own.ids, key), key, id);
}

bool CLookupService::HasName(const _bstr_t& name)
{
    return Find(m_pTables->ids, Key(name)) != m_pTables->ids.end();
}

bool CLookupService::HasID(ULONG id)
{
    return Find(m_pTables->names, id) != m_pTables->names.end();
}
