// What a piece of test code throws. Header-only.
#pragma once

#include "Framework/BaseException.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace testsupport
{

// Runs `action` and returns the framework exception it throws; fails the
// test when it throws nothing or something else.
template <class Action>
CBaseException CatchBaseException(Action action)
{
    try
    {
        action();
    }
    catch (const CBaseException& caught)
    {
        return caught;
    }
    catch (...)
    {
        ADD_FAILURE() << "a different exception was thrown";
        return CBaseException();
    }
    ADD_FAILURE() << "no exception was thrown";
    return CBaseException();
}

// The code of the framework exception `action` throws (0 when it throws
// none); the exception itself goes to `caught` when given.
template <class Action>
WORD FailureCode(Action action, CBaseException* caught = nullptr)
{
    try
    {
        action();
    }
    catch (const CBaseException& failure)
    {
        if (caught)
            *caught = failure;
        return failure.GetErrorCode();
    }
    return 0;
}

// The what-text of the standard exception `action` throws ("" when none).
template <class Action>
std::string StandardErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return std::string();
}

} // namespace testsupport
