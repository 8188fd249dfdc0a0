// The KR70 HART command table as data: the 47 commands in the order they are
// built, each with its transactions (request and reply items in wire order),
// its selector entries and its response codes.
//
// The command initializer walks it once per device model. For one HartCommand:
//   1. construct the HART command with `number` (it already holds transaction 0);
//   2. for each Transaction in order: when its number is not 0, create it with
//      the command's automatic numbering (AddTransaction(0), which yields 1, 2,
//      ... in turn and so `number`); then append its request items and its reply
//      items, each naming the transaction's number: a Parameter item as a
//      request/reply item (parameterId, transaction, mask, kItemInfo), a
//      Constant item as a request/reply constant (constant, transaction);
//   3. add the selector entries in order: (parameterId, number, transaction,
//      write = direction is Write);
//   4. register the command with the command assembler under `number`;
//   5. add the response codes in order, each as (code, type, description key,
//      empty help key).
//
// Built on first use, then read-only; safe to read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr70::transmitter
{

enum class ItemKind
{
    Parameter = 0,
    Constant = 1,
};

// The auxiliary number every item of this table carries.
inline constexpr std::int32_t kItemInfo = -1;

// One request or reply item. A Parameter item with mask 0 carries the whole
// value; with a mask it is a bit field of the one-byte group it shares with the
// neighbouring masked items.
struct CommandItem
{
    ItemKind kind = ItemKind::Parameter;
    std::uint32_t parameterId = 0; // Parameter items
    std::uint8_t constant = 0;     // Constant items
    std::uint32_t mask = 0;
};

struct Transaction
{
    std::uint32_t number = 0;
    std::vector<CommandItem> request;
    std::vector<CommandItem> reply;
};

enum class Direction
{
    Read,
    Write,
};

struct SelectorEntry
{
    std::uint32_t parameterId = 0;
    std::uint32_t transaction = 0;
    Direction direction = Direction::Read;
};

// Response-code classes.
namespace ResponseType
{
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t MiscellaneousWarning = 1;
inline constexpr std::int32_t DataEntryWarning = 2;
inline constexpr std::int32_t DataEntryError = 3;
inline constexpr std::int32_t ModeError = 4;
inline constexpr std::int32_t ProcessError = 5;
inline constexpr std::int32_t MiscellaneousError = 6;
} // namespace ResponseType

// One response code of a command; its help key is empty throughout.
struct ResponseCode
{
    std::int32_t code = 0;
    std::int32_t type = ResponseType::Success;
    std::string descriptionKey;
};

struct HartCommand
{
    std::uint32_t number = 0;
    std::vector<Transaction> transactions; // 0, then 1, 2, ... in order
    std::vector<SelectorEntry> selector;
    std::vector<ResponseCode> responseCodes; // ascending by code, starting with 0
};

// The 47 commands in build order (ascending command number).
const std::vector<HartCommand>& HartCommands();

// The command with the number, or null.
const HartCommand* FindHartCommand(std::uint32_t number);

// The response code that the command defines for `code`, or null when the
// command treats the code as undefined.
const ResponseCode* FindResponseCode(std::uint32_t command, std::int32_t code);

} // namespace kr70::transmitter
