// Module file names: which file a loaded library (or the program) came from.
//
// A module handle is any address inside a loaded library or the program, as
// CAtlModule::GetModuleInstance hands it out (AtlModule.h); the null handle
// stands for the program itself. GetModuleHandleW(nullptr) answers a handle
// of the program. Paths are the file system's own (full, symbolic links
// resolved), as UTF-16.
//
// Failure behaviour follows the Windows functions of the same names: the
// result tells success, the calling thread's last error (GetLastError) tells
// why:
//   GetModuleFileNameW  0 and ERROR_MOD_NOT_FOUND for an address that lies in
//                       no loaded file, ERROR_INVALID_PARAMETER for a null
//                       buffer with a non-zero size; a path that does not fit
//                       is cut to size - 1 units plus the terminator, the
//                       result is `size` and the last error
//                       ERROR_INSUFFICIENT_BUFFER (size 0: nothing is written,
//                       result 0); a path that fits gives its length without
//                       the terminator and ERROR_SUCCESS.
//   GetModuleHandleW    a named module is not looked up: null and
//                       ERROR_MOD_NOT_FOUND.
//
// Thread-safe; the last error is per thread.
#pragma once

#include "Platform/WinTypes.h"

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// The calling thread's last error, as the functions above left it.
DWORD GetLastError();
void SetLastError(DWORD error);
