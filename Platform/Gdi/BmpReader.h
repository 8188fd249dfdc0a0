// Reads BMP files: the file header, a core (12-byte) or information header
// (40, 52, 56, 108 or 124 bytes), colour tables of 1, 4 and 8 bits per pixel,
// 16 and 32 bits with or without colour masks, and 24 bits; rows bottom-up or
// top-down. Compressed (run-length, JPEG, PNG) files are refused.
//
// Input is untrusted: every offset, size and count is checked against the
// data, sizes above Kr70MaxBitmapSide / Kr70MaxBitmapPixels are refused, and a
// malformed file gives an error text, never a crash or a read outside `data`.
// A pixel index beyond the colour table reads as black. Thread-safe (no state).
#pragma once

#include "Platform/WinGdi.h"

#include <string>
#include <vector>

struct BmpImage
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // top-down rows of `width` pixels
};

class BmpReader
{
public:
    // True with `image` filled, or false with `error` saying what is wrong.
    static bool Read(const BYTE* data, SIZE_T size, BmpImage& image, std::string& error);
};
