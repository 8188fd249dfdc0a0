// The memory registry of the device model: its parameter memories under
// numbers (1 "OfflineParameters", 2 "OnlineParameters"; the controls' UI kind
// is the number of the memory they work on), the current memory, and the
// lock that guards the memories' buffers (CValuesLock, taken through a
// CValuesGuard only). The registry is an
// IVirtualMemory as well (forwarding to the current memory).
//
// Lives on: any thread. The values lock is re-entrant; the registry takes
// it itself only in IsMemoryModified.
//
// Failure behaviour: SelectMemoryById, SelectMemory, GetMemoryById and
// GetCurrentMemoryId throw a std::exception whose text is the translated
// "UNKNOWN_VIRTUAL_MEMORY" when nothing matches; the current memory is unchanged.
#pragma once

#include "Dtm/DeviceModel/ValuesLock.h"
#include "Platform/WinTypes.h"

class IVirtualMemory;

class IParameters
{
public:
    virtual ~IParameters() = default;

    // False when the number is taken; otherwise registers (without selecting),
    // tells the memory its registry and number, and answers true.
    virtual bool RegisterMemory(IVirtualMemory* memory, ULONG number) = 0;
    virtual IVirtualMemory* SelectMemoryById(ULONG number) = 0;
    // Selects the first registered memory (ascending number) with the same name.
    virtual void SelectMemory(IVirtualMemory* memory) = 0;
    // The memory (not owned by the registry), without selecting it.
    virtual IVirtualMemory* GetMemoryById(ULONG number) = 0;
    // Null before the first selection.
    virtual IVirtualMemory* GetCurrentMemory() = 0;
    // The number of the first registered memory named like the current one.
    virtual ULONG GetCurrentMemoryId() = 0;
    // The values lock (never null), taken through a CValuesGuard.
    virtual CValuesLock* ValuesLock() = 0;
    // Under the lock: the memory's IParameterBufferAdministration::IsModified.
    virtual bool IsMemoryModified(ULONG number) = 0;
};
