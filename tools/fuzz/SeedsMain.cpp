// kr70-fuzz-seeds <load folder> <parameters folder> <config folder> <channel folder>
//
// Writes the starting corpus of the three fuzz targets: the data set that a
// configured DTM saves, and the same bytes with the header's older version
// numbers (which send the reading down the older layouts), the DTM's own
// parameter document and the sample documents of
// tests/data/fdt that the frame hands to SetParameters and Config; for the HART
// channel, the requests a DTM sends (the first byte chooses the request, see
// ChannelFuzzer.cpp; "@REF@" stands for the open connection's reference).
// Existing files of the same name are replaced; other files stay.
#include "DtmFuzzHarness.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef KR70_SOURCE_DIR
#error "KR70_SOURCE_DIR names the source tree (its sample documents)"
#endif

namespace
{
bool Write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Sample(const std::string& name)
{
    std::ifstream in(std::string(KR70_SOURCE_DIR) + "/tests/data/fdt/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The data set with the header's version DWORD replaced (it follows the
// marker's counted string: a DWORD length and 36 UTF-16 units).
std::string WithVersion(std::string dataSet, std::uint32_t version)
{
    constexpr std::size_t kVersionOffset = 4 + 72;
    if (dataSet.size() < kVersionOffset + 4)
        return dataSet;
    for (int i = 0; i < 4; ++i)
        dataSet[kVersionOffset + i] = static_cast<char>((version >> (8 * i)) & 0xFF);
    return dataSet;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s <load folder> <parameters folder> <config folder> <channel folder>\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path load(argv[1]), parameters(argv[2]), config(argv[3]), channel(argv[4]);
    for (const auto& folder : {load, parameters, config, channel})
        std::filesystem::create_directories(folder);

    bool written = true;
    const std::string dataSet = kr70fuzz::SavedDataSet();
    written &= Write(load / "seed-dataset-v4", dataSet);
    for (std::uint32_t version : {1u, 2u, 3u})
        written &= Write(load / ("seed-dataset-v" + std::to_string(version)), WithVersion(dataSet, version));

    written &= Write(parameters / "seed-own-parameters.xml", kr70fuzz::OwnParameterDocument());
    for (const char* name : {"ParameterDocument.xml", "ParameterDocumentImport.xml", "ParameterDocumentMasterSlave.xml"})
        written &= Write(parameters / (std::string("seed-") + name), Sample(name));

    for (const char* name : {"UserInformation.xml", "UserInformationObserver.xml", "UserInformationPlanningEngineer.xml"})
        written &= Write(config / (std::string("seed-") + name), Sample(name));

    const std::string root = "<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
                             "xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>";
    const struct
    {
        const char* name;
        char request; // '\0' transaction, '\5' disconnect, '\6' abort, '\7' connect
        std::string document;
    } requests[] = {
        {"read-identity", '\0', root + "<DataExchangeRequest commandNumber='0' communicationReference='@REF@'/></FDT>"},
        {"read-pv", '\0', root + "<DataExchangeRequest commandNumber='1' communicationReference='@REF@'/></FDT>"},
        {"read-status", '\0', root + "<DataExchangeRequest commandNumber='48' communicationReference='@REF@'/></FDT>"},
        {"write-message", '\0',
         root + "<DataExchangeRequest commandNumber='17' communicationReference='@REF@'><fdt:CommunicationData "
                "byteArray='" + std::string(48, '4') + "'/></DataExchangeRequest></FDT>"},
        {"write-polling-address", '\0',
         root + "<DataExchangeRequest commandNumber='6' communicationReference='@REF@'><fdt:CommunicationData "
                "byteArray='00'/></DataExchangeRequest></FDT>"},
        {"disconnect", '\5', root + "<DisconnectRequest communicationReference='@REF@'/></FDT>"},
        {"abort", '\6', root + "<Abort communicationReference='@REF@' /></FDT>"},
        {"connect", '\7',
         root + "<ConnectRequest fdt:tag='PT-101' fdt:systemTag='{6F3A1C20-0001-4C1D-9B7A-000000000001}'>"
                "<ShortAddress shortAddress='0'/></ConnectRequest></FDT>"},
    };
    for (const auto& request : requests)
        written &= Write(channel / (std::string("seed-") + request.name), std::string(1, request.request) + request.document);

    kr70fuzz::Shutdown();
    if (!written)
    {
        std::fprintf(stderr, "kr70-fuzz-seeds: a seed could not be written\n");
        return 1;
    }
    return 0;
}
