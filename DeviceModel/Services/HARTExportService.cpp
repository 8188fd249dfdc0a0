/*
 * Builds process channels, each described by an XML document that names its read and write
 * command, their parameters and their response codes. CreateProcessChannels groups the registered
 * parameters by read command, ProcessParameter picks the commands, and CreateChannel builds the
 * document and hands the channel to the administration. Gathering a command's items also queues
 * its other parameters, so that these get channels in the same call. Working data of the call
 * lives in members that ForgetTheCall empties at both ends. Two process-wide tables, each under
 * its own lock, let objects with equal content share translated response codes and finished
 * documents.
 */
#include "DeviceModel/Services/HARTExportService.h"

#include "Common/Conversions.h"
#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/ICommandBasedCommunication.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/Channels/ISharedChannelDocument.h"
#include "Dtm/Channels/IChannelAdministration.h"
#include "Dtm/Channels/IChannelHost.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/LanguageSupport.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Contracts/ParameterTypes.h"
#include "Contracts/UiKinds.h"
#include "Platform/Mutex.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{

const char16_t* const kHartProtocolId = u"036D1498-387B-11D4-86E1-00E0987270B9";
const char16_t* const kFdtNamespace = u"x-schema:FDTDataTypesSchema.xml";
const LONG kProcessValueChannel = 4;
// A parameter's channel id is its name with this suffix.
const char16_t* const kChannelIdSuffix = u"_Id";

// Holds both commands with all their parts. MakeChannelDocument fills the attributes and removes
// what a channel lacks, so the order of the elements is settled here and not by the code that
// fills them.
const char16_t* const kChannelTemplate =
    u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTChannelParameterSchema.xml' "
    u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTChannelType><fdt:VersionInformation name='' "
    u"date='2008-04-03'/></FDTChannelType><FDTChannel fdt:tag='' fdt:id='' protectedByChannelAssignment='0' "
    u"fdt:dataType='' byteLength='' fdt:signalType='input'><ReadCommand commandNumber=''><Request/><Reply/>"
    u"<ResponseCodes/></ReadCommand><WriteCommand commandNumber=''><Request/><Reply/><ResponseCodes/>"
    u"</WriteCommand></FDTChannel></FDT>";

using ChannelType = ChannelTypeTexts;

// Pairs the data type name with its byte length, both as text. An unsigned type of width 2 gives
// "unsigned" and "2". An integer type outside one to four bytes falls through to the switch and
// ends as "dtmSpecific" with "0" unless a case there names it.
ChannelType ChannelTypeOf(ULONG type)
{
    // The integer families up to four bytes wide carry their width.
    static const char16_t* const widths[] = {u"0", u"1", u"2", u"3", u"4"};
    const SValueTypeInfo& info = ValueTypeInfo(type);
    const char16_t* integerType = nullptr;
    switch (info.family)
    {
    case EValueFamily::Unsigned: integerType = u"unsigned"; break;
    case EValueFamily::Signed: integerType = u"int"; break;
    case EValueFamily::Index: integerType = u"index"; break;
    case EValueFamily::Enumeration: integerType = u"enumerator"; break;
    case EValueFamily::BitEnumeration: integerType = u"bitEnumerator"; break;
    default: break;
    }
    // The width test also guards the array: widths has the indexes 0 to 4 only.
    if (integerType != nullptr && info.width >= 1 && info.width <= 4)
        return {integerType, widths[info.width]};
    switch (type)
    {
    case EFloat:
        return {u"float", u"4"};
    case EDouble:
        return {u"double", u"8"};
    case EPackedAscii:
        return {u"packedAscii", u"0"};
    case EAscii:
        return {u"ascii", u"0"};
    case EDate:
        return {u"date", u"10"};
    case ETime:
        return {u"time", u"8"};
    default:
        return {u"dtmSpecific", u"0"};
    }
}

void SetAttribute(IXMLDOMDocument2Ptr document, const char16_t* path, const char16_t* name, const _bstr_t& value)
{
    CXMLUtilities::SetAttributeValue(document, _bstr_t(path), _bstr_t(name), _variant_t(value));
}

// Does nothing when the path finds no element.
void RemoveElement(IXMLDOMDocument2Ptr document, const char16_t* path)
{
    if (IXMLDOMNodePtr node = document->selectSingleNode(_bstr_t(path)))
        CXMLUtilities::RemoveXMLElement(node);
}

