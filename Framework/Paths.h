// Path and folder helpers of the framework.
//
// Paths inside the libraries are written as on the target platform: "\"
// separates folders and ".\" names the current folder. They become file-system
// paths only here, at the boundary (ToFileSystemPath): every "\" is read as
// "/" and the text is handed to the file system as UTF-8.
//
// The per-user application-data folder is, in this order, the folder named
// by the environment variable KR70_APPDATA (tests use it), the XDG data folder
// ($XDG_DATA_HOME when it is an absolute path) or ~/.local/share.
//
// All functions are thread-safe and report failures through their result;
// none throws except for _com_error(E_OUTOFMEMORY) from the text class.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <string>
#include <vector>

// The current user's application-data folder, without a trailing separator;
// an empty text when none can be determined.
_bstr_t GetAppDataFolder();

// Creates the folder and every missing parent. True only when the folder was
// created now: false when it already existed or could not be created.
bool CreateDirectoryPath(const _bstr_t& path);

// The path names an existing file or folder.
bool FileExists(const _bstr_t& path);

// folder + "\" + name; an empty folder becomes ".\", and no second backslash
// is put in when the folder already ends with one.
_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& name);

// base + name when the base ends with "/", otherwise base + "/" + name.
_bstr_t CombineUrl(const _bstr_t& base, const _bstr_t& name);

// The folder of a module's file (module handle as GetModuleFileNameW takes it;
// null: the program) as a full path ending with a backslash, e.g.
// "/opt/kr70/lib\" for "/opt/kr70/lib/libkr70dtm.so". The file name is not
// limited in length. An empty text when the module has no file.
_bstr_t GetModuleFolder(HMODULE module);

// The file-system form of a path: "\" read as "/", UTF-8.
std::string ToFileSystemPath(const _bstr_t& path);

// One entry of a folder listing.
struct FolderEntry
{
    _bstr_t name;
    bool isFolder = false;
};

// The entries of a folder (without "." and ".."), sorted by name so that the
// order does not depend on the file system. A folder that cannot be read
// gives no entries.
std::vector<FolderEntry> ListFolder(const _bstr_t& folder);
