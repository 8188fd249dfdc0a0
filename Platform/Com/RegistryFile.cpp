/*
 * Turns a registry tree into text and back, and moves that text to and from disk. On the way in,
 * Load reads a bounded number of bytes and hands them to Parse, which takes each line apart with a
 * LineReader and adds nodes to the tree. On the way out, Save gets the text from Serialize, which
 * walks the nodes depth first. AppendQuoted and LineReader::Quoted must agree on the escapes, or a
 * saved file cannot be loaded. Line order matters, because a value line names no key and belongs
 * to the last key line above it.
 */
#include "Platform/Com/RegistryFile.h"

#include "Platform/WinReg.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr70::com
{
namespace
{
// Serialize writes this text and Parse demands an exact match, so changing it makes every file
// saved before unreadable.
constexpr std::string_view Header = "KR70 registry 1";

// The order must follow RegistryRoot, because RootName uses the enum value as an index. The names
// are also stored in files, and Parse compares them exactly, case included.
constexpr std::u16string_view RootNames[RegistryRootCount] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                                               u"HKEY_LOCAL_MACHINE"};

// Reads the tokens of one line: bare words and quoted texts.
class LineReader
{
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // Blanks are skipped first, so trailing spaces or tabs on a line still count as its end.
    bool AtEnd()
    {
        SkipBlanks();
        return pos_ >= line_.size();
    }

    // A word also stops at a quote, so sz"x" gives the word sz and leaves the quoted text for
    // Quoted. The result is false when nothing stands before a quote or the end of the line.
    bool Word(std::string_view& word)
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t' && line_[pos_] != '"')
            ++pos_;
        word = line_.substr(start, pos_ - start);
        return !word.empty();
    }

    // A quoted text; false (with a reason) when malformed.
    bool Quoted(std::u16string& text, std::string& why)
    {
        SkipBlanks();
        if (pos_ >= line_.size() || line_[pos_] != '"')
        {
            why = "quoted text expected";
            return false;
        }
        ++pos_;
        text.clear();
        std::string run; // raw UTF-8 between escapes
        // Raw bytes are collected and decoded a run at a time, because escapes yield UTF-16 units
        // while the text between them is UTF-8.
        auto flush = [&]() -> bool {
            auto decoded = FromUtf8(run);
            run.clear();
            if (!decoded)
            {
                why = "text is not valid UTF-8";
                return false;
            }
            text += *decoded;
            return true;
        };
        while (pos_ < line_.size())
        {
            const char c = line_[pos_++];
            if (c == '"')
                return flush();
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and pass for control characters. A raw tab is refused too and has to be written as
            // \t.
            if (static_cast<unsigned char>(c) < 0x20)
            {
                why = "control character in text";
                return false;
            }
            if (c != '\\')
            {
                run += c;
                continue;
            }
            // The run before the escape goes out first; otherwise the escaped character would land
            // ahead of the text it follows.
            if (!flush())
                return false;
            // A backslash as the last character of the line leaves the loop and is reported as
            // unterminated text.
            if (pos_ >= line_.size())
                break;
            const char e = line_[pos_++];
            switch (e)
            {
            case '\\': text += u'\\'; break;
            case '"': text += u'"'; break;
            case 'n': text += u'\n'; break;
            case 'r': text += u'\r'; break;
            case 't': text += u'\t'; break;
            case 'u':
            {
                // pos_ is at most the line size here, so the unsigned subtraction cannot wrap.
                if (line_.size() - pos_ < 4)
                {
                    why = "short \\u escape";
                    return false;
                }
                unsigned v = 0;
                for (int i = 0; i < 4; ++i)
                {
                    const int d = platform_detail::HexDigit(line_[pos_++]);
                    if (d < 0)
                    {
                        why = "bad \\u escape";
                        return false;
                    }
                    v = (v << 4) | static_cast<unsigned>(d);
                }
                // The unit is added without a surrogate check, so an unpaired half survives a save
                // and a load.
                text += static_cast<char16_t>(v);
                break;
            }
            default: why = "unknown escape"; return false;
            }
        }
        why = "unterminated text";
        return false;
    }

private:
    void SkipBlanks()
    {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t'))
            ++pos_;
    }

    // Borrowed from the content given to Parse, which outlives the reader made for each line.
    std::string_view line_;
    std::size_t pos_ = 0;
};

