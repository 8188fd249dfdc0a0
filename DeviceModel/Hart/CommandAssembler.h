// CCommandAssembler: the HART communication service's command store and the
// translation between a command transaction and its data bytes. Requests and
// replies cross its boundary as upper-case hexadecimal text, two characters
// per byte, no separators. Values are read from and written into the
// registry's current memory (the online memory, the offline one during an
// upload or download).
//
// Lives on: owned by the HART communication service; the thread that
// executes commands. See CommandDataAssembler.h for the byte rules and the
// failure behaviour.
#pragma once

#include "DeviceModel/Hart/CommandDataAssembler.h"
#include "DeviceModel/Hart/CommandIdentifier.h"
#include "DeviceModel/Hart/CommandStore.h"
#include "Platform/ComDef.h"

class CHARTCommand;
class ICommonServices;
class ICommunication;
class IParameters;

class CCommandAssembler
{
public:
    // `service` (not owned) is the owning communication service, whose
    // optimizer reply extraction updates; the store and the reply extraction
    // keep what they need of `commonServices`.
    CCommandAssembler(ICommunication* service, ICommonServices* commonServices, IParameters* parameters);
    virtual ~CCommandAssembler() = default;
    CCommandAssembler(const CCommandAssembler&) = delete;
    CCommandAssembler& operator=(const CCommandAssembler&) = delete;

    // Takes ownership (see CCommandStore::AddCommand).
    void AddCommand(CCommand* command, ULONG commandNumber) { m_store.AddCommand(command, commandNumber); }
    const CCommand* GetCommand(ULONG commandNumber) { return m_store.GetCommand(commandNumber); }
    // The command in its HART form (with its response codes); null for an
    // unknown command or one of another form.
    const CHARTCommand* GetHARTCommand(ULONG commandNumber);
    CCommandStore& GetStore() { return m_store; }

    // The request data of the transaction; "" for an unknown command or
    // transaction, or an empty request list. A write passes the value it owns
    // (see WrittenValue.h).
    _bstr_t AssembleRequest(ULONG transactionNumber, ULONG commandNumber, const WrittenValue* written = nullptr);
    // Writes the reply data into the reply items' parameters; false for a
    // reply shorter than its items (see CommandDataAssembler.h).
    bool ExtractReply(const CCommandIdentifier& identifier, const _bstr_t& replyData);
    // The reply items' parameters lose their available mark; their clients get 100.
    void InvalidateReply(const CCommandIdentifier& identifier);

private:
    const CTransaction* FindTransaction(const CCommandIdentifier& identifier);

    IParameters* m_pParameters;
    CCommandStore m_store;
    CCommandDataAssembler m_assembler;
    CCommandDataDisassembler m_extractor;
};
