// The HART command table built into a command assembler and selector as the
// device model builds it: the 47 commands with their transactions and items,
// their names in the name lookup, the selector lists with their order and
// totals, the response codes per command in the command store, and a failure
// in the middle of the table.
#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommandTable.h"
#include "TransmitterModelFixture.h"
#include "TransmitterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{

// The assembler and the selector keep to the services handed to them by address, so m_services is
// declared before both and destroyed after them. Tests that derive from this class directly start
// with an empty store and fill it themselves.
class CommandInitializerTest : public ::testing::Test
{
protected:
    void SetUp() override { LoadEnglishTexts(); }

    // Null both for a number that is not in the store and for a stored command that is not a
    // CHARTCommand, so callers assert on the result before they use it.
    const CHARTCommand* Command(ULONG number) { return dynamic_cast<const CHARTCommand*>(m_assembler.GetCommand(number)); }

    // The selector's list of the parameter, as (command, transaction) pairs.
    std::vector<std::pair<ULONG, ULONG>> List(ULONG parameterId, bool write)
    {
        std::vector<std::pair<ULONG, ULONG>> list;
        try
        {
            // GetCommandIdentifiers is evaluated before the first pass of the loop. If it throws,
            // the list is still empty, and an unknown parameter compares equal to an empty
            // expected list.
            for (const CCommandIdentifier& identifier : m_selector.GetCommandIdentifiers(parameterId, write))
                list.emplace_back(identifier.m_commandNumber, identifier.m_transactionNumber);
        }
        catch (...)
        {
            // No list: the parameter has no command in that direction.
        }
        return list;
    }

    RecordingLogger m_log;
    CCommonServices m_services;
    CCommandAssembler m_assembler{nullptr, &m_services, nullptr};
    CCommandSelector m_selector{&m_services};
};

class BuiltCommandTable : public CommandInitializerTest
{
protected:
    void SetUp() override
    {
        CommandInitializerTest::SetUp();
        // The initializer is a temporary; what it built stays in m_assembler and m_selector. The
        // base SetUp has to run first so that the texts are loaded before the table is built.
        CCommandInitializer(&m_assembler, &m_selector).Initialize();
    }
};

// Compares one direction of a transaction, item by item and in order. The size assertion keeps the
// indexing in range, but it leaves only this helper: the calling test goes on with its next
// transaction.
void ExpectItems(const TransactionItems& built, const std::vector<CommandItem>& table, const std::string& where)
{
    ASSERT_EQ(built.size(), table.size()) << where;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const CTransactionItem& item = *built[i];
        if (table[i].kind == ItemKind::Constant)
        {
            EXPECT_EQ(item.m_kind, CTransactionItem::ConstantByte) << where << " item " << i;
            EXPECT_EQ(item.m_constant, table[i].constant) << where << " item " << i;
        }
        else
        {
            EXPECT_EQ(item.m_kind, CTransactionItem::ParameterValue) << where << " item " << i;
            EXPECT_EQ(item.m_parameterId, table[i].parameterId) << where << " item " << i;
            EXPECT_EQ(item.m_mask, table[i].mask) << where << " item " << i;
        }
        // Holds for both kinds of item: the table gives neither an info value nor index entries,
        // so the built items keep -1 and null.
        EXPECT_EQ(item.m_info, -1) << where << " item " << i;
        EXPECT_EQ(item.m_indexEntries, nullptr) << where << " item " << i;
    }
}

} // namespace

