// The options of a run of the test frame, as the command line gives them
// (CommandLine.h); plain values.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testframe
{

// The control of the user session (--ui).
enum class UserInterface
{
    None,
    Online,
    Offline,
};

struct TestFrameOptions
{
    std::filesystem::path dtmLibrary;   // the DTM library file
    // The framework's satellite library with the channel-dictionary class,
    // which an installation registers beside the DTM (none: not registered).
    std::filesystem::path satelliteLibrary;
    std::filesystem::path workFolder;   // registry, data set, application data (DTM log)
    std::filesystem::path schemaFolder; // the FDT schema folder handed to the DTM
    bool fdt12 = false;                 // act as an FDT 1.2 frame (else FDT 1.2.1)
    std::filesystem::path traceFile;    // every HART frame, one a line (none: no trace)
    // The call trace on the standard output: each COM and FDT call with its
    // answer, the DTM's events and the HART channel's requests and replies
    // (else the standard output holds the summary alone).
    bool calls = false;
    // The system tag as the DTM gets it, and as the user gave it (UTF-8 as
    // typed: the run shows it and names the data set's file after it; a byte
    // that is no part of UTF-8 reaches the DTM as U+FFFD).
    std::u16string systemTag = u"PT-101";
    std::string systemTagText = "PT-101";
    // A device method to run (by name) after the download, as the online
    // control runs it (none: no method).
    std::string method;
    // The scripted answers to its pages, in order: a button tag, optionally
    // followed by ':' and tag=value pairs separated by ','. A page without an
    // answer left gets "ok" with its values unchanged.
    std::vector<std::string> answers;
    // List the device methods a user can start instead of working with the device.
    bool listMethods = false;
    // The user session after the upload (none: the damping value is edited
    // through the parameter interface), the control libraries it registers,
    // and the SVG file of each step ("%d": the step number; empty: none).
    UserInterface ui = UserInterface::None;
    std::filesystem::path onlineUiLibrary;
    std::filesystem::path offlineUiLibrary;
    std::string snapshot;
};

} // namespace testframe
