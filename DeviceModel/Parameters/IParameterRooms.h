// A memory that owns blocks in which a parameter factory places the
// parameters it makes (one allocation for a whole dictionary instead of one
// per parameter).
//
// Lives on: the thread that builds the device model.
#pragma once

#include <memory>

class CParameterRoom;

class IParameterRooms
{
public:
    virtual ~IParameterRooms() = default;

    // Keeps the room as long as the memory lives; answers it for the factory.
    virtual CParameterRoom* AdoptRoom(std::unique_ptr<CParameterRoom> room) = 0;
};
