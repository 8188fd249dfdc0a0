// The control libraries' side of outside input, shared by their fuzz targets
// (kr70-fuzz-LayoutDescription, -ViewData, -MethodPage, -EditText) and by
// the regression test that replays what they found
// (tests/UI/Shell/ControlsFuzzRegressionTest.cpp).
//
// Each entry takes one input on a main frame with a navigation tree and a
// controller that builds views with the real layout description parser, the
// real control factories and the real generic views, drives them as the
// edit models and the user do, destroys everything again and checks:
// nothing throws out of the parser, the label width and the window count
// are back where they were. A violation aborts with
// "kr70fuzz: <target>: <what>"; a sanitizer report is a finding too.
//
// Lives on: the calling thread, which becomes the controls' user-interface
// thread (COM initialised, windows made on first use and kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kr70fuzz::controls
{

// The input as UTF-16 text: one unit a byte, except that 0xFF and the two
// bytes after it give one unit of any value (surrogates included).
std::u16string Text(const std::uint8_t* data, std::size_t size);

// A layout description from the DTM (the whole interface, one view or a
// method page's): parsed, every view shown once, then destroyed.
void LayoutDescription(const std::uint8_t* data, std::size_t size);
// A view's control data from the DTM, given twice to a view that holds one
// control of each kind the factories make.
void ViewData(const std::uint8_t* data, std::size_t size);
// A method page from the DTM (notification 5000) while a method runs: shown,
// every button of it pressed, the method ended (5001).
void MethodPage(const std::uint8_t* data, std::size_t size);
// Text typed, pasted or set into one edit control, then committed by the
// focus leaving it. The first byte chooses the control (and the value type
// of a numeric one), the second how the text goes in; the rest is the text.
void EditText(const std::uint8_t* data, std::size_t size);

} // namespace kr70fuzz::controls
