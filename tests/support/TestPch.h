// The headers that most test sources include, compiled once per build into a
// precompiled header that every test program and test support library of
// tests/ is built with (cmake/Kr70.cmake, kr70_test_pch): GoogleTest and the
// standard library parts that the tests use most. Parsing GoogleTest alone
// costs a test source a few seconds of the build; precompiled, it costs none.
//
// Only third-party and standard headers belong here: a header of our own
// would be seen by every test source whether it includes it or not, and a
// source that forgot an include would still build. Each test source keeps
// including what it uses, so that it builds the same without this header
// (a build with KR70_TEST_PCH=OFF checks that).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>
