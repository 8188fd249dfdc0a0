/*
 * Builds the transmitter's HART command table in memory and answers lookups by command number and
 * by response code. Small helpers turn lists of parameter ids into request and reply items and
 * into selector entries, and BuildCommands combines them row by row. The result is made on the
 * first call of HartCommands and only read after that; both find functions search that one vector.
 * Row order is part of the contract, since CCommandInitializer walks the rows by index side by
 * side with the shared command objects. An item describes what travels in a telegram, while a
 * selector entry names the command under which a parameter is read or written, so the two lists of
 * a row may differ on purpose.
 */
#include "DtmSpecific/CommandTable.h"

#include <algorithm>
#include <initializer_list>

namespace kr70::transmitter
{
namespace
{

using Items = std::vector<CommandItem>;
using Selector = std::vector<SelectorEntry>;
using Codes = std::vector<ResponseCode>;

// A parameter item (whole value, or a bit field with a mask).
CommandItem P(std::uint32_t parameterId, std::uint32_t mask = 0)
{
    // The fields are set by position: kind, parameter id, constant, mask. The constant stays 0
    // here and has no meaning for a parameter item; mask 0 stands for the whole value.
    return {ItemKind::Parameter, parameterId, 0, mask};
}

// A constant byte.
CommandItem K(std::uint8_t constant)
{
    // Parameter id and mask are fillers here. Readers must check the kind first, or a constant
    // would look like parameter 0.
    return {ItemKind::Constant, 0, constant, 0};
}

// Whole-value items of the parameters, in order.
Items Values(std::initializer_list<std::uint32_t> ids)
{
    Items items;
    // Repeated ids are kept, because each occurrence is its own position in the telegram: command
    // 3 names 24 three times and gets three separate items for it.
    for (std::uint32_t id : ids)
        items.push_back(P(id));
    return items;
}

// Gives one entry per id, in order and with repeats kept. Read and Write leave the transaction at
// 0, which fits the commands with a single transaction; LinearisationCommand makes its own entries
// because its transaction number varies.
Selector Entries(Direction direction, std::initializer_list<std::uint32_t> ids, std::uint32_t transaction = 0)
{
    Selector entries;
    for (std::uint32_t id : ids)
        entries.push_back({id, transaction, direction});
    return entries;
}

Selector Read(std::initializer_list<std::uint32_t> ids)
{
    return Entries(Direction::Read, ids);
}

Selector Write(std::initializer_list<std::uint32_t> ids)
{
    return Entries(Direction::Write, ids);
}

// A command with transaction 0 only; `codes` lists the response codes after 0.
HartCommand Command(std::uint32_t number, Items request, Items reply, Selector selector, Codes codes)
{
    HartCommand command;
    command.number = number;
    // The arguments are taken by value, so they can be moved into the row while the caller's named
    // constants stay usable for the next row.
    command.transactions.push_back({0, std::move(request), std::move(reply)});
    command.selector = std::move(selector);
    // Code 0 goes in first for each command, so a row with an empty code list still resolves 0 to
    // success. A row must not list 0 again: FindResponseCode stops at the first match and would
    // not reach the second one.
    command.responseCodes.push_back({0, ResponseType::Success, "no_command_specific_errors"});
    command.responseCodes.insert(command.responseCodes.end(), codes.begin(), codes.end());
    return command;
}

// A command whose reply carries the same fields as its request.
HartCommand Echo(std::uint32_t number, Items fields, Selector selector, Codes codes)
{
    // The copy has to be made before the next statement moves the fields away; taken afterwards,
    // the reply could come out empty.
    Items reply = fields;
    return Command(number, std::move(fields), std::move(reply), std::move(selector), std::move(codes));
}

// The linearisation points: x<k> has the id 123 - k and y<k> the id 144 - k;
// transaction t carries the points 3t, 3t + 1 and 3t + 2.
constexpr std::uint32_t XId(std::uint32_t point)
{
    // Ids fall as the point number rises: point 0 gives 123 and point 20 gives 103. The arithmetic
    // is unsigned, so a point above 123 would wrap to a huge id.
    return 123 - point;
}
constexpr std::uint32_t YId(std::uint32_t point)
{
    // Point 0 gives 144 and point 20 gives 124, so the y ids end just above the highest x id, 123.
    return 144 - point;
}
// Seven groups of three cover points 0 to 20, the full room the id scheme has. An eighth group
// would start at point 21, whose x id 102 belongs to command 59 and whose y id 123 is already the
// x id of point 0.
constexpr std::uint32_t kPointGroups = 7;

Items PointGroup(std::uint32_t t)
{
    Items items;
    // x and y alternate within the group. For t = 2 the points are 6, 7 and 8, and the items come
    // out as 117, 138, 116, 137, 115, 136.
    for (std::uint32_t point = 3 * t; point < 3 * t + 3; ++point)
    {
        items.push_back(P(XId(point)));
        items.push_back(P(YId(point)));
    }
    return items;
}

// Command 135 writes (request: the six values, then the group byte t; the
// reply the same) and command 136 reads (request: the group byte; reply: the
// six values) one group of linearisation points per transaction.
HartCommand LinearisationCommand(std::uint32_t number, Direction direction, Codes codes)
{
    HartCommand command = Command(number, {}, {}, {}, std::move(codes));
    // Command has already added an empty transaction 0. It must go before the loop adds the real
    // one, or the row would hold two transactions numbered 0 with the empty one in front. The
    // response codes set by Command are kept.
    command.transactions.clear();
    for (std::uint32_t t = 0; t < kPointGroups; ++t)
    {
        Transaction transaction;
        transaction.number = t;
        const Items values = PointGroup(t);
        if (direction == Direction::Write)
        {
            transaction.request = values;
            transaction.request.push_back(K(static_cast<std::uint8_t>(t)));
            // Copied only after the group byte was appended, so that the reply carries all seven
            // items as well.
            transaction.reply = transaction.request;
        }
        else
        {
            transaction.request = {K(static_cast<std::uint8_t>(t))};
            transaction.reply = values;
        }
        // Walks the six values and not the request, so the group byte gets no selector entry. Each
        // entry carries t, which tells the selector which transaction holds the point: parameter
        // 117 is found under transaction 2.
        for (const CommandItem& item : values)
            command.selector.push_back({item.parameterId, t, direction});
        // The transaction is moved from here on, so this has to stay the last use of it in the
        // loop body.
        command.transactions.push_back(std::move(transaction));
    }
    return command;
}

// Commands 141 and 142: three whole bytes, then one byte of eight one-bit fields.
Items ModeBytes()
{
    // The eight masks run over 0x80 to 0x01 and add up to 0xFF, so each bit of the last byte
    // belongs to exactly one parameter. Commands 141 and 142 share this layout; their selector
    // lists repeat the same eleven ids by hand and have to be changed together with it.
    return {P(147), P(148), P(86), P(29, 0x80), P(28, 0x40), P(149, 0x20), P(150, 0x10),
            P(82, 0x08), P(85, 0x04), P(84, 0x02), P(83, 0x01)};
}

std::vector<HartCommand> BuildCommands()
{
    const Selector kNoSelector;
    const Items kNoData;

    // Response codes that recur with the same code, type and key.
    const ResponseCode kXmtrSpecific = {6, ResponseType::MiscellaneousError, "xmtr_specific_command_error"};
    // A code number has no fixed meaning across commands. Code 8 is this warning for commands 1 to
    // 3, but a data-entry warning for 34 and "update_in_progress" for 48, which is why those rows
    // spell out their own entry.
    const ResponseCode kUpdateFailure = {8, ResponseType::MiscellaneousWarning, "update_failure"};
    const ResponseCode kAccessRestricted = {16, ResponseType::ModeError, "access_restricted"};
    // Same code and key as the constant above, but another type. The two are not interchangeable:
    // commands 246 and 247 use this one, the other rows with code 16 use the mode error.
    const ResponseCode kAccessRestrictedError = {16, ResponseType::MiscellaneousError, "access_restricted"};
    const ResponseCode kBusy = {32, ResponseType::ModeError, "busy"};
    const ResponseCode kWriteProtected = {7, ResponseType::ModeError, "in_write_protect_mode"};
    const ResponseCode kTooFewBytes = {5, ResponseType::DataEntryError, "too_few_data_bytes_recieved"};
    // Used by the device-specific rows from 130 to 242, while 246 and 247 take the data-entry form
    // of code 5.
    const ResponseCode kTooFewBytesError = {5, ResponseType::MiscellaneousError, "too_few_data_bytes_recieved"};
    const ResponseCode kTooLarge = {3, ResponseType::DataEntryError, "passed_parameter_too_large"};
    const ResponseCode kTooSmall = {4, ResponseType::DataEntryError, "passed_parameter_too_small"};
    const ResponseCode kInvalidSelection = {2, ResponseType::DataEntryError, "invalid_selection"};
    // Not usable for command 37, where code 14 is a warning about the upper range value and is
    // written out in the row.
    const ResponseCode kSpanTooSmall = {14, ResponseType::DataEntryError, "span_too_small"};
    const ResponseCode kProcessTooHigh = {9, ResponseType::ProcessError, "applied_process_too_high"};
    const ResponseCode kProcessTooLow = {10, ResponseType::ProcessError, "applied_process_too_low"};
    const ResponseCode kMultidrop = {11, ResponseType::ModeError, "in_multidrop_mode"};
    const ResponseCode kNotInCurrentMode = {9, ResponseType::ModeError, "not_in_proper_current_mode"};
    const ResponseCode kInvalidUnitCode = {12, ResponseType::DataEntryError, "[invalid_unit_code]"};

    std::vector<HartCommand> commands;
    // The leading constant 254 has no selector entry. Parameters 10 and 11 share one byte: mask
    // 0xF8 takes the upper five bits and 0x07 the lower three.
    commands.push_back(Command(0, kNoData,
                               {K(254), P(4), P(5), P(6), P(7), P(8), P(9), P(10, 0xF8), P(11, 0x07), P(12), P(13)},
                               Read({4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), {}));
    commands.push_back(Command(1, kNoData, Values({14, 15}), Read({14, 15}),
                               {kXmtrSpecific, kUpdateFailure, kAccessRestricted}));
    commands.push_back(Command(2, kNoData, Values({16, 17}), Read({16, 17}),
                               {kXmtrSpecific, kUpdateFailure, kAccessRestricted}));
    commands.push_back(Command(3, kNoData, Values({16, 14, 15, 24, 25, 24, 26, 24, 27}),
                               Read({16, 14, 15, 24, 25, 24, 26, 24, 27}),
                               {kXmtrSpecific, kUpdateFailure, kAccessRestricted}));
    commands.push_back(Echo(6, Values({1}), Write({1}),
                            {{2, ResponseType::DataEntryError, "invalid_poll_address_selection"}, kTooFewBytes,
                             kXmtrSpecific, kWriteProtected, {12, ResponseType::ModeError, "invalid_mode_selection"},
                             kAccessRestricted, kBusy}));
    commands.push_back(Command(12, kNoData, Values({30}), Read({30}), {kAccessRestricted, kBusy}));
    commands.push_back(Command(13, kNoData, Values({2, 31, 32}), Read({2, 31, 32}), {kAccessRestricted, kBusy}));
    commands.push_back(Command(14, kNoData, Values({22, 14, 18, 19, 20}), Read({22, 14, 18, 19, 20}),
                               {kAccessRestricted, kBusy}));
    commands.push_back(Command(15, kNoData, Values({23, 33, 14, 34, 35, 21, 36, 37}),
                               Read({23, 33, 14, 34, 35, 21, 36, 37}), {kAccessRestricted, kBusy}));
    commands.push_back(Command(16, kNoData, Values({38}), Read({38}), {kAccessRestricted, kBusy}));
    commands.push_back(Echo(17, Values({30}), Write({30}),
                            {kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted, kBusy}));
    commands.push_back(Echo(18, Values({2, 31, 32}), Write({2, 31, 32}),
                            {kTooFewBytes, kXmtrSpecific, kWriteProtected,
                             {9, ResponseType::DataEntryError, "invalid_date_code_detected"}, kAccessRestricted,
                             kBusy}));
    commands.push_back(Echo(19, Values({38}), Write({38}),
                            {kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted, kBusy}));
    commands.push_back(Echo(34, Values({21}), Write({21}),
                            {kTooLarge, kTooSmall, kTooFewBytes, kXmtrSpecific, kWriteProtected,
                             {8, ResponseType::DataEntryWarning, "set_to_nearest_possible_value"}, kAccessRestricted,
                             kBusy}));
    // Parameter 14 travels with the two range values but is left out of the selector entries, so
    // this command is not offered as the way to write 14; command 44 is. Commands 130 and 131
    // treat 14 the same way.
    commands.push_back(Echo(35, Values({14, 34, 35}), Write({34, 35}),
                            {kInvalidSelection, kTooFewBytes, kXmtrSpecific, kWriteProtected,
                             {9, ResponseType::DataEntryError, "lower_range_value_too_high"},
                             {10, ResponseType::DataEntryError, "lower_range_value_too_low"},
                             {11, ResponseType::DataEntryError, "upper_range_value_too_high"},
                             {12, ResponseType::DataEntryError, "upper_range_value_too_low"},
                             {13, ResponseType::DataEntryError, "URV_and_LRV_out_of_limits"}, kSpanTooSmall,
                             kAccessRestricted, kBusy}));
    // Without data and selector entries no parameter leads to this command; it has to be addressed
    // by its number. The same holds for 37, 38, 42 and 43.
    commands.push_back(Command(36, kNoData, kNoData, kNoSelector,
                               {kXmtrSpecific, kWriteProtected, kProcessTooHigh, kProcessTooLow, kSpanTooSmall,
                                kAccessRestricted, kBusy}));
    commands.push_back(Command(37, kNoData, kNoData, kNoSelector,
                               {kXmtrSpecific, kWriteProtected, kProcessTooHigh, kProcessTooLow,
                                {14, ResponseType::DataEntryWarning, "new_LRV_pushed_URV_over_USL"}, kAccessRestricted,
                                kBusy}));
    commands.push_back(Command(38, kNoData, kNoData, kNoSelector, {kXmtrSpecific, kWriteProtected, kAccessRestricted}));
    // The value of parameter 16 is sent and echoed, yet no write entry is made for it, so the
    // selector knows 16 only through the read commands 2 and 3. Commands 45 and 46 follow the same
    // pattern.
    commands.push_back(Echo(40, Values({16}), kNoSelector,
                            {kTooLarge, kTooSmall, kTooFewBytes, kXmtrSpecific, kWriteProtected, kMultidrop,
                             kAccessRestricted, kBusy}));
    commands.push_back(Command(42, kNoData, kNoData, kNoSelector, {kXmtrSpecific, kAccessRestricted, kBusy}));
    commands.push_back(Command(43, kNoData, kNoData, kNoSelector,
                               {kXmtrSpecific, kWriteProtected, kProcessTooHigh, kProcessTooLow, kAccessRestricted,
                                kBusy}));
    commands.push_back(Echo(44, Values({14}), Write({14}),
                            {kInvalidSelection, kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted,
                             kBusy}));
    for (std::uint32_t number : {45u, 46u})
        commands.push_back(Echo(number, Values({16}), kNoSelector,
                                {kTooLarge, kTooSmall, kTooFewBytes, kXmtrSpecific, kWriteProtected, kNotInCurrentMode,
                                 kMultidrop, kAccessRestricted, kBusy}));
    commands.push_back(Echo(47, Values({33}), Write({33}),
                            {kInvalidSelection, kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted,
                             kBusy}));
    // The item order is the telegram order and not the id order. Parameter 39 fills seven of the
    // 25 positions, four before 54 and three after it, so dropping its repeats would shift what
    // follows.
    commands.push_back(Command(
        48, kNoData,
        Values({40, 41, 44, 45, 42, 43, 46, 47, 50, 49, 48, 53, 52, 51, 39, 39, 39, 39, 54, 39, 39, 39, 55, 56, 57}),
        Read({40, 41, 44, 45, 42, 43, 46, 47, 50, 49, 48, 53, 52, 51, 39, 39, 39, 39, 54, 39, 39, 39, 55, 56, 57}),
        {kXmtrSpecific, {8, ResponseType::MiscellaneousWarning, "update_in_progress"}, kAccessRestricted}));
    commands.push_back(Echo(49, Values({22}), Write({22}),
                            {kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted, kBusy}));
    commands.push_back(Echo(59, Values({102}), Write({102}),
                            {kTooLarge, kTooSmall, kTooFewBytes, kXmtrSpecific, kWriteProtected, kAccessRestricted,
                             kBusy}));
    // Parameter 72 sits between 64 and 65; sorting the ids would assign the bytes after 64 to the
    // wrong parameters.
    commands.push_back(Command(128, kNoData,
                               Values({58, 59, 60, 61, 62, 63, 64, 72, 65, 66, 67, 68, 69, 70, 71, 146}),
                               Read({58, 59, 60, 61, 62, 63, 64, 72, 65, 66, 67, 68, 69, 70, 71, 146}), {}));
    commands.push_back(Command(129, kNoData, Values({14, 73, 74, 75, 76, 77}), Read({14, 73, 74, 75, 76, 77}), {}));
    commands.push_back(Echo(130, Values({78, 14, 74}), Write({78, 74}),
                            {kInvalidSelection, kTooLarge, kTooSmall, kTooFewBytesError, kWriteProtected,
                             {11, ResponseType::MiscellaneousError, "excess_correction"}, kInvalidUnitCode,
                             kSpanTooSmall}));
    commands.push_back(Echo(131, Values({78, 14, 73}), Write({78, 73}),
                            {kInvalidSelection, kTooLarge, kTooSmall, kTooFewBytesError, kWriteProtected,
                             kInvalidUnitCode,
                             {13, ResponseType::MiscellaneousError, "[excess_correction_factors_out_of_limits]"},
                             kSpanTooSmall}));
    commands.push_back(LinearisationCommand(135, Direction::Write, {kTooFewBytesError, kWriteProtected}));
    commands.push_back(LinearisationCommand(136, Direction::Read, {}));
    commands.push_back(Echo(138, Values({79}), Write({79}), {kInvalidSelection, kTooFewBytesError, kWriteProtected}));
    commands.push_back(Echo(141, ModeBytes(), Write({147, 148, 86, 29, 28, 149, 150, 82, 85, 84, 83}),
                            {kTooFewBytesError, kWriteProtected}));
    commands.push_back(Command(142, kNoData, ModeBytes(), Read({147, 148, 86, 29, 28, 149, 150, 82, 85, 84, 83}), {}));
    commands.push_back(Command(231, kNoData, Values({87}), Read({87}), {}));
    commands.push_back(Command(233, kNoData, Values({88}), Read({88}), {}));
    commands.push_back(Command(235, kNoData, Values({89}), Read({89}), {}));
    commands.push_back(Command(237, kNoData, Values({90, 91, 94, 95, 92, 93}), Read({90, 91, 94, 95, 92, 93}), {}));
    commands.push_back(Echo(240, Values({96}), Write({96}), {kTooFewBytesError, kWriteProtected}));
    commands.push_back(Command(241, kNoData, Values({96}), Read({96}), {}));
    commands.push_back(Echo(242, Values({97}), Write({97}), {kTooFewBytesError, kWriteProtected}));
    commands.push_back(Command(243, kNoData, Values({97}), Read({97}), {}));
    // Echo does not fit here, because the second reply item is 145 where the request has 99.
    // Parameter 145 has no selector entry in this table, so it is only met as part of this reply.
    commands.push_back(Command(246, Values({98, 99}), Values({98, 145}), Write({98, 99}),
                               {kTooFewBytes, kAccessRestrictedError}));
    commands.push_back(Echo(247, Values({100, 36}), Write({100, 36}),
                            {kInvalidSelection, kTooFewBytes, kAccessRestrictedError}));
    return commands;
}

} // namespace

const std::vector<HartCommand>& HartCommands()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // should BuildCommands throw, the next call tries again. The vector is const and never
    // reallocates afterwards, so pointers into it stay valid until the process ends.
    static const std::vector<HartCommand> commands = BuildCommands();
    return commands;
}

// Linear search that answers null for a number without a row, for example 4. The pointer refers
// into the shared table and is not the caller's to free.
const HartCommand* FindHartCommand(std::uint32_t number)
{
    const std::vector<HartCommand>& commands = HartCommands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [number](const HartCommand& command) { return command.number == number; });
    return found == commands.end() ? nullptr : &*found;
}

// Null means either that the command is unknown or that it does not list the code; the result does
// not tell which. The command matters: code 14 gives an error for 35 but a warning for 37, and
// code 32 gives null for command 3, which does not list it.
const ResponseCode* FindResponseCode(std::uint32_t command, std::int32_t code)
{
    const HartCommand* found = FindHartCommand(command);
    if (found == nullptr)
        return nullptr;
    const auto entry = std::find_if(found->responseCodes.begin(), found->responseCodes.end(),
                                    [code](const ResponseCode& responseCode) { return responseCode.code == code; });
    return entry == found->responseCodes.end() ? nullptr : &*entry;
}

} // namespace kr70::transmitter
