// Message pumping for apartment threads that must wait: a pump that serves the
// calling thread's posted and sent messages but drops keyboard and mouse
// input, and waits that keep serving messages until their objects are
// signalled. The frame's thread waits this way for the DTM worker (release,
// documentation) so that the worker's calls into the frame's apartment get
// through; the communication provider's response mailbox waits this way too.
//
// WM_QUIT is never dispatched: a quit that arrives while pumping is taken out
// of the queue and posted again when the pump (or the whole wait) returns, so
// that the thread's own message loop still sees it and ends.
#pragma once

#include "Platform/Messages.h"
#include "Platform/Threads.h"

namespace Threading
{

// Serves every message waiting in the calling thread's queue until none is
// left; keyboard (0x0100-0x0108) and mouse (0x0200-0x020D) input is removed
// and dropped. Returns 0.
int PumpMessages();

// MsgWaitForMultipleObjects over `handles` that serves the thread's messages
// whenever some arrive, until an object is signalled (the result of the
// system wait: an object index, an abandoned index or WAIT_FAILED) or the time
// is up (WAIT_TIMEOUT). `milliseconds` may be INFINITE.
DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// The same wait under the name the communication response mailbox uses.
DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// True exactly when the pumping wait on the one handle ends with
// WAIT_OBJECT_0 (an abandoned mutex, a time-out or a failure give false).
bool WaitForObjectWithMessageLoop(const HANDLE* pHandle, DWORD milliseconds);

} // namespace Threading