TEST_F(BuiltCommandTable, TheStoreHoldsThe47CommandsWithTheirTransactionsAndItems)
{
    int stored = 0;
    // Each non-null command adds 1. Scanning 0 to 255 also finds commands that are not in the
    // table, which the loop over the rows below would miss.
    for (ULONG number = 0; number <= 255; ++number)
        stored += m_assembler.GetCommand(number) != nullptr;
    EXPECT_EQ(stored, 47);

    for (const HartCommand& row : HartCommands())
    {
        const CHARTCommand* command = Command(row.number);
        ASSERT_NE(command, nullptr) << row.number;
        EXPECT_EQ(command->GetCommandNumber(), row.number);
        EXPECT_EQ(Utf8(command->GetName()), std::to_string(row.number));
        for (const Transaction& transaction : row.transactions)
        {
            const std::string where = std::to_string(row.number) + "/" + std::to_string(transaction.number);
            const CTransaction* built = command->GetTransaction(transaction.number);
            ASSERT_NE(built, nullptr) << where;
            EXPECT_EQ(built->GetNumber(), transaction.number);
            // GetTransaction returns the base type; the response-code test casts to
            // CHARTTransaction and dereferences the result, so the dynamic type is pinned here.
            EXPECT_NE(dynamic_cast<const CHARTTransaction*>(built), nullptr) << where;
            ExpectItems(built->GetRequestItems(), transaction.request, where + " request");
            ExpectItems(built->GetReplyItems(), transaction.reply, where + " reply");
        }
        // No transaction beyond the table's: 0 to 6 for 135 and 136, 0 for the others.
        EXPECT_EQ(command->GetTransaction(static_cast<ULONG>(row.transactions.size())), nullptr) << row.number;
    }

    // Command 0: the constant 254 first, then hardware revision and signalling code sharing byte 7.
    const TransactionItems& reply0 = Command(0)->GetTransaction(0)->GetReplyItems();
    EXPECT_EQ(reply0.front()->m_constant, 254);
    // 0xF8 covers the upper five bits and 0x07 the lower three, so the two items share a byte
    // without overlapping. Item 8 therefore still lies in byte 7, and from there on item index and
    // byte offset differ.
    EXPECT_EQ(reply0[7]->m_mask, 0xF8u);
    EXPECT_EQ(reply0[8]->m_mask, 0x07u);
    // 136 transaction 3 asks with the group byte 3 and reads points 9 to 11.
    const CTransaction* group = Command(136)->GetTransaction(3);
    // An assertion rather than an expectation, because the next check reads element 0.
    ASSERT_EQ(group->GetRequestItems().size(), 1u);
    EXPECT_EQ(group->GetRequestItems()[0]->m_constant, 3);
    EXPECT_EQ(group->GetReplyItems()[0]->m_parameterId, 114u); // x9
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(BuiltCommandTable, CommandNamesAreKnownToTheNameLookupAbove30000)
{
    INameLookup& lookup = *m_services.GetNameLookup();
    for (const HartCommand& row : HartCommands())
    {
        // The store enters a command's name under 30000 plus its number, so command 48 is found as
        // 30048 with the name "48". The check after the loop looks up the same pair the other way
        // round.
        EXPECT_EQ(Utf8(lookup.GetNameForID(30000 + row.number)), std::to_string(row.number));
    }
    EXPECT_EQ(lookup.GetIDForName(_bstr_t(u"48")), 30048u);
}

TEST_F(BuiltCommandTable, SelectorListsKeepTheTableOrderAndTotals)
{
    // The lists the table gives, in registration order.
    std::map<ULONG, std::vector<std::pair<ULONG, ULONG>>> reads;
    std::map<ULONG, std::vector<std::pair<ULONG, ULONG>>> writes;
    // Each selector entry goes to the map for its direction, appended in row order and then entry
    // order. Repeated entries are kept, since the selector is expected to keep them too.
    for (const HartCommand& row : HartCommands())
        for (const SelectorEntry& entry : row.selector)
            (entry.direction == Direction::Write ? writes : reads)[entry.parameterId].emplace_back(row.number,
                                                                                                  entry.transaction);
    std::size_t readTotal = 0;
    std::size_t writeTotal = 0;
    // Indexing the maps with an id the table does not use creates an empty list, which matches the
    // empty result of List. So parameters without commands are checked along with the others.
    for (ULONG id = 0; id <= 150; ++id)
    {
        const auto builtReads = List(id, false);
        const auto builtWrites = List(id, true);
        EXPECT_EQ(builtReads, reads[id]) << "read list of " << id;
        EXPECT_EQ(builtWrites, writes[id]) << "write list of " << id;
        // The quick query has to agree with the list itself: true exactly when at least one read
        // entry exists.
        EXPECT_EQ(m_selector.HasReadCommand(id), !builtReads.empty()) << id;
        readTotal += builtReads.size();
        writeTotal += builtWrites.size();
    }
    // Expected and built lists both come from the table, so a lost or doubled table entry would
    // change both alike. The fixed totals catch that.
    EXPECT_EQ(readTotal, 152u);
    EXPECT_EQ(writeTotal, 77u);

    using Pairs = std::vector<std::pair<ULONG, ULONG>>;
    EXPECT_EQ(List(14, false), (Pairs{{1, 0}, {3, 0}, {14, 0}, {15, 0}, {129, 0}}));
    EXPECT_EQ(List(14, true), (Pairs{{44, 0}}));
    // Three entries of the same command and transaction stay three; the selector does not merge
    // duplicates.
    EXPECT_EQ(List(24, false), (Pairs{{3, 0}, {3, 0}, {3, 0}}));
    // The count constructor: seven copies of the pair {48, 0}.
    EXPECT_EQ(List(39, false), Pairs(7, {48, 0}));
    EXPECT_EQ(List(78, true), (Pairs{{130, 0}, {131, 0}}));
    EXPECT_EQ(List(1, false), Pairs{}); // polling_address: written by 6, never read
    EXPECT_EQ(List(1, true), (Pairs{{6, 0}}));
    EXPECT_EQ(List(114, true), (Pairs{{135, 3}}));
    EXPECT_EQ(List(135, false), (Pairs{{136, 3}})); // y9

    // The first identifier decides which command moves a parameter alone.
    const CCommandIdentifier first = m_selector.GetCommandIdentifierForParameter(34, true);
    // Several commands may write a parameter, and this call returns only one of them. For
    // parameter 34 that is command 35, and it carries no index values for either direction.
    EXPECT_EQ(first.m_commandNumber, 35u);
    EXPECT_TRUE(first.m_readIndexValues.empty() && first.m_writeIndexValues.empty());
}

TEST_F(BuiltCommandTable, ResponseCodesReachTheCommandStorePerCommand)
{
    // Counts the codes compared over all rows, so that the fixed sum at the end notices a table
    // that has lost or gained codes.
    std::size_t total = 0;
    for (const HartCommand& row : HartCommands())
    {
        const CHARTCommand* command = Command(row.number);
        ASSERT_NE(command, nullptr);
        for (const ResponseCode& code : row.responseCodes)
        {
            const CHARTResponseCode* built = command->GetResponseCode(code.code);
            // Stops the test before the null pointer would be dereferenced below.
            ASSERT_NE(built, nullptr) << row.number << "/" << code.code;
            EXPECT_EQ(built->m_code, code.code);
            EXPECT_EQ(built->m_type, code.type) << row.number << "/" << code.code;
            EXPECT_EQ(Utf8(built->m_descriptionKey), code.descriptionKey);
            EXPECT_EQ(Utf8(built->m_helpKey), "");
            ++total;
        }
        // Codes the command does not list stay undefined for it; the
        // transactions hold none of their own.
        for (LONG code = 0; code < 256; ++code)
        {
            // The table decides what is expected for each code from 0 to 255, so the comparison
            // fails for a missing code as well as for one too many.
            const bool listed = FindResponseCode(row.number, code) != nullptr;
            EXPECT_EQ(command->GetResponseCode(code) != nullptr, listed) << row.number << "/" << code;
        }
        for (const Transaction& transaction : row.transactions)
            EXPECT_EQ(dynamic_cast<const CHARTTransaction*>(command->GetTransaction(transaction.number))->GetResponseCode(0),
                      nullptr);
    }
    EXPECT_EQ(total, 220u);

    // One code, different meanings and classes per command.
    for (const ResponseCodeCase& c : ResponseCodeCases())
    {
        const CHARTCommand* command = Command(c.command);
        // A missing command gives null here as well. For a case with a key, the assertion below
        // then reports it.
        const CHARTResponseCode* built = command != nullptr ? command->GetResponseCode(c.code) : nullptr;
        // A case without a key states that the command must not define the code, so there is no
        // text or type to compare.
        if (c.key == nullptr)
        {
            EXPECT_EQ(built, nullptr) << c.command << "/" << c.code;
            continue;
        }
        ASSERT_NE(built, nullptr) << c.command << "/" << c.code;
        EXPECT_EQ(Utf8(built->m_descriptionKey), c.key) << c.command << "/" << c.code;
        EXPECT_EQ(built->m_type, c.type) << c.command << "/" << c.code;
    }
}

namespace
{

// A name lookup that fails when the store enters one command's name.
class FailingLookup : public INameLookup
{
public:
    // AddName throws for the one id given here and ignores the others; the remaining methods
    // return fixed empty answers, so nothing entered can be looked up again.
    explicit FailingLookup(ULONG failingId) : m_failingId(failingId) {}
    _bstr_t GetNameForID(ULONG) override { return _bstr_t(u""); }
    ULONG GetIDForName(const _bstr_t&) override { return 0; }
    void AddName(ULONG id, const _bstr_t&) override
    {
        // The exception text is what the test later expects in the details of the log entry.
        if (id == m_failingId)
            throw std::runtime_error("name lookup full");
    }
    bool HasName(const _bstr_t&) override { return false; }
    bool HasID(ULONG) override { return false; }

private:
    ULONG m_failingId;
};

// Replaces the name lookup only; the logger still comes from ordinary services. Both pointers
// refer to members, so this object has to outlive the assembler and selector that receive it.
class FailingServices : public ICommonServices
{
public:
    explicit FailingServices(ULONG failingId) : m_lookup(failingId) {}
    IDeviceModelLogger* GetLogger() override { return m_services.GetLogger(); }
    INameLookup* GetNameLookup() override { return &m_lookup; }

private:
    CCommonServices m_services;
    FailingLookup m_lookup;
};

} // namespace

TEST_F(CommandInitializerTest, AFailureInTheTableKeepsTheCommandsBeforeItAndIsLoggedOnce)
{
    FailingServices services(30048); // registering command 48 fails
    // Local objects take the place of the fixture's, because the fixture's assembler and selector
    // are tied to its working name lookup. They are declared after the services and so are
    // destroyed before them.
    CCommandAssembler assembler(nullptr, &services, nullptr);
    CCommandSelector selector(&services);
    // The exception from AddName does not leave Initialize. The test continues here and looks at
    // how far the table got.
    CCommandInitializer(&assembler, &selector).Initialize();

    // Command 47 comes before the failure, so it has to be complete, including its response codes
    // and not just its entry in the store.
    EXPECT_NE(assembler.GetCommand(47), nullptr);
    EXPECT_NE(dynamic_cast<const CHARTCommand*>(assembler.GetCommand(47))->GetResponseCode(7), nullptr);
    // Stored (whole: the commands are built once per process, with their
    // response codes), then entering its name failed.
    ASSERT_NE(assembler.GetCommand(48), nullptr);
    EXPECT_NE(dynamic_cast<const CHARTCommand*>(assembler.GetCommand(48))->GetResponseCode(0), nullptr);
    // 49 would be next and 247 comes much later. Both are absent, which shows that the failure
    // ends the whole run and does not just skip one command.
    EXPECT_EQ(assembler.GetCommand(49), nullptr);
    EXPECT_EQ(assembler.GetCommand(247), nullptr);

    const std::vector<LoggedEntry> errors = m_log.Errors();
    // Exactly one entry: the failure is not logged again on its way out. The assertion also
    // protects the accesses to errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].source, "");
    // Only the start of the position is compared, so the test does not depend on where in the
    // source the entry is written.
    EXPECT_THAT(errors[0].position,
                ::testing::StartsWith("CCommandInitializer::Initialize (.\\DtmSpecific\\CommandInitializer.cpp:"));
    EXPECT_EQ(errors[0].details, "name lookup full");

    // Without an assembler or selector nothing is built and the caller sees no failure.
    EXPECT_NO_THROW(CCommandInitializer(nullptr, nullptr).Initialize());
    // The log keeps adding up: one entry from the failed table above and one from the call with
    // null pointers. That call is logged although its caller sees no exception.
    EXPECT_EQ(m_log.Errors().size(), 2u);
}
