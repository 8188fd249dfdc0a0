// The transactions of a HART command and their items: what the request and
// the reply of one command execution carry, in wire order.
//
// CTransactionItem kinds: 0 the value of a parameter (whole, or a bit field
// when the mask is not 0), 1 a constant byte, 2 a parameter reached from an
// index array or collection through the item's index entries.
//
// Lives on: built once by the command table while the device model
// initializes, read-only afterwards (any thread, no lock). Each transaction
// owns its items, each item its index entries.
#pragma once

#include "DeviceModel/Hart/HARTResponseCode.h"
#include "Platform/WinTypes.h"

#include <map>
#include <memory>
#include <vector>

// One step from an index array or collection to its element: with the
// parameter flag set (and a value other than 0xFFFFFFFF) the value names the
// index parameter whose current value is the index; otherwise it is the index.
struct ItemIndexEntry
{
    ULONG value = 0;
    BYTE isParameter = 0;
};

class CTransactionItem
{
public:
    enum Kind : LONG
    {
        ParameterValue = 0,
        ConstantByte = 1,
        IndexedParameter = 2,
    };

    CTransactionItem(ULONG parameterId, ULONG mask, LONG info)
        : m_parameterId(parameterId), m_kind(ParameterValue), m_info(info), m_mask(mask) {}
    explicit CTransactionItem(BYTE constant) : m_constant(constant), m_kind(ConstantByte) {}
    CTransactionItem(ULONG parameterId, ULONG mask, std::vector<ItemIndexEntry> indexEntries)
        : m_parameterId(parameterId), m_kind(IndexedParameter), m_mask(mask),
          m_indexEntries(std::make_unique<std::vector<ItemIndexEntry>>(std::move(indexEntries))) {}
    virtual ~CTransactionItem() = default;

    CTransactionItem(const CTransactionItem& other)
        : m_parameterId(other.m_parameterId), m_constant(other.m_constant), m_kind(other.m_kind), m_info(other.m_info),
          m_mask(other.m_mask),
          m_indexEntries(other.m_indexEntries ? std::make_unique<std::vector<ItemIndexEntry>>(*other.m_indexEntries)
                                              : nullptr) {}
    CTransactionItem& operator=(const CTransactionItem&) = delete;

    ULONG m_parameterId = 0;
    // Request: the byte sent. Reply: the byte expected there (never
    // compared, and the received one is not recorded: the commands are
    // shared read-only by every device model of the process).
    BYTE m_constant = 0;
    LONG m_kind = ParameterValue;
    LONG m_info = -1;
    ULONG m_mask = 0;
    // Kind 2 only.
    std::unique_ptr<std::vector<ItemIndexEntry>> m_indexEntries;
};

using TransactionItems = std::vector<std::unique_ptr<CTransactionItem>>;

class CTransaction
{
public:
    explicit CTransaction(ULONG number) : m_number(number) {}
    virtual ~CTransaction() = default;
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    ULONG GetNumber() const { return m_number; }
    TransactionItems& GetRequestItems() { return m_requestItems; }
    TransactionItems& GetReplyItems() { return m_replyItems; }
    const TransactionItems& GetRequestItems() const { return m_requestItems; }
    const TransactionItems& GetReplyItems() const { return m_replyItems; }

private:
    ULONG m_number;
    TransactionItems m_requestItems;
    TransactionItems m_replyItems;
};

class CHARTTransaction : public CTransaction
{
public:
    explicit CHARTTransaction(ULONG number) : CTransaction(number) {}
    ~CHARTTransaction() override;

    // The code's record of this transaction, or null (the command's applies then).
    const CHARTResponseCode* GetResponseCode(LONG code) const;
    // Takes ownership; a record under the same code is replaced.
    void AddResponseCode(CHARTResponseCode* responseCode);

private:
    std::map<LONG, std::unique_ptr<CHARTResponseCode>> m_responseCodes;
};
