#include "WindowSnapshot.h"

#include <fstream>

std::string RenderWindowSnapshot(HWND root)
{
    (void)root;
    return {};
}

bool WriteWindowSnapshot(HWND root, const std::string& path, std::string* error)
{
    const std::string svg = RenderWindowSnapshot(root);
    if (svg.empty())
    {
        if (error)
            *error = "not a window of the calling thread";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        if (error)
            *error = "cannot open '" + path + "' for writing";
        return false;
    }
    out << svg;
    out.close();
    if (!out)
    {
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
