// Inert device-method doubles for tests that need only a few answers of the
// operations runner or of a method: every operation does nothing and answers
// false, null or an empty text; a test overrides what it looks at.
#pragma once

#include "DeviceModel/Methods/IMethod.h"
#include "Dtm/DeviceModel/IOperations.h"

namespace testsupport
{

class OperationsStub : public IOperations
{
public:
    bool ExecuteMethod(ULONG, const _bstr_t&) override { return true; }
    bool ExecuteMethodByName(const _bstr_t&, const _bstr_t&) override { return true; }
    bool CancelMethod() override { return false; }
    bool CanCancel() override { return true; }
    bool MethodResponse(const _bstr_t&) override { return false; }
    IMethod* GetMethod(ULONG) override { return nullptr; }
    IMethod* GetMethodByName(const _bstr_t&) override { return nullptr; }
    bool IsMethodRunning() override { return false; }
};

class MethodStub : public IMethod
{
public:
    _bstr_t Execute(const _bstr_t&, IMethod*) override { return _bstr_t(u""); }
    void Cancel() override {}
    IMethod* GetCallingMethod() override { return nullptr; }
    IMethod* GetRunningAbortMethod() override { return nullptr; }
    void SetResponse(const _bstr_t&) override {}
    ULONG GetId() override { return 0; }
    _bstr_t GetName() override { return _bstr_t(u""); }
    _bstr_t GetLabel() override { return _bstr_t(u""); }
    void SetLabel(const _bstr_t&) override {}
    _bstr_t GetHelp() override { return _bstr_t(u""); }
    void SetHelp(const _bstr_t&) override {}
    int AddAbortMethod(IMethod*) override { return 0; }
    bool HasAbortMethods() override { return false; }
    bool GetCustomFlag() override { return true; }
    void SetCustomFlag(bool) override {}
    _bstr_t GetCallerProgId() override { return _bstr_t(u""); }
    bool IsRunAsAbortMethod() override { return false; }
    void SetRunAsAbortMethod(bool) override {}
};

} // namespace testsupport
