// The DTM library's boundary as the control libraries see it: the library
// exports its COM entry points and the exception adapter, nothing else of the
// framework; an adapter thrown in one module is caught by reference in
// another. This program and the module it loads are both built against the
// framework's header only and bound to the DTM library's exports, as the
// controls are.
#include "Framework/IBaseExceptionAdapter.h"

#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

namespace
{
std::string Narrow(const _bstr_t& text)
{
    const char* utf8 = static_cast<const char*>(text);
    return utf8 ? utf8 : "";
}

class CProgramFailure final : public IBaseExceptionAdapter
{
public:
    explicit CProgramFailure(WORD code) : m_code(code) {}
    WORD GetErrorCode() const override { return m_code; }
    _bstr_t GetPosition() const override { return _bstr_t(u"CProgram::Run"); }
    _bstr_t GetDescription() const override { return _bstr_t(u""); }

private:
    WORD m_code;
};

void ThrowFromProgram() { throw CProgramFailure(583); }
void ThrowSomethingElse() { throw 7; }
void ThrowNothing() {}

class LibraryBoundary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dtm = dlopen(KR70_DTM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, m_dtm) << "the program is linked against the DTM library";
        m_module = dlopen(KR70_ADAPTER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_module) << dlerror();
    }
    void TearDown() override
    {
        if (m_module != nullptr)
            dlclose(m_module);
        if (m_dtm != nullptr)
            dlclose(m_dtm);
    }
    template <class F>
    F* ModuleFunction(const char* name)
    {
        return reinterpret_cast<F*>(dlsym(m_module, name));
    }

    void* m_dtm = nullptr;
    void* m_module = nullptr;
};
} // namespace

TEST_F(LibraryBoundary, ExportsTheComEntryPointsAndTheExceptionAdapterOnly)
{
    const char* const exported[] = {
        "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
        "_ZN21IBaseExceptionAdapterC1Ev",          // default constructor
        "_ZN21IBaseExceptionAdapterC1ERKS_",       // copy constructor
        "_ZN21IBaseExceptionAdapteraSERKS_",       // copy assignment
        "_ZN21IBaseExceptionAdapterD1Ev",          // destructor
        "_ZTV21IBaseExceptionAdapter",             // virtual table
        "_ZTI21IBaseExceptionAdapter",             // type information
    };
    for (const char* name : exported)
        EXPECT_NE(nullptr, dlsym(m_dtm, name)) << name;
    // The library's own framework objects stay its own.
    const char* const local[] = {"_Z9GetLoggerv", "_Z18GetLanguageSupportv", "_ZN14CBaseExceptionC1Ev"};
    for (const char* name : local)
        EXPECT_EQ(nullptr, dlsym(m_dtm, name)) << name;
}

TEST_F(LibraryBoundary, AdapterThrownInOneModuleIsCaughtByReferenceInAnother)
{
    using Throw = void(WORD, const WCHAR*, const WCHAR*);
    Throw* moduleThrow = ModuleFunction<Throw>("Kr70ModuleThrowAdapter");
    ASSERT_NE(nullptr, moduleThrow);
    try
    {
        moduleThrow(525, u"CModule::Apply (.\\Module.cpp:12)", u"IDtm::Config [State:Up]");
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const IBaseExceptionAdapter& failure)
    {
        EXPECT_EQ(525, failure.GetErrorCode());
        EXPECT_EQ("CModule::Apply (.\\Module.cpp:12)", Narrow(failure.GetPosition()));
        EXPECT_EQ("IDtm::Config [State:Up]", Narrow(failure.GetDescription()));
    }
    catch (...)
    {
        ADD_FAILURE() << "the adapter was not recognised";
    }

    // The other way round: the module catches what this program throws.
    using Catch = int(void (*)());
    Catch* moduleCatch = ModuleFunction<Catch>("Kr70ModuleCatchAdapter");
    ASSERT_NE(nullptr, moduleCatch);
    EXPECT_EQ(583, moduleCatch(&ThrowFromProgram));
    EXPECT_EQ(-1, moduleCatch(&ThrowSomethingElse));
    EXPECT_EQ(0, moduleCatch(&ThrowNothing));
}
