/*
 * The tests check how a growable byte buffer stores, reads, extends, copies and compares its
 * contents, and how a smaller byte container is filled from hexadecimal text. The typed values
 * come from one table that is run under both byte orders, with the expected bytes for the second
 * order derived by reversing those of the first. Byte order has to be set before a value is
 * written, because it decides how the bytes are laid down at that moment. Refused operations are
 * followed by a look at the contents, to show that nothing changed.
 */
#include "Framework/BinaryBuffer.h"
#include "Framework/BinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Copies up to the length and not the capacity, so spare storage never enters a comparison. An
// empty buffer with null data gives an empty vector.
std::vector<BYTE> Bytes(const CBinaryBuffer& buffer)
{
    return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

std::string Narrow(const _bstr_t& text)
{
    const char* utf8 = static_cast<const char*>(text);
    return utf8 ? utf8 : "";
}

// Copies the bit pattern without converting the value. The table needs it because its float is
// stored with WriteUInt32 and read back with ReadFloat.
ULONG FloatBits(float value)
{
    ULONG bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One typed value: how it is written at offset 0 and read back (as text, so
// that every width fits one table), its stored bytes least significant byte first.
struct TypedCase
{
    const char* name;
    // Writing and reading are separate functions, so the stored bytes can be examined in between.
    std::function<void(CBinaryBuffer&)> write;
    std::function<std::string(const CBinaryBuffer&)> read;
    std::string expected;
    std::vector<BYTE> littleEndian;
};

const std::vector<TypedCase>& TypedCases()
{
    // Int24 -1 and the UInt24 maximum have the same bytes FF FF FF, and the reading function
    // decides between -1 and 16777215. The float row compares inside its reader and yields "1" for
    // equal, which avoids depending on decimal rounding.
    static const std::vector<TypedCase> cases = {
        {"UInt16", [](CBinaryBuffer& b) { b.WriteUInt16(0x1234, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadUInt16(0)); }, "4660", {0x34, 0x12}},
        {"Int24 -1", [](CBinaryBuffer& b) { b.WriteInt24(-1, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadInt24(0)); }, "-1", {0xFF, 0xFF, 0xFF}},
        {"Int24 -2", [](CBinaryBuffer& b) { b.WriteInt24(-2, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadInt24(0)); }, "-2", {0xFE, 0xFF, 0xFF}},
        {"Int24 maximum", [](CBinaryBuffer& b) { b.WriteInt24(8388607, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadInt24(0)); }, "8388607", {0xFF, 0xFF, 0x7F}},
        {"UInt24 maximum", [](CBinaryBuffer& b) { b.WriteUInt24(0xFFFFFF, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadUInt24(0)); }, "16777215", {0xFF, 0xFF, 0xFF}},
        {"UInt24", [](CBinaryBuffer& b) { b.WriteUInt24(0x123456, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadUInt24(0)); }, "1193046", {0x56, 0x34, 0x12}},
        {"UInt32", [](CBinaryBuffer& b) { b.WriteUInt32(0x12345678u, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadUInt32(0)); }, "305419896",
         {0x78, 0x56, 0x34, 0x12}},
        {"float through its bit pattern", [](CBinaryBuffer& b) { b.WriteUInt32(FloatBits(0.1f), 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadFloat(0) == 0.1f); }, "1",
         {0xCD, 0xCC, 0xCC, 0x3D}},
        {"double", [](CBinaryBuffer& b) { b.WriteDouble(1.0, 0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadDouble(0)); }, "1.000000",
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"appended UInt32", [](CBinaryBuffer& b) { b.AppendUInt32(0xA1B2C3D4u); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadUInt32(0)); }, "2712847316",
         {0xD4, 0xC3, 0xB2, 0xA1}},
        {"appended double", [](CBinaryBuffer& b) { b.AppendDouble(-2.0); },
         [](const CBinaryBuffer& b) { return std::to_string(b.ReadDouble(0)); }, "-2.000000",
         {0, 0, 0, 0, 0, 0, 0, 0xC0}},
    };
    return cases;
}

TEST(BinaryBuffer, TypedValuesLieInTheBufferByteOrderAndReadBack)
{
    for (LONG byteOrder : {0, 1})
    {
        for (const TypedCase& c : TypedCases())
        {
            SCOPED_TRACE(std::string(c.name) + (byteOrder == 1 ? ", most significant first" : ", least first"));
            CBinaryBuffer buffer;
            buffer.SetByteOrder(byteOrder);
            c.write(buffer);
            std::vector<BYTE> expected = c.littleEndian;
            // Order 1 is the exact mirror of the table's bytes: 0x1234 is stored as 34 12 under
            // order 0 and as 12 34 under order 1.
            if (byteOrder == 1)
                expected.assign(c.littleEndian.rbegin(), c.littleEndian.rend());
            EXPECT_EQ(Bytes(buffer), expected);
            EXPECT_EQ(c.read(buffer), c.expected);
        }
    }
}

TEST(BinaryBuffer, AppendedBlocksOfEveryWidthAreReversedAsAWholeUnderByteOrderOne)
{
    const BYTE source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (ULONG width = 1; width <= 8; ++width)
    {
        SCOPED_TRACE(width);
        CBinaryBuffer plain;
        CBinaryBuffer reversed;
        reversed.SetByteOrder(1);
        // Two reserved bytes in front move the block to offset 2, which shows that the reversal
        // stays within the appended block.
        plain.ReserveUInt16();
        reversed.ReserveUInt16();
        EXPECT_EQ(plain.AppendBytes(source, width), 2u);
        EXPECT_EQ(reversed.AppendBytes(source, width), 2u);

        std::vector<BYTE> expected{0, 0};
        expected.insert(expected.end(), source, source + width);
        EXPECT_EQ(Bytes(plain), expected);
        // For a width of 3 the expected bytes go from 0 0 1 2 3 to 0 0 3 2 1.
        std::reverse(expected.begin() + 2, expected.end());
        EXPECT_EQ(Bytes(reversed), expected);

        // Plain reads never reorder.
        BYTE back[8] = {};
        EXPECT_EQ(reversed.Read(2, back, width), width);
        EXPECT_TRUE(std::equal(back, back + width, expected.begin() + 2));
    }
}

TEST(BinaryBuffer, AppendsAndReservationsReturnTheirOffsets)
{
    // Each call returns the length before it: 4 bytes, then 8, give the offsets 0, 4 and 12; the
    // reserved 3, 4 and 2 bytes then lead to 15, 19 and a final length of 21.
    CBinaryBuffer buffer;
    EXPECT_EQ(buffer.AppendUInt32(1), 0u);
    EXPECT_EQ(buffer.AppendDouble(2.0), 4u);
    EXPECT_EQ(buffer.ReserveInt24(), 12u);
    EXPECT_EQ(buffer.GetLength(), 15u);
    EXPECT_EQ(buffer.ReserveUInt32(), 15u);
    EXPECT_EQ(buffer.ReserveUInt16(), 19u);
    EXPECT_EQ(buffer.GetLength(), 21u);
    // Reserved bytes read as zero until they are filled in.
    EXPECT_EQ(buffer.ReadUInt24(12), 0u);
}

TEST(BinaryBuffer, ReadsAreClippedAtTheLengthAndRefusedBeyondIt)
{
    CBinaryBuffer buffer;
    const BYTE twelve[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    buffer.Assign(12, twelve);
    BYTE target[8] = {};
    // Two of the twelve bytes remain from offset 10, so a request for 8 is cut to 2 and the return
    // value says so.
    EXPECT_EQ(buffer.Read(10, target, 8), 2u);
    EXPECT_EQ(target[0], 10);
    EXPECT_EQ(target[1], 11);
    BYTE all[12] = {};
    // Added in 32 bits, 4 and 0xFFFFFFFF would wrap to 3; the expected answer is the 8 bytes that
    // remain.
    EXPECT_EQ(buffer.Read(4, all, 0xFFFFFFFFu), 8u); // no overflow of offset + count

    // An offset equal to the length is already refused and does not count as a read of zero bytes.
    for (ULONG offset : {12u, 13u, 0xFFFFFFFFu})
    {
        try
        {
            buffer.Read(offset, target, 1);
            ADD_FAILURE() << offset;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid index at CBinaryBuffer::Read");
        }
    }
    EXPECT_THROW(buffer.ReadUInt32(12), std::runtime_error);
}

TEST(BinaryBuffer, ValuesTooLargeFor24BitsAreRefusedAsRangeErrorsAndNothingIsWritten)
{
    CBinaryBuffer buffer;
    buffer.WriteUInt16(0xBEEF, 0);
    try
    {
        // 8388608 is 2 to the power of 23, one more than the largest signed 24-bit value.
        buffer.WriteInt24(8388608, 0);
        ADD_FAILURE();
    }
    catch (const std::range_error& e)
    {
        EXPECT_STREQ(e.what(), "Value is too large for Int24");
    }
    try
    {
        // Offset 1 would need a length of 4, so the unchanged two bytes checked below also show
        // that the value is tested before the buffer grows.
        buffer.WriteUInt24(0x1000000u, 1);
        ADD_FAILURE();
    }
    catch (const std::range_error& e)
    {
        EXPECT_STREQ(e.what(), "Value is too large for UInt24");
    }
    EXPECT_EQ(Bytes(buffer), (std::vector<BYTE>{0xEF, 0xBE}));
    // In two's complement the low 24 bits of -8388609 are 7F FF FF, which read back as the
    // positive maximum.
    buffer.WriteInt24(-8388609, 0); // no lower bound: the low 24 bits are stored
    EXPECT_EQ(buffer.ReadInt24(0), 8388607);
}

TEST(BinaryBuffer, WritesBeyondTheLengthGrowTheBufferWithZerosInTheGap)
{
    CBinaryBuffer buffer;
    const BYTE stale[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    buffer.Assign(8, stale);
    buffer.Assign(2, stale); // capacity 8 stays, with stale bytes after the length
    const BYTE value[2] = {0xAA, 0xBB};
    // The gap from offset 2 to 5 lies in storage that still holds nines, so it has to be cleared
    // even though no new memory is needed.
    buffer.Write(2, value, 6);
    EXPECT_EQ(Bytes(buffer), (std::vector<BYTE>{9, 9, 0, 0, 0, 0, 0xAA, 0xBB}));

    CBinaryBuffer shorter;
    shorter.WriteUInt32(0x01020304u, 100);
    // The new length is the offset plus the width, 100 plus 4.
    EXPECT_EQ(shorter.GetLength(), 104u);
    EXPECT_EQ(shorter.ReadUInt32(100), 0x01020304u);
    EXPECT_EQ(shorter.ReadUInt32(0), 0u);

    // Overwriting inside the data keeps the length.
    shorter.WriteUInt16(0xFFFF, 0);
    EXPECT_EQ(shorter.GetLength(), 104u);
}

TEST(BinaryBuffer, SizesBeyondFourGibibytesAreRefusedAsOutOfMemoryWithoutChangingTheBuffer)
{
    CBinaryBuffer buffer;
    buffer.WriteUInt16(0x1234, 0);
    const BYTE block[32] = {};
    try
    {
        // The end would be 0x100000010, which wraps to 16 in 32 bits and would look like a small,
        // valid size.
        buffer.Write(32, block, 0xFFFFFFF0u);
        ADD_FAILURE();
    }
    catch (const std::bad_alloc& e)
    {
        EXPECT_STREQ(e.what(), "No memory at CBinaryBuffer::EnsureSize");
    }
    EXPECT_EQ(Bytes(buffer), (std::vector<BYTE>{0x34, 0x12}));
}

TEST(BinaryBuffer, GrowthCopyingAndComparison)
{
    CBinaryBuffer buffer;
    // A request for nothing allocates nothing.
    buffer.EnsureSize(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
    // Raises the capacity but leaves the length at 0, so the hexadecimal text stays empty although
    // 16 zero bytes are present.
    buffer.EnsureSize(16);
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_TRUE(std::all_of(buffer.GetData(), buffer.GetData() + 16, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(Narrow(buffer.ToHexString()), "");
    // A smaller request does not shrink the storage.
    buffer.EnsureSize(4);
    EXPECT_EQ(buffer.GetCapacity(), 16u);

    buffer.SetByteOrder(1);
    buffer.WriteUInt16(0x01AB, 0);
    // The text follows the stored order of the bytes, which under byte order 1 is also how the
    // number is written.
    EXPECT_EQ(Narrow(buffer.ToHexString()), "01AB");

    CBinaryBuffer copy;
    // Gives the target eight bytes of its own, to show that copying replaces the content and takes
    // over capacity, length and byte order.
    copy.AppendDouble(5.0);
    copy.CopyFrom(buffer);
    EXPECT_EQ(copy.GetCapacity(), 16u);
    EXPECT_EQ(copy.GetLength(), 2u);
    EXPECT_EQ(copy.GetByteOrder(), 1);
    EXPECT_EQ(copy.ReadUInt16(0), 0x01AB);
    // Copying onto itself must not release the data before reading it.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.ReadUInt16(0), 0x01AB);

    CBinaryBuffer exact;
    const BYTE same[2] = {0x01, 0xAB};
    exact.Assign(2, same);
    EXPECT_EQ(exact.GetCapacity(), 2u);
    // Equality depends on length and bytes.
    EXPECT_TRUE(exact.IsEqual(buffer)); // different capacities and byte orders
    exact.WriteUInt16(0, 0);
    EXPECT_FALSE(exact.IsEqual(buffer));

    // Length 0 drops the storage even though the source pointer is valid.
    exact.Assign(0, same);
    EXPECT_EQ(exact.GetData(), nullptr);
    EXPECT_EQ(exact.GetCapacity(), 0u);
    EXPECT_TRUE(exact.IsEqual(CBinaryBuffer()));
    CBinaryBuffer empty;
    // The byte order of the empty source is copied too, which takes the target from 1 back to 0.
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetByteOrder(), 0);
}

TEST(BinaryData, IsFilledFromHexadecimalTextAndChecksItsIndex)
{
    CBinaryData data;
    // The flag true permits blanks between the pairs of digits; small letters are accepted as
    // well.
    data.SetFromHexString(_bstr_t(u"0A 1b"), true);
    ASSERT_EQ(data.GetSize(), 2u);
    EXPECT_EQ(*data[0], 0x0A);
    EXPECT_EQ(*data[1], 0x1B);
    try
    {
        // The valid indices are 0 and 1, so an index equal to the size is refused.
        data[2];
        ADD_FAILURE();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Invalid index at CBinaryData::operator[]");
    }

    // Bad text leaves the data as it was.
    EXPECT_THROW(data.SetFromHexString(_bstr_t(u"0A 1b"), false), std::invalid_argument);
    // A character that is no hexadecimal digit raises another exception type than the blank that
    // is not permitted.
    EXPECT_THROW(data.SetFromHexString(_bstr_t(u"0G"), false), std::runtime_error);
    ASSERT_EQ(data.GetSize(), 2u);
    EXPECT_EQ(*data[1], 0x1B);

    // Each call replaces the content as a whole: the size goes from 2 to 10, then to 1, and an
    // empty text leaves no bytes, so that even index 0 is refused.
    data.SetFromHexString(_bstr_t(u"00112233445566778899"), false);
    EXPECT_EQ(data.GetSize(), 10u);
    EXPECT_EQ(*data[9], 0x99);
    data.SetFromHexString(_bstr_t(u"FF"), false);
    EXPECT_EQ(data.GetSize(), 1u);
    data.SetFromHexString(_bstr_t(u""), false);
    EXPECT_EQ(data.GetSize(), 0u);
    EXPECT_THROW(data[0], std::invalid_argument);
}
} // namespace
