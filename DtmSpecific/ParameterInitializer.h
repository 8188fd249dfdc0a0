// CParameterInitializer: the KR70 parameter dictionary built into one
// parameter memory. It walks the dictionary tables (DictionaryTable.h) in
// their order: the 145 primitive parameters with their entries, formats,
// defaults, start values, keys, units, ranges, factors, flags and handling,
// then the unit relations, the collections, the index arrays and the method
// actions. With common services the factory enters every name in the name
// lookup (the online memory); without them (the offline memory) it enters
// none. What describes a parameter rather than its value (texts, entries,
// formats, default, range, factor) is taken from the process's shared
// description (SharedDescription.h) instead of being made anew per memory.
//
// What the walk gives every memory alike is found once per process by the
// walk itself over a memory of its own: the bytes of the values after the
// resets to the defaults, written into each memory's main buffer as one block
// (the resets notify nobody: no parameter has a relation yet), and the size
// of the dictionary's objects, made in one room the memory owns
// (ParameterFactory.h). A memory with an open edit, or whose buffer has the
// other byte order, takes its resets one by one. The main buffer grows once,
// to the size it ends with.
//
// The device model runs it through the HART parameter initializer, once per
// memory: the standard HART parameters first, then this dictionary inside
// CParameterInitializerCustom (which then evaluates the memory's relations);
// TransmitterParameterInitializer names that combination.
//
// Lives on: the thread that initializes the device model; no lock.
//
// Failure behaviour: never throws. A failure stops the dictionary where it
// happened, is logged at error level (see InitializerFailure.h) and the
// parameters built before it stay in the memory, with the values their resets
// gave. A failure of the once-per-process walk is not seen: each memory then
// resets one by one and fails where the walk failed.
#pragma once

#include "DeviceModel/Parameters/InitializerBases.h"
#include "DeviceModel/Hart/StandardHartParameterInitializer.h"

class CParameterInitializer : public CParameterInitializerBase
{
public:
    // The memory and the services are not owned; services may be null. The
    // custom data is the device model's operations runner (IOperations*); it
    // is only handed to edit actions, which this dictionary does not set.
    CParameterInitializer(IVirtualMemory* memory, ICommonServices* commonServices, void* customData)
        : CParameterInitializerBase(memory, commonServices, customData) {}

    void Initialize() override;

private:
    void Build();
};

// The dictionary as the device model runs it on one memory (memory, common
// services or null, operations runner): the standard HART parameters, the
// dictionary, then the evaluation of the memory's relations.
using TransmitterParameterInitializer = CHARTParameterInitializer<CParameterInitializer>;