bool ParseDword(std::string_view word, DWORD& value)
{
    // Ten digits are enough for 4294967295 and keep the 64-bit sum below from overflowing. Leading
    // zeros count towards the ten.
    if (word.empty() || word.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (char c : word)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // Ten digits can still exceed a DWORD: 4294967296 gets this far and is refused here.
    if (v > 0xFFFFFFFFu)
        return false;
    value = static_cast<DWORD>(v);
    return true;
}

// Writes text in the form that LineReader::Quoted reads back. Ordinary characters gather in a run
// that is converted to UTF-8 in one go, and each escape flushes the run first to keep the order.
void AppendQuoted(std::string& out, std::u16string_view text)
{
    out += '"';
    std::u16string run;
    auto flush = [&]() {
        out += ToUtf8(run);
        run.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        const bool pairedHigh = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pairedHigh)
        {
            run += c;
            // Advancing i here keeps the low half from being seen again in the next round and
            // escaped as unpaired.
            run += text[++i];
            continue;
        }
        // Unpaired halves have no valid UTF-8 form, so they must leave as escapes.
        if (c == u'\\' || c == u'"' || c < 0x20 || c == 0x7F || high || low)
        {
            flush();
            switch (c)
            {
            case u'\\': out += "\\\\"; break;
            case u'"': out += "\\\""; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
            {
                // Seven bytes are needed: backslash, u, four digits and the terminating null. A
                // char16_t never takes more than four hex digits.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                out += buf;
            }
            }
            continue;
        }
        run += c;
    }
    flush();
    out += '"';
}

// Writes the node and then everything below it. The path holds pointers to the names from the root
// down to this node, so each key line carries its full path and does not depend on the line before
// it.
void SerializeNode(std::string& out, const RegistryNode& node, std::vector<const std::u16string*>& path)
{
    const bool isRoot = node.parent == nullptr;
    // A key without values still gets its line, or it would be lost on the next load. A root
    // without values can be left out, since the RegistryTree constructor creates the roots anyway.
    if (!isRoot || !node.values.empty())
    {
        out += "key";
        for (const auto* part : path)
        {
            out += ' ';
            AppendQuoted(out, *part);
        }
        out += '\n';
        for (const auto& [name, value] : node.values)
        {
            out += "value ";
            AppendQuoted(out, name);
            if (value.type == REG_DWORD)
                out += " dword " + std::to_string(value.number) + "\n";
            else
            {
                out += " sz ";
                AppendQuoted(out, value.text);
                out += '\n';
            }
        }
    }
    for (const auto& [name, child] : node.children)
    {
        // The pointer stays valid because the tree is not changed during the walk. Each push needs
        // its pop, or the next sibling would be written below this child.
        path.push_back(&child->name);
        SerializeNode(out, *child, path);
        path.pop_back();
    }
}

// A single write may take just part of the data, so the loop goes on from where the last call
// stopped. A call interrupted by a signal is repeated and not counted as a failure.
bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates each folder above the file, outermost first: for /a/b/f it makes /a and then /a/b. The
// search starts at 1 to pass over a leading slash. Errors are not reported here; they surface when
// Save cannot open its file.
void MakeFolders(const std::string& filePath)
{
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1))
        ::mkdir(filePath.substr(0, slash).c_str(), 0700); // existing folders: EEXIST, ignored
}

// The folder of `filePath` and its file name.
std::pair<std::string, std::string> SplitPath(const std::string& filePath)
{
    // A bare name f gives the folder "." and /f gives "/", so the folder part can be opened in
    // either case.
    const std::size_t slash = filePath.rfind('/');
    if (slash == std::string::npos)
        return {".", filePath};
    return {slash == 0 ? std::string("/") : filePath.substr(0, slash), filePath.substr(slash + 1)};
}

