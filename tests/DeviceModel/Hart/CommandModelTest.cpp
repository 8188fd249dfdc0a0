// The command model, the command selector and the communication optimizer
// over the stand-in description.
#include "HartTestFixture.h"

#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/CommunicationOptimizer.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace harttest
{
namespace
{

// The length is tested first because an empty _bstr_t may hold a null pointer, and building a
// std::u16string from null is undefined. Null and empty text therefore both compare equal to u"".
std::u16string Text(const _bstr_t& text)
{
    return text.length() != 0 ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
}

// A command is named in the lookup under 30000 plus its number, so 48 is found at ID 30048. A
// number above 29999 is used as the ID unchanged, so 30000 stays 30000 and does not become 60000.
TEST(CommandModel, StoreNamesCommandsInTheLookupAndKeepsTheFirstOfANumber)
{
    StandInMemories memories;
    CCommandStore store(&memories.common);
    auto* first = new CHARTCommand(48);
    store.AddCommand(first, 48);
    // The second command has the same number and would get the same name, so only comparing the
    // pointer with first below shows which of the two the store holds.
    store.AddCommand(new CHARTCommand(48), 48);
    store.AddCommand(new CHARTCommand(30000), 30000);

    EXPECT_EQ(u"48", Text(first->GetName()));
    EXPECT_EQ(first, store.GetCommand(48));
    INameLookup* lookup = memories.common.GetNameLookup();
    EXPECT_EQ(u"48", Text(lookup->GetNameForID(30048)));
    EXPECT_EQ(u"30000", Text(lookup->GetNameForID(30000)));
    EXPECT_EQ(nullptr, store.GetCommand(47));
    // Removing a number that is not held must pass quietly and leave command 48 in place for the
    // next removal.
    store.RemoveCommand(47);
    store.RemoveCommand(48);
    EXPECT_EQ(nullptr, store.GetCommand(48));
}

TEST(CommandModel, AStoreReadingAnotherStoresTableNamesItsCommandsAndKeepsItsChangesToItself)
{
    // The prototype adds shared commands, two under one number (the first
    // stays) and one numbered above 29999 (named under its own number).
    const auto shared48 = std::make_shared<const CHARTCommand>(48);
    const auto shared3 = std::make_shared<const CHARTCommand>(3);
    const auto shared30001 = std::make_shared<const CHARTCommand>(30001);
    CCommandStore prototype(nullptr);
    prototype.AddSharedCommand(shared48, 48);
    prototype.AddSharedCommand(shared3, 3);
    prototype.AddSharedCommand(std::make_shared<const CHARTCommand>(48), 48);
    prototype.AddSharedCommand(shared30001, 30001);
    // A table is handed out here because the prototype was filled only through AddSharedCommand;
    // the last check of this test shows the null answer for a store with a command of its own. The
    // assertion stops the test early since the table is dereferenced further down.
    const std::shared_ptr<const CCommandStore::Table> table = prototype.ShareTable();
    ASSERT_NE(nullptr, table);

    // What a store filled one by one answers, a store reading the table answers too.
    StandInMemories byOne;
    CCommandStore one(&byOne.common);
    // The first element spells out std::pair to fix the list's element type; the bare braces after
    // it convert to that type.
    for (const auto& [command, number] : {std::pair{shared48, 48u}, {shared3, 3u}, {shared30001, 30001u}})
        one.AddSharedCommand(command, number);
    StandInMemories byTable;
    CCommandStore reading(&byTable.common);
    reading.ShareCommands(table);
    // Pointers are compared, so both stores must answer with the very same command objects and not
    // with equal copies. Number 47 is in neither store and covers the null answer.
    for (ULONG number : {3u, 48u, 30001u, 47u})
    {
        EXPECT_EQ(one.GetCommand(number), reading.GetCommand(number)) << number;
        EXPECT_EQ(one.GetSharedCommand(number), reading.GetSharedCommand(number)) << number;
    }
    // The IDs are 30000 + 3, 30000 + 48 and the unshifted 30001. Each store has its own memories,
    // so the names in the second lookup can only come from ShareCommands.
    for (ULONG id : {30003u, 30048u, 30001u})
        EXPECT_EQ(Text(byOne.common.GetNameLookup()->GetNameForID(id)),
                  Text(byTable.common.GetNameLookup()->GetNameForID(id)))
            << id;

    // Changes of the reading store are its own.
    const struct
    {
        const char* name;
        std::function<void(CCommandStore&)> change;
        ULONG number;
        // Whether the changed store holds the number afterwards. The state before the change is
        // not listed; it is looked up in the table, giving false for 47 and 6 and true for 3.
        bool heldAfter;
    } changes[] = {
        {"a command made for it", [](CCommandStore& store) { store.AddCommand(new CHARTCommand(47), 47); }, 47, true},
        {"a removal", [](CCommandStore& store) { store.RemoveCommand(3); }, 3, false},
        {"a shared command added", [](CCommandStore& store) {
             store.AddSharedCommand(std::make_shared<const CHARTCommand>(6), 6);
         }, 6, true},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        CCommandStore store(nullptr);
        store.ShareCommands(table);
        // A second reader of the same table, which would show a change that leaked through the
        // shared data.
        CCommandStore other(nullptr);
        other.ShareCommands(table);
        const bool heldBefore = table->byNumber.end() !=
                                std::find_if(table->byNumber.begin(), table->byNumber.end(),
                                             [&](const auto& entry) { return entry.first == change.number; });
        change.change(store);
        EXPECT_EQ(change.heldAfter, store.GetCommand(change.number) != nullptr);
        EXPECT_EQ(heldBefore, other.GetCommand(change.number) != nullptr);
        EXPECT_EQ(heldBefore, prototype.GetCommand(change.number) != nullptr);
        // Three entries remain, for 48, 3 and 30001, because the duplicate 48 was never taken in.
        // A change written into the table would make this 4 or 2.
        EXPECT_EQ(3u, table->byNumber.size());
        // The numbers a change does not touch still lead to the shared objects themselves.
        EXPECT_EQ(shared48.get(), store.GetCommand(48));
    }

    // A store that holds commands already adds only those it lacks.
    CCommandStore holding(nullptr);
    auto* own48 = new CHARTCommand(48);
    holding.AddCommand(own48, 48);
    holding.ShareCommands(table);
    // The store's own 48 wins over the table's, and it has no shared form to hand out, hence the
    // null from GetSharedCommand. One such command is enough to make ShareTable answer null,
    // although 3 came from the table.
    EXPECT_EQ(own48, holding.GetCommand(48));
    EXPECT_EQ(nullptr, holding.GetSharedCommand(48));
    EXPECT_EQ(shared3.get(), holding.GetCommand(3));
    EXPECT_EQ(nullptr, holding.ShareTable()) << "a table with a command made for it is not shared";
}

// A new command already has transaction 0, so passing 0 to AddTransaction can mean "choose a
// number". The calls yield 1 and 2, then the explicit 5, then 3: automatic numbering fills the gap
// and does not continue after the highest number.
TEST(CommandModel, TransactionsNumberAutomaticallyAndResponseCodesAreReplaced)
{
    CHARTCommand command(141);
    EXPECT_NE(nullptr, command.GetTransaction(0));
    EXPECT_EQ(1u, command.AddTransaction(0));
    EXPECT_EQ(2u, command.AddTransaction(0));
    EXPECT_EQ(5u, command.AddTransaction(5));
    EXPECT_EQ(3u, command.AddTransaction(0));
    EXPECT_EQ(nullptr, command.GetTransaction(4));
    // Transaction 4 was just shown to be absent, so the item is refused and no transaction is
    // created for it.
    EXPECT_THROW(command.AddReplyItem(1, 4, 0, -1), std::invalid_argument);

    command.AddResponseCode(new CHARTResponseCode(7, 3, _bstr_t(u"FIRST"), _bstr_t(u"")));
    // Response codes follow the opposite rule to commands in a store: the later entry for a number
    // replaces the earlier one.
    command.AddResponseCode(new CHARTResponseCode(7, 4, _bstr_t(u"SECOND"), _bstr_t(u"")));
    ASSERT_NE(nullptr, command.GetResponseCode(7));
    EXPECT_EQ(u"SECOND", Text(command.GetResponseCode(7)->m_descriptionKey));
    EXPECT_EQ(nullptr, command.GetResponseCode(8));
    // The code was added to the command itself, so a lookup through its transaction 0 does not
    // find it.
    EXPECT_EQ(nullptr, static_cast<const CHARTTransaction*>(command.GetTransaction(0))->GetResponseCode(7));
}

// Changes go to the copy in both ways, by editing an existing entry and by appending one. Lists
// shared between the two identifiers would show 9 in place of 2, or a write entry in the original.
TEST(CommandModel, IdentifierCopiesShareNoIndexEntries)
{
    CCommandIdentifier original(33, 1);
    original.m_readIndexValues.push_back({5, 2});
    CCommandIdentifier copy = original;
    copy.m_readIndexValues[0].indexValue = 9;
    copy.m_writeIndexValues.push_back({6, 1});
    EXPECT_EQ(2u, original.m_readIndexValues[0].indexValue);
    EXPECT_TRUE(original.m_writeIndexValues.empty());
    EXPECT_EQ(33u, copy.m_commandNumber);
    EXPECT_EQ(1u, copy.m_transactionNumber);
}

TEST(CommandSelector, AnswersTheFirstRegisteredCommandAndCopies)
{
    StandInMemories memories;
    CCommandSelector selector(&memories.common);
    // The registration order matters: the single lookup answers the first command, 1, and the list
    // keeps the order 1, 3, 15.
    for (ULONG command : {1u, 3u, 15u})
        selector.AddCommandIdentifier(7, command, 0, false);
    selector.AddCommandIdentifier(8, 34, 0, true);

    EXPECT_EQ(1u, selector.GetCommandIdentifierForParameter(7, false).m_commandNumber);
    std::list<CCommandIdentifier> all = selector.GetCommandIdentifiers(7, false);
    std::vector<ULONG> numbers;
    for (const CCommandIdentifier& identifier : all)
        numbers.push_back(identifier.m_commandNumber);
    EXPECT_EQ((std::vector<ULONG>{1, 3, 15}), numbers);
    // Overwriting the returned list must not reach the selector, which still answers 1 on the next
    // line.
    all.front().m_commandNumber = 99;
    EXPECT_EQ(1u, selector.GetCommandIdentifierForParameter(7, false).m_commandNumber);

    // A parameter that is only written has no read command.
    EXPECT_FALSE(selector.HasReadCommand(8));
    EXPECT_EQ(34u, selector.GetCommandIdentifierForParameter(8, true).m_commandNumber);
    try
    {
        selector.GetCommandIdentifierForParameter(8, false);
        // Reached only if the call returns normally; without it a missing exception would let the
        // test pass.
        FAIL() << "a read of a write-only parameter must fail";
    }
    catch (const CBaseException& failure)
    {
        EXPECT_EQ(u"##COMMAND_SELECTOR_NO_COMMAND_READ", Text(failure.GetMessage()));
    }
    EXPECT_THROW(selector.GetCommandIdentifiers(9, true), std::exception);
}

// The selector's log lines for a parameter without commands, as the process's
// logger receives them through the device model's logger.
class MissingCommandLog : public CLogger
{
public:
    // The logger is swapped in for the object's lifetime and the previous one is put back by the
    // destructor, so nested instances must end in reverse order. The entries are declared before
    // m_previous and so already exist when SetLogger runs.
    MissingCommandLog() : m_previous(SetLogger(this)) {}
    ~MissingCommandLog() override { SetLogger(m_previous); }
    // Lines logged through this overload are accepted but not recorded, so the entry counts cover
    // only the detailed form below.
    bool Log(const _bstr_t&) override { return true; }
    bool Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override
    {
        entries.push_back({level, Text(source), Text(position), Text(message), Text(details)});
        return true;
    }
    bool Configure(const _bstr_t&) override { return true; }

    struct Entry
    {
        LONG level;
        std::u16string source, position, message, details;
    };
    std::vector<Entry> entries;

private:
    CLogger* m_previous;
};

// The ID is unsigned but is printed as a signed 32-bit number: 0x80000001 is 2147483649, and
// subtracting 4294967296 gives -2147483647. In the same way 0xFFFFFFFF gives -1.
TEST(CommandSelector, LogsEachParameterWithoutCommandsWithItsIdAsASignedNumber)
{
    StandInMemories memories;
    CCommandSelector selector(&memories.common);
    selector.AddCommandIdentifier(8, 34, 0, true);
    struct Case
    {
        ULONG id;
        bool write;
        std::u16string message;
    };
    const Case cases[] = {
        {8, false, u"No commands to read parameter with ID 8"},
        {9, true, u"No commands to write parameter with ID 9"},
        {0, false, u"No commands to read parameter with ID 0"},
        {0x80000001u, true, u"No commands to write parameter with ID -2147483647"},
        {0xFFFFFFFFu, false, u"No commands to read parameter with ID -1"},
    };
    for (const Case& c : cases)
    {
        // A fresh log for each case keeps the count at one and is removed before the next case
        // installs its own.
        MissingCommandLog log;
        std::list<CCommandIdentifier> identifiers;
        // This lookup reports a missing command by returning false, while GetCommandIdentifiers
        // throws for it, as checked after the loop. Both write exactly one log line.
        EXPECT_FALSE(selector.FindCommandIdentifiers(c.id, c.write, identifiers));
        ASSERT_EQ(1u, log.entries.size()) << c.id;
        EXPECT_EQ(1, log.entries[0].level);
        EXPECT_EQ(u">>DeviceModel<<", log.entries[0].source);
        EXPECT_EQ(u"", log.entries[0].position);
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(u"", log.entries[0].details);
    }
    MissingCommandLog log;
    EXPECT_THROW(selector.GetCommandIdentifiers(0x80000001u, false), std::exception);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(u"No commands to read parameter with ID -2147483647", log.entries[0].message);
}

// The optimizer of a HART service over the stand-in table (no exchange).
class OptimizerTest : public ::testing::Test
{
protected:
    OptimizerTest()
        : service(&memories.registry, &memories.common, nullptr, nullptr, nullptr)
    {
        testsupport::AddStandInCommands(*service.GetCommandAssembler(), *service.GetCommandSelector());
    }
    // The cast is unchecked and relies on the service holding a CCommunicationOptimizer behind the
    // interface.
    CCommunicationOptimizer& Optimizer() { return static_cast<CCommunicationOptimizer&>(*service.GetCommunicationOptimizer()); }

    // Must stay declared before the service, which is constructed with pointers into it and has to
    // be destroyed first.
    StandInMemories memories;
    CHARTCommunicationService service;
};

// ReadCommandBringsNew is not a plain query: when it answers true it also marks the parameters in
// the reply of the read command. Asking for the upper range thus marks the lower range and the
// damping too, and the second question gets false. The order of the checks is therefore part of
// the test.
TEST_F(OptimizerTest, OneReadPerCommandUntilTheReplyArrives)
{
    using namespace testsupport;
    EXPECT_TRUE(Optimizer().ReadCommandBringsNew(kUpperRangeId));
    EXPECT_FALSE(Optimizer().ReadCommandBringsNew(kLowerRangeId));
    EXPECT_TRUE(Optimizer().Contains(kDampingId));

    // The reply of command 15 removes every parameter it carries.
    service.GetCommandAssembler()->ExtractReply(CCommandIdentifier(15, 0),
                                                _bstr_t(u"00000C4248000000000000000000000000"));
    EXPECT_FALSE(Optimizer().Contains(kUpperRangeId));
    EXPECT_FALSE(Optimizer().Contains(kLowerRangeId));
    // With the marks gone the same question that got false above gets true, and it marks the
    // reply's parameters again for the next step.
    EXPECT_TRUE(Optimizer().ReadCommandBringsNew(kLowerRangeId));

    // One parameter is enough to clear the marks of its whole reply, here including the alarm
    // code.
    Optimizer().RemoveReplyParametersOf(kLowerRangeId);
    EXPECT_FALSE(Optimizer().Contains(kAlarmCodeId));
    Optimizer().Insert(kAlarmCodeId);
    Optimizer().Clear();
    EXPECT_FALSE(Optimizer().Contains(kAlarmCodeId));
    EXPECT_TRUE(Optimizer().ReadCommandBringsNew(kUpperRangeId));
}

TEST_F(OptimizerTest, WithoutReadCommandOrParameterItemsNothingIsNew)
{
    using namespace testsupport;
    // Written only (command 18 has no read registration for this id) and unknown.
    EXPECT_FALSE(Optimizer().ReadCommandBringsNew(9999));
    // A read command whose reply holds only constants.
    auto* constants = new CHARTCommand(200);
    constants->AddReplyConstant(0x01, 0);
    // Both registrations are needed: the selector leads from the parameter to command 200, and the
    // assembler supplies that command's reply. The answer is then false because the reply has no
    // parameter to mark, not because the command is unknown.
    service.GetCommandAssembler()->AddCommand(constants, 200);
    service.GetCommandSelector()->AddCommandIdentifier(kDistributorId + 100, 200, 0, false);
    EXPECT_FALSE(Optimizer().ReadCommandBringsNew(kDistributorId + 100));
}

} // namespace
} // namespace harttest
