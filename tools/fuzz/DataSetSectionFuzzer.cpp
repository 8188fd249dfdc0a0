// libFuzzer target: the device model's section of the data set, read by the
// persistence service into the transmitter's two memories (arbitrary text in
// UTF-8 in place of the section that the frame's data set holds).
//
// Checks (a violation aborts with "kr70fuzz: DataSetSection: <what>"): only
// the framework exception leaves the read; a refused section leaves every
// byte of both memories and of the offline edit copy as it was; an accepted
// one replaces both memories whole, with buffers of the memories' own length,
// the edit copy equal to the offline data and the data set not dirty.
#include "DeviceModelFuzzModel.h"

#include "Framework/BaseException.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[noreturn]] void Violated(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: DataSetSection: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    _bstr_t text;
    if (!kr70fuzz::TextOfInput(data, size, text))
        return 0; // not UTF-8: no text the frame's stream could carry
    static kr70fuzz::DeviceModelSide model;
    bool refused = false;
    try
    {
        model.persistence.GetPersistence()->ReadFromXML(text);
    }
    catch (const CBaseException&)
    {
        refused = true;
    }
    catch (...)
    {
        Violated("another exception than the framework's left the read");
    }
    if (refused)
    {
        if (!model.AtStart())
            Violated("a refused section changed a memory");
        return 0;
    }
    using Side = kr70fuzz::DeviceModelSide;
    if (Side::Bytes(model.online.GetBuffer(false)).size() != model.onlineStart.size() ||
        Side::Bytes(model.offline.GetBuffer(false)).size() != model.offlineStart.size())
        Violated("an accepted section changed a memory's length");
    if (Side::Bytes(model.offline.GetBuffer(true)) != Side::Bytes(model.offline.GetBuffer(false)))
        Violated("the offline edit copy differs from the loaded offline data");
    if (model.persistence.GetPersistence()->IsDirty())
        Violated("the data set is dirty after a load");
    model.Restore();
    return 0;
}
