// Support of the window framework: the object whose window is being created
// on the calling thread, and generated class names.
#include "Platform/AtlWin.h"

#include <atomic>
#include <string>

namespace
{

thread_local void* t_windowObjectInCreation = nullptr;

} // namespace

void Kr70SetWindowObjectInCreation(void* object) noexcept
{
    t_windowObjectInCreation = object;
}

void* Kr70TakeWindowObjectInCreation() noexcept
{
    void* object = t_windowObjectInCreation;
    t_windowObjectInCreation = nullptr;
    return object;
}

// The text stays valid until the calling thread's next call; RegisterClassExW copies it.
LPCWSTR Kr70GenerateWindowClassName() noexcept
{
    static std::atomic<unsigned> counter{0};
    thread_local std::u16string name;
    const std::string number = std::to_string(++counter);
    name = u"Kr70Wnd:";
    name.append(number.begin(), number.end());
    return name.c_str();
}
