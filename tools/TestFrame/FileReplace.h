// Writing a file of the frame's project (the saved data set) so that it
// holds either its old or its new content, whatever ends the process
// meanwhile: the bytes go into a new file in the same folder, which is
// flushed to the disk and then renamed over the old one, and the folder is
// flushed after the rename. While the bytes are written the new file has no
// name at all where the file system allows that, so an interrupted run
// leaves nothing behind.
//
// Called on any thread; it touches nothing but the files named.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testframe
{

// Replaces `path` by a file holding `bytes`, with the mode of the file it
// replaces (a new file: 0644 less the umask); only a regular file is
// replaced (a device node, a FIFO, a folder: refused, left as it is). A `path` that is a symbolic
// link stays one: the file it leads to is replaced, in that file's folder.
// Empty on success, else why it failed, with the system's text; the old
// file is then unchanged and no temporary file is left.
std::string ReplaceFile(const std::filesystem::path& path, std::span<const unsigned char> bytes);

// Removes from `folder` the temporary files of ReplaceFile that a process
// left when it was killed between writing and renaming one: those whose
// process (the id in the name) no longer lives. The names removed.
std::vector<std::filesystem::path> RemoveStaleReplaceFiles(const std::filesystem::path& folder);

// Writes all of `bytes` to `fd`, again where a signal interrupted a write.
// False when the descriptor takes no more (errno says why).
bool WriteAll(int fd, std::span<const unsigned char> bytes);

} // namespace testframe
