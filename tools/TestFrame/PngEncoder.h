// PNG pictures for the window snapshots: a picture of RGBA pixels encoded as a
// PNG file (8 bits a channel, colour type 6) through libpng; and the base64
// text of a data: URI.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `pixels` holds width * height values 0xAABBGGRR (a COLORREF with the alpha in
// the high byte, 0 transparent), top row first. Empty for a size of 0, a pixel
// count that does not match, or a picture libpng refuses to write.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels);

// Standard base64 (RFC 4648) with padding.
std::string Base64(const std::vector<std::uint8_t>& bytes);
