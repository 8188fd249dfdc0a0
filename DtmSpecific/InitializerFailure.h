// The common ending of the transmitter description's initializers: each runs
// its whole body under one capturing guard (KR70_CATCH_CAPTURE with its own
// position) and afterwards hands the captured failure to LogInitializerFailure,
// which writes it to the DTM log at error level with an empty source, the
// position trail, the message and the details. The initializer then returns
// normally, keeping what it built before the failure, so the device model's
// start-up goes on.
//
// Lives on: the thread that initializes the device model.
#pragma once

class CBaseException;

// Writes nothing when the guard caught nothing. Never throws.
void LogInitializerFailure(const CBaseException& failure) noexcept;
