/*
 * Answers which command reads or writes a parameter from two maps, one for each direction. Lookups
 * go through ListsOf, which also serves a selector that has no lists yet, and a miss passes
 * through LogMissing before it becomes an exception or false. GetCommandIdentifiers relies on
 * FindCommandIdentifiers, so its miss is logged just once.
 */
#include "DeviceModel/Hart/CommandSelection.h"

#include "Common/SharedText.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/Parameters/TextException.h"
#include "Framework/BaseException.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"

#include <string>

namespace
{
const WCHAR* MissingKey(bool write)
{
    return write ? u"COMMAND_SELECTOR_NO_COMMAND_WRITE" : u"COMMAND_SELECTOR_NO_COMMAND_READ";
}
} // namespace

void CCommandSelector::AddCommandIdentifier(ULONG parameterId, ULONG commandNumber, ULONG transactionNumber,
                                            bool write)
{
    // A null m_pOwnLists means the lists are absent or shared: the first addition then makes a
    // private copy, and later ones write to it in place.
    if (m_pOwnLists == nullptr)
    {
        auto own = m_pLists ? std::make_shared<Lists>(*m_pLists) : std::make_shared<Lists>();
        m_pOwnLists = own.get();
        m_pLists = std::move(own);
    }
    (write ? m_pOwnLists->write : m_pOwnLists->read)[parameterId].emplace_back(commandNumber, transactionNumber);
}

void CCommandSelector::ShareLists(std::shared_ptr<const Lists> lists)
{
    m_pLists = std::move(lists);
    // Without this reset the next addition would write through a pointer to lists that may already
    // be destroyed.
    m_pOwnLists = nullptr;
}

const std::map<ULONG, std::list<CCommandIdentifier>>& CCommandSelector::ListsOf(bool write) const
{
    static const std::map<ULONG, std::list<CCommandIdentifier>> none;
    if (!m_pLists)
        return none;
    return write ? m_pLists->write : m_pLists->read;
}

// Without common services or a logger the miss goes unlogged. Ids from 0x80000000 on appear
// negative: 4294967295 is written as -1.
void CCommandSelector::LogMissing(const char* what, ULONG parameterId, bool write)
{
    IDeviceModelLogger* logger = m_pCommonServices != nullptr ? m_pCommonServices->GetLogger() : nullptr;
    if (logger == nullptr)
        return;
    // The id as the signed decimal number the message has always shown.
    const std::string message = std::string("No ") + what + (write ? " to write" : " to read") +
                                " parameter with ID " + std::to_string(static_cast<LONG>(parameterId));
    logger->Log(0, _bstr_t(message.c_str()), EmptyText());
}

CCommandIdentifier CCommandSelector::GetCommandIdentifierForParameter(ULONG parameterId, bool write)
{
    const auto& lists = ListsOf(write);
    auto found = lists.find(parameterId);
    // An empty list counts as missing here because front() needs an element;
    // FindCommandIdentifiers reports such an entry as found.
    if (found == lists.end() || found->second.empty())
    {
        LogMissing("command", parameterId, write);
        throw CBaseException(KR70_POSITION(u"CCommandSelector::GetCommandIdentifierForParameter"),
                             GetText(_bstr_t(MissingKey(write))), _bstr_t(u""));
    }
    return found->second.front();
}

std::list<CCommandIdentifier> CCommandSelector::GetCommandIdentifiers(ULONG parameterId, bool write)
{
    std::list<CCommandIdentifier> identifiers;
    if (!FindCommandIdentifiers(parameterId, write, identifiers))
        throw CTextException(GetText(_bstr_t(MissingKey(write))));
    return identifiers;
}

bool CCommandSelector::FindCommandIdentifiers(ULONG parameterId, bool write,
                                              std::list<CCommandIdentifier>& identifiers)
{
    const auto& lists = ListsOf(write);
    auto found = lists.find(parameterId);
    if (found == lists.end())
    {
        LogMissing("commands", parameterId, write);
        return false;
    }
    // Replaces whatever the caller's list held; after a miss that list is left untouched.
    identifiers = found->second;
    return true;
}
