// The HART command table against the layouts, selector totals and response
// codes it is transcribed from.
#include "DtmSpecific/CommandTable.h"
#include "TransmitterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{
// The numbers keep the order of the table and are not sorted, so comparing them with a written-out
// list checks the order of the commands as well as their presence.
std::vector<std::uint32_t> Numbers()
{
    std::vector<std::uint32_t> numbers;
    for (const HartCommand& command : HartCommands())
        numbers.push_back(command.number);
    return numbers;
}

// The command must be in the table, because the look-up result is dereferenced without a test; a
// transaction past the end makes at() throw std::out_of_range. The transaction number serves
// directly as an index, which works because the first test checks that each transaction's number
// equals its position.
const Transaction& TransactionOf(std::uint32_t command, std::uint32_t transaction)
{
    return FindHartCommand(command)->transactions.at(transaction);
}
} // namespace

TEST(HartCommandTable, CommandsInBuildOrderWithTheirTransactions)
{
    // The list is compared as a whole, so a command that is missing, added or moved fails here.
    const std::vector<std::uint32_t> expected = {0,   1,   2,   3,   6,   12,  13,  14,  15,  16,  17,  18,
                                                 19,  34,  35,  36,  37,  38,  40,  42,  43,  44,  45,  46,
                                                 47,  48,  49,  59,  128, 129, 130, 131, 135, 136, 138, 141,
                                                 142, 231, 233, 235, 237, 240, 241, 242, 243, 246, 247};
    EXPECT_EQ(Numbers(), expected);
    EXPECT_EQ(HartCommands().size(), 47u);
    for (const HartCommand& command : HartCommands())
    {
        // Commands 135 and 136 carry 21 linearisation points, three to a transaction, so they need
        // 21 / 3 = 7 transactions. Every other command has one.
        const std::uint32_t count = command.number == 135 || command.number == 136 ? 7 : 1;
        // A wrong count has to stop the test, because the loop below and transactions[0] index the
        // vector and would read past its end if it were too short.
        ASSERT_EQ(command.transactions.size(), count) << command.number;
        for (std::uint32_t t = 0; t < count; ++t)
        {
            EXPECT_EQ(command.transactions[t].number, t) << command.number;
        }
        const bool empty = command.transactions[0].request.empty() && command.transactions[0].reply.empty();
        // The comparison works both ways: the five commands in the set must have neither request
        // nor reply data, and every other command must have some in at least one direction.
        // Looking at transaction 0 is enough for the five, since they have just one.
        EXPECT_EQ(empty, std::set<std::uint32_t>({36, 37, 38, 42, 43}).count(command.number) == 1) << command.number;
    }
    // 4 falls into the gap between commands 3 and 6; a number without a command gives a null
    // pointer, not a neighbouring entry.
    EXPECT_EQ(FindHartCommand(4), nullptr);
}

// Request and reply data lengths, computed from the parameter widths, against
// the byte counts of the layouts.
TEST(HartCommandTable, DataLengthsFromTheParameterWidths)
{
    // Each pair is the request length and then the reply length in bytes, and it applies to every
    // transaction of the command. For 136 the request is one byte, the transaction number, and the
    // reply holds three points of two four-byte values, 3 * 2 * 4 = 24. Command 135 sends those 24
    // bytes with the transaction number behind them, which makes 25.
    const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> lengths = {
        {0, {0, 12}},   {1, {0, 5}},    {2, {0, 8}},    {3, {0, 24}},   {6, {1, 1}},    {12, {0, 24}},
        {13, {0, 21}},  {14, {0, 16}},  {15, {0, 17}},  {16, {0, 3}},   {17, {24, 24}}, {18, {21, 21}},
        {19, {3, 3}},   {34, {4, 4}},   {35, {9, 9}},   {36, {0, 0}},   {37, {0, 0}},   {38, {0, 0}},
        {40, {4, 4}},   {42, {0, 0}},   {43, {0, 0}},   {44, {1, 1}},   {45, {4, 4}},   {46, {4, 4}},
        {47, {1, 1}},   {48, {0, 25}},  {49, {3, 3}},   {59, {1, 1}},   {128, {0, 16}}, {129, {0, 18}},
        {130, {6, 6}},  {131, {6, 6}},  {135, {25, 25}}, {136, {1, 24}}, {138, {1, 1}},  {141, {4, 4}},
        {142, {0, 4}},  {231, {0, 16}}, {233, {0, 16}}, {235, {0, 16}}, {237, {0, 15}}, {240, {24, 24}},
        {241, {0, 24}}, {242, {4, 4}},  {243, {0, 4}},  {246, {8, 8}},  {247, {5, 5}},
    };
    // Equal sizes, together with at() throwing for a command that the map lacks, mean that the map
    // and the table hold the same commands.
    ASSERT_EQ(lengths.size(), HartCommands().size());
    for (const HartCommand& command : HartCommands())
        for (const Transaction& transaction : command.transactions)
        {
            const auto& [request, reply] = lengths.at(command.number);
            // Parameters that share a byte must be counted once: command 141 expects 4 bytes
            // although its byte 3 is split among eight one-bit fields.
            EXPECT_EQ(DataLength(transaction.request), request) << command.number << "/" << transaction.number;
            EXPECT_EQ(DataLength(transaction.reply), reply) << command.number << "/" << transaction.number;
            for (const CommandItem& item : transaction.request)
            {
                // A mask of 0 means that the item takes its bytes whole. Any other mask has to fit
                // into eight bits, so a masked request field stays within one byte.
                EXPECT_TRUE(item.mask == 0 || item.mask <= 0xFF) << command.number;
            }
        }
}

