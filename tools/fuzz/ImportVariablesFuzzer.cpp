// libFuzzer target: the exported variables of a parameter document that the
// frame applies (IDtmParameter::SetParameters), read by the HART export
// service into the transmitter's online memory (arbitrary text in UTF-8 in
// place of the document).
//
// Checks (a violation aborts with "kr70fuzz: ImportVariables: <what>"): the
// import lets no exception out; a parameter that the service does not export
// keeps its value; the memories keep their lengths and the offline memory
// (the data set) is not touched.
#include "DeviceModelFuzzModel.h"

#include "Dtm/CoreImpl/ExportDocument.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/DeviceModel/IParameter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

namespace
{
[[noreturn]] void Violated(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: ImportVariables: %s\n", what);
    std::abort();
}

// The values of the parameters that are not exported and that no exported
// parameter's change touches (the pressure unit's related values are
// shown in its unit).
std::vector<std::pair<ULONG, std::u16string>> Untouchable(kr70fuzz::DeviceModelSide& model)
{
    static std::vector<ULONG> ids;
    if (ids.empty())
    {
        const auto& exported = kr70fuzz::DeviceModelSide::ExportedIds();
        for (ULONG id : model.online.GetReadableParameterIds())
            if (std::find(exported.begin(), exported.end(), id) == exported.end() && id < 14)
                ids.push_back(id);
    }
    std::vector<std::pair<ULONG, std::u16string>> values;
    for (ULONG id : ids)
        values.emplace_back(id, static_cast<const char16_t*>(model.online.GetParameter(id)->GetEngineeringValue()));
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kr70fuzz::DeviceModelSide model;
    _bstr_t text;
    if (!kr70fuzz::TextOfInput(data, size, text))
        return 0;
    CDTMParameterDocumentImpl document;
    try
    {
        document.Initialize(nullptr, text);
    }
    catch (...)
    {
        return 0; // no document: the DTM refuses it before the import
    }
    const auto before = Untouchable(model);
    try
    {
        CExportDocument section(document);
        model.exports.ImportVariables(section);
    }
    catch (...)
    {
        Violated("an exception left the import");
    }
    if (Untouchable(model) != before)
        Violated("a parameter that is not exported changed");
    using Side = kr70fuzz::DeviceModelSide;
    if (Side::Bytes(model.online.GetBuffer(false)).size() != model.onlineStart.size())
        Violated("the online memory changed its length");
    if (Side::Bytes(model.offline.GetBuffer(false)) != model.offlineStart)
        Violated("the import changed the data set");
    model.Restore();
    return 0;
}
