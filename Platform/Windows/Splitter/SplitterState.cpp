// What the dump shows of a splitter: its position and single pane, kept in
// window properties by the splitter template (Platform/AtlSplit.h).
#include "Platform/AtlSplit.h"

namespace
{

constexpr const char16_t* kPosition = u"Kr70.SplitterPos";
constexpr const char16_t* kSinglePane = u"Kr70.SplitterPane";

// Properties hold pointer-sized values; the stored value is the number plus two (0: none).
HANDLE Encode(int value)
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(value) + 2);
}
int Decode(HANDLE value)
{
    return static_cast<int>(reinterpret_cast<LONG_PTR>(value) - 2);
}

} // namespace

void Kr70PublishSplitterState(HWND hWnd, int position, int singlePane) noexcept
{
    SetPropW(hWnd, kPosition, Encode(position));
    SetPropW(hWnd, kSinglePane, Encode(singlePane));
}

void Kr70DescribeSplitter(HWND hWnd, Kr70WindowDescription& description)
{
    HANDLE position = GetPropW(hWnd, kPosition);
    if (position == nullptr)
        return;
    description.words.push_back("pos=" + std::to_string(Decode(position)));
    HANDLE pane = GetPropW(hWnd, kSinglePane);
    if (pane != nullptr && Decode(pane) != SPLIT_PANE_NONE)
        description.words.push_back("pane=" + std::to_string(Decode(pane)));
}