// What sits at a byte offset of the data: the parameter (with its mask) or a constant.
TEST(HartCommandTable, ItemsAtTheirByteOffsets)
{
    // One row describes one expected item: direction, offset and kind select the candidates, and
    // value and mask decide whether a candidate is the right one.
    struct Case
    {
        std::uint32_t command;
        std::uint32_t transaction;
        bool request;
        std::uint32_t offset;
        ItemKind kind;
        std::uint32_t value; // parameter id or constant
        std::uint32_t mask;
    };
    // The two rows for byte 7 of command 0 are the upper five bits (0xF8) and the lower three
    // (0x07) of a single byte. Command 135, transaction 3 shows the point layout: it holds points
    // 9 to 11, so byte 0 is parameter 123 - 9 = 114, byte 20 is parameter 144 - 11 = 133, and byte
    // 24 is the constant transaction number 3.
    const Case cases[] = {
        {0, 0, false, 0, ItemKind::Constant, 254, 0},   {0, 0, false, 1, ItemKind::Parameter, 4, 0},
        {0, 0, false, 7, ItemKind::Parameter, 10, 0xF8}, {0, 0, false, 7, ItemKind::Parameter, 11, 0x07},
        {0, 0, false, 9, ItemKind::Parameter, 13, 0},   {3, 0, false, 19, ItemKind::Parameter, 24, 0},
        {3, 0, false, 20, ItemKind::Parameter, 27, 0},  {13, 0, false, 6, ItemKind::Parameter, 31, 0},
        {13, 0, false, 18, ItemKind::Parameter, 32, 0}, {15, 0, false, 16, ItemKind::Parameter, 37, 0},
        {35, 0, true, 0, ItemKind::Parameter, 14, 0},   {35, 0, true, 5, ItemKind::Parameter, 35, 0},
        {48, 0, false, 21, ItemKind::Parameter, 39, 0}, {48, 0, false, 24, ItemKind::Parameter, 57, 0},
        {128, 0, false, 7, ItemKind::Parameter, 72, 0}, {129, 0, false, 9, ItemKind::Parameter, 75, 0},
        {130, 0, true, 2, ItemKind::Parameter, 74, 0},  {135, 3, true, 0, ItemKind::Parameter, 114, 0},
        {135, 3, true, 20, ItemKind::Parameter, 133, 0}, {135, 3, true, 24, ItemKind::Constant, 3, 0},
        {135, 3, false, 24, ItemKind::Constant, 3, 0},  {136, 6, true, 0, ItemKind::Constant, 6, 0},
        {136, 6, false, 20, ItemKind::Parameter, 124, 0}, {136, 0, false, 4, ItemKind::Parameter, 144, 0},
        {141, 0, true, 2, ItemKind::Parameter, 86, 0},  {237, 0, false, 10, ItemKind::Parameter, 92, 0},
        {246, 0, false, 4, ItemKind::Parameter, 145, 0}, {246, 0, true, 4, ItemKind::Parameter, 99, 0},
        {247, 0, true, 4, ItemKind::Parameter, 36, 0},
    };
    for (const Case& c : cases)
    {
        const Transaction& transaction = TransactionOf(c.command, c.transaction);
        bool found = false;
        for (const PlacedItem& place : Place(c.request ? transaction.request : transaction.reply))
        {
            if (place.offset != c.offset || place.item.kind != c.kind)
                continue;
            // The kind picks the field to compare, since a constant has no parameter id of its
            // own.
            const std::uint32_t value =
                c.kind == ItemKind::Constant ? place.item.constant : place.item.parameterId;
            // Bit fields of one byte lie at the same offset, so a candidate that differs is not a
            // failure yet. The scan goes on, and found stays true once an item has matched.
            found = found || (value == c.value && place.item.mask == c.mask);
        }
        EXPECT_TRUE(found) << "command " << c.command << "/" << c.transaction << " byte " << c.offset;
    }

    // Commands 141 and 142 share byte 3 among eight one-bit fields, bit 7 down to bit 0.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> bits = {
        {29, 0x80}, {28, 0x40}, {149, 0x20}, {150, 0x10}, {82, 0x08}, {85, 0x04}, {84, 0x02}, {83, 0x01}};
    for (const auto* items : {&TransactionOf(141, 0).request, &TransactionOf(142, 0).reply})
    {
        // The fields are collected in item order and compared as a vector, so their order counts
        // and a ninth item at byte 3 would fail as well. The eight expected masks add up to 0xFF,
        // which leaves no bit of the byte without a parameter.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byte3;
        for (const PlacedItem& place : Place(*items))
            if (place.offset == 3)
                byte3.emplace_back(place.item.parameterId, place.item.mask);
        EXPECT_EQ(byte3, bits);
    }
}

