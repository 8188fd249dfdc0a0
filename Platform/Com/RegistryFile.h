// The registry tree in memory and its file format. Internal to the platform
// library; the Reg* functions (WinReg.h) are the public face.
//
// File format (UTF-8 text, one record a line, blank lines ignored):
//
//   KR70 registry 1
//   key "HKEY_CLASSES_ROOT" "CLSID" "{...}"
//   value "" sz "DTMCore Class"
//   value "Flags" dword 5
//
// A key line names a key by its path from the root, one quoted name per level;
// the value lines after it belong to that key; an empty value name is the
// default value. Quoted texts escape \\ \" \n \r \t and \uXXXX (one UTF-16
// code unit, for control characters and unpaired surrogates).
//
// Parsing never trusts the input: sizes, nesting and name lengths are bounded
// and every malformed line rejects the whole file.
#pragma once

#include "Platform/Com/ComText.h"
#include "Platform/WinTypes.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kr70::com
{
struct RegistryValue
{
    DWORD type = 0; // REG_SZ or REG_DWORD
    std::u16string text;
    DWORD number = 0;
};

// One key. Children are shared with open handles; a removed key is marked
// deleted so that handles to it (and to its descendants) can say so.
struct RegistryNode
{
    std::u16string name;
    RegistryNode* parent = nullptr;
    bool deleted = false;
    std::map<std::u16string, std::shared_ptr<RegistryNode>, NoCaseLess> children;
    std::map<std::u16string, RegistryValue, NoCaseLess> values;

    std::size_t Depth() const noexcept;
};

enum class RegistryRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine,
};
constexpr std::size_t RegistryRootCount = 3;

struct RegistryTree
{
    std::array<std::shared_ptr<RegistryNode>, RegistryRootCount> roots;

    RegistryTree(); // three empty roots
};

// Limits of the file parser (and of what the Reg* functions accept).
constexpr std::size_t RegistryMaxFileBytes = 64u * 1024u * 1024u;
constexpr std::size_t RegistryMaxTextValue = 1024u * 1024u; // characters

class RegistryFile
{
public:
    // Fills `tree` (which must be empty) from file content. On malformed
    // content returns false and a message naming the line.
    static bool Parse(std::string_view content, RegistryTree& tree, std::string* error);
    static std::string Serialize(const RegistryTree& tree);

    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no file: nothing loaded) or ERROR_BADDB.
    static LONG Load(const std::string& path, RegistryTree& tree, std::string* error);
    // Writes a temporary file beside `path`, flushes it and renames it over
    // `path`, creating missing folders. ERROR_SUCCESS or ERROR_CANTWRITE.
    // The temporary file has no name while it is written (where the file
    // system allows that); after a save, those that processes which have
    // ended left beside `path` ("<path>.tmp.<pid>.<n>") are removed.
    static LONG Save(const std::string& path, const RegistryTree& tree);

    static std::u16string_view RootName(RegistryRoot root) noexcept;
};
} // namespace kr70::com
