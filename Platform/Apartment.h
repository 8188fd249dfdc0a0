// COM apartments.
//
// CoInitialize makes the calling thread a single-threaded apartment: it gets
// a message queue and a hidden apartment window, through which calls made on
// its objects from other apartments (Platform/Git.h) reach it; they run when
// the thread pumps messages. CoInitializeEx(COINIT_MULTITHREADED) puts the
// thread in the multithreaded apartment, whose objects are called directly.
//
// Closing an apartment (the last CoUninitialize, or the end of its thread)
// disconnects it: calls still queued to it and later calls through proxies of
// its objects fail with RPC_E_DISCONNECTED, and the references held for other
// apartments are released (on the owner thread).
#pragma once

#include "Platform/WinTypes.h"

enum COINIT : DWORD
{
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

// S_OK for the first initialization of the thread, S_FALSE for a nested one,
// RPC_E_CHANGED_MODE for another apartment kind than the thread's current
// one, E_INVALIDARG for a non-null reserved argument.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Balances one successful CoInitialize(Ex); the last one closes the apartment.
// Without a matching initialization it does nothing.
void CoUninitialize();

// True while the calling thread is a single-threaded apartment.
bool Kr70IsApartmentThread() noexcept;
