/*
 * Supplies fixed parameter lists and the expected device identity; each list is built on the first
 * call of its function and returned by reference, so all callers read the same vector.
 */
#include "DtmSpecific/ServiceSettings.h"

namespace kr70::transmitter
{

const std::vector<std::uint32_t>& UploadOrder()
{
    static const std::vector<std::uint32_t> order = {91, 18, 74, 97, 28, 123, 120, 117, 114, 111,
                                                     108, 105, 4, 37, 38, 2, 96, 30, 58};
    return order;
}

const std::vector<std::uint32_t>& DownloadOrder()
{
    static const std::vector<std::uint32_t> order = {21, 33, 97, 35, 14, 28, 123, 120, 117,
                                                     114, 111, 108, 105, 2, 96, 30, 1, 102};
    return order;
}

ExpectedDevice ExpectedIdentity()
{
    // Filled by position, in the order of the struct's members: manufacturer 188, device type 125,
    // revision 1.
    return {188, 125, 1};
}

const std::vector<std::uint32_t>& ProcessChannelParameters()
{
    static const std::vector<std::uint32_t> parameters = {35, 34, 14, 21, 17, 15};
    return parameters;
}

} // namespace kr70::transmitter