IXMLDOMNodePtr FdtElement(IXMLDOMDocument2Ptr document, const char16_t* name)
{
    return document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), _bstr_t(name), _bstr_t(kFdtNamespace));
}

// The texts every channel of every object is given as they are, made once
// per process (under the once-flag of a function-local static) and only read
// afterwards; nothing changes a text through a const _bstr_t.
struct ConstantTexts
{
    _bstr_t protocolId{kHartProtocolId};
    _bstr_t protocolName{u"HART"};
    _bstr_t channelIdSuffix{kChannelIdSuffix};
    _bstr_t input{u"input"};
    _bstr_t output{u"output"};
    _bstr_t noSignalType{u"No signal type defined for the process channel parameter."};
    _bstr_t outputByDefault{u"We set it to output by default."};
};

const ConstantTexts& Texts()
{
    static const ConstantTexts texts;
    return texts;
}

void AppendNumber(std::u16string& key, long long value)
{
    // Room enough for any 64-bit value, which takes at most 20 characters with its sign, so the
    // conversion cannot run out of space and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    // The digits are ASCII, so copying them one by one into 16-bit characters keeps their meaning.
    key.append(digits, end);
}

} // namespace

// The response codes of a command with their texts, by the command (kept
// alive, so that its address names no other command) and the identity of
// the language table that translated them. Immutable once kept; at most
// kMaxEntries, all dropped before the next when full (an object holding a
// list keeps it).
class CHARTExportService::TranslatedResponseCodes
{
public:
    using Entries = ResponseCodes::Entries;
    // Looks up, translates on a miss, and looks up again before storing. Callers with the same
    // command and language get the same list for as long as the entry is kept, which matters
    // because Content::Key identifies a shared list by its address.
    static std::shared_ptr<const Entries> Find(std::shared_ptr<const CCommand> command,
                                               CLanguageSupportImpl::Identity language,
                                               const std::function<Entries()>& translate)
    {
        Table& table = TheTable();
        {
            Threading::CMutexLock guard(table.lock);
            if (const std::shared_ptr<const Entries> found = table.Lookup(command.get(), language))
                return found;
        }
        // Translated without the lock, so other threads are not held up meanwhile. Two threads may
        // both do the work for one command; the second lookup settles which list counts.
        auto made = std::make_shared<const Entries>(translate());
        Threading::CMutexLock guard(table.lock);
        // The list stored first wins and the one just made is dropped. Keeping both would give
        // equal texts two addresses, and equal channels two documents.
        if (const std::shared_ptr<const Entries> found = table.Lookup(command.get(), language))
            return found;
        // The count is kept apart because the map's own size counts commands, while one command
        // can have an entry for each of several languages.
        if (table.size >= kMaxEntries)
        {
            table.kept.clear();
            table.size = 0;
        }
        // Taken before command is moved from; after the move the pointer would be null. The entry
        // then owns the command whose address is its key.
        const CCommand* key = command.get();
        table.kept[key].push_back(Kept{std::move(command), std::move(language), made});
        ++table.size;
        return made;
    }

private:
    static constexpr std::size_t kMaxEntries = 256;
    struct Kept
    {
        std::shared_ptr<const CCommand> command;
        CLanguageSupportImpl::Identity language;
        std::shared_ptr<const Entries> entries;
    };
    struct Table
    {
        Threading::CMutex lock;
        std::unordered_map<const CCommand*, std::vector<Kept>> kept KR70_GUARDED_BY(lock);
        std::size_t size KR70_GUARDED_BY(lock) = 0;

        // The caller holds the lock. The address finds the command and a linear search finds the
        // language; null means that this pair has not been translated or was dropped.
        std::shared_ptr<const Entries> Lookup(const CCommand* command, const CLanguageSupportImpl::Identity& language)
            KR70_REQUIRES(lock)
        {
            const auto found = kept.find(command);
            if (found == kept.end())
                return nullptr;
            for (const Kept& entry : found->second)
                if (entry.language == language)
                    return entry.entries;
            return nullptr;
        }
    };
    static Table& TheTable()
    {
        static Table table;
        return table;
    }
};

