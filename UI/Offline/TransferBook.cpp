/*
 * Keeps the set of pending transfers in step with two sources: the DTM's state text, parsed by
 * TakeState, and the start and end notices. TakeState adds ids but removes none, so an id leaves
 * the set through NoteFinished.
 */
#include "UI/Offline/TransferBook.h"

#include "Contracts/ControlNotifications.h"

#include <algorithm>

CTransferBook::End CTransferBook::SplitEnd(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    const std::u16string whole = raw != nullptr ? std::u16string(raw) : std::u16string();
    const std::size_t separator = whole.find(kTransferIdSeparator);
    // Without a separator the first substr runs to the end and id stays empty. Later separators
    // remain part of the id.
    return End{whole.substr(0, separator),
               separator == std::u16string::npos ? std::u16string() : whole.substr(separator + 1)};
}

std::optional<bool> CTransferBook::TakeState(const _bstr_t& state)
{
    const WCHAR* text = static_cast<const WCHAR*>(state);
    m_dtmState = text != nullptr && (text[0] == u'0' || text[0] == u'1');
    if (!m_dtmState)
        return std::nullopt;
    // Two ids make the tail "|a|b" (| for the separator): at 0 gives "a", at 2 gives "b", and at 4
    // the loop ends.
    const std::u16string ids(text + 1, text + state.length());
    m_pendingAtDtm = !ids.empty();
    for (std::size_t at = 0; at < ids.size();)
    {
        const std::size_t next = std::min(ids.find(kTransferIdSeparator, at + 1), ids.size());
        if (std::u16string id = ids.substr(at + 1, next - at - 1); !m_known.contains(id))
            m_known.insert(std::move(id));
        at = next;
    }
    return text[0] == u'1';
}

void CTransferBook::NoteStarted(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    std::u16string id = raw != nullptr ? std::u16string(raw) : std::u16string();
    // Named by the DTM already (read when the control opened): known once.
    if (!m_dtmState || !m_known.contains(id))
        m_known.insert(std::move(id));
}

bool CTransferBook::NoteFinished(const std::u16string& id)
{
    const auto found = m_known.find(id);
    if (found == m_known.end())
        return false;
    // Erasing by iterator drops one entry; erasing by key would drop its duplicates too.
    m_known.erase(found);
    return true;
}