// A selector entry ties a parameter to the command and transaction that reads or writes it. The
// loop visits each entry once, counts it and files its command under the parameter; the checks
// after the loop then work on the two maps it has filled.
TEST(HartCommandTable, SelectorTotalsAndLists)
{
    int reads = 0;
    int writes = 0;
    std::set<std::uint32_t> parameters;
    // Commands are appended in table order and repeats are kept, so a list shows how many entries
    // a parameter has and not just which commands serve it.
    std::map<std::uint32_t, std::vector<std::uint32_t>> readList;
    std::map<std::uint32_t, std::vector<std::uint32_t>> writeList;
    for (const HartCommand& command : HartCommands())
        for (const SelectorEntry& entry : command.selector)
        {
            parameters.insert(entry.parameterId);
            const bool write = entry.direction == Direction::Write;
            (write ? writes : reads) += 1;
            (write ? writeList : readList)[entry.parameterId].push_back(command.number);

            // Each entry names a transaction that carries the parameter: a read
            // entry in its reply, a write entry in its request.
            const Transaction& transaction = TransactionOf(command.number, entry.transaction);
            const auto& items = write ? transaction.request : transaction.reply;
            // The kind is tested along with the id because constant items have parameterId 0 and
            // could otherwise match an entry for parameter 0.
            const bool carried = std::any_of(items.begin(), items.end(), [&](const CommandItem& item) {
                return item.kind == ItemKind::Parameter && item.parameterId == entry.parameterId;
            });
            EXPECT_TRUE(carried) << command.number << " " << entry.parameterId;
        }
    EXPECT_EQ(reads + writes, 229);
    EXPECT_EQ(reads, 152);
    EXPECT_EQ(writes, 77);
    // Ids are counted once over both directions, so a parameter that can be read and written adds
    // two entries but one id. That is why 229 entries come down to 145 parameters.
    EXPECT_EQ(parameters.size(), 145u);

    using List = std::vector<std::uint32_t>;
    EXPECT_EQ(readList[14], (List{1, 3, 14, 15, 129}));
    EXPECT_EQ(writeList[14], (List{44}));
    EXPECT_EQ(readList[15], (List{1, 3}));
    EXPECT_EQ(readList[16], (List{2, 3}));
    // Absence is tested with count(), because operator[] would insert an empty list for the id.
    // The search for write-only parameters further down depends on such keys staying absent.
    EXPECT_EQ(writeList.count(16), 0u);
    // Command 3 has three selector entries for parameter 24, and each one is an element of its
    // own.
    EXPECT_EQ(readList[24], (List{3, 3, 3}));
    // The parentheses matter: this is the number 48 seven times, one for each entry in command 48.
    // With braces it would be the two commands 7 and 48.
    EXPECT_EQ(readList[39], (List(7, 48)));
    EXPECT_EQ(writeList[78], (List{130, 131}));
    EXPECT_EQ(readList.count(78), 0u);
    // Parameter 145 lies at byte 4 of the reply to command 246, yet no selector entry names it. A
    // parameter can therefore be part of a transaction without being selectable through it.
    EXPECT_EQ(readList.count(145), 0u);
    EXPECT_EQ(writeList.count(145), 0u);

    // Every other parameter has at most one read and one write identifier.
    const std::set<std::uint32_t> multiple = {14, 15, 16, 24, 39, 78};
    // The exempt ids are those shown above with several entries in one direction, such as 14 with
    // five reads and 78 with two writes.
    for (const auto* lists : {&readList, &writeList})
        for (const auto& [id, list] : *lists)
            if (multiple.count(id) == 0)
            {
                EXPECT_EQ(list.size(), 1u) << id;
            }

    std::set<std::uint32_t> writeOnly;
    for (const auto& [id, list] : writeList)
        if (readList.count(id) == 0)
            writeOnly.insert(id);
    EXPECT_EQ(writeOnly, (std::set<std::uint32_t>{1, 78, 79, 98, 99, 100, 102}));

    // Linearisation points: transaction t of 135 writes and of 136 reads points 3t to 3t + 2.
    for (std::uint32_t point = 0; point <= 20; ++point)
        for (const std::uint32_t id : {123 - point, 144 - point})
        {
            // Each point has two parameters, x with id 123 - point and y with id 144 - point.
            // Point 10 gives ids 113 and 134, and both must be in transaction 10 / 3 = 3, which
            // holds points 9 to 11.
            const auto& write = FindHartCommand(135)->selector;
            const auto& read = FindHartCommand(136)->selector;
            auto transactionOf = [id](const std::vector<SelectorEntry>& entries) {
                for (const SelectorEntry& entry : entries)
                    if (entry.parameterId == id)
                        return entry.transaction;
                // 99 lies above the last real transaction, 20 / 3 = 6, so an id without an entry
                // fails the comparison instead of passing for transaction 0.
                return 99u;
            };
            EXPECT_EQ(transactionOf(write), point / 3) << id;
            EXPECT_EQ(transactionOf(read), point / 3) << id;
        }
}

