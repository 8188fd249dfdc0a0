// A command of the device: numbered transactions whose request and reply
// items say which parameter values travel in which byte (CCommand), and the
// HART form with its command number and response codes (CHARTCommand).
//
// The HART constructor creates transaction 0; AddTransaction(0) creates the
// next automatic number (1, 2, ...), so a table that fills k transactions
// through it also holds one further empty one.
//
// Lives on: built by the command table during initialization, read-only
// afterwards (any thread, no lock): the transmitter's commands are built once
// per process and shared by every device model through const pointers.
//
// Failure behaviour: the append operations throw std::invalid_argument for a
// transaction the command does not hold.
#pragma once

#include "DeviceModel/Hart/Transaction.h"
#include "Platform/ComDef.h"

#include <map>
#include <memory>

class CHARTResponseCode;

class CCommand
{
public:
    explicit CCommand(const _bstr_t& name) : m_name(name) {}
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    const _bstr_t& GetName() const { return m_name; }
    // The transaction or null.
    const CTransaction* GetTransaction(ULONG number) const;
    void AddRequestItem(ULONG parameterId, ULONG transaction, ULONG mask, LONG info);
    void AddReplyItem(ULONG parameterId, ULONG transaction, ULONG mask, LONG info);
    void AddRequestConstant(BYTE constant, ULONG transaction);
    void AddReplyConstant(BYTE constant, ULONG transaction);
    // Kind-2 items: the parameter reached from `parameterId` through the entries.
    void AddIndexedRequestItem(ULONG parameterId, ULONG transaction, ULONG mask, std::vector<ItemIndexEntry> entries);
    void AddIndexedReplyItem(ULONG parameterId, ULONG transaction, ULONG mask, std::vector<ItemIndexEntry> entries);

protected:
    CTransaction& Existing(ULONG number);

    _bstr_t m_name;
    std::map<ULONG, std::unique_ptr<CTransaction>> m_transactions;
    ULONG m_nextTransaction = 0;
};

class CHARTCommand : public CCommand
{
public:
    // Named by the number in decimal; holds transaction 0.
    explicit CHARTCommand(ULONG commandNumber);
    ~CHARTCommand() override;

    // 0: a new transaction under the next automatic number; otherwise under
    // the number (replacing one held there). Returns the number.
    ULONG AddTransaction(ULONG number);
    ULONG GetCommandNumber() const { return m_commandNumber; }
    // Takes ownership; a record under the same code is replaced.
    void AddResponseCode(CHARTResponseCode* responseCode);
    const CHARTResponseCode* GetResponseCode(LONG code) const;
    // Every record, ascending by code.
    const std::map<LONG, std::unique_ptr<CHARTResponseCode>>& GetResponseCodes() const { return m_responseCodes; }

private:
    ULONG m_commandNumber;
    std::map<LONG, std::unique_ptr<CHARTResponseCode>> m_responseCodes;
};
