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
// area; hidden windows and their descendants are left out, and so are child
// windows of another thread (their state is theirs to read). Each window is a
// <g> with a <title> naming its class and control id. Window texts come from
// the device and the DTM: every text is escaped for XML and control
// characters are dropped. A text is measured in its window's font with the
// window system's metrics (GetTextExtentPoint32W, as the layout measured it),
// drawn that wide (textLength), and cut only where it leaves its window (a
// clip), never a character short of the edge.
//
// Drawn per control class (a library's superclass of one is drawn as that
// class), with `class` attributes a test may look for:
//   frames        WS_BORDER, WS_DLGFRAME/WS_THICKFRAME, WS_EX_CLIENTEDGE,
//                 WS_EX_STATICEDGE, a caption with the window text, shown
//                 scroll bars ("scroll-bar", titled with position/max);
//   Static        its text (wrapped, aligned), its icon, its bitmap ("bitmap",
//                 titled "bitmap <w>x<h>");
//   Button        push button, "check-box[ checked|indeterminate]",
//                 "radio[ checked]", "group-box" with its label;
//   Edit          "edit[ read-only| disabled]" and its value ("value" text);
//   ComboBox      the selected item ("value"), the open list with its rows;
//   tree view     every shown item as "tree-item[ selected][ expanded|collapsed]"
//                 titled with its text, the selection highlighted, images,
//                 moved by the tree's horizontal scroll bar and clipped to
//                 its client area;
//   progress bar  "progress-bar" as wide as the position within the range;
//   status bar    "status-pane" per pane (titled with its tip), text, icon;
//   toolbar       "tool-button[ checked][ disabled]" titled with its tip;
//   tab control   "tab[ selected]" titled with its text, the page's frame;
//   date picker   the date as YYYY-MM-DD ("value"); IP address: its fields;
//   AtlAxWin      "hosted-control": the place of the COM control it hosts,
//                 titled with the host's text.
// Icons and images of image lists are drawn with their pixels, in a group
// "icon" titled "icon <id>" ("image" for one from a bitmap); an icon whose
// resource has no picture is a square coloured by its resource id. Bitmaps
// and icons are PNG pictures (PngEncoder.h) in data: URIs, each different one
// defined once as an <image> in <defs> and shown with <use>.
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

// The file of step `step` of a session for the `--snapshot FILE` option: every
// "%d" in `pattern` becomes the step's number and "%%" a single "%"; anything
// else stays as written (the pattern is never used as a printf format). A
// pattern without "%d" names one file, which each step replaces.
std::string WindowSnapshotPath(const std::string& pattern, int step);
