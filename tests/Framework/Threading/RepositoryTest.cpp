// The repository block: byte layout, name order, dirty flag, round trips of
// every value type and the handling of damaged or hostile blocks.
#include "Framework/Repository.h"

#include "Framework/BaseException.h"
#include "Framework/StreamWrapper.h"
#include "Framework/Threading/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using kr70test::StreamBytes;
using kr70test::StreamOf;

namespace
{

using Bytes = std::vector<BYTE>;

// Returns the saved block as raw bytes. StreamBytes rewinds to 0 first, so it doesn't matter where
// the save left the stream position.
Bytes Save(CRepository& repository)
{
    IStream* pStream = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(pStream); // keeps the stream alive when Save throws
    // Drops the reference from creation. The wrapper's own reference keeps pStream valid until the
    // return value has been built.
    pStream->Release();
    repository.Save(wrapper);
    return StreamBytes(pStream);
}

// Runs a load over the bytes from position 0. Exceptions pass to the caller, and the wrapper still
// releases the stream on the way out.
void Load(CRepository& repository, const Bytes& bytes)
{
    IStream* pStream = StreamOf(bytes);
    CStreamWrapper wrapper(pStream);
    pStream->Release();
    repository.Load(wrapper);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One entry named "v" followed by the given value record.
Bytes BlockWithValue(const Bytes& valueRecord)
{
    // The entry count is 1 and the name length is 2, both as four little-endian bytes. The length
    // counts bytes, not characters, and the name has no terminator.
    return Concat({{1, 0, 0, 0}, {2, 0, 0, 0, 'v', 0}, valueRecord});
}

// Gives 0 when the load raises nothing. Only CBaseException is caught here, so any other exception
// reaches the calling test and fails it.
WORD ErrorCodeOfLoad(const Bytes& bytes)
{
    CRepository repository;
    try
    {
        Load(repository, bytes);
    }
    catch (const CBaseException& e)
    {
        return e.GetErrorCode();
    }
    return 0;
}

// Builds a variant of an integer type that has no convenient constructor. The raw value fills the
// eight-byte member and a narrower type reads its low bytes, so -5 as VT_I1 is the single byte
// 0xFB. Use it only for types that own nothing, because the destructor acts on the tag set here.
_variant_t Variant(VARTYPE vt, LONGLONG raw)
{
    _variant_t v;
    v.vt = vt;
    v.llVal = raw;
    return v;
}

} // namespace

TEST(RepositoryBlock, EmptyRepositorySavesAsFourZeroBytes)
{
    CRepository repository;
    EXPECT_EQ(Save(repository), (Bytes{0, 0, 0, 0}));
}

TEST(RepositoryBlock, TextItemIsCountedNameThenTextRecordWithTerminator)
{
    CRepository repository;
    repository.SetItem(_bstr_t(u"tag"), _variant_t(u"X"));
    // The name count 6 is three UTF-16 units without a terminator. The text count 4 is 'X' plus
    // its terminator, so the two kinds of string are counted differently.
    EXPECT_EQ(Save(repository), (Bytes{1, 0, 0, 0, 6, 0, 0, 0, 't', 0, 'a', 0, 'g', 0, 8, 0, 4, 0, 0, 0, 'X', 0, 0, 0}));
}

TEST(RepositoryBlock, ValueRecordsAreByteExact)
{
    struct Case
    {
        const char* what;
        _variant_t value;
        Bytes record;
    };
    // Each record is a two-byte type tag followed by the little-endian value, so 1.0
    // (0x3FF0000000000000) ends in 0xF0, 0x3F. Null text has count 0 while empty text has count 2
    // for its terminator, which keeps the two apart. VT_EMPTY is written like empty text under its
    // own tag, and a null object has sixteen zero bytes where a class id would stand.
    const Case cases[] = {
        {"VT_BOOL true", _variant_t(true), {0x0B, 0, 0xFF, 0xFF}},
        {"VT_I4 1", _variant_t(LONG(1)), {0x03, 0, 1, 0, 0, 0}},
        {"VT_UI1", _variant_t(BYTE(0xAB)), {0x11, 0, 0xAB}},
        {"VT_I2 -2", _variant_t(short(-2)), {0x02, 0, 0xFE, 0xFF}},
        {"VT_I8", _variant_t(0x0102030405060708LL), {0x14, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"VT_R8 1.0", _variant_t(1.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"null VT_BSTR", _variant_t(static_cast<const WCHAR*>(nullptr)), {0x08, 0, 0, 0, 0, 0}},
        {"empty VT_BSTR", _variant_t(u""), {0x08, 0, 2, 0, 0, 0, 0, 0}},
        {"VT_EMPTY as text", _variant_t(), {0x00, 0, 2, 0, 0, 0, 0, 0}},
        {"null VT_UNKNOWN", _variant_t(static_cast<IUnknown*>(nullptr)),
         {0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A fresh repository for each case keeps the block at exactly one entry, as BlockWithValue
        // expects.
        CRepository repository;
        repository.SetItem(_bstr_t(u"v"), c.value);
        EXPECT_EQ(Save(repository), BlockWithValue(c.record)) << c.what;
    }
}

TEST(RepositoryBlock, NamesAreOrderedByUnsignedCodeUnits)
{
    // The expected order follows the code units: 'T' is 0x54, 't' 0x74, 'z' 0x7A and the accented
    // letter 0xE9. "ta" comes before "tag" because a name sorts ahead of its own extensions.
    CRepository repository;
    for (const WCHAR* name : {u"tag", u"\u00e9", u"Tag", u"ta", u"z"})
        repository.SetItem(_bstr_t(name), _variant_t(LONG(0)));
    const Bytes bytes = Save(repository);
    std::u16string order;
    // Skips the four-byte entry count.
    size_t pos = 4;
    while (pos < bytes.size())
    {
        // Reads only the low two bytes of the four-byte name length, which is enough for names
        // this short.
        const DWORD count = bytes[pos] | (bytes[pos + 1] << 8);
        for (DWORD i = 0; i < count; i += 2)
            order += static_cast<char16_t>(bytes[pos + 4 + i] | (bytes[pos + 5 + i] << 8));
        order += u'|';
        // The step relies on every value being a VT_I4: two bytes of tag and four of value. "Tag"
        // at position 4 takes 4 + 6 + 6 = 16 bytes, so the next entry begins at 20.
        pos += 4 + count + 6; // name, then a VT_I4 record
    }
    EXPECT_EQ(order, u"Tag|ta|tag|z|\u00e9|");
}

// Names with long common beginnings (as a channel's properties have) that
// part at every place of a block of four units, at its end, or not at all.
TEST(RepositoryBlock, NamesWithLongCommonBeginningsAreOrderedByTheirFirstDifferentUnit)
{
    // The list must stay in ascending order, since it is also the expected result. "Pressure_Id."
    // is exactly twelve units, or three blocks of four, and the names with one unit after "Tag"
    // fill a fourth. U+FFFF is the largest unit and would sort first if units were compared as
    // signed. "Tab" with U+FFFF still precedes "Tag", because 'b' against 'g' decides before the
    // longer tail is reached.
    const std::vector<std::u16string> ordered = {
        u"Pressure_Id",
        u"Pressure_Id.",
        u"Pressure_Id.Tab\uFFFF",
        u"Pressure_Id.Tag",
        u"Pressure_Id.Tag\u0001",
        u"Pressure_Id.TagA",
        u"Pressure_Id.Tag\u00e9",
        u"Pressure_Id.Tag\uFFFF",
        u"Pressure_Id.\uFFFFag",
        u"Pressure_IdA",
        u"Pressure_Ie",
    };
    // Both directions of insertion must give the same block, which shows that the order comes from
    // comparing names and not from when they were set.
    for (bool reversed : {false, true})
    {
        CRepository repository;
        for (std::size_t i = 0; i < ordered.size(); ++i)
        {
            // With eleven names, the reversed run takes index 10 first and index 0 last.
            const std::u16string& name = ordered[reversed ? ordered.size() - 1 - i : i];
            repository.SetItem(_bstr_t(name.c_str()), _variant_t(LONG(0)));
        }
        const Bytes bytes = Save(repository);
        std::vector<std::u16string> saved;
        size_t pos = 4;
        while (pos < bytes.size())
        {
            const DWORD count = bytes[pos] | (bytes[pos + 1] << 8);
            std::u16string name;
            for (DWORD i = 0; i < count; i += 2)
                name += static_cast<char16_t>(bytes[pos + 4 + i] | (bytes[pos + 5 + i] << 8));
            saved.push_back(name);
            pos += 4 + count + 6; // name, then a VT_I4 record
        }
        // Comparing the whole lists also catches a name that was lost or merged with a neighbour,
        // not just a wrong order.
        EXPECT_EQ(saved, ordered) << (reversed ? "set in reverse" : "set in order");
    }
}

TEST(RepositoryItems, SetReplacesGetOfAMissingNameThrowsFindAnswersWithoutThrowing)
{
    CRepository repository;
    repository.SetItem(_bstr_t(u"a"), _variant_t(LONG(1)));
    repository.SetItem(_bstr_t(u"a"), _variant_t(LONG(2)));
    EXPECT_EQ(LONG(repository.GetItem(_bstr_t(u"a"))), 2);
    // The 7 is a marker: it differs from both stored values, so a lookup that writes to its output
    // on a miss shows up.
    _variant_t found(LONG(7));
    // "A" must not match "a", so names are case-sensitive.
    EXPECT_FALSE(repository.FindItem(_bstr_t(u"A"), found));
    EXPECT_EQ(LONG(found), 7) << "untouched when missing";
    ASSERT_TRUE(repository.FindItem(_bstr_t(u"a"), found));
    EXPECT_EQ(LONG(found), 2);
    try
    {
        repository.GetItem(_bstr_t(u"A"));
        FAIL() << "missing name found";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "CRepository: Item not found");
    }
}

TEST(RepositoryItems, DirtyFlagFollowsSetLoadAndIgnoresSave)
{
    CRepository repository;
    // A new repository counts as dirty before anything has been set, and saving doesn't change
    // that.
    EXPECT_TRUE(repository.IsDirty());
    Save(repository);
    EXPECT_TRUE(repository.IsDirty());

    CRepository source;
    source.SetItem(_bstr_t(u"x"), _variant_t(u"1"));
    // A completed load clears the flag, even though it stores items on the way.
    Load(repository, Save(source));
    EXPECT_FALSE(repository.IsDirty());
    Save(repository);
    EXPECT_FALSE(repository.IsDirty());
    repository.SetItem(_bstr_t(u"y"), _variant_t(LONG(1)));
    EXPECT_TRUE(repository.IsDirty());
    repository.ClearDirty();
    EXPECT_FALSE(repository.IsDirty());
}

TEST(RepositoryItems, LoadKeepsItemsThatTheBlockDoesNotHold)
{
    CRepository source;
    source.SetItem(_bstr_t(u"b"), _variant_t(u"new"));
    CRepository target;
    target.SetItem(_bstr_t(u"a"), _variant_t(u"kept"));
    target.SetItem(_bstr_t(u"b"), _variant_t(u"old"));
    // Loading merges into what is there: "b" is in both and takes the block's value, while "a" is
    // only in the target and stays.
    Load(target, Save(source));
    EXPECT_EQ(_bstr_t(target.GetItem(_bstr_t(u"a"))), _bstr_t(u"kept"));
    EXPECT_EQ(_bstr_t(target.GetItem(_bstr_t(u"b"))), _bstr_t(u"new"));
}

TEST(RepositoryRoundTrip, EveryStorableValueTypeReadsBackWithTypeAndValue)
{
    CY currency{};
    // CY is a 64-bit integer scaled by 10,000.
    currency.int64 = -1234567; // -123.4567
    // Many of the numbers sit where a wrong width or sign would show: 250 and 65000 turn negative
    // when read as signed, and 4000000000 does not fit a LONG. Null text, empty text and VT_EMPTY
    // are all present because each must come back as itself.
    const std::vector<_variant_t> values = {
        Variant(VT_I1, -5),
        Variant(VT_UI1, 250),
        Variant(VT_I2, -30000),
        Variant(VT_UI2, 65000),
        _variant_t(false),
        _variant_t(true),
        _variant_t(LONG(-2000000000)),
        _variant_t(ULONG(4000000000u)),
        _variant_t(1.5f),
        _variant_t(LONG(-7), VT_INT),
        _variant_t(ULONG(7), VT_UINT),
        _variant_t(LONG(0x80004005), VT_ERROR),
        _variant_t(-9000000000000000000LL),
        _variant_t(18000000000000000000ULL),
        _variant_t(-0.1),
        _variant_t(currency),
        _variant_t(45000.25, VT_DATE),
        _variant_t(u"text with \u00fc and \U0001F600"),
        _variant_t(u""),
        _variant_t(static_cast<const WCHAR*>(nullptr)),
        _variant_t(),
        _variant_t(static_cast<IUnknown*>(nullptr)),
        _variant_t(static_cast<IDispatch*>(nullptr)),
    };
    CRepository source;
    // The names run from "100" to "122", one for each value, so the index in a failure message
    // leads straight to the entry.
    for (size_t i = 0; i < values.size(); ++i)
        source.SetItem(_bstr_t(std::to_string(100 + i).c_str()), values[i]);
    const Bytes saved = Save(source);

    CRepository loaded;
    Load(loaded, saved);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const _variant_t back = loaded.GetItem(_bstr_t(std::to_string(100 + i).c_str()));
        // The type is checked on its own, so a value that comes back equal but under another tag
        // still fails.
        EXPECT_EQ(back.vt, values[i].vt) << "value " << i;
        EXPECT_TRUE(back == values[i]) << "value " << i;
    }
    // Saving again compares bytes, which doesn't depend on how _variant_t defines equality. Null
    // text (count 0) turned into empty text (count 2) would be seen here.
    EXPECT_EQ(Save(loaded), saved);
}

TEST(RepositoryObjects, NonNullObjectIsRefusedOnSave)
{
    // Any object will do: the stream itself is a COM object.
    IStream* pObject = CStreamWrapper::CreateMemoryStream();
    // The test gives up its own reference before the save, so from then on the object depends on
    // the one held by the stored value.
    CRepository repository;
    repository.SetItem(_bstr_t(u"obj"), _variant_t(static_cast<IUnknown*>(pObject)));
    pObject->Release();
    try
    {
        Save(repository);
        FAIL() << "object value saved";
    }
    catch (const CBaseException& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 522);
    }
}

TEST(RepositoryBlock, ValueWithoutTextFormIsRefusedOnSave)
{
    // VT_NULL has no conversion to text, unlike VT_EMPTY, which becomes an empty string. The save
    // must report this rather than write a record that can't be read back.
    _variant_t nullValue;
    nullValue.vt = VT_NULL;
    CRepository repository;
    repository.SetItem(_bstr_t(u"n"), nullValue);
    try
    {
        Save(repository);
        FAIL() << "VT_NULL saved";
    }
    catch (const CBaseException& e)
    {
        EXPECT_EQ(e.GetErrorCode(), 522);
    }
}

TEST(RepositoryObjects, StoredClassIdIsNeverInstantiated)
{
    // The class id of the standard global interface table: a class that the
    // platform could create. Loading must refuse it instead.
    const Bytes classId = {0x23, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    // The class id has its full sixteen bytes, so the error can't come from a short read. The cut
    // class id is a separate case in the damaged records below.
    for (BYTE vt : {BYTE(VT_UNKNOWN), BYTE(VT_DISPATCH)})
        EXPECT_EQ(ErrorCodeOfLoad(BlockWithValue(Concat({{vt, 0}, classId}))), 522) << int(vt);
}

TEST(RepositoryBadInput, DamagedValueRecordsEndInStreamError)
{
    struct Case
    {
        const char* what;
        Bytes valueRecord;
    };
    // Each record breaks one rule. The first two carry well-formed text "1", so only the tag can
    // be at fault; 0x2003 is VT_ARRAY combined with VT_I4. 0x0E is VT_DECIMAL, for which "xy" is
    // no number. The oversized count is 0xFFFFFFF0 with four bytes behind it, and a count of 1 is
    // less than one UTF-16 unit.
    const Case cases[] = {
        {"unknown type tag with text", {0x34, 0x12, 4, 0, 0, 0, '1', 0, 0, 0}},
        {"array type tag", {0x03, 0x20, 4, 0, 0, 0, '1', 0, 0, 0}},
        {"text that does not convert", {0x0E, 0, 6, 0, 0, 0, 'x', 0, 'y', 0, 0, 0}},
        {"oversized text count", {0x08, 0, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0}},
        {"text count of one byte", {0x08, 0, 1, 0, 0, 0, 0}},
        {"text cut short", {0x08, 0, 8, 0, 0, 0, 'a', 0}},
        {"count cut short", {0x08, 0, 8, 0}},
        {"fixed value cut short", {0x05, 0, 1, 2, 3}},
        {"type cut short", {0x03}},
        {"no value at all", {}},
        {"object class id cut short", {0x0D, 0, 0, 0, 0, 0}},
    };
    // BlockWithValue puts a valid count and name in front, so the failure has to arise in the
    // value record.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeOfLoad(BlockWithValue(c.valueRecord)), 522) << c.what;
}

TEST(RepositoryBadInput, EveryTruncationOfAValidBlockFailsCleanly)
{
    CRepository source;
    source.SetItem(_bstr_t(u"name"), _variant_t(u"value"));
    source.SetItem(_bstr_t(u"number"), _variant_t(LONG(42)));
    source.SetItem(_bstr_t(u"real"), _variant_t(2.5));
    const Bytes full = Save(source);
    // Starting at 4 keeps the entry count of three whole, so every cut leaves at least one
    // promised entry incomplete.
    for (size_t cut = 4; cut < full.size(); ++cut)
    {
        CRepository repository;
        repository.ClearDirty();
        bool failed = false;
        try
        {
            Load(repository, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
        catch (const CBaseException& e)
        {
            // A cut inside a value record must give exactly 522; another code counts as a failure
            // of the test.
            failed = e.GetErrorCode() == 522;
        }
        catch (const std::runtime_error& e)
        {
            // A name cut short: the counted-string reader's own error.
            failed = std::string(e.what()).find("CStringUtilities::ReadFromStream") != std::string::npos;
        }
        EXPECT_TRUE(failed) << "cut at " << cut;
    }
}

TEST(RepositoryBadInput, ForgedEntryCountStopsAtTheStreamEndKeepingWhatWasRead)
{
    CRepository source;
    source.SetItem(_bstr_t(u"only"), _variant_t(LONG(1)));
    Bytes bytes = Save(source);
    // The count now claims 4294967295 entries while the stream holds one, so the load can only end
    // by running out of data.
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0xFF;
    CRepository repository;
    // Starting clean means that a dirty flag afterwards can come only from the failed load.
    repository.ClearDirty();
    // The missing second name fails in the counted-string reader.
    EXPECT_THROW(Load(repository, bytes), std::runtime_error);
    // Items are stored as they are read and a later error doesn't roll them back. The flag stays
    // set because only a completed load clears it.
    EXPECT_EQ(LONG(repository.GetItem(_bstr_t(u"only"))), 1);
    EXPECT_TRUE(repository.IsDirty());
}
