// The trend-chart stand-in through the COM runtime, driven by late binding as
// the online control's trend views drive it: registered in a temporary
// registry, created by its class id, called by DISPID.
#include "TrendChart.h"

#include "Platform/ComDef.h"
#include "Platform/ObjBase.h"

#include "support/ServerLibrary.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// The generated ITrendChartDispatchPtr and ITrendChartRecordPtr query for the named interface when
// they are assigned from a pointer of another type.
_COM_SMARTPTR_TYPEDEF(ITrendChartDispatch, uuidof<ITrendChartDispatch>());
_COM_SMARTPTR_TYPEDEF(ITrendChartRecord, uuidof<ITrendChartRecord>());

// Gives each test its own registry and a fresh chart object, held through two interfaces: calls go
// in through chart, and record reads back what arrived.
class TrendChart : public ::testing::Test
{
protected:
    // The temporary registry must stand before the library registers, and the class must be
    // registered before it can be created. A failed ASSERT here skips the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        ASSERT_EQ(registry.SetUpResult(), S_OK);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(testsupport::RegisterServerLibrary(KR70_TREND_CHART_PATH), S_OK);
        // As the trend view binds it: the hosted control's IUnknown, then the dispatch interface.
        IUnknownPtr control;
        ASSERT_EQ(CoCreateInstance(CLSID_TrendChart, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(),
                                   reinterpret_cast<void**>(&control)),
                  S_OK);
        // Both assignments query the one object. An interface it does not offer leaves the pointer
        // null, hence the two checks below.
        chart = control;
        record = control;
        ASSERT_TRUE(chart != nullptr);
        ASSERT_TRUE(record != nullptr);
    }
    void TearDown() override
    {
        // Both references go before CoUninitialize. Left to the member destructors, they would be
        // released after the COM runtime was closed for this thread.
        chart = nullptr;
        record = nullptr;
        CoUninitialize();
    }

    // Splits the recorded text at its newlines, one call per line: "59 method()\n54 method()"
    // gives two entries. A newline at the very end would add an empty last entry.
    std::vector<std::string> Calls()
    {
        BSTR text = nullptr;
        EXPECT_EQ(record->GetCalls(&text), S_OK);
        // The false hands the BSTR over without a copy. The temporary frees it at the end of this
        // statement, after the string has copied the characters.
        const std::string all = static_cast<const char*>(_bstr_t(text, false));
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Without the test for empty text, a record with no calls would give one empty line
        // instead of none.
        while (!all.empty() && start <= all.size())
        {
            const std::size_t end = all.find('\n', start);
            lines.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

    testsupport::TempRegistry registry;
    ITrendChartDispatchPtr chart;
    ITrendChartRecordPtr record;
};

TEST_F(TrendChart, InvokeReachesTheChartWithItsArgumentsInOrder)
{
    // The current view's chart setup, a timed point, the range and a point without time.
    Kr70DispatchMethod(chart, 59);
    Kr70DispatchPut(chart, 42, _variant_t(false));
    // The variant's type is part of what is checked: LONG is recorded as I4, SHORT as I2 and a
    // double as R8.
    Kr70DispatchPut(chart, 10, _variant_t(LONG(65280)));
    Kr70DispatchPut(chart, 17, _variant_t(u"Current"));
    Kr70DispatchPut(chart, DISPID_CAPTION, _variant_t(u"PV"));
    Kr70DispatchPut(chart, 39, _variant_t(u"%.0f"));
    const _variant_t capacity = Kr70DispatchGet(chart, 51);
    EXPECT_EQ(capacity.vt, VT_I2);
    EXPECT_EQ(capacity.iVal, 1);
    // IDispatch::Invoke takes its arguments last first, so the unequal values 1.5 and 4.25 would
    // show a missed reversal.
    Kr70DispatchMethod(chart, 60, {_variant_t(1.5), _variant_t(4.25), _variant_t(SHORT(0))});
    Kr70DispatchMethod(chart, 53, {_variant_t(0.0), _variant_t(2.0), _variant_t(3.5), _variant_t(21.5)});
    Kr70DispatchMethod(chart, 61, {_variant_t(12.0), _variant_t(SHORT(0))});
    Kr70DispatchMethod(chart, 54);

    const std::vector<std::string> want = {
        "59 method()",
        "42 put(BOOL False)",
        "10 put(I4 65280)",
        "17 put(BSTR Current)",
        "-518 put(BSTR PV)",
        "39 put(BSTR %.0f)",
        "51 get",
        "60 method(R8 1.5, R8 4.25, I2 0)",
        "53 method(R8 0, R8 2, R8 3.5, R8 21.5)",
        "61 method(R8 12, I2 0)",
        "54 method()",
    };
    EXPECT_EQ(Calls(), want);

    // Set only after the record was compared, since the read below is one more call on the chart.
    ASSERT_EQ(record->SetPointCapacity(0), S_OK);
    EXPECT_EQ(Kr70DispatchGet(chart, 51).iVal, 0);
}

TEST_F(TrendChart, FailingCallsRaiseComErrors)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        HRESULT want;
    } cases[] = {
        {"unknown member", [&] { Kr70DispatchMethod(chart, 99); }, DISP_E_MEMBERNOTFOUND},
        {"a property called as a method", [&] { Kr70DispatchMethod(chart, 42, {_variant_t(true)}); },
         DISP_E_MEMBERNOTFOUND},
        {"a method with too few arguments", [&] { Kr70DispatchMethod(chart, 60, {_variant_t(1.0)}); },
         DISP_E_BADPARAMCOUNT},
        {"an argument that does not convert",
         [&] { Kr70DispatchMethod(chart, 61, {_variant_t(u"abc"), _variant_t(SHORT(0))}); }, DISP_E_TYPEMISMATCH},
        {"no chart bound", [&] { Kr70DispatchMethod(nullptr, 59); }, E_POINTER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.call();
            // Reports without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const _com_error& e)
        {
            EXPECT_EQ(e.Error(), c.want);
        }
    }

    // A member the object reports as failed raises with the object's description.
    ASSERT_EQ(record->FailMember(53, E_FAIL), S_OK);
    try
    {
        Kr70DispatchMethod(chart, 53, {_variant_t(0.0), _variant_t(1.0), _variant_t(0.0), _variant_t(1.0)});
        ADD_FAILURE() << "no exception";
    }
    catch (const _com_error& e)
    {
        // The exception carries the object's own error code, while the record below shows Invoke's
        // result, 0x80020009 (DISP_E_EXCEPTION).
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(e.Description())), u"Trend chart member 53 failed");
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(e.Source())), u"Trend chart stand-in");
    }
    // S_OK lifts the failure, so the same call now goes through and is recorded without a result.
    ASSERT_EQ(record->FailMember(53, S_OK), S_OK);
    Kr70DispatchMethod(chart, 53, {_variant_t(0.0), _variant_t(1.0), _variant_t(0.0), _variant_t(1.0)});

    // Refused calls are recorded with their result.
    const std::vector<std::string> calls = Calls();
    // Four of the five table cases reached the object, then member 53 was called twice: 4 + 2 = 6.
    ASSERT_EQ(calls.size(), 6u); // the call without a chart reached nothing
    EXPECT_EQ(calls[0], "99 method() -> 0x80020003");
    EXPECT_EQ(calls[3], "61 method(BSTR abc, I2 0) -> 0x80020005");
    EXPECT_EQ(calls[4], "53 method(R8 0, R8 1, R8 0, R8 1) -> 0x80020009");
    EXPECT_EQ(calls[5], "53 method(R8 0, R8 1, R8 0, R8 1)");
}

} // namespace
