// IBaseExceptionAdapter: the exported abstract exception through which
// modules outside the DTM library throw failures that the framework's catch
// chain understands (it catches the adapter by reference and takes over its
// code and description). Nothing in the library derives from it.
//
// The constructors, destructor and assignment are defined out of line and the
// class has default visibility, so a module built against this header can
// derive from it and throw it, and the library's handlers recognise the type
// across the module boundary.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class __attribute__((visibility("default"))) IBaseExceptionAdapter
{
public:
    IBaseExceptionAdapter();
    IBaseExceptionAdapter(const IBaseExceptionAdapter& other);
    IBaseExceptionAdapter& operator=(const IBaseExceptionAdapter& other);
    virtual ~IBaseExceptionAdapter();

    virtual WORD GetErrorCode() const = 0;       // framework error code (512-583 for the built-in texts)
    virtual _bstr_t GetPosition() const = 0;     // position text of the raising module
    virtual _bstr_t GetDescription() const = 0;  // technical details
};
