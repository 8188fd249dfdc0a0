// The base of the initializer that creates and registers the device methods
// of a device description into the method store of the environment.
#pragma once

#include "DeviceModel/IInitializer.h"

class CHARTMethodEnvironment;

class CMethodInitializerBase : public IInitializer
{
public:
    explicit CMethodInitializerBase(CHARTMethodEnvironment* environment) : m_pEnvironment(environment) {}

protected:
    CHARTMethodEnvironment* m_pEnvironment;
};
