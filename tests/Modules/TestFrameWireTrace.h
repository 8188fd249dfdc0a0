// The requests of a test frame's HART trace (--trace FILE: one frame a line,
// "> " a request, "< " a reply, then the frame's bytes in hex as on the
// wire), with what each asks of the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testframeprogram
{

struct TraceRequest
{
    std::size_t line = 0; // 1-based line of the trace
    int command = -1;
    std::vector<std::uint8_t> data;

    // The KR70's commands that only read (the universal and common-practice
    // reads and the device-specific reads the DTM sends).
    bool IsRead() const
    {
        static constexpr int kReads[] = {0,   1,   2,   3,   11,  12,  13,  14,  15,  16,  48,
                                         128, 129, 136, 142, 231, 233, 235, 237, 241, 243};
        for (const int read : kReads)
            if (command == read)
                return true;
        return false;
    }
    // Command 40 with 0.0 mA: leaves fixed current mode (the output back to normal).
    bool LeavesFixedCurrent() const
    {
        return command == 40 && data.size() == 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    }
};

// Each request of the trace: preambles (0xFF), delimiter, address (5 bytes
// in a long frame, 1 in a short one), command, byte count, data, checksum.
inline std::vector<TraceRequest> ReadTraceRequests(const std::filesystem::path& trace)
{
    std::vector<TraceRequest> requests;
    std::ifstream in(trace);
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text))
    {
        ++line;
        if (text.rfind("> ", 0) != 0)
            continue;
        std::vector<std::uint8_t> bytes;
        std::istringstream hex(text.substr(2));
        std::string byte;
        while (hex >> byte)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
        std::size_t at = 0;
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;
        TraceRequest request;
        request.line = line;
        if (at < bytes.size())
        {
            const std::size_t address = (bytes[at] & 0x80) != 0 ? 5 : 1;
            const std::size_t command = at + 1 + address;
            if (command + 1 < bytes.size())
            {
                request.command = bytes[command];
                const std::size_t count = bytes[command + 1];
                for (std::size_t i = 0; i < count && command + 2 + i < bytes.size(); ++i)
                    request.data.push_back(bytes[command + 2 + i]);
            }
        }
        requests.push_back(request);
    }
    return requests;
}

} // namespace testframeprogram
