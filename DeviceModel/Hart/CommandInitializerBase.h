// The base of the device description's command initializer: it holds the
// command store and the command selector it fills (not owned), set by its
// constructor. The generated command table derives from it; the module that
// knows both hands it to the device model, which runs it once after the
// parameter dictionaries.
//
// Lives on: the initializing thread (the frame's thread); no lock.
#pragma once

#include "DeviceModel/Parameters/IInitializer.h"

class CCommandSelector;
class CCommandStore;

class CCommandInitializerBase : public IInitializer
{
public:
    CCommandInitializerBase(CCommandStore* commandStore, CCommandSelector* commandSelector)
        : m_pCommandStore(commandStore), m_pCommandSelector(commandSelector) {}

protected:
    CCommandStore* m_pCommandStore;
    CCommandSelector* m_pCommandSelector;
};