// The channel documents made by any object of the process, by the key of
// their content (Content::Key). An entry keeps the shared response-code
// lists its key names by address, so that no other list takes that address
// while the key is kept. Immutable once kept; at most kMaxEntries, all
// dropped before the next when full (an object holding a document keeps it).
class CHARTExportService::MadeDocuments
{
public:
    // A null result means that the document has to be made. The returned text is a shared one, so
    // it outlives a later clearing of the table.
    static CSharedChannelTexts::Text Find(const std::u16string& key)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        const auto found = table.kept.find(key);
        return found != table.kept.end() ? found->second.document : nullptr;
    }

    // Stores a document made outside the lock, unless another thread has stored one for the same
    // key in the meantime; then that one is returned and the argument is dropped.
    static CSharedChannelTexts::Text Keep(std::u16string key, const Content& content,
                                          CSharedChannelTexts::Text document)
    {
        Table& table = TheTable();
        Threading::CMutexLock guard(table.lock);
        if (const auto found = table.kept.find(key); found != table.kept.end())
            return found->second.document;
        // Keys and the response-code lists they name by address go together, so no key is left
        // whose address could be reused by another list.
        if (table.kept.size() >= kMaxEntries)
            table.kept.clear();
        // If the other table has dropped a list, the entry here still holds it. The command's next
        // translation then has a different address, so it leads to a new key and a new document,
        // not to a wrong match.
        table.kept.emplace(std::move(key),
                           Kept{document, content.readCodes.entries, content.writeCodes.entries});
        return document;
    }

private:
    static constexpr std::size_t kMaxEntries = 1024;
    struct Kept
    {
        CSharedChannelTexts::Text document;
        std::shared_ptr<const ResponseCodes::Entries> readCodes;
        std::shared_ptr<const ResponseCodes::Entries> writeCodes;
    };
    struct Table
    {
        Threading::CMutex lock;
        std::unordered_map<std::u16string, Kept> kept KR70_GUARDED_BY(lock);
    };
    static Table& TheTable()
    {
        static Table table;
        return table;
    }
};

// Without a communication object the selector is null, BuildGroups returns no groups, and
// CreateProcessChannels makes no channels.
CHARTExportService::CHARTExportService(ICommonServices* services, IParameters* parameters, IAuditService* audit,
                                       IDTMNotification* notification, IChannelAdministration* channels,
                                       IChannelHost* host, ICommandBasedCommunication* communication)
    : CExportServiceBase(services, parameters, audit, notification), m_pChannels(channels), m_pHost(host),
      m_pSelector(communication ? communication->GetCommandSelector() : nullptr),
      m_pAssembler(communication ? communication->GetCommandAssembler() : nullptr)
{
}

CHARTExportService::~CHARTExportService() = default;

// Ignores an id that is already listed and otherwise keeps the order of registration.
void CHARTExportService::AddProcessChannelParameter(ULONG id)
{
    for (ULONG listed : m_processChannelParameters)
        if (listed == id)
            return;
    m_processChannelParameters.push_back(id);
}

// Rebuilds the channels from the registered list. An empty list returns false before the existing
// channels are removed. A channel that fails turns the result false but does not stop the others;
// a registered parameter without a read command forms no group and does not affect the result by
// itself.
bool CHARTExportService::CreateProcessChannels()
{
    if (m_processChannelParameters.empty())
        return false;
    // What one call gathered of a command holds for the whole call: the
    // model and the language do not change while the channels are made.
    // Nothing of it is needed once the channels are made: an idle object
    // holds none of it, however the call ends.
    ForgetTheCall();
    struct Forget
    {
        CHARTExportService& service;
        ~Forget() { service.ForgetTheCall(); }
    } forget{*this};
    if (m_pChannels != nullptr)
        m_pChannels->RemoveAllChannels();

    // The group commands are all marked as used before the first channel is made, so ChooseCommand
    // can favour a command planned for a later group over one that no group needs.
    bool result = true;
    std::vector<Group> groups = BuildGroups();
    for (const Group& group : groups)
        m_usedCommands.insert(group.command);
    // Puts the groups in ascending order of command number. The pointers stay valid because groups
    // is not changed after this, and no group is lost in the map because BuildGroups does not
    // choose a command twice.
    std::map<ULONG, const Group*> ascending;
    for (const Group& group : groups)
        ascending.emplace(group.command, &group);
    for (const auto& [command, group] : ascending)
    {
        for (ULONG id : group->parameters)
        {
            // Starts a new queue for this parameter. If command 3 carries parameters 10, 11 and
            // 12, making the channel of 10 queues 11 and 12, which are processed next. The walk
            // goes by index because an append may move the vector's storage and invalidate
            // iterators.
            m_referencedParameters.clear();
            ProcessParameter(id, command, result);
            // The queue grows while it is walked: parameters carried by the
            // commands just chosen get their channels right after.
            for (size_t i = 0; i < m_referencedParameters.size(); ++i)
                ProcessParameter(m_referencedParameters[i], command, result);
        }
    }
    // An object that is never taken online holds its channels as a short
    // list until the frame first asks for them.
    if (m_pChannels != nullptr)
        m_pChannels->SetChannelsAside();
    return result;
}

