// IOnlineValues: the online values as a completed transfer leaves them: the
// device holds the data set's values, so do the online values and the
// device's values noted for the writes that wait; a value the user set and
// whose write waits keeps showing. COnlineWrites implements it.
//
// Lock: the values' lock (the parameter registry's), taken inside.
// Lives on: the DTM worker (a transfer's end), the frame's thread (tests).
#pragma once

class IOnlineValues
{
public:
    virtual ~IOnlineValues() = default;

    virtual void FromTheDataSet() = 0;
};
