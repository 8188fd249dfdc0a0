// A module outside the DTM library, built as the control libraries are:
// against the framework's header only, with hidden visibility, its
// IBaseExceptionAdapter members bound to the DTM library's exports. It throws
// an adapter of its own, and catches adapters that other modules throw.
#include "Framework/IBaseExceptionAdapter.h"

#include <exception>

namespace
{
class CModuleFailure final : public IBaseExceptionAdapter
{
public:
    CModuleFailure(WORD code, const WCHAR* position, const WCHAR* description)
        : m_code(code), m_position(position), m_description(description)
    {
    }
    WORD GetErrorCode() const override { return m_code; }
    _bstr_t GetPosition() const override { return m_position; }
    _bstr_t GetDescription() const override { return m_description; }

private:
    WORD m_code;
    _bstr_t m_position;
    _bstr_t m_description;
};
} // namespace

extern "C" __attribute__((visibility("default"))) void Kr70ModuleThrowAdapter(WORD code, const WCHAR* position,
                                                                                const WCHAR* description)
{
    throw CModuleFailure(code, position, description);
}

// Runs `raise` and answers the code of the adapter it threw, -1 for any other
// exception and 0 when nothing was thrown.
extern "C" __attribute__((visibility("default"))) int Kr70ModuleCatchAdapter(void (*raise)())
{
    try
    {
        raise();
    }
    catch (const IBaseExceptionAdapter& failure)
    {
        return failure.GetErrorCode();
    }
    catch (...)
    {
        return -1;
    }
    return 0;
}
