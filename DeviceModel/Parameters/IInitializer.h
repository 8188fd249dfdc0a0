// One piece of the device description that fills the device model (the
// parameter dictionary, the command table, the transfer orders, methods,
// menus). The device model creates each initializer with its targets, runs
// Initialize once and deletes it.
#pragma once

class IInitializer
{
public:
    virtual ~IInitializer() = default;
    virtual void Initialize() = 0;
};