// Swapping with an empty vector gives the memory back, which clear alone need not do. Items values
// point into m_gatheredItems, so none may be used after this.
void CHARTExportService::ForgetTheCall() noexcept
{
    std::vector<ULONG>().swap(m_referencedParameters);
    m_processedParameters.clear();
    m_usedCommands.clear();
    m_gatheredItems.clear();
    m_gatheredCodes.clear();
}

// Greedy grouping: each round takes the command that reads the most pending parameters and removes
// those. With 10 read by commands 1 and 3, 11 by 3 and 12 by 9, the first round chooses 3 for 10
// and 11, the second 9 for 12. Each group removes at least one parameter, so the loop ends.
std::vector<CHARTExportService::Group> CHARTExportService::BuildGroups()
{
    std::vector<Group> groups;
    if (m_pSelector == nullptr)
        return groups;
    std::vector<ULONG> pending = m_processChannelParameters;
    while (!pending.empty())
    {
        // Parameter -> its distinct read commands; command -> its parameters.
        std::map<ULONG, std::vector<ULONG>> recorded;
        std::map<ULONG, std::vector<ULONG>> byCommand;
        for (ULONG id : pending)
        {
            std::list<CCommandIdentifier> identifiers;
            // Without read commands the parameter takes no part in the grouping.
            if (!m_pSelector->FindCommandIdentifiers(id, false, identifiers))
                continue;
            std::vector<ULONG>& commands = recorded[id];
            for (const CCommandIdentifier& identifier : identifiers)
            {
                const ULONG command = identifier.m_commandNumber;
                // Several identifiers can have the same command number; it counts once per
                // parameter, or it would look as if it carried more parameters than it does.
                bool seen = false;
                for (ULONG known : commands)
                    seen = seen || known == command;
                if (seen)
                    continue;
                commands.push_back(command);
                std::vector<ULONG>& carried = byCommand[command];
                bool listed = false;
                for (ULONG known : carried)
                    listed = listed || known == id;
                if (!listed)
                    carried.push_back(id);
            }
        }
        // No parameter with a read command: no group to form.
        if (byCommand.empty())
            break;
        // Only a strictly larger list replaces the choice, and the map is ascending, so the lowest
        // command number wins a tie.
        auto chosen = byCommand.begin();
        for (auto candidate = byCommand.begin(); candidate != byCommand.end(); ++candidate)
            if (candidate->second.size() > chosen->second.size())
                chosen = candidate;
        groups.push_back({chosen->first, chosen->second});
        for (ULONG id : chosen->second)
            recorded.erase(id);
        // Refilled from what this round recorded and did not assign. Parameters without a read
        // command were not recorded and drop out here; the rest continue in ascending order of id.
        pending.clear();
        for (const auto& entry : recorded)
            pending.push_back(entry.first);
    }
    return groups;
}

// Handles a parameter at most once per call. The id is marked before its channel is made, so a
// failed parameter is not tried again, and GatherItems does not queue the parameter for its own
// command.
void CHARTExportService::ProcessParameter(ULONG id, ULONG preferred, bool& result)
{
    if (!m_processedParameters.insert(id).second)
        return;
    const LONG read = ChooseCommand(id, preferred, false);
    const LONG write = ChooseCommand(id, preferred, true);
    // Marked at once, so that parameters processed later lean towards the same commands and fewer
    // different ones are needed.
    if (read != -1)
        m_usedCommands.insert(static_cast<ULONG>(read));
    if (write != -1)
        m_usedCommands.insert(static_cast<ULONG>(write));
    // Called before the results are combined; placed behind the && it would no longer run after
    // the first failure.
    const bool made = CreateChannel(id, read, write);
    result = result && made;
}

