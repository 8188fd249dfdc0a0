// The libFuzzer targets of the DTM object, one executable each: the harness
// function that a target runs on its input is KR70_FUZZ_ENTRY, named per
// target in CMakeLists.txt (DtmFuzzHarness.h describes each: the DTM's state,
// the input and the checks).
#include "DtmFuzzHarness.h"

#ifndef KR70_FUZZ_ENTRY
#error "KR70_FUZZ_ENTRY names the harness function the target runs"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kr70fuzz::PrepareProcess(&kr70fuzz::KR70_FUZZ_ENTRY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70fuzz::KR70_FUZZ_ENTRY(data, size);
    return 0;
}
