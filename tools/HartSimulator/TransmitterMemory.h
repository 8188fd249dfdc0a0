// The simulated KR70's own memory: every value that its HART commands read or
// write, by name, each held as the bytes it has on the wire (most significant
// byte first, floats as IEEE 754 single precision, texts in packed ASCII or
// one byte per character, the date as day, month, year minus 1900).
//
// Owned by SimulatedTransmitter, which serialises every access under its own
// lock; the class itself is not thread-safe.
// Failure behaviour: an unknown name or a value of the wrong kind or size is
// refused (false or no value); nothing throws.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hartsim
{

enum class ValueKind
{
    UInt8,   // also 8-bit enumerations and bit enumerations
    UInt24,
    Int32,
    Float,
    Packed,  // packed ASCII, `length` characters in length * 3 / 4 bytes
    Ascii,   // `length` bytes, one per character
    Date,    // day, month, year - 1900
};

class TransmitterMemory
{
public:
    // Every value at the transmitter's start value (see the .cpp); the
    // identity values come from the caller (SimulatedTransmitter).
    TransmitterMemory();

    bool Has(std::string_view name) const;
    std::optional<ValueKind> KindOf(std::string_view name) const;
    std::vector<std::string> Names() const;

    // Wire bytes of a value; Set refuses a byte count other than the value's.
    std::optional<std::vector<std::uint8_t>> GetBytes(std::string_view name) const;
    bool SetBytes(std::string_view name, std::span<const std::uint8_t> bytes);

    // Numbers: UInt8, UInt24, Int32 and Float. Set refuses a number that the
    // value's kind cannot hold (out of range, or a fraction for an integer).
    std::optional<double> GetNumber(std::string_view name) const;
    bool SetNumber(std::string_view name, double value);
    // Shorthands used by the command handlers on names they know exist.
    float Float(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    std::uint32_t UInt(std::string_view name) const;
    void SetUInt(std::string_view name, std::uint32_t value);

    // Texts: Packed and Ascii values as their characters (an ASCII value's
    // zero bytes read as nothing), the date as "YYYY-MM-DD". Set pads a short
    // text with spaces (packed ASCII) or zero bytes (ASCII) and refuses a text
    // that does not fit or, for packed ASCII, holds a character outside the set.
    std::optional<std::string> GetText(std::string_view name) const;
    bool SetText(std::string_view name, std::string_view text);

    // Width in bytes on the wire, 0 for an unknown name.
    std::size_t WidthOf(std::string_view name) const;

private:
    struct Value
    {
        ValueKind kind;
        std::size_t length; // characters of a text value
        std::vector<std::uint8_t> bytes;
    };

    void Add(std::string name, ValueKind kind, std::size_t length, std::vector<std::uint8_t> bytes);
    void AddNumber(std::string name, ValueKind kind, double value);
    const Value* Find(std::string_view name) const;
    Value* Find(std::string_view name);

    std::map<std::string, Value, std::less<>> values_;
};

} // namespace hartsim