TEST(HartCommandTable, EveryReferencedParameterExists)
{
    for (const HartCommand& command : HartCommands())
    {
        for (const Transaction& transaction : command.transactions)
            for (const auto* items : {&transaction.request, &transaction.reply})
                for (const CommandItem& item : *items)
                {
                    // This holds in both directions: a constant has neither id nor mask, and a
                    // parameter item has at least one of the two.
                    EXPECT_EQ(item.kind == ItemKind::Constant, item.parameterId == 0 && item.mask == 0);
                    std::uint32_t type = 0;
                    std::uint32_t length = 0;
                    if (item.kind == ItemKind::Parameter)
                    {
                        // Only the returned flag matters here; type and length merely receive what
                        // TypeOf fills in.
                        EXPECT_TRUE(TypeOf(item.parameterId, type, length))
                            << command.number << " " << item.parameterId;
                    }
                }
        for (const SelectorEntry& entry : command.selector)
        {
            std::uint32_t type = 0;
            std::uint32_t length = 0;
            // Selectors also name standard HART parameters such as 1, which the dictionary table
            // does not contain, so TypeOf has to know those ids too.
            EXPECT_TRUE(TypeOf(entry.parameterId, type, length)) << entry.parameterId;
        }
    }
}

// The per-command lists against the summary by description key: the
// same 220 entries seen from the other side.
TEST(ResponseCodes, PerCommandListsMatchTheSummaryByKey)
{
    struct KeyRow
    {
        const char* key;
        std::int32_t code;
        std::int32_t type;
        std::vector<std::uint32_t> commands; // empty: all
    };
    // A key has two rows where its type depends on the command: access_restricted is type 4 in the
    // long list but type 6 for 246 and 247.
    const std::vector<KeyRow> summary = {
        {"no_command_specific_errors", 0, 0, {}},
        {"xmtr_specific_command_error", 6, 6, {1, 2, 3, 6, 17, 18, 19, 34, 35, 36, 37, 38, 40, 42, 43, 44, 45, 46, 47, 48, 49, 59}},
        {"update_failure", 8, 1, {1, 2, 3}},
        {"access_restricted", 16, 4, {1, 2, 3, 6, 12, 13, 14, 15, 16, 17, 18, 19, 34, 35, 36, 37, 38, 40, 42, 43, 44, 45, 46, 47, 48, 49, 59}},
        {"access_restricted", 16, 6, {246, 247}},
        {"invalid_poll_address_selection", 2, 3, {6}},
        {"too_few_data_bytes_recieved", 5, 3, {6, 17, 18, 19, 34, 35, 40, 44, 45, 46, 47, 49, 59, 246, 247}},
        {"too_few_data_bytes_recieved", 5, 6, {130, 131, 135, 138, 141, 240, 242}},
        {"in_write_protect_mode", 7, 4, {6, 17, 18, 19, 34, 35, 36, 37, 38, 40, 43, 44, 45, 46, 47, 49, 59, 130, 131, 135, 138, 141, 240, 242}},
        {"invalid_mode_selection", 12, 4, {6}},
        {"busy", 32, 4, {6, 12, 13, 14, 15, 16, 17, 18, 19, 34, 35, 36, 37, 40, 42, 43, 44, 45, 46, 47, 49, 59}},
        {"invalid_date_code_detected", 9, 3, {18}},
        {"passed_parameter_too_large", 3, 3, {34, 40, 45, 46, 59, 130, 131}},
        {"passed_parameter_too_small", 4, 3, {34, 40, 45, 46, 59, 130, 131}},
        {"set_to_nearest_possible_value", 8, 2, {34}},
        {"invalid_selection", 2, 3, {35, 44, 47, 130, 131, 138, 247}},
        {"lower_range_value_too_high", 9, 3, {35}},
        {"lower_range_value_too_low", 10, 3, {35}},
        {"upper_range_value_too_high", 11, 3, {35}},
        {"upper_range_value_too_low", 12, 3, {35}},
        {"URV_and_LRV_out_of_limits", 13, 3, {35}},
        {"span_too_small", 14, 3, {35, 36, 130, 131}},
        {"applied_process_too_high", 9, 5, {36, 37, 43}},
        {"applied_process_too_low", 10, 5, {36, 37, 43}},
        {"new_LRV_pushed_URV_over_USL", 14, 2, {37}},
        {"in_multidrop_mode", 11, 4, {40, 45, 46}},
        {"not_in_proper_current_mode", 9, 4, {45, 46}},
        {"update_in_progress", 8, 1, {48}},
        {"excess_correction", 11, 6, {130}},
        {"[invalid_unit_code]", 12, 3, {130, 131}},
        {"[excess_correction_factors_out_of_limits]", 13, 6, {131}},
    };

    using Entry = std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::string>;
    // With whole tuples in a set, the order in which the two sides are built does not matter, and
    // a difference in command, code, type or key leaves an entry that only one side has.
    std::set<Entry> fromSummary;
    for (const KeyRow& row : summary)
    {
        // This is a copy because an empty list is expanded to all commands below, while the row
        // itself is const.
        std::vector<std::uint32_t> commands = row.commands;
        if (commands.empty())
            for (const HartCommand& command : HartCommands())
                commands.push_back(command.number);
        for (std::uint32_t command : commands)
        {
            // insert() reports false for a tuple that is already there, so a command entered twice
            // for one key fails here instead of disappearing in the set.
            EXPECT_TRUE(fromSummary.insert({command, row.code, row.type, row.key}).second);
        }
    }

    std::set<Entry> fromTable;
    std::map<std::int32_t, int> byType;
    std::set<std::string> keys;
    for (const HartCommand& command : HartCommands())
    {
        // An empty list has to stop the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(command.responseCodes.empty());
        EXPECT_EQ(command.responseCodes.front().code, 0);
        for (std::size_t i = 0; i < command.responseCodes.size(); ++i)
        {
            const ResponseCode& code = command.responseCodes[i];
            if (i > 0)
            {
                // Strictly rising codes mean that no command lists a code twice. A look-up by
                // command and code then has at most one answer, and no two table entries merge in
                // fromTable.
                EXPECT_LT(command.responseCodes[i - 1].code, code.code) << command.number;
            }
            fromTable.insert({command.number, code.code, code.type, code.descriptionKey});
            ++byType[code.type];
            keys.insert(code.descriptionKey);
        }
    }
    EXPECT_EQ(fromTable, fromSummary);
    EXPECT_EQ(fromTable.size(), 220u);
    // The counts add up to the total: 47 + 4 + 2 + 49 + 79 + 6 + 33 = 220. Type 0 occurs once per
    // command, and the 6 of type 5 are codes 9 and 10 for commands 36, 37 and 43.
    EXPECT_EQ(byType, (std::map<std::int32_t, int>{{0, 47}, {1, 4}, {2, 2}, {3, 49}, {4, 79}, {5, 6}, {6, 33}}));
    // The summary has 31 rows but 29 keys, since access_restricted and too_few_data_bytes_recieved
    // take two rows each.
    EXPECT_EQ(keys.size(), 29u);
}

