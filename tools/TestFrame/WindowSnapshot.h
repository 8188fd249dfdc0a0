// The picture of a window tree: what a window and its descendants would show
// on a display, drawn as an SVG 1.1 document from the window system's state
// alone (rectangles, styles, texts and the controls' state read through their
// query messages). The headless window system paints no pixels; this is how
// the test frame lets a person look at a control after each step of a session.
//
// Called on the thread that owns the windows: the controls' state is read
// with SendMessageW and the window queries of that thread. From any other
// thread the result is empty (RenderWindowSnapshot) or false with an error
// (WriteWindowSnapshot); nothing is sent across threads.
//
// The picture is as large as the root's client area. Every visible window is
// drawn at its place relative to the root, clipped to its parent's client
// area; hidden windows and their descendants are left out. Each window is a
// <g> with a <title> naming its class and control id. Window texts come from
// the device and the DTM: every text is escaped for XML and control
// characters are dropped.
#pragma once

#include "Platform/WinUser.h"

#include <string>

// The SVG text of `root`'s picture; empty when `root` is no window of the
// calling thread.
std::string RenderWindowSnapshot(HWND root);

// Renders `root` and writes the picture to `path` (UTF-8 file name, replacing
// a file there). False with a readable reason in `*error` (when not null)
// when the window is not one of the calling thread or the file cannot be
// written (for example a folder that does not exist).
bool WriteWindowSnapshot(HWND root, const std::string& path, std::string* error);
