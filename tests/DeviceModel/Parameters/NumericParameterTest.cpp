// Numeric parameters: engineering texts in both directions per kind (ranges,
// factor, display formats), limit texts, ranges, and the typed read and
// write rules of their value wrappers.
#include "ParameterTestSupport.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>

using namespace paramtest;

namespace
{

// NaN compares unequal to everything, itself included, so a row without a range is found with
// std::isnan and not with ==. The check looks at the minimum alone; a row with kNone there has its
// maximum ignored.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Counts the forward evaluations, which is how the tests see whether a write was notified.
// EvaluateReverse leaves the count alone, so a notification in that direction would go unseen
// here.
class CountingRelation : public IParameterRelation
{
public:
    explicit CountingRelation(int& count) : m_count(count) {}
    void Evaluate() override { ++m_count; }
    void EvaluateReverse() override {}

private:
    // Refers to a local of the test, which ends before the fixture's memory and the parameters in
    // it. A parameter with this relation must not be written once that local is gone.
    int& m_count;
};

class NumericParameterTest : public ParameterTest
{
protected:
    NumericParameterTest() : m_memory(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true) {}
    CNumericParameter& Create(ULONG typeCode)
    {
        // The factory is a temporary, but the parameter is registered in m_memory and outlives it,
        // so the reference stays usable for the whole test. The id is raised first, giving 1, 2, 3
        // and so on; a repeated id would replace the parameter registered under it.
        return *CParameterFactory(&m_memory, &m_services).CreateNumericParameter(++m_lastId, _bstr_t(u""), typeCode);
    }
    // Reads the stored bytes anew at each call, so the text of an earlier call serves as a
    // snapshot to compare with after a write.
    std::string Bytes(CNumericParameter& parameter) { return Hex(parameter.GetRawData(), parameter.GetSize()); }