// Takes the preferred command if it serves the parameter, else the first one already in use, else
// the first offered. With 9, 3 and 33 offered, 1 preferred and 1 and 3 in use, the answer is 3.
// The value -1 means that there is no such command, and the document then omits that part.
LONG CHARTExportService::ChooseCommand(ULONG id, ULONG preferred, bool write)
{
    std::list<CCommandIdentifier> identifiers;
    if (m_pSelector == nullptr || !m_pSelector->FindCommandIdentifiers(id, write, identifiers) || identifiers.empty())
        return -1;
    for (const CCommandIdentifier& identifier : identifiers)
        if (identifier.m_commandNumber == preferred)
            return static_cast<LONG>(preferred);
    for (const CCommandIdentifier& identifier : identifiers)
        if (m_usedCommands.count(identifier.m_commandNumber) != 0)
            return static_cast<LONG>(identifier.m_commandNumber);
    return static_cast<LONG>(identifiers.front().m_commandNumber);
}

// Names and types are taken from the offline memory, with the current memory as a fallback. The
// result can be null, which callers have to check.
IVirtualMemory* CHARTExportService::DescribingMemory() const
{
    if (m_pParameters == nullptr)
        return nullptr;
    IVirtualMemory* offline = m_pParameters->GetMemoryById(kMemoryOffline);
    return offline != nullptr ? offline : m_pParameters->GetCurrentMemory();
}

