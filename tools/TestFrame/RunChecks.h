// The checks of a run before it has any effect: a pure function of the
// command line and the file system (it reads files and folders, creates,
// writes and removes none, and sets nothing in the process).
//
// What it refuses (exit code 2): an output (--trace, a picture of
// --snapshot) that is a file the run writes or reads (the data set, the
// registry, the DTM's log, the lock files, the libraries and the files
// beside them that the DTM and the controls read, a schema, a library this
// program has mapped, the program itself), by name, by device and inode, or
// through symbolic links followed to where they lead (ResolvePath: also to a
// file that does not exist yet but the run would create); an output that is
// no regular file (a FIFO, a socket, a device; the trace may be a terminal
// or /dev/null, and an existing trace is opened for writing, without
// creating or emptying it, to find out: /dev/full, the controlling terminal
// of a process that has none); the two outputs naming the same file or the
// standard output or error; a data set path that is not a regular file or a
// symbolic link to one; a work folder, a data set or an output whose paths
// (the longest path the run makes in the work folder, temporary names
// included) are longer than the system allows. What it fails (exit code 1):
// a library, the schema folder, a folder the run must write that cannot
// serve.
//
// Called on the frame thread before anything else; the DTM's settings are
// read with the platform's XML class (CoInitialize done before).
#pragma once

#include "ResolvedPath.h"
#include "TestFrameOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testframe
{

// The files and folders a run uses, as the checks worked them out.
struct RunPlan
{
    std::filesystem::path workFolder;  // absolute
    std::filesystem::path dataSetFile; // in the work folder, named after the tag
    std::filesystem::path registry;    // the frame's own registry file
    std::filesystem::path appData;     // KR70_APPDATA, else appdata/ in the work folder
    bool appDataChosen = false;        // the caller set KR70_APPDATA
    std::filesystem::path logFile;     // the DTM's log (empty: not known)
    std::string logUnknown;            // why the log is not known
    bool settingsRead = false;         // the DTM's settings were looked at
    std::vector<std::string> pictures; // every picture --snapshot may write, in step order
    std::filesystem::path workLock;    // the work folder's lock file
    ResolvedPath dataSetTarget;        // where the data set's file lies, its links followed
    std::filesystem::path dataSetLock; // the data set's lock file, beside that file
    std::filesystem::path appDataLock; // the application-data folder's lock file
    ResolvedPath trace;                // where --trace leads (empty name: no trace)
};

struct RunCheck
{
    int exitCode = 0;   // 0: the run may go on; 1: a file or folder cannot serve; 2: refused
    std::string reason; // why not (empty with 0)
    RunPlan plan;
};

// Checks the run of `options`.
RunCheck CheckRun(const TestFrameOptions& options);

// The files the run writes besides the data set and its outputs (the
// registry, the DTM's log, the lock files), each with what it is to the run.
struct WrittenFile
{
    std::string what;
    std::filesystem::path path;
};
std::vector<WrittenFile> WrittenFiles(const RunPlan& plan);

// The kind of a file that is not a regular one, in words ("a FIFO", "a
// folder", ...).
std::string FileKind(unsigned mode);

} // namespace testframe