    CVirtualMemory m_memory;
    ULONG m_lastId = 0;
};

struct TextCase
{
    ULONG type;
    const char16_t* format; // null: the factory's
    // Engineering value = stored value * factor. With 0.1 the input -12.3 is stored as -123.
    double factor;
    // Both limits are in stored units, before the factor is applied.
    double minimum; // kNone: no range
    double maximum;
    const char16_t* input;
    // Shown afterwards when accepted; when refused the error text ("range
    // lo hi" is the out-of-range text with those limits, "number" the
    // invalid-number text).
    const char* expected;
    // Decides how expected is read: as the displayed text when true, as one of the error forms
    // when false. Besides the two forms named above there is "range float", for the limits of a
    // single-precision number.
    bool accepted;
};

// Builds the expected message with the same translation and formatting calls as production code,
// so the tests compare the limits without depending on the wording of the language in use.
std::string OutOfRange(double minimum, double maximum)
{
    return Utf8(FormatText(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE")), {minimum, maximum}));
}

} // namespace

TEST_F(NumericParameterTest, EngineeringTextsAreParsedCheckedStoredAndShownPerKind)
{
    // A traced pair of type 19 with factor 0.1 and range -1000 to 1000: -12.3 becomes -123, lies
    // inside and is shown as -12.3 with "%.1f" but as -12 with the default format. 200 becomes
    // 2000, lies above 1000 and is refused, and the message names 1000, not 100.
    const TextCase cases[] = {
        // Unsigned: truncation toward zero, display "%u".
        {10, nullptr, 1, kNone, kNone, u"12.7", "12", true},
        {10, nullptr, 1, kNone, kNone, u"255", "255", true},
        {10, nullptr, 1, kNone, kNone, u"300", "range 0 255", false}, // never the low bits (44)
        {10, nullptr, 1, kNone, kNone, u"-1", "range 0 255", false},
        {11, nullptr, 1, 0, 100, u"100", "100", true},
        {11, nullptr, 1, 0, 100, u"101", "range 0 100", false},
        {11, nullptr, 1, 0, 100, u"12x", "number", false},
        {11, nullptr, 1, 0, 100, u"", "number", false},
        {12, nullptr, 1, kNone, kNone, u"16777215", "16777215", true},
        {12, nullptr, 1, kNone, kNone, u"16777216", "range 0 16777215", false}, // no range error escapes
        {13, nullptr, 1, kNone, kNone, u"4294967295", "4294967295", true},
        // Signed: "%d", truncation toward zero.
        {18, nullptr, 1, kNone, kNone, u"-12.7", "-12", true},
        {18, nullptr, 1, kNone, kNone, u"200", "range -128 127", false},
        {19, u"%.1f", 0.1, -1000, 1000, u"-12.3", "-12.3", true},
        {19, u"%.1f", 0.1, -1000, 1000, u"200", "range -1000 1000", false}, // raw limits, not converted
        {19, nullptr, 0.1, -1000, 1000, u"-12.3", "-12", true},
        {20, nullptr, 1, kNone, kNone, u"-8388608", "-8388608", true},
        {20, nullptr, 1, kNone, kNone, u"8388608", "range -8388608 8388607", false},
        {21, nullptr, 1, kNone, kNone, u"-2147483648", "-2147483648", true},
        {21, u"%08X", 1, kNone, kNone, u"-1", "ffffffff", true}, // the format is held in lower case
        // Floating point: the default text, the letter rules, three-digit exponents.
        {50, nullptr, 1, kNone, kNone, u"1234.5", "1234.50", true},
        {50, nullptr, 1, kNone, kNone, u"-0.001", "0.00", true},
        {50, nullptr, 1, kNone, kNone, u"2e9", "2E+009", true},
        {50, u"%6.3G", 1, kNone, kNone, u"3.14159", "3.14", true},
        {50, u"%5.1F", 1, kNone, kNone, u"2.7", "  2.7", true},
        {50, u"%d mbar", 1, kNone, kNone, u"7.9", "7 mbar", true},
        {50, nullptr, 1, -10, 100, u"100.5", "range -10 100", false},
        {50, nullptr, 1, kNone, kNone, u"1e39", "range float", false},
        {51, nullptr, 1, kNone, kNone, u"1e9", "1000000000.00", true},
        {51, nullptr, 1, kNone, kNone, u"-2e9", "-2E+009", true},
        {51, u"%u", 1, kNone, kNone, u"4294967295", "4294967295", true},
        {51, u"%u", 1, kNone, kNone, u"-1", "4294967295", true},
        {51, nullptr, 1000, kNone, kNone, u"2.5", "2.50", true},
        // A display format that does not fit the value is not handed to printf.
        {51, u"%s", 1, kNone, kNone, u"1.5", "1.50", true},
        {21, u"%s", 1, kNone, kNone, u"-5", "-5", true},
    };
    for (const TextCase& row : cases)
    {
        // The two type 19 rows with input -12.3 give the same trace; the expected text in the
        // failure tells them apart.
        SCOPED_TRACE(std::to_string(row.type) + " " + WideToUtf8(row.input));
        // A new parameter for each row keeps the format, factor and range of one row from reaching
        // the next.
        CNumericParameter& parameter = Create(row.type);
        if (row.format != nullptr)
            parameter.SetDisplayFormat(_bstr_t(row.format));
        parameter.SetFactor(row.factor);
        if (!std::isnan(row.minimum))
            parameter.AddRange(row.minimum, row.maximum);
        // Taken after the format, factor and range are set, so a difference later can come only
        // from the attempt to store the text.
        const std::string before = Bytes(parameter);
        _bstr_t error(u"");
        const bool accepted = parameter.SetFromEngineeringValue(_bstr_t(row.input), error);
        EXPECT_EQ(row.accepted, accepted);
        if (row.accepted)
        {
            EXPECT_EQ(row.expected, Utf8(parameter.GetEngineeringValue()));
            continue;
        }
        EXPECT_EQ(before, Bytes(parameter)); // a refused text changes nothing
        const std::string expected = row.expected;
        if (expected == "number")
        {
            EXPECT_EQ(Text(u"EDMERROR_INVALID_NUMBER_FORMAT"), Utf8(error));
        }
        else if (expected == "range float")
        {
            // The limits are the float constants widened to double. A rounded decimal in the table
            // could format differently and fail the comparison.
            EXPECT_EQ(OutOfRange(-FLT_MAX, FLT_MAX), Utf8(error));
        }
        else
        {
            // 6 is the length of "range ", so the search begins inside the lower limit. For "range
            // -10 100" split is 9, which gives "-10" and "100". "range float" has to be handled
            // before this point, because std::stod throws on "float".
            const std::size_t split = expected.find(' ', 6);
            EXPECT_EQ(OutOfRange(std::stod(expected.substr(6, split - 6)), std::stod(expected.substr(split + 1))),
                      Utf8(error));
        }
    }
}

// Writes through the value wrapper, which stores values that the text path would refuse, then
// checks that display and validation each cope with what is stored.
TEST_F(NumericParameterTest, SpecialFloatingValuesAndValidation)
{
    CNumericParameter& single = Create(50);
    single.AddRange(-10, 100);
    CNumericParameter& twice = Create(51);
    int notifications = 0;
    single.AddRelation(new CountingRelation(notifications));
    const struct
    {
        float value;
        // Null where the exact text is left open: negative infinity must show something, and not
        // the text of NaN or of positive infinity.
        const char* shown;
        bool valid;
    } rows[] = {{std::numeric_limits<float>::quiet_NaN(), "-/-", false},
                {std::numeric_limits<float>::infinity(), ">>>", false},
                {-std::numeric_limits<float>::infinity(), nullptr, false},
                {1.5f, "1.50", true},
                {500.0f, "500.00", false}};
    for (const auto& row : rows)
    {
        // The wrapper does not apply the parameter's range: 500 is stored although the range ends
        // at 100. It is ValidateValue that reports it afterwards.
        single.GetValueWrapper()->SetFloat(row.value, kWholeValue);
        const std::string shown = Utf8(single.GetEngineeringValue());
        if (row.shown != nullptr)
        {
            EXPECT_EQ(row.shown, shown);
        }
        else
        {
            EXPECT_TRUE(shown != "-/-" && shown != ">>>" && !shown.empty()) << shown;
        }
        _bstr_t message(u"");
        EXPECT_EQ(row.valid, single.ValidateValue(message)) << shown;
        if (!row.valid)
        {
            EXPECT_EQ(OutOfRange(-10, 100), Utf8(message));
        }
    }
    // A NaN never equals the stored NaN: it is written and notified again.
    const int before = notifications;
    single.GetValueWrapper()->SetFloat(std::numeric_limits<float>::quiet_NaN(), kWholeValue);
    single.GetValueWrapper()->SetFloat(std::numeric_limits<float>::quiet_NaN(), kWholeValue);
    single.GetValueWrapper()->SetFloat(2.0f, kWholeValue);
    single.GetValueWrapper()->SetFloat(2.0f, kWholeValue);
    EXPECT_EQ(before + 3, notifications);

    // This parameter has no range. NaN is invalid even so, whereas infinity passes because there
    // is no limit for it to exceed.
    twice.GetValueWrapper()->SetDouble(std::numeric_limits<double>::quiet_NaN(), kWholeValue);
    _bstr_t message;
    EXPECT_FALSE(twice.ValidateValue(message));
    EXPECT_EQ("-/-", Utf8(twice.GetEngineeringValue()));
    twice.GetValueWrapper()->SetDouble(std::numeric_limits<double>::infinity(), kWholeValue);
    EXPECT_TRUE(twice.ValidateValue(message));
}

TEST_F(NumericParameterTest, LimitTextsRangesAndFullRange)
{
    CNumericParameter& byte = Create(10);
    CNumericParameter& int24 = Create(20);
    CNumericParameter& single = Create(50);
    CNumericParameter& scaled = Create(11);
    // Without a range the limit texts fall back to the limits of the type.
    EXPECT_EQ("0", Utf8(byte.GetMinimumText()));
    EXPECT_EQ("255", Utf8(byte.GetMaximumText()));
    EXPECT_EQ("-8388608", Utf8(int24.GetMinimumText()));
    EXPECT_EQ("8388607", Utf8(int24.GetMaximumText()));
    EXPECT_EQ("-3.4028234663852886e+038", Utf8(single.GetMinimumText()));
    EXPECT_EQ("3.4028234663852886e+038", Utf8(single.GetMaximumText()));

    scaled.SetFactor(0.1);
    // Index 0 does not exist yet and is created by the call. The lower limit is shown with the
    // factor, 40 * 0.1 = 4, but the missing upper limit is shown as the plain type limit 65535,
    // not as 6553.5.
    scaled.SetRangeMinimum(40, 0); // creates the range 40 .. no upper limit
    EXPECT_EQ("4", Utf8(scaled.GetMinimumText()));
    EXPECT_EQ("65535", Utf8(scaled.GetMaximumText()));
    // One range exists, at index 0. Setting the maximum at index 1 throws and does not append a
    // range.
    EXPECT_THROW(scaled.SetRangeMaximum(1, 1), std::out_of_range);

    // Several ranges act as a union: 25 lies in the second, 15 in the gap between them.
    byte.AddRange(0, 10);
    byte.AddRange(20, 30);
    EXPECT_TRUE(byte.IsInRange(25));
    EXPECT_FALSE(byte.IsInRange(15));
    // The check consults the ranges and not the type, so even a negative number passes for an
    // unsigned parameter.
    EXPECT_TRUE(Create(13).IsInRange(-5)); // no ranges: everything
    EXPECT_FALSE(byte.IsFullRange());

    CNumericParameter& full = Create(10);
    // The first call creates range 0 and the later ones change that same range, so narrowing its
    // maximum to 100 ends the full range again.
    full.SetRangeMinimum(0, 0);
    full.SetRangeMaximum(255, 0);
    EXPECT_TRUE(full.IsFullRange());
    full.SetRangeMaximum(100, 0);
    EXPECT_FALSE(full.IsFullRange());
    int24.SetRange(new CNumericRange(-8388608, 8388607));
    EXPECT_TRUE(int24.IsFullRange());

    // A default outside the ranges leaves the value; one inside is applied.
    byte.SetDefaultValue(15);
    byte.ResetToDefault();
    EXPECT_EQ("0", Utf8(byte.GetEngineeringValue()));
    byte.SetDefaultValue(25);
    byte.ResetToDefault();
    EXPECT_EQ("25", Utf8(byte.GetEngineeringValue()));
}

// A default is stored exactly as its "%.18g" text would be through
// SetFromEngineeringValue (accepted or refused, the same bytes), for every
// kind of number, with and without a factor and a range, at the edges of
// the types and of the double (zero of either sign, subnormal, infinite and
// NaN defaults, large and small exponents).
TEST_F(NumericParameterTest, DefaultIsStoredAsItsTextWouldBe)
{
    // Several entries sit just inside or just outside a type: 255 and 256 for one byte, 8388607
    // and 8388608 for three signed bytes. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold; the literal rounds to 9007199254740992.
    const double defaults[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 0.5, 2.5, -2.5, 7.0, 255.0, 256.0, -128.0, -129.0,
        8388607.0, 8388608.0, -8388609.0, 4294967295.0, 4294967296.0, -2147483648.0, 123456789.123,
        9007199254740993.0, 1e-7, 1e21, -1e21, 1e300, -1e300, 1e-300, 3.4028234663852886e38, 3.5e38,
        FLT_MIN, 1e-45, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_MIN / 2, -DBL_MIN / 4, DBL_TRUE_MIN,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    const ULONG types[] = {10, 12, 13, 18, 20, 21, 50, 51};
    int accepted = 0;
    for (const bool scaled : {false, true})
        for (const ULONG type : types)
            for (const double value : defaults)
            {
                SCOPED_TRACE(std::to_string(type) + (scaled ? " scaled " : " ") +
                             Utf8(CConversions::to_string(value)));
                // Twins with identical settings: one takes the value as a default, the other as
                // text, and they must end up alike.
                CNumericParameter& reset = Create(type);
                CNumericParameter& typed = Create(type);
                for (CNumericParameter* parameter : {&reset, &typed})
                {
                    if (scaled)
                    {
                        parameter->SetFactor(0.1);
                        parameter->AddRange(-100, 1000);
                    }
                    _bstr_t error;
                    // Both start from 7, not from the initial zero, so that a refused value (7
                    // remains) can be told from a stored zero. With the factor 0.1 this is 70 in
                    // storage, inside -100..1000 and inside each of the types tested.
                    ASSERT_TRUE(parameter->SetFromEngineeringValue(_bstr_t(u"7"), error));
                }
                reset.SetDefaultValue(value);
                reset.ResetToDefault();
                _bstr_t error;
                // The result is counted and not asserted, since refusal is a legitimate outcome
                // for many pairs. What matters is that the twin did the same.
                if (typed.SetFromEngineeringValue(CConversions::to_string(value), error))
                    ++accepted;
                // Bytes are compared as well as texts because two different stored values can look
                // alike: 0.0 and -0.0 differ in the sign bit, and the display rounds.
                EXPECT_EQ(Bytes(typed), Bytes(reset));
                EXPECT_EQ(Utf8(typed.GetEngineeringValue()), Utf8(reset.GetEngineeringValue()));
            }
    // There are 2 * 8 * 42 = 672 pairs. If every text were refused, both twins would keep 7 and
    // all comparisons above would pass without testing anything; this count rules that out.
    EXPECT_GT(accepted, 200); // most defaults are taken
}

namespace
{
// The trace prints the position in this list, so SetInt8 appears as op 0 and GetInt32 as op 7.
enum class Op
{
    SetInt8,
    SetUInt8,
    SetUInt16,
    SetInt16,
    SetInt32,
    SetUInt32,
    SetString,
    GetInt32,
};

struct WrapperCase
{
    ULONG type;
    Op op;
    // Wide enough for the signed and the unsigned 32-bit arguments alike. It is cast to the width
    // of the operation before the call, so a row must use a number that fits there. SetString and
    // GetInt32 ignore it.
    LONGLONG argument;
    const char* bytes; // afterwards; null: a failure is expected
    // False also for a write that is silently ignored or that stores the value already present.
    bool notified;
};
} // namespace

TEST_F(NumericParameterTest, WrapperWritesFollowEachKindsConversionAndRangeRules)
{
    // Two kinds of rejection are kept apart. A negative SetInt8 on an unsigned type, or 128 on the
    // signed byte, is dropped without an exception and the bytes stay zero; other rows must throw.
    // Accepted narrow writes are widened by their sign: 200 as unsigned byte becomes C8 00, -1 as
    // signed byte becomes FF FF.
    const WrapperCase cases[] = {
        {19, Op::SetUInt8, 200, "C8 00", true},
        {19, Op::SetInt8, -1, "FF FF", true},
        {11, Op::SetInt8, -1, "00 00", false}, // ignored
        {12, Op::SetInt8, -1, "00 00 00", false},
        {13, Op::SetInt8, -1, "00 00 00 00", false},
        {10, Op::SetUInt32, 255, "FF", true},
        {10, Op::SetUInt32, 256, nullptr, false}, // range error
        {12, Op::SetUInt32, 16777216, nullptr, false},
        {20, Op::SetInt32, 8388608, nullptr, false},
        {20, Op::SetInt32, -8388609, nullptr, false},
        {20, Op::SetInt32, -8388608, "00 00 80", true},
        {20, Op::SetInt16, -2, "FE FF FF", true},
        {18, Op::SetInt32, 128, "00", false},
        {18, Op::SetInt32, -129, "00", false},
        {18, Op::SetInt32, -128, "80", true},
        {21, Op::SetUInt16, 65535, "FF FF 00 00", true},
        {21, Op::SetUInt32, 1, nullptr, false}, // not offered
        {19, Op::SetInt32, 1, nullptr, false},
        {20, Op::SetInt8, 1, nullptr, false},
        {11, Op::GetInt32, 0, nullptr, false},
        {10, Op::SetString, 0, nullptr, false},
        {50, Op::SetString, 0, nullptr, false},
        {10, Op::SetUInt8, 0, "00", false}, // the stored value: nothing written or notified
    };
    for (const WrapperCase& row : cases)
    {
        SCOPED_TRACE(std::to_string(row.type) + " op " + std::to_string(static_cast<int>(row.op)) + " " +
                     std::to_string(row.argument));
        // Starts at zero, which the last row relies on: writing 0 is then a write of the stored
        // value.
        CNumericParameter& parameter = Create(row.type);
        int notified = 0;
        parameter.AddRelation(new CountingRelation(notified));
        IValueWrapper& wrapper = *parameter.GetValueWrapper();
        // Wrapped in a lambda so that the same call can run inside the exception check or on its
        // own.
        auto run = [&] {
            switch (row.op)
            {
            case Op::SetInt8: wrapper.SetInt8(static_cast<CHAR>(row.argument), kWholeValue); break;
            case Op::SetUInt8: wrapper.SetUInt8(static_cast<BYTE>(row.argument), kWholeValue); break;
            case Op::SetUInt16: wrapper.SetUInt16(static_cast<USHORT>(row.argument), kWholeValue); break;
            case Op::SetInt16: wrapper.SetInt16(static_cast<SHORT>(row.argument), kWholeValue); break;
            case Op::SetInt32: wrapper.SetInt32(static_cast<LONG>(row.argument), kWholeValue); break;
            case Op::SetUInt32: wrapper.SetUInt32(static_cast<ULONG>(row.argument), kWholeValue); break;
            case Op::SetString: wrapper.SetString(_bstr_t(u"1"), kWholeValue); break;
            // The value read is discarded; the row using this expects the call itself to throw.
            case Op::GetInt32: wrapper.GetInt32(kWholeValue); break;
            }
        };
        const std::string before = Bytes(parameter);
        if (row.bytes == nullptr)
        {
            EXPECT_ANY_THROW(run());
            EXPECT_EQ(before, Bytes(parameter));
        }
        else
        {
            run();
            EXPECT_EQ(row.bytes, Bytes(parameter));
        }
        // Checked after a throw too: a failed write must not have notified anyone.
        EXPECT_EQ(row.notified ? 1 : 0, notified);
    }
}

TEST_F(NumericParameterTest, WrapperReadsAndTextsPerKind)
{
    CNumericParameter& unsigned32 = Create(13);
    CNumericParameter& signed32 = Create(21);
    // The same four bytes are read as 2^32 - 1 by the unsigned parameter and as -1 by the signed
    // one. SetData is given no length, so the array has to cover the whole four-byte value.
    const BYTE ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    unsigned32.GetValueWrapper()->SetData(ones, kWholeValue);
    signed32.GetValueWrapper()->SetData(ones, kWholeValue);
    EXPECT_EQ("4294967295", Utf8(unsigned32.GetValueWrapper()->GetString(kWholeValue)));
    EXPECT_EQ(4294967295.0, unsigned32.GetValueWrapper()->GetDouble(kWholeValue));
    EXPECT_EQ("-1", Utf8(signed32.GetValueWrapper()->GetString(kWholeValue)));
    EXPECT_EQ(-1.0, signed32.GetValueWrapper()->GetDouble(kWholeValue));
    EXPECT_THROW(signed32.GetValueWrapper()->SetData(ones, 0), std::exception); // only the whole value

    CNumericParameter& single = Create(50);
    single.GetValueWrapper()->SetFloat(0.1f, kWholeValue);
    // 0.1 has no exact float. The wrapper's text shows the stored neighbour to 18 significant
    // digits, unlike the rounded display text.
    EXPECT_EQ("0.100000001490116119", Utf8(single.GetValueWrapper()->GetString(kWholeValue)));
    CNumericParameter& byte = Create(10);
    byte.GetValueWrapper()->SetUInt8(200, kWholeValue);
    EXPECT_EQ("200", Utf8(byte.GetValueWrapper()->GetString(kWholeValue)));
    CNumericParameter& int24 = Create(20);
    // Stored in three bytes as FE FF FF; the read must extend the sign to 32 bits, or it would
    // yield 16777214.
    int24.GetValueWrapper()->SetInt16(-2, kWholeValue);
    EXPECT_EQ(-2, int24.GetValueWrapper()->GetInt32(kWholeValue));

    // The cast is unchecked and depends on the factory making this class for type 18. If the
    // mapping of type codes changes, the behaviour here is undefined, not a clean test failure.
    auto& int8 = static_cast<CInt8Parameter&>(Create(18));
    int8.SetValue(-7);
    EXPECT_EQ(-7, int8.GetValue());
    EXPECT_EQ(-7, int8.GetValueWrapper()->GetInt16(kWholeValue));
    auto& floating = static_cast<CFloatParameter&>(Create(50));
    floating.SetValue(2.5f);
    EXPECT_EQ(2.5f, floating.GetValue());
}

TEST(CheckedFormat, FormatsOnlyWhenEveryConversionFitsItsArgument)
{
    const struct
    {
        const char16_t* format;
        // The backing arrays live as long as rows does, because the table is initialized in place.
        // A row copied out of this scope would refer to arrays that are gone.
        std::initializer_list<FormatArgument> arguments;
        const char* expected; // null: refused
    } rows[] = {
        {u"from %g to %g", {1.5, 2.0}, "from 1.5 to 2"},
        {u"%5.1f|%-4d|%u|%x", {2.3, LONG(-3), ULONG(7), LONG(-1)}, "  2.3|-3  |7|ffffffff"},
        {u"%I64u", {LONGLONG(4294967296)}, "4294967296"},
        {u"100%% of %s", {_bstr_t(u"tag")}, "100% of tag"},
        {u"%G", {2e9}, "2E+009"},
        {u"%s", {1.0}, nullptr},          // a text conversion for a number
        {u"%d %d", {LONG(1)}, nullptr},   // more conversions than arguments
        {u"%*d", {LONG(1)}, nullptr},     // width from the argument list
        {u"%n", {LONG(1)}, nullptr},
        {u"%f", {LONG(1)}, nullptr},
        {u"unterminated %", {LONG(1)}, nullptr},
    };
    for (const auto& row : rows)
    {
        _bstr_t result;
        // Read further down only when formatting succeeded, so the rows with null say nothing
        // about what a refusal leaves in it.
        const bool formatted = FormatChecked(_bstr_t(row.format), row.arguments, result);
        EXPECT_EQ(row.expected != nullptr, formatted) << WideToUtf8(row.format);
        if (row.expected != nullptr)
        {
            EXPECT_EQ(row.expected, Utf8(result));
        }
    }
    // A translation that does not fit its arguments still shows them.
    EXPECT_EQ("between %s and %s (1, 2)", Utf8(FormatText(_bstr_t(u"between %s and %s"), {1.0, 2.0})));
}

// The worker marks a parameter available from every reply while the frame's
// thread reads the parameter's other flags (a view's layout asks whether it is
// visible): the availability must be a memory location of its own, never a
// bit whose write rewrites its neighbours. A pointer to it as a member exists
// only for a field of its own; the two threads below are what the
// ThreadSanitizer build checks.
TEST_F(NumericParameterTest, TheAvailabilityTheWorkerSetsIsAFieldOfItsOwnBesideTheFlagsOthersRead)
{
    // This is a compile-time check: a pointer to member cannot be formed for a bit-field, so
    // turning the flag into one stops the build. The variable is not used otherwise.
    [[maybe_unused]] bool CPrimitiveParameter::*const available = &CPrimitiveParameter::m_available;
    CNumericParameter& parameter = Create(50);
    // Holds the worker back until the main thread is about to enter its own loop, so that the
    // writes and the reads have a good chance of overlapping.
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go.load())
            std::this_thread::yield();
        // The last round is 1999, an odd number, so the final write is false; the check at the end
        // relies on that.
        for (int round = 0; round < 2000; ++round)
            parameter.m_available = round % 2 == 0;
    });
    int visibleSeen = 0;
    go.store(true);
    // Each round adds 1 while the parameter is visible and not dynamic, as it is when created. A
    // single disturbed read would leave the sum below 2000.
    for (int round = 0; round < 2000; ++round)
        visibleSeen += parameter.m_visible && !parameter.m_dynamic ? 1 : 0;
    // Must come before the flag is read below: the join orders the worker's last write before that
    // read, which would otherwise be a data race itself.
    worker.join();
    EXPECT_EQ(visibleSeen, 2000);
    EXPECT_FALSE(parameter.m_available);
}
