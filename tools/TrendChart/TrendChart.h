// The trend-chart stand-in: the ids under which the online control finds the
// chart it hosts in its trend views, and the recording interface through which
// tests and the test frame read what the control asked of it.
//
// The chart answers its dispatch interface by DISPID only (no names, no type
// information). Members, kinds and argument types:
//   59 method ()                          54 method ()
//   42 put VT_BOOL                        10 put VT_I4       47 put VT_I4
//   17, -518 (caption), 9, 8, 39 put VT_BSTR
//   51 get -> VT_I2 (the point capacity; 1 unless a test sets another)
//   60 method (VT_R8 x, VT_R8 y, VT_I2)   61 method (VT_R8 y, VT_I2)
//   53 method (VT_R8, VT_R8, VT_R8, VT_R8)
// Arguments are converted to these types as an automation object does
// (DISP_E_TYPEMISMATCH when they do not convert); a wrong count answers
// DISP_E_BADPARAMCOUNT, an unknown member or kind DISP_E_MEMBERNOTFOUND.
#pragma once

#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"

// The chart's dispatch interface (members only through IDispatch::Invoke).
struct ITrendChartDispatch : IDispatch
{
protected:
    ~ITrendChartDispatch() = default;
};
KR70_INTERFACE_ID(ITrendChartDispatch, "AC90A107-78E8-4ED8-995A-3AE8BB3044A7")

// What the stand-in has recorded, and how it answers. Every object records
// its own calls.
struct ITrendChartRecord : IUnknown
{
    // Every call in order, one line each:
    //   "<dispid> method(<args>)", "<dispid> put(<arg>)" or "<dispid> get",
    // each argument as its variant type and value, for example
    //   "60 method(R8 1.5, R8 4.25, I2 0)", "42 put(BOOL False)", "17 put(BSTR PV)".
    // A refused call is recorded too, followed by " -> 0x80020005".
    virtual HRESULT GetCalls(BSTR* lines) = 0; // lines joined by "\n"; caller frees
    virtual HRESULT ClearCalls() = 0;
    // The value member 51 answers.
    virtual HRESULT SetPointCapacity(SHORT capacity) = 0;
    // From now on `member` fails with DISP_E_EXCEPTION and an EXCEPINFO whose
    // scode is `failure` and whose description is "Trend chart member <dispid>
    // failed"; S_OK as `failure` makes it work again.
    virtual HRESULT FailMember(DISPID member, HRESULT failure) = 0;

protected:
    ~ITrendChartRecord() = default;
};
KR70_INTERFACE_ID(ITrendChartRecord, "3F6A2C10-9D4B-4E7A-8C21-5B7E0D1A9F31")

inline constexpr CLSID CLSID_TrendChart = MakeGuid("C9FE01C2-2746-479B-96AB-E0BE9931B018");
