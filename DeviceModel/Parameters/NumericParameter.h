// CNumericParameter: the base of the ten integer and floating-point parameter
// classes. Its options hold the allowed ranges (raw units), the display and
// edit formats, the linear conversion between the stored raw value and the
// engineering value the user sees (value x factor shown; (text - offset) /
// factor stored), and the default value. A parameter without options reads
// the defaults (no range, no formats, factor 1, offset 0, default 0).
//
// Options describe the parameter, not its value, so a device description
// that builds the same parameter into many memories shares one immutable
// options object among them (ShareOptions, SharedBlock.h): read without a
// lock from any thread, never changed while shared. A setter called on a
// parameter whose options are shared first gives it a private copy, so a
// change never reaches another parameter.
//
// Display formats are printf-style texts of the device description. They are
// kept in lower case (a format "%X" prints lower-case hexadecimal digits) and
// applied only when the format's conversions fit the value (see
// CheckedFormat.h); a format that does not fit shows the default text.
//
// Lives on: the thread that uses the memory; no lock. Options are set during
// initialization and only read afterwards.
#pragma once

#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Common/SharedText.h"
#include "DeviceModel/Parameters/SharedBlock.h"


// Truncation toward zero to a 32-bit signed integer as the runtime does it:
// outside that range (and for NaN) -2147483648.
LONG TruncateToInt32(double value);
// The low 32 bits of the truncation toward zero to a 64-bit integer: outside
// that range (and for NaN) the runtime's 0x8000000000000000, whose low bits are 0.
ULONG LowBitsOfInt64(double value);

inline constexpr double kNoLowerLimit = -1.7976931348623157e308;
inline constexpr double kNoUpperLimit = 1.7976931348623157e308;

class CParameterOptions
{
public:
    virtual ~CParameterOptions() = default;
};

// One allowed range in raw units; deleting a range deletes the ranges after it.
class CNumericRange
{
public:
    CNumericRange(double minimum, double maximum) : m_minimum(minimum), m_maximum(maximum) {}
    virtual ~CNumericRange() { delete m_pNext; }
    CNumericRange(const CNumericRange&) = delete;
    CNumericRange& operator=(const CNumericRange&) = delete;

    double m_minimum;
    double m_maximum;
    CNumericRange* m_pNext = nullptr;
};

// An engineering <-> raw conversion that replaces factor and offset.
class INumericConverter
{
public:
    virtual ~INumericConverter() = default;
    virtual double ToRaw(double engineering) = 0;
    virtual double ToEngineering(double raw) = 0;
};

class CNumericOptions : public CParameterOptions, public CSharedBlock
{
public:
    CNumericOptions() = default;
    // A copy with its own ranges. A converter cannot be copied: copying
    // options that hold one throws std::logic_error (options with a
    // converter are never shared).
    CNumericOptions(const CNumericOptions& other);
    CNumericOptions& operator=(const CNumericOptions&) = delete;
    ~CNumericOptions() override
    {
        delete m_pConverter;
        delete m_pRanges;
    }

    _bstr_t m_displayFormat{EmptyText()};
    _bstr_t m_editFormat{EmptyText()};
    INumericConverter* m_pConverter = nullptr;
    CNumericRange* m_pRanges = nullptr;
    double m_offset = 0.0;
    double m_factor = 1.0;
    double m_defaultValue = 0.0;
};

class CNumericParameter : public CPrimitiveParameter
{
public:
    CNumericParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory);
    ~CNumericParameter() override;

    CNumericFacet AsNumeric() final { return CNumericFacet(NumericKind(), *this); }

    virtual void AddRange(CNumericRange* range);
    virtual void AddRange(double minimum, double maximum);
    // The range becomes the only one (with whatever follows it).
    virtual void SetRange(CNumericRange* range);
    // Throws std::out_of_range for an index beyond the list.
    virtual void SetRangeMaximum(double value, LONG index);
    // On an empty list creates the single range (value, no upper limit).
    virtual void SetRangeMinimum(double value, LONG index);
    virtual bool IsInRange(double raw);
    virtual bool IsValueInRange();
    virtual bool IsFullRange() = 0;
    virtual const CNumericRange* GetRanges();
    virtual void SetDisplayFormat(const _bstr_t& format);
    // The format as SetDisplayFormat keeps it (in lower case).
    static _bstr_t LowerCaseFormat(const _bstr_t& format);
    virtual void SetEditFormat(const _bstr_t& format);
    virtual void SetFactor(double factor);
    virtual double GetFactor();
    virtual void SetOffset(double offset);
    virtual double GetOffset();
    virtual _bstr_t GetMinimumText();
    virtual _bstr_t GetMaximumText();
    // One limit of a range as GetMinimumText and GetMaximumText show the first
    // range's: converted to engineering units and formatted, or the type's
    // own limit text for an unbounded side.
    _bstr_t RangeLimitText(const CNumericRange& range, bool maximum);
    virtual bool ValidateValue(_bstr_t& message);
    // The translated out-of-range text with the first range's raw limits;
    // without ranges the type's own limits.
    virtual _bstr_t GetOutOfRangeText();
    virtual _bstr_t GetInvalidNumberFormatText();

    // The default value as SetFromEngineeringValue stores its "%.18g" text
    // (zero and normal numbers without making the text); a refused default
    // leaves the value.
    void ResetToDefault() override;
    _bstr_t GetEngineeringValue() override { return GetEngineeringText(); }
    // Parses, converts to raw, checks the ranges (and the type's own limits)
    // and stores through the class's setter; false with the reason otherwise.
    bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) override;

    // The options to change: the parameter's own, created (or copied from
    // shared ones) on the first call.
    CNumericOptions* GetOptions();
    // The options as they are read: the shared or own ones, or the defaults.
    const CNumericOptions& Options() const;
    // Reads `options` from now on (null: the defaults); the parameter's own
    // options are dropped. The options must not hold a converter.
    void ShareOptions(CSharedRef<CNumericOptions> options);
    void SetDefaultValue(double value);
    double GetDefaultValue();
    const _bstr_t& GetDisplayFormat();
    const _bstr_t& GetEditFormat();
    double ToEngineeringValue();
    double ToRawValue(double engineering);
    void FormatValue(_bstr_t& text, double value);
    _bstr_t GetEngineeringText();

protected:
    // The type's own value limits and their texts.
    virtual double TypeMinimum() const = 0;
    virtual double TypeMaximum() const = 0;
    _bstr_t TypeLimitText(bool maximum) const;
    // Stores the checked raw value with the class's setter and truncation rule.
    virtual void StoreRaw(double raw) = 0;

private:
    // SetFromEngineeringValue after reading the text.
    bool SetFromEngineeringNumber(double engineering, _bstr_t& error);
    _bstr_t LimitText(bool maximum);

    // What the parameter reads: shared options, its own (the only reference:
    // changeable) or null.
    CSharedRef<CNumericOptions> m_pOptions;
};
