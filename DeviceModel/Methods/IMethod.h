// A device method as the operations runner, other methods and the
// user-interface description see it: one run on the calling thread, cancel
// and page answers from other threads, its abort-method list and its keys.
//
// Lives on: Execute, the abort-method list and the setters run on the thread
// that runs the method (the DTM worker); Cancel and SetResponse come from
// the frame's thread or the shutdown thread while a run is under way.
#pragma once

#include "DeviceModel/UI/IMethodLookup.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IMethod : public IMethodKeys
{
public:
    virtual ~IMethod() = default;

    // One run; its pages go to the control registered under the caller ProgID
    // (the calling method's when one is given), to every control when it is
    // empty. Returns the body's result text. The body's failures never leave.
    virtual _bstr_t Execute(const _bstr_t& callerProgId, IMethod* callingMethod) = 0;
    // Ends the page the run waits on, and every later page wait of the run
    // (also those of its abort methods); returns at once.
    virtual void Cancel() = 0;
    virtual IMethod* GetCallingMethod() = 0;
    virtual IMethod* GetRunningAbortMethod() = 0;
    // Hands a page answer (the whole page document) to the waiting page: the
    // running abort method's, else the method's own.
    virtual void SetResponse(const _bstr_t& answer) = 0;
    virtual ULONG GetId() = 0;
    virtual _bstr_t GetName() = 0;
    // Text keys of the method's label (also the title of its pages) and help
    // (GetLabel, GetHelp: IMethodKeys).
    virtual void SetLabel(const _bstr_t& label) = 0;
    virtual void SetHelp(const _bstr_t& help) = 0;
    // 0 when added, 3 when the list already holds 20 methods (nothing added).
    virtual int AddAbortMethod(IMethod* method) = 0;
    virtual bool HasAbortMethods() = 0;
    // Whether a generated view shows the method as a button (GetCustomFlag: IMethodKeys).
    virtual void SetCustomFlag(bool flag) = 0;
    virtual _bstr_t GetCallerProgId() = 0;
    // One-shot: set by a parent before it runs this method from its abort list.
    virtual bool IsRunAsAbortMethod() = 0;
    virtual void SetRunAsAbortMethod(bool flag) = 0;
};
