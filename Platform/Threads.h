// Threads, waitable objects and critical sections.
//
// Kernel objects are reached through HANDLEs: events (manual and automatic
// reset), mutexes (recursive; a mutex whose owner thread ended is handed to
// the next waiter with WAIT_ABANDONED_0 + index) and threads (signalled when
// the thread has ended). Every timed wait reads the clock of Platform/Clock.h.
// All functions are thread-safe. Named objects are not supported: a name
// makes the creation fail (null handle).
#pragma once

#include "Platform/Clock.h"
#include "Platform/ThreadSafety.h"
#include "Platform/WinTypes.h"

#include <cstdint>

// Calling-convention markers of the Windows-shaped signatures; no meaning here.
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef __stdcall
#define __stdcall
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 258u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64u;
constexpr DWORD STILL_ACTIVE = 259u;


// ---- Events and mutexes ----------------------------------------------------------------------
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) noexcept;
BOOL SetEvent(HANDLE event) noexcept;
BOOL ResetEvent(HANDLE event) noexcept;

// A recursive mutex; `initialOwner` makes the calling thread its owner.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) noexcept;
// FALSE when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex) noexcept;

// Closes any handle of this header. Closing a thread handle detaches the
// thread; an object stays alive while a wait still uses it.
BOOL CloseHandle(HANDLE handle) noexcept;

// ---- Waits -----------------------------------------------------------------------------------
// WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED (unknown handle).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept;

// Wait-any: the lowest signalled index wins, WAIT_OBJECT_0 + i (or
// WAIT_ABANDONED_0 + i for an abandoned mutex); only that object is taken.
// Wait-all: all objects are taken at once when all are signalled; the result
// is WAIT_OBJECT_0, or WAIT_ABANDONED_0 + the first abandoned index.
// WAIT_FAILED for 0 or more than MAXIMUM_WAIT_OBJECTS handles, an unknown
// handle, or a handle given twice to a wait-all.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) noexcept;

// Sleep(0) yields the processor; other times wait on the installed clock.
void Sleep(DWORD milliseconds) noexcept;

// ---- Threads ---------------------------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);

// Starts `start(argument)` at once on a new thread and returns a waitable
// handle (0 when no thread could be created); `*threadId` receives the
// thread's id (the numbering of GetCurrentThreadId). The routine's result is
// the thread's exit code. Only `initFlags` 0 is supported (others fail).
// When the routine returns, the thread's windows are destroyed (without
// messages), its apartment is closed if it was left open, and the mutexes it
// still owns become abandoned; then its handle is signalled.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                              unsigned initFlags, unsigned* threadId) noexcept;
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID argument, DWORD creationFlags, DWORD* threadId) noexcept;
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept;

// ---- Critical sections -----------------------------------------------------------------------
// Re-entrant: the owning thread may enter again and leaves as often as it
// entered. Initialize before use and delete after the last use.
// A capability for Clang's thread-safety analysis (Platform/ThreadSafety.h).
struct Kr70CriticalSectionImpl;
struct KR70_CAPABILITY("critical section") CRITICAL_SECTION
{
    Kr70CriticalSectionImpl* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section) noexcept;
void DeleteCriticalSection(CRITICAL_SECTION* section) noexcept;
void EnterCriticalSection(CRITICAL_SECTION* section) noexcept;
void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept;
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) noexcept;
