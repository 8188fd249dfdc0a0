// kr70-fuzz-seeds <load folder> <parameters folder> <config folder> <channel folder> [<wire folder>]
//
// Writes the starting corpus of the three fuzz targets: the data set that a
// configured DTM saves, and the same bytes with the header's older version
// numbers (which send the reading down the older layouts), the DTM's own
// parameter document and the sample documents of
// tests/data/fdt that the frame hands to SetParameters and Config; for the HART
// channel, the requests a DTM sends (the first byte chooses the request, see
// ChannelFuzzer.cpp; "@REF@" stands for the open connection's reference);
// for the wire, an upload, a download, online reads and writes, an identity
// check and a device method with the answers of the simulated transmitter
// (and the upload again with one answer late, twice, out of order, never,
// refused, naming another command, as the master's communication status and
// as each of the channel's communication errors).
// Existing files of the same name are replaced; other files stay.
#include "DtmFuzzHarness.h"

#include "SimulatedWireDevice.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The record of the `n`th answer of a wire seed: [begin, end) of its bytes
// after the record separator; npos when the seed has fewer.
std::pair<std::size_t, std::size_t> AnswerRecord(const std::string& seed, int n)
{
    const std::string R = "\x1e";
    std::size_t at = std::string::npos;
    for (std::size_t from = 0; n >= 0; --n, from = at + 1)
        if ((at = seed.find(R + "R", from)) == std::string::npos)
            return {std::string::npos, std::string::npos};
    const std::size_t end = seed.find(R, at + 1);
    return {at + 1, end == std::string::npos ? seed.size() : end};
}

// The wire's seeds: each list of calls with the answers of a simulated
// transmitter (a new one for each list, so that a seed's answers are the
// ones a sound device gives to its calls alone), and the upload with its
// third answer in each timing and each other content: a reply naming
// another command, the master's communication status, each of the
// channel's FDT communication errors.
bool WriteWireSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::string R = "\x1e", F = "\x1f";
    const struct
    {
        const char* name;
        std::string calls;
    } lists[] = {
        {"upload", "Uup-1"},
        {"download", "Ddown-1"},
        {"upload-cancel-download", "Uup-1" + R + "Cup-1" + R + "Ddown-1"},
        {"online-read", "e2" + F + "0" + F + R + "e2" + F + "4" + F + "21" + R + "w" + R + "c2" + F +
                            "<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>"},
        {"online-write", "e2" + F + "0" + F + R + "v2" + F + "21" + F + "1.5" + R + "e2" + F + "5" + F + "21" + R + "w"},
        {"queued-read", "q2" + F + "view-1" + F + "12" + F + "0" + R + "w" + R + "Qview-1" + F + "0"},
        {"identity-check", "e2" + F + "10" + F + R + "w"},
        {"method-zero", "m2" + F + "menu_zero" + R + "w" + R + "r<MethodPage><Response clicked=\"ok\"/></MethodPage>" +
                            R + "w" + R + "r<MethodPage><Response clicked=\"ok\"/></MethodPage>" + R + "w"},
        {"abort-during-upload", "Uup-1" + R + "A" + R + "w"},
        // The same with the release at the end (the others keep the communication).
        {"upload-released", "Uup-1" + R + "Z"},
        {"online-write-released", "e2" + F + "0" + F + R + "v2" + F + "21" + F + "1.5" + R + "e2" + F + "5" + F + "21" + R +
                                      "w" + R + "Z"},
        // The connection's set-up answered by the harness: the answers are the transfer's alone.
        {"upload-set-up-answered", "H" + R + "Uup-1"},
        {"download-set-up-answered", "H" + R + "Ddown-1"},
        // The frame takes the communication back and sets it anew before the upload.
        {"set-anew-upload", "E0" + R + "Uup-1"},
    };
    bool written = true;
    std::string upload;
    for (const auto& list : lists)
    {
        hartsim::SimulatedTransmitter device;
        const std::string seed = kr70fuzz::WireSeed(list.calls, kr70fuzz::AnswersOf(device));
        written &= Write(folder / (std::string("seed-") + list.name), seed);
        if (std::string(list.name) == "upload")
            upload = seed;
    }
    // The third answer of the upload (after the connect and command 0).
    const std::pair<std::size_t, std::size_t> where = AnswerRecord(upload, 2);
    const std::size_t begin = where.first, end = where.second;
    if (begin == std::string::npos)
        return false;
    const std::string third = upload.substr(begin, end - begin); // "Rn" F code F status F data
    const std::string reply = third.substr(third.find(F));      // F code F status F data
    const auto variant = [&](const std::string& name, const std::string& record) {
        std::string seed = upload;
        seed.replace(begin, end - begin, record);
        return Write(folder / ("seed-upload-third-answer-" + name), seed);
    };
    for (const char* timing : {"l5000", "l40000", "d", "o", "v", "f"})
        written &= variant(timing, "R" + std::string(timing) + reply);
    written &= variant("other-command", "Bn" + F + "48" + reply);
    written &= variant("communication-status", "Sn" + F + "2" + F + "0" + F);
    for (int error = 1; error <= 11; ++error)
        written &= variant("communication-error-" + std::to_string(error),
                           "Xn" + F + std::to_string(error) + F + "the channel's failure");
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6)
    {
        std::fprintf(stderr,
                     "usage: %s <load folder> <parameters folder> <config folder> <channel folder> [<wire folder>]\n",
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

    if (argc == 6)
        written &= WriteWireSeeds(argv[5]);
    kr70fuzz::Shutdown();
    if (!written)
    {
        std::fprintf(stderr, "kr70-fuzz-seeds: a seed could not be written\n");
        return 1;
    }
    return 0;
}