// The look-up is per command: one code means different things for different
// commands, and a code a command does not list is undefined for it.
TEST(ResponseCodes, ClassificationIsPerCommand)
{
    struct Case
    {
        std::uint32_t command;
        std::int32_t code;
        const char* key; // null: undefined for this command
        std::int32_t type;
    };
    // Code 9 shows the dependence on the command: a date error for 18, a range error for 35, a
    // current mode error for 45 and undefined for 6. Command 999 is not in the table, so even code
    // 0, which each command in the table has, is not found.
    const Case cases[] = {
        {18, 9, "invalid_date_code_detected", 3},  {35, 9, "lower_range_value_too_high", 3},
        {36, 9, "applied_process_too_high", 5},    {37, 9, "applied_process_too_high", 5},
        {43, 9, "applied_process_too_high", 5},    {45, 9, "not_in_proper_current_mode", 4},
        {46, 9, "not_in_proper_current_mode", 4},  {6, 9, nullptr, 0},
        {6, 5, "too_few_data_bytes_recieved", 3},  {247, 5, "too_few_data_bytes_recieved", 3},
        {130, 5, "too_few_data_bytes_recieved", 6}, {242, 5, "too_few_data_bytes_recieved", 6},
        {12, 16, "access_restricted", 4},          {246, 16, "access_restricted", 6},
        {1, 8, "update_failure", 1},               {48, 8, "update_in_progress", 1},
        {34, 8, "set_to_nearest_possible_value", 2}, {37, 14, "new_LRV_pushed_URV_over_USL", 2},
        {35, 14, "span_too_small", 3},             {6, 12, "invalid_mode_selection", 4},
        {35, 12, "upper_range_value_too_low", 3},  {130, 12, "[invalid_unit_code]", 3},
        {130, 11, "excess_correction", 6},         {40, 11, "in_multidrop_mode", 4},
        {6, 32, "busy", 4},                        {38, 32, nullptr, 0},
        {48, 32, nullptr, 0},                      {0, 0, "no_command_specific_errors", 0},
        {0, 16, nullptr, 0},                       {142, 5, nullptr, 0},
        {40, 64, nullptr, 0},                      {999, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        const ResponseCode* found = FindResponseCode(c.command, c.code);
        if (c.key == nullptr)
        {
            // Rows without a key end here, before the result is dereferenced; their type is not
            // compared.
            EXPECT_EQ(found, nullptr) << c.command << "/" << c.code;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.command << "/" << c.code;
        EXPECT_EQ(found->descriptionKey, c.key) << c.command << "/" << c.code;
        EXPECT_EQ(found->type, c.type) << c.command << "/" << c.code;
    }

    // Commands whose list holds code 0 only.
    std::set<std::uint32_t> zeroOnly;
    // Every list starts with code 0, as the test of the per-command lists checks, so a list of
    // size 1 holds that code and nothing else.
    for (const HartCommand& command : HartCommands())
        if (command.responseCodes.size() == 1)
            zeroOnly.insert(command.number);
    EXPECT_EQ(zeroOnly, (std::set<std::uint32_t>{0, 128, 129, 136, 142, 231, 233, 235, 237, 241, 243}));
}
