// CHARTExportService: the HART device model's export service. Besides the
// exported variables of CExportServiceBase it turns a list of parameters into
// HART process channels: FDT channels (process value) of the DTM through
// which the frame reads, and where the device allows writes, one process
// value with plain HART commands.
//
// For each listed parameter a read and a write command are chosen: the
// parameters are first grouped greedily by the read command that carries most
// of them (equal counts: the lower command number), and a parameter takes its
// group's command when it can, else a command already chosen for another
// channel, else its first one. Each channel gets an FDT HART channel
// parameter document naming the two commands (transaction 0), the parameters
// they carry (as references to those parameters' channels) and their
// response codes with translated texts. A parameter that a chosen command
// carries gets a channel of its own right after the channel that referenced
// it, even when it was not listed.
//
// The channels are made and registered through the DTM object's channel
// administration, with the DTM as their host. CreateProcessChannels first
// removes every channel of the DTM, so a second call builds them anew, and
// last has the administration set the channels aside until they are first
// asked for (IChannelAdministration::SetChannelsAside).
//
// A channel's document is made from what it names (the parameter's name,
// type and signal type, the two commands, the references and the response
// codes' texts in the object's language), gathered from the object's model;
// the document made for the same content is made once per process and its
// text shared (a table under its own lock, bounded, freed when the library
// unloads), so that every object of the device type opens without building
// it again. What a command's transaction carries and its response codes are
// read from the model once per CreateProcessChannels call, and forgotten
// with the rest of the call's working state when the call ends.
// The DTM's own channels are handed that shared text itself
// (ISharedChannelDocument), so that a channel given the document
// another object's channel took finds what that one made by the text's
// identity instead of a walk over its characters.
//
// The response codes' texts of a command that every store of the process
// shares (CCommandStore::AddSharedCommand) are translated once per process
// for each identity of the object's language table (the languages it holds;
// a table with texts set one by one translates for itself), so that a
// language switch of one object changes no other object's texts and objects
// in different languages each get their own.
//
// Lives on: the frame's thread (the device model's set-up); no lock but the
// tables of made documents and of translated response codes (each under its
// own mutex, held only to look up and to insert; what they keep is immutable)
// and the constant texts every channel is given (made under a once-flag,
// read without a lock).
//
// Failure behaviour: a channel that cannot be made (a parameter that is not a
// primitive one, a document or channel call that fails) is left out and the
// result becomes false; the others are still made, and those made earlier
// stay registered. A parameter without read (write) commands gets no
// ReadCommand (WriteCommand) element; the selector logs that. Failures of the
// removal of the old channels reach the caller.
#pragma once

#include "DeviceModel/Services/ExportServiceBase.h"
#include "DeviceModel/Services/IProcessChannelSetup.h"
#include "Dtm/Channels/SharedChannelTexts.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct ChannelTypeTexts
{
    const char16_t* dataType;
    const char16_t* byteLength;
};

class CCommandAssembler;
class CCommandSelector;
class IPrimitiveParameter;
class ICommandBasedCommunication;
class IChannelAdministration;
class IChannelHost;

class CHARTExportService : public CExportServiceBase, public IProcessChannelSetup
{
public:
    // The DTM object administers and hosts the channels.
    // None owned; `channels` and `host` must outlive the service's calls.
    CHARTExportService(ICommonServices* services, IParameters* parameters, IAuditService* audit,
                       IDTMNotification* notification, IChannelAdministration* channels, IChannelHost* host,
                       ICommandBasedCommunication* communication);
    ~CHARTExportService() override;

    // Appends the id unless it is listed already.
    void AddProcessChannelParameter(ULONG id) override;
    // False for an empty list; else true when every channel was made.
    bool CreateProcessChannels() override;

    const std::vector<ULONG>& GetProcessChannelParameters() const { return m_processChannelParameters; }

private:
    struct Group
    {
        ULONG command = 0;
        std::vector<ULONG> parameters;
    };

    std::vector<Group> BuildGroups();
    void ProcessParameter(ULONG id, ULONG preferred, bool& result);
    LONG ChooseCommand(ULONG id, ULONG preferred, bool write);
    bool CreateChannel(ULONG id, LONG read, LONG write);
    // The memory whose parameters the channels' documents describe: only what
    // never changes about a parameter is read (its name, type, signal type),
    // alike in both memories, so the offline memory's (the online memory's
    // parameters are made on their first use); the current memory without it.
    IVirtualMemory* DescribingMemory() const;
    // Empties the working state of a CreateProcessChannels call (the sets,
    // the queue and what was gathered of the commands) and frees its memory.
    void ForgetTheCall() noexcept;
    // The primitive parameters a command's transaction carries, read from the
    // model once per CreateProcessChannels call.
    struct ReadTransactionItems
    {
        bool present = false;                                 // the transaction has items
        std::vector<std::pair<ULONG, _bstr_t>> parameters;    // id and name, in order
    };
    // What one channel document names; `Key` holds all of it.
    struct Items
    {
        // The references: the parameters of a transaction, as the running
        // call read them (kept in m_gatheredItems; null: no transaction).
        const ReadTransactionItems* read = nullptr;
        bool Present() const { return read != nullptr && read->present; }
    };
    struct ResponseCodes
    {
        // The codes and their texts in the object's language; none: the element goes.
        using Entries = std::vector<std::pair<int, _bstr_t>>;
        std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
        // The list is one of the process's translated lists (immutable, the
        // same for every object with the same languages): the key of a
        // document names it by its address.
        bool shared = false;
    };
    struct Content
    {
        _bstr_t name;
        ChannelTypeTexts type;
        _bstr_t signalType;
        LONG read = -1;
        LONG write = -1;
        Items readRequest, readReply, writeRequest, writeReply;
        ResponseCodes readCodes, writeCodes;
        std::u16string Key() const;
    };

    CSharedChannelTexts::Text BuildChannelDocument(LONG read, LONG write, IPrimitiveParameter& parameter);
    // The references of a command's transaction; records the parameters it
    // carries that have no channel yet. Throws when the command is not in the
    // command table.
    Items GatherItems(ULONG command, bool request);
    ReadTransactionItems ReadItems(ULONG command, bool request);
    // The command's response codes with their texts in the object's language
    // (shared by the objects with the same languages, see the .cpp); once per
    // CreateProcessChannels call.
    ResponseCodes GatherResponseCodes(ULONG command);
    ResponseCodes TranslateResponseCodes(ULONG command);
    class TranslatedResponseCodes;
    class MadeDocuments;
    static _bstr_t MakeChannelDocument(const Content& content);
    static void FillItems(IXMLDOMDocument2Ptr document, const char16_t* path, const Items& items);
    static void FillResponseCodes(IXMLDOMDocument2Ptr document, const char16_t* path, const ResponseCodes& codes);
    _bstr_t SignalTypeText(const IPrimitiveParameter& parameter);

    IChannelAdministration* m_pChannels;
    IChannelHost* m_pHost;
    CCommandSelector* m_pSelector;
    CCommandAssembler* m_pAssembler;
    std::vector<ULONG> m_processChannelParameters;
    // The working state of a running CreateProcessChannels call (empty
    // between calls).
    std::vector<ULONG> m_referencedParameters;
    std::set<ULONG> m_processedParameters;
    std::set<ULONG> m_usedCommands;
    // What the running CreateProcessChannels call read of each command.
    std::map<std::pair<ULONG, bool>, ReadTransactionItems> m_gatheredItems;
    std::map<ULONG, ResponseCodes> m_gatheredCodes;
};
