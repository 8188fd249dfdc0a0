// The device model's part of the data set.
//
// Lives on: the frame's thread (saving and loading).
#pragma once

class IPersistence;

class IPersistenceService
{
public:
    virtual ~IPersistenceService() = default;

    // The device model's persistent object (owned by the service), or null.
    virtual IPersistence* GetPersistence() = 0;
};
