// Writes the seeds of the fuzz targets DataSetSection and ImportVariables:
// the transmitter's data-set section as the persistence service saves it
// (start values, and values changed in both memories), and parameter
// documents whose exported variables the export service wrote, made
// writable (writeAccess "1"), once as written and once with changed values.
//
//   kr70-fuzz-devicemodel-seeds <DataSetSection folder> <ImportVariables folder>
#include "DeviceModelFuzzModel.h"

#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Dtm/CoreImpl/ExportDocument.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Platform/WideText.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// Binary mode keeps the text's bytes as they are, with no line-end translation. A file of the same
// name is replaced.
void Write(const std::string& folder, const std::string& name, const std::string& text)
{
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

// The cast picks the wide conversion of _bstr_t, which also converts to a narrow string.
std::string Utf8(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not matched again: "a" to "aa" turns "ab" into "aab" and ends. The searched text must not be
// empty, as that matches at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Each call starts from a new document with an empty DtmDevice, so the second export carries
// nothing over from the first.
std::string ExportedDocument(kr70fuzz::DeviceModelSide& model)
{
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                         u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice/></FDT>"));
    CExportDocument section(document);
    model.exports.ExportVariables(section);
    std::string xml = Utf8(document.GetDocument()->Getxml());
    // Both quote styles are replaced, so the result does not depend on which one the serializer
    // writes.
    ReplaceAll(xml, "writeAccess=\"0\"", "writeAccess=\"1\"");
    ReplaceAll(xml, "writeAccess='0'", "writeAccess='1'");
    return xml;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <DataSetSection folder> <ImportVariables folder>\n", argv[0]);
        return 2;
    }
    kr70fuzz::DeviceModelSide model;
    // Both start-value files must be written before the edits below, because the same model is
    // changed in place.
    Write(argv[1], "start-values.xml", Utf8(model.persistence.GetPersistence()->WriteToXML()));
    Write(argv[2], "start-values.xml", ExportedDocument(model));

    _bstr_t error;
    model.online.GetPrimitiveParameter(21)->SetFromEngineeringValue(_bstr_t(u"2.5"), error);
    model.online.GetPrimitiveParameter(30)->SetFromEngineeringValue(_bstr_t(u"HELLO"), error);
    // Parameter 30 is not in this list, so HELLO is set in the online memory only. Parameter 21 is
    // copied as 2.5, then set to 4.75 below, so the two memories differ there.
    for (ULONG id : {14u, 21u, 35u, 96u, 32u})
    {
        auto* offline = model.offline.GetPrimitiveParameter(id);
        auto* online = model.online.GetPrimitiveParameter(id);
        offline->SetFromEngineeringValue(online->GetEngineeringValue(), error);
    }
    model.offline.GetPrimitiveParameter(21)->SetFromEngineeringValue(_bstr_t(u"4.75"), error);
    model.offline.GetPrimitiveParameter(96)->SetFromEngineeringValue(_bstr_t(u"Long tag of PT-101"), error);
    model.offline.GetPrimitiveParameter(32)->SetFromEngineeringValue(_bstr_t(u"2024-03-05"), error);
    // The constructor opened an edit on the offline memory, so its new values are committed before
    // the section is saved.
    model.offline.GetBufferAdministration()->CommitWholeWorkingCopy();
    Write(argv[1], "changed-values.xml", Utf8(model.persistence.GetPersistence()->WriteToXML()));
    Write(argv[2], "changed-values.xml", ExportedDocument(model));
    return 0;
}
