// Caching of the frame's communication interface on one thread, so that a
// series of HART exchanges from that thread does not fetch it anew each time.
//
// Lives on: both operations run on the thread that is to use the cached
// interface (the DTM worker: requests 6 and 7).
#pragma once

class IOptimizable
{
public:
    virtual ~IOptimizable() = default;

    // Fetches and caches the frame's communication interface for the calling
    // thread and remembers the thread.
    virtual void StartOptimization() = 0;
    // Releases the cached interface (failures swallowed) and forgets the thread.
    virtual void StopOptimization() = 0;
};
