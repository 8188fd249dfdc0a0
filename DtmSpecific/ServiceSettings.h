// Transmitter-specific settings of the device model's services: the transfer
// orders of the upload and download services, the identity the identification
// service expects, and the parameters exported as HART process channels.
//
// The communication-service initializer appends UploadOrder() to the upload
// service and DownloadOrder() to the download service, one id at a time in
// order; the device-model-services initializer hands ExpectedIdentity() to the
// HART identification service and ProcessChannelParameters() to the HART export
// service, in order, before it asks that service to create the channels. Each
// entry names a parameter; the command that moves it is the first identifier of
// its read or write list in the command selector.
//
// Constant data; safe to read from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace kr70::transmitter
{

const std::vector<std::uint32_t>& UploadOrder();
const std::vector<std::uint32_t>& DownloadOrder();

struct ExpectedDevice
{
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t deviceRevision = 0;
};
ExpectedDevice ExpectedIdentity();

const std::vector<std::uint32_t>& ProcessChannelParameters();

} // namespace kr70::transmitter
