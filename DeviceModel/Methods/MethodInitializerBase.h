// The base of the device description's method initializer: it holds the
// HART method environment whose method store it fills (not owned), set by
// its constructor. The generated method table derives from it; the module
// that knows both hands it to the device model.
//
// Lives on: the initializing thread (the frame's thread); no lock.
#pragma once

#include "DeviceModel/Parameters/IInitializer.h"

class CHARTMethodEnvironment;

class CMethodInitializerBase : public IInitializer
{
public:
    explicit CMethodInitializerBase(CHARTMethodEnvironment* environment) : m_pEnvironment(environment) {}

protected:
    CHARTMethodEnvironment* m_pEnvironment;
};
