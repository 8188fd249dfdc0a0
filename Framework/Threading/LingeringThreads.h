// Threads of the library that may run on for a bounded while after the
// object that started them is gone (the communication thread keeps its
// apartment until the frame has released its sink): their handles are kept
// here until they have ended, and the library's DllCanUnloadNow answers
// S_FALSE meanwhile, so that a frame, which unloads a library only on S_OK,
// never unloads it under such a thread.
//
// Lives on: any thread; the list is locked.
#pragma once

#include "Platform/WinTypes.h"

#include <cstddef>

namespace Threading
{

// Takes over the handle of a thread that may still run the library's code;
// it is closed once the thread has ended.
void KeepUntilEnded(HANDLE hThread);

// How many of those threads still run; the handles of the ended ones are
// closed. A thread counts as ended once its handle is signalled, which the
// platform does after the thread's routine (the library's code) has returned.
std::size_t RunningLingeringThreads();

} // namespace Threading