// Turns any failure into false, including the exception ReadItems throws for an unknown command,
// so that CreateProcessChannels goes on with the next parameter.
bool CHARTExportService::CreateChannel(ULONG id, LONG read, LONG write)
{
    try
    {
        IVirtualMemory* memory = DescribingMemory();
        if (memory == nullptr || m_pChannels == nullptr)
            return false;
        IPrimitiveParameter* parameter = memory->GetPrimitiveParameter(id);
        if (parameter == nullptr)
            return false;
        const ConstantTexts& texts = Texts();
        const _bstr_t channelId = parameter->AsParameter().GetName() + texts.channelIdSuffix;
        // Built before the channel is created, so a command that cannot be described leaves no
        // channel object behind.
        const CSharedChannelTexts::Text document = BuildChannelDocument(read, write, *parameter);

        IFdtChannelPtr channel;
        m_pChannels->CreateChannel(channel, kProcessValueChannel, m_pHost, nullptr, nullptr, nullptr);
        // Asks the channel for its configuration interface; the pointer is null if the channel
        // does not support it.
        IChannelConfigurationPtr configuration(channel);
        if (!configuration)
            return false;
        // The calls form a chain: after a failure the following ones are skipped and the channel
        // is not added.
        HRESULT hr = configuration->SetChannelId(channelId);
        if (SUCCEEDED(hr))
            hr = configuration->AddSupportedProtocol(texts.protocolId, texts.protocolName);
        if (SUCCEEDED(hr))
        {
            // The DTM's own channels take the shared text as it is; another
            // implementation gets it through its interface.
            if (ISharedChannelDocumentPtr shared = channel)
                hr = shared->SetSharedParameterXML(document);
            else
                hr = configuration->SetParameterXML(_bstr_t(*document));
        }
        // A channel that did not take its document is no process channel.
        if (FAILED(hr))
            return false;
        m_pChannels->AddChannel(channelId, channel);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Two contents with the same key share one document, so the key has to cover all that
// MakeChannelDocument reads. A field added there without being added here would give a channel
// another channel's document.
std::u16string CHARTExportService::Content::Key() const
{
    // Fields in a fixed order, each ended by a separator no text of the model holds.
    std::u16string key;
    key.reserve(256);
    const auto add = [&key](const std::u16string_view text) {
        key.append(text);
        key.push_back(u'\x1F');
    };
    const auto number = [&key](long long value) {
        AppendNumber(key, value);
        key.push_back(u'\x1F');
    };
    // A null _bstr_t yields a null pointer and is treated as empty text; the view must not be
    // built from that pointer.
    const auto text = [](const _bstr_t& value) {
        const WCHAR* characters = value;
        return characters != nullptr ? std::u16string_view(characters, value.length()) : std::u16string_view();
    };
    add(text(name));
    add(type.dataType);
    add(type.byteLength);
    add(text(signalType));
    number(read);
    number(write);
    for (const Items* items : {&readRequest, &readReply, &writeRequest, &writeReply})
    {
        // Tells a part without items from one whose items name no parameter. Neither adds a
        // reference, but FillItems removes the element in the first case and keeps it empty in the
        // second.
        add(items->Present() ? u"+" : u"-");
        if (items->read != nullptr)
            for (const auto& [id, reference] : items->read->parameters)
            {
                key.append(text(reference));
                add(kChannelIdSuffix);
            }
        // Closes the list, so that references in the request with none in the reply differ from
        // the reverse.
        key.push_back(u'\x1E');
    }
    for (const ResponseCodes* codes : {&readCodes, &writeCodes})
    {
        if (codes->shared)
        {
            // Immutable and kept alive by the table of made documents for as
            // long as this key is in it: its address names its content. A
            // number never starts with this mark.
            key.push_back(u'\x1D');
            const auto address = reinterpret_cast<std::uintptr_t>(codes->entries.get());
            // Writes the address in 16-bit pieces, lowest first: 0x00007FF612345678 becomes 5678,
            // 1234, 7FF6 and 0000. The number of pieces is fixed by the pointer size, so no
            // separator is needed between them.
            for (unsigned shift = 0; shift < sizeof(address) * 8; shift += 16)
                key.push_back(static_cast<char16_t>((address >> shift) & 0xFFFFu));
        }
        else
        {
            // A list of this object's own is written out code by code, since its address may pass
            // to another list once it is released.
            for (const auto& [code, description] : *codes->entries)
            {
                number(code);
                add(text(description));
            }
        }
        key.push_back(u'\x1E');
    }
    return key;
}

// Gathers the content, then looks for a finished document under its key, and makes one only on a
// miss. A command of -1 leaves its side of the content at the defaults.
CSharedChannelTexts::Text CHARTExportService::BuildChannelDocument(LONG read, LONG write,
                                                                   IPrimitiveParameter& parameter)
{
    Content content;
    content.name = parameter.AsParameter().GetName();
    content.type = ChannelTypeOf(parameter.GetType());
    content.read = read;
    content.write = write;
    if (read != -1)
    {
        // Gathering has to run even when the document is already in the table, because GatherItems
        // also queues the parameters that still need a channel.
        content.readRequest = GatherItems(static_cast<ULONG>(read), true);
        content.readReply = GatherItems(static_cast<ULONG>(read), false);
        content.readCodes = GatherResponseCodes(static_cast<ULONG>(read));
    }
    if (write != -1)
    {
        content.writeRequest = GatherItems(static_cast<ULONG>(write), true);
        content.writeReply = GatherItems(static_cast<ULONG>(write), false);
        content.writeCodes = GatherResponseCodes(static_cast<ULONG>(write));
    }
    content.signalType = SignalTypeText(parameter);

    std::u16string key = content.Key();
    if (CSharedChannelTexts::Text found = MadeDocuments::Find(key))
        return found;
    // The document is made before Keep takes the lock. If another thread was faster, its text is
    // returned and this one is dropped.
    return MadeDocuments::Keep(std::move(key), content,
                               CSharedChannelTexts::Share(MakeChannelDocument(content)));
}

// Works from the content alone and asks neither the model nor the language, which is what allows
// the result to be shared between objects.
_bstr_t CHARTExportService::MakeChannelDocument(const Content& content)
{
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromString(_bstr_t(kChannelTemplate), false, GetNullNamespaceManager());
    const _bstr_t& name = content.name;
    SetAttribute(document, u"/FDT/FDTChannelType/fdt:VersionInformation", u"name", name + _bstr_t(u"_ProcessChannel"));
    SetAttribute(document, u"/FDT/FDTChannel", u"fdt:tag", name + _bstr_t(u"_Tag"));
    SetAttribute(document, u"/FDT/FDTChannel", u"fdt:id", name + _bstr_t(u"_Id"));
    SetAttribute(document, u"/FDT/FDTChannel", u"fdt:dataType", _bstr_t(content.type.dataType));
    SetAttribute(document, u"/FDT/FDTChannel", u"byteLength", _bstr_t(content.type.byteLength));

    const LONG read = content.read;
    const LONG write = content.write;
    // Removes the command with its request, reply and response codes; the filling further down is
    // skipped by the same test, as its paths would find nothing.
    if (read == -1)
        RemoveElement(document, u"//FDTChannel/ReadCommand");
    else
        SetAttribute(document, u"/FDT/FDTChannel/ReadCommand", u"commandNumber",
                     CConversions::to_string(static_cast<unsigned int>(read)));
    if (write == -1)
        RemoveElement(document, u"//FDTChannel/WriteCommand");
    else
        SetAttribute(document, u"/FDT/FDTChannel/WriteCommand", u"commandNumber",
                     CConversions::to_string(static_cast<unsigned int>(write)));

    if (read != -1)
    {
        FillItems(document, u"//ReadCommand/Request", content.readRequest);
        FillItems(document, u"//ReadCommand/Reply", content.readReply);
        FillResponseCodes(document, u"//ReadCommand/ResponseCodes", content.readCodes);
    }
    if (write != -1)
    {
        FillItems(document, u"//WriteCommand/Request", content.writeRequest);
        FillItems(document, u"//WriteCommand/Reply", content.writeReply);
        FillResponseCodes(document, u"//WriteCommand/ResponseCodes", content.writeCodes);
    }
    SetAttribute(document, u"/FDT/FDTChannel", u"fdt:signalType", content.signalType);
    return document->Getxml();
}

// Reads a command's request or reply once per call and keeps it. The returned Items points to the
// kept entry, so that entry must stay in place until the document is made.
CHARTExportService::Items CHARTExportService::GatherItems(ULONG command, bool request)
{
    auto known = m_gatheredItems.find({command, request});
    if (known == m_gatheredItems.end())
        known = m_gatheredItems.emplace(std::make_pair(command, request), ReadItems(command, request)).first;
    const ReadTransactionItems& read = known->second;
    // Done on cached items too, since the set of processed parameters grows between calls. An id
    // may enter the queue twice, for instance from request and reply; ProcessParameter drops the
    // second.
    for (const auto& [id, name] : read.parameters)
        if (m_processedParameters.count(id) == 0)
            m_referencedParameters.push_back(id);
    return Items{&read};
}

// Lists the parameters carried by one direction of the command's first transaction. A command or
// transaction that is not found raises, and CreateChannel reports the channel as failed.
CHARTExportService::ReadTransactionItems CHARTExportService::ReadItems(ULONG command, bool request)
{
    const CCommand* found = m_pAssembler ? m_pAssembler->GetCommand(command) : nullptr;
    const CTransaction* transaction = found ? found->GetTransaction(0) : nullptr;
    if (transaction == nullptr)
        throw std::runtime_error("The chosen command is not in the command table");
    const TransactionItems& items = request ? transaction->GetRequestItems() : transaction->GetReplyItems();
    ReadTransactionItems read;
    // Taken from the unfiltered items, so a part that carries only constants still counts as
    // present and keeps its element.
    read.present = !items.empty();
    IVirtualMemory* memory = DescribingMemory();
    for (const std::unique_ptr<CTransactionItem>& item : items)
    {
        // Items that are not parameter values, and parameters that the memory does not have, get
        // no reference, as no channel could be made for them.
        if (item->m_kind != CTransactionItem::ParameterValue || memory == nullptr ||
            !memory->HasParameter(item->m_parameterId))
            continue;
        IParameter* parameter = memory->GetParameter(item->m_parameterId);
        if (parameter == nullptr || parameter->GetKind() != EPrimitive)
            continue;
        read.parameters.emplace_back(item->m_parameterId, parameter->GetName());
    }
    return read;
}

// Asks for the translation once per command and call; channels with the same command reuse the
// result.
CHARTExportService::ResponseCodes CHARTExportService::GatherResponseCodes(ULONG command)
{
    auto known = m_gatheredCodes.find(command);
    if (known == m_gatheredCodes.end())
        known = m_gatheredCodes.emplace(command, TranslateResponseCodes(command)).first;
    return known->second;
}

CHARTExportService::ResponseCodes CHARTExportService::TranslateResponseCodes(ULONG command)
{
    // Also the result for a command that is not found. Content::Key and FillResponseCodes
    // dereference entries without a test, so the default has to hold a list.
    ResponseCodes gathered;
    const CHARTCommand* hartCommand = m_pAssembler ? m_pAssembler->GetHARTCommand(command) : nullptr;
    if (hartCommand == nullptr)
        return gathered;
    // Captures a plain pointer, which is enough because the function runs before this method
    // returns and is not stored.
    const auto translate = [hartCommand] {
        ResponseCodes::Entries entries;
        for (const auto& [code, responseCode] : hartCommand->GetResponseCodes())
            entries.emplace_back(static_cast<int>(code), GetText(responseCode->m_descriptionKey));
        return entries;
    };
    // A command shared by the stores of the process, translated by a table
    // that holds only shared languages: the texts are the same for every
    // object with the same languages, made once per process.
    std::shared_ptr<const CCommand> shared = m_pAssembler->GetStore().GetSharedCommand(command);
    CLanguageSupportImpl::Identity language = GetLanguageSupport()->GetIdentity();
    // The shared table is used only when the store's shared command is the very object the
    // assembler returned and the language may be shared. Otherwise the texts could differ between
    // objects, so this one gets a list of its own.
    if (shared.get() != hartCommand || !language.shareable)
    {
        gathered.entries = std::make_shared<const ResponseCodes::Entries>(translate());
        return gathered;
    }
    gathered.entries = TranslatedResponseCodes::Find(std::move(shared), std::move(language), translate);
    // Lets Content::Key use the list's address in place of its texts. It must stay false for a
    // list that is not in the shared table.
    gathered.shared = true;
    return gathered;
}

// Removes the element of a part without items. A part whose items name no parameter keeps its
// element without children.
void CHARTExportService::FillItems(IXMLDOMDocument2Ptr document, const char16_t* path, const Items& items)
{
    IXMLDOMNodePtr element = document->selectSingleNode(_bstr_t(path));
    if (!items.Present())
    {
        CXMLUtilities::RemoveXMLElement(element);
        return;
    }
    for (const auto& [id, name] : items.read->parameters)
    {
        IXMLDOMNodePtr reference = FdtElement(document, u"fdt:ChannelReference");
        // The reference is built as CreateChannel builds the channel id, name plus suffix, so it
        // matches the id of the channel made for that parameter.
        CXMLUtilities::SetAttributeValue(reference, _bstr_t(u""), _bstr_t(u"idref"),
                                         _variant_t(name + _bstr_t(kChannelIdSuffix)));
        CXMLUtilities::AppendChild(element, reference, false, false);
    }
}

void CHARTExportService::FillResponseCodes(IXMLDOMDocument2Ptr document, const char16_t* path,
                                           const ResponseCodes& codes)
{
    IXMLDOMNodePtr element = document->selectSingleNode(_bstr_t(path));
    // Without codes the whole element goes; an empty ResponseCodes is not left in the document.
    if (codes.entries->empty())
    {
        CXMLUtilities::RemoveXMLElement(element);
        return;
    }
    for (const auto& [code, description] : *codes.entries)
    {
        IXMLDOMNodePtr entry = FdtElement(document, u"fdt:EnumeratorEntry");
        CXMLUtilities::SetAttributeValue(entry, _bstr_t(u""), _bstr_t(u"index"),
                                         _variant_t(CConversions::to_string(code)));
        CXMLUtilities::SetAttributeValue(entry, _bstr_t(u""), _bstr_t(u"name"), _variant_t(description));
        CXMLUtilities::AppendChild(element, entry, false, false);
    }
}

// The value 1 gives input and 2 gives output. Any other value also gives output, with a log entry
// if a logger is available. It runs for each document request, even if the document is then found
// in the table, because the text is part of the key.
_bstr_t CHARTExportService::SignalTypeText(const IPrimitiveParameter& parameter)
{
    const ConstantTexts& texts = Texts();
    if (parameter.GetSignalType() == 1)
        return texts.input;
    if (parameter.GetSignalType() != 2 && m_pServices != nullptr)
        if (IDeviceModelLogger* logger = m_pServices->GetLogger())
            logger->Log(1, texts.noSignalType, texts.outputByDefault);
    return texts.output;
}