// The process id of a temporary file name "<file>.tmp.<pid>.<n>" of `file`; 0 for any other name.
pid_t TemporaryOwner(std::string_view name, std::string_view file)
{
    const std::string_view infix = ".tmp.";
    // With file reg, the name reg.tmp.123.4 passes this test and leaves 123.4 as the rest.
    if (name.size() <= file.size() + infix.size() || name.substr(0, file.size()) != file ||
        name.substr(file.size(), infix.size()) != infix)
        return 0;
    const std::string_view rest = name.substr(file.size() + infix.size());
    const std::size_t dot = rest.find('.');
    // Both numbers must be present. At most nine digits are allowed before the dot, which keeps
    // the id within a 32-bit pid_t.
    if (dot == 0 || dot == std::string_view::npos || dot > 9 || dot + 1 == rest.size())
        return 0;
    long long pid = 0;
    // Digits after the dot are checked but not added to the id, so 123.4 gives 123. A second dot
    // is refused like any other non-digit.
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        if (i == dot)
            continue;
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        if (i < dot)
            pid = pid * 10 + (rest[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files beside `filePath` that a process which has
// ended left there (ended between naming one and renaming it). Those of
// running processes, this one among them, are theirs.
void RemoveLeftOvers(const std::string& filePath)
{
    const auto [folder, file] = SplitPath(filePath);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir))
    {
        const pid_t owner = TemporaryOwner(entry->d_name, file);
        // An owner of 0 must not reach kill, where it would mean the caller's whole process group.
        if (owner <= 0 || owner == ::getpid())
            continue;
        // Signal 0 sends nothing and just tests whether the process exists. ESRCH means it is
        // gone; any other error, such as a missing permission, leaves the file alone.
        if (::kill(owner, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Opens a new file in `folder` that has no name yet (-1 when the file system
// or a missing /proc does not allow naming it later).
int OpenUnnamed(const std::string& folder)
{
    // Save names the file later through /proc/self/fd. Without that folder the finished content
    // could not be given a name, so the caller has to use a named file from the start.
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}
} // namespace

// Counts the steps up to the root, so a root has depth 0 and its direct children 1.
std::size_t RegistryNode::Depth() const noexcept
{
    std::size_t depth = 0;
    for (const RegistryNode* n = parent; n; n = n->parent)
        ++depth;
    return depth;
}

RegistryTree::RegistryTree()
{
    for (std::size_t i = 0; i < RegistryRootCount; ++i)
    {
        roots[i] = std::make_shared<RegistryNode>();
        roots[i]->name = std::u16string(RootNames[i]);
    }
}

std::u16string_view RegistryFile::RootName(RegistryRoot root) noexcept
{
    return RootNames[static_cast<std::size_t>(root)];
}

// Adds to the tree as it reads, so after a failure the tree holds the lines before the bad one and
// should be discarded. Content of zero length succeeds without a header; otherwise the header must
// be the very first line, with no blank line above it.
bool RegistryFile::Parse(std::string_view content, RegistryTree& tree, std::string* error)
{
    auto fail = [&](std::size_t lineNo, const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    if (content.size() > RegistryMaxFileBytes)
        return fail(0, "file too large");

    // The key that value lines go to. A plain pointer is enough, because the tree owns the nodes
    // and parsing removes none.
    RegistryNode* current = nullptr;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    bool headerSeen = false;
    while (pos < content.size())
    {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        // For a last line without a newline this gives one more than the content size, which ends
        // the loop.
        pos = end + 1;
        ++lineNo;
        // Accepts files whose lines end in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (!headerSeen)
        {
            if (line != Header)
                return fail(lineNo, "not a registry file");
            headerSeen = true;
            continue;
        }
        LineReader reader(line);
        if (reader.AtEnd())
            continue;
        std::string_view kind;
        if (!reader.Word(kind))
            return fail(lineNo, "record kind expected");
        std::string why;
        if (kind == "key")
        {
            std::u16string part;
            if (!reader.Quoted(part, why))
                return fail(lineNo, why);
            RegistryNode* node = nullptr;
            for (std::size_t i = 0; i < RegistryRootCount; ++i)
                if (part == RootNames[i])
                    node = tree.roots[i].get();
            if (!node)
                return fail(lineNo, "unknown root key");
            std::size_t depth = 0;
            while (!reader.AtEnd())
            {
                if (!reader.Quoted(part, why))
                    return fail(lineNo, why);
                // Each level has its own quoted name, so a backslash inside one is refused and not
                // taken as a separator.
                if (part.empty() || part.size() > KR70_REG_MAX_KEY_NAME ||
                    part.find(u'\\') != std::u16string::npos)
                    return fail(lineNo, "bad key name");
                // The root is not counted: the first name after it has depth 1.
                if (++depth > KR70_REG_MAX_DEPTH)
                    return fail(lineNo, "keys nested too deeply");
                // The map compares with NoCaseLess, so a name it holds equal to an earlier one
                // leads to the existing node, which keeps its first spelling.
                auto it = node->children.find(part);
                if (it == node->children.end())
                {
                    auto child = std::make_shared<RegistryNode>();
                    child->name = part;
                    // The way up is a plain pointer, since the parent already shares ownership of
                    // the child and a shared pointer back would keep both alive forever.
                    child->parent = node;
                    it = node->children.emplace(part, std::move(child)).first;
                }
                node = it->second.get();
            }
            // A key line that repeats an earlier path selects the same node again, and the values
            // that follow add to those already there.
            current = node;
        }
        else if (kind == "value")
        {
            if (!current)
                return fail(lineNo, "value before any key");
            std::u16string name;
            if (!reader.Quoted(name, why))
                return fail(lineNo, why);
            if (name.size() > KR70_REG_MAX_VALUE_NAME)
                return fail(lineNo, "value name too long");
            std::string_view type;
            if (!reader.Word(type))
                return fail(lineNo, "value type expected");
            RegistryValue value;
            if (type == "sz")
            {
                value.type = REG_SZ;
                if (!reader.Quoted(value.text, why))
                    return fail(lineNo, why);
                if (value.text.size() > RegistryMaxTextValue)
                    return fail(lineNo, "text value too long");
                if (value.text.find(u'\0') != std::u16string::npos)
                    return fail(lineNo, "null character in text value");
            }
            else if (type == "dword")
            {
                value.type = REG_DWORD;
                std::string_view number;
                if (!reader.Word(number) || !ParseDword(number, value.number))
                    return fail(lineNo, "bad dword value");
            }
            else
                return fail(lineNo, "unknown value type");
            if (!reader.AtEnd())
                return fail(lineNo, "unexpected text after value");
            // When a key has the same value name twice, the later line wins.
            current->values[name] = std::move(value);
        }
        else
            return fail(lineNo, "unknown record kind");
    }
    return true;
}

std::string RegistryFile::Serialize(const RegistryTree& tree)
{
    std::string out(Header);
    out += '\n';
    for (const auto& root : tree.roots)
    {
        std::vector<const std::u16string*> path{&root->name};
        SerializeNode(out, *root, path);
    }
    return out;
}

// A missing file has its own result and sets no message, so a caller can tell a first start from a
// damaged file. On ERROR_BADDB the tree may be partly filled.
LONG RegistryFile::Load(const std::string& path, RegistryTree& tree, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return ERROR_FILE_NOT_FOUND;
        if (error)
            *error = "cannot open the registry file";
        return ERROR_BADDB;
    }
    struct stat st{};
    std::string content;
    // The test uses the open descriptor, not the path, so it describes the very file that is read
    // below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<std::uint64_t>(st.st_size) > RegistryMaxFileBytes)
    {
        ok = false;
        if (error)
            *error = "registry file too large";
    }
    else if (ok)
    {
        // Read to the end (the size is a hint only), never past the limit.
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            content.append(buffer, static_cast<std::size_t>(n));
            // The file may have grown since fstat, so the limit is checked after each block.
            // Content passes it by at most one buffer before the loop stops.
            if (content.size() > RegistryMaxFileBytes)
            {
                ok = false;
                break;
            }
        }
        if (!ok && error)
            *error = "cannot read the registry file";
    }
    else if (error)
        *error = "not a regular file";
    ::close(fd);
    if (!ok)
        return ERROR_BADDB;
    if (content.empty())
        return ERROR_SUCCESS; // an empty file is an empty registry
    return Parse(content, tree, error) ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG RegistryFile::Save(const std::string& path, const RegistryTree& tree)
{
    // Together with the process id this gives each save its own temporary name, also when several
    // threads save at once.
    static std::atomic<unsigned> counter{0};
    const std::string content = Serialize(tree);
    MakeFolders(path);
    // The temporary file must lie in the same folder as the target, because rename does not work
    // across file systems.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
    // While the content is written and flushed the new file has no name, so
    // a process ended meanwhile leaves nothing; it is named only to be
    // renamed over the old file. Without unnamed files it is named at once.
    bool named = false;
    int fd = OpenUnnamed(SplitPath(path).first);
    if (fd < 0)
    {
        // O_EXCL makes the call fail if the name already exists, so a file that belongs to another
        // save is never overwritten.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        named = fd >= 0;
    }
    if (fd < 0)
        return ERROR_CANTWRITE;
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    if (ok && !named)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // The link must be made before close, since a file without a name vanishes with its last
        // descriptor. The /proc entry is a symbolic link, hence AT_SYMLINK_FOLLOW.
        named = ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // Close stands first in the condition so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    // The rename swaps the files in one step, so a reader that opens the path finds the old
    // content or the new, never a mixture.
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        // Without a name there is nothing to remove: the close above has already discarded the
        // file.
        if (named)
            ::unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    // Runs after the new file is in place, and its outcome does not affect the result.
    RemoveLeftOvers(path);
    return ERROR_SUCCESS;
}
} // namespace kr70::com
