// Interfaces and ids of the test COM server library (TestServer.cpp), shared
// with the tests that load it through the COM runtime.
#pragma once

#include "Platform/Unknwn.h"

// What the library has seen, module-wide (all objects of all its classes).
struct TestServerStats
{
    LONG finalConstructs;
    LONG finalReleases;
    LONG destructions;
    LONG referencesDuringFinalConstruct; // of the last plain object constructed
};

struct ITestCounter : IUnknown
{
    virtual HRESULT Increment(LONG* value) = 0;
    virtual HRESULT GetStats(TestServerStats* stats) = 0;

protected:
    ~ITestCounter() = default;
};
KR70_INTERFACE_ID(ITestCounter, "5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E01")

// A dual interface: its IDispatch half answers E_NOTIMPL.
struct ITestDual : IDispatch
{
    virtual HRESULT Twice(LONG value, LONG* result) = 0;

protected:
    ~ITestDual() = default;
};
KR70_INTERFACE_ID(ITestDual, "5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E02")

inline constexpr CLSID CLSID_TestCounter = MakeGuid("5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10");
inline constexpr CLSID CLSID_TestFailing = MakeGuid("5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E11");
inline constexpr GUID LIBID_TestServerLib = MakeGuid("5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E20");
inline constexpr OLECHAR TestServerAppId[] = u"{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E30}";

// What FinalConstruct of the failing class answers.
inline constexpr HRESULT TEST_E_FINALCONSTRUCT = MAKE_HRESULT(1, FACILITY_ITF, 0x0301);
