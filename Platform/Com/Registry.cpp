/*
 * Keeps a tree of keys and values in memory, loads it from a file on first use and writes it back
 * after changes. Public calls take the lock, turn the handle into a node through Resolve, and then
 * read or edit the tree. An edit is made first and then passed to Changed together with a function
 * that reverses it. Outside an UpdateScope that saves at once; inside one the undo functions pile
 * up until Commit or Rollback. Deleted nodes are flagged as well as unlinked, because open handles
 * still share them.
 */
#include "Platform/Com/Registry.h"
#include "Platform/Mutex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

namespace kr70::com
{
namespace
{
constexpr ULONG_PTR PredefinedBase = 0x80000000u;

// Predefined handles are plain numbers from PredefinedBase up, not pointers: 0x80000001 gives root
// 1. Anything outside the range must be a handle from the table.
std::optional<RegistryRoot> PredefinedRoot(HKEY key)
{
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    if (value >= PredefinedBase && value < PredefinedBase + RegistryRootCount)
    {
        // The numbering of the predefined handles: 0 classes root, 1 current user, 2 local machine.
        return static_cast<RegistryRoot>(value - PredefinedBase);
    }
    return std::nullopt;
}

// An empty path gives no parts and means the key itself. "A\B" gives two parts, while "A\", "\A"
// and "A\\B" contain an empty part and fail with ERROR_BAD_PATHNAME.
LSTATUS SplitPath(std::u16string_view path, std::vector<std::u16string>& parts)
{
    parts.clear();
    if (path.empty())
        return ERROR_SUCCESS;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = path.find(u'\\', start);
        const std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > KR70_REG_MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos)
            return parts.size() > KR70_REG_MAX_DEPTH ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
        start = end + 1;
    }
}

RegistryNode* Find(RegistryNode* node, const std::vector<std::u16string>& parts)
{
    for (const auto& part : parts)
    {
        const auto it = node->children.find(part);
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// Descendants are flagged too, since a handle to a key deep in the subtree looks only at its own
// node.
void MarkDeleted(RegistryNode& node, bool deleted)
{
    node.deleted = deleted;
    for (auto& [name, child] : node.children)
        MarkDeleted(*child, deleted);
}

// The environment variable for the file wins, then an absolute XDG_DATA_HOME, then the home
// directory. With HOME=/home/u the result is /home/u/.local/share/kr70/registry.
std::string DefaultPath()
{
    if (const char* env = std::getenv("KR70_REGISTRY_FILE"); env && *env)
        return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        std::string homeDir = home && *home ? home : "";
        if (homeDir.empty())
        {
            // With HOME unset or empty, the password database supplies the directory.
            struct passwd pw{};
            struct passwd* found = nullptr;
            char buffer[4096];
            if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
                homeDir = found->pw_dir;
        }
        if (homeDir.empty())
            homeDir = "/tmp";
        base = homeDir + "/.local/share";
    }
    return base + "/kr70/registry";
}
} // namespace

Registry& Registry::Instance()
{
    // Never destroyed: modules may still use the registry while the process exits.
    static Registry* instance = new Registry();
    return *instance;
}

HRESULT Registry::SetFile(const char* path)
{
    Threading::CMutexLock lock(mutex_);
    // The lock is recursive, so the thread that owns an update scope could get this far; swapping
    // the tree would drop the undo steps of that scope.
    if (scopeDepth_ > 0)
        return E_UNEXPECTED;
    if (path && *path)
        chosenPath_ = std::string(path);
    else
        chosenPath_.reset();
    // The old content goes before the new file is read. Resetting the state also leaves an earlier
    // Corrupt behind, so another file can be tried.
    ReplaceTree(RegistryTree());
    state_ = State::NotLoaded;
    return EnsureLoaded() == ERROR_SUCCESS ? S_OK : REGDB_E_READREGDB;
}

std::string Registry::FilePath()
{
    Threading::CMutexLock lock(mutex_);
    return chosenPath_ ? *chosenPath_ : DefaultPath();
}

void Registry::ReplaceTree(RegistryTree tree)
{
    // Handles into the old tree now answer ERROR_KEY_DELETED.
    for (auto& root : tree_.roots)
        MarkDeleted(*root, true);
    tree_ = std::move(tree);
    // The recorded steps refer to nodes of the old tree and have no meaning for the new one.
    undo_.clear();
}

LSTATUS Registry::EnsureLoaded()
{
    if (state_ == State::Loaded)
        return ERROR_SUCCESS;
    // Corrupt is remembered: later calls fail at once without reading the file again, until
    // SetFile resets the state. As nothing resolves in this state, no change can be saved over the
    // file.
    if (state_ == State::Corrupt)
        return ERROR_BADDB;
    path_ = chosenPath_ ? *chosenPath_ : DefaultPath();
    RegistryTree tree;
    std::string error;
    const LONG result = RegistryFile::Load(path_, tree, &error);
    if (result == ERROR_BADDB)
    {
        std::fprintf(stderr, "kr70 registry: %s: %s; the file is left untouched\n", path_.c_str(), error.c_str());
        state_ = State::Corrupt;
        return ERROR_BADDB;
    }
    if (result == ERROR_SUCCESS)
        ReplaceTree(std::move(tree));
    state_ = State::Loaded;
    return ERROR_SUCCESS;
}

// The common gate of the handle-based calls: it loads the tree if needed, then checks the handle,
// its rights and whether its key still exists, in that order.
LSTATUS Registry::Resolve(HKEY key, REGSAM needed, std::shared_ptr<RegistryNode>& node)
{
    if (const LSTATUS loaded = EnsureLoaded(); loaded != ERROR_SUCCESS)
        return loaded;
    // Roots return before the access check, so they carry every right.
    if (const auto root = PredefinedRoot(key))
    {
        node = tree_.roots[static_cast<std::size_t>(*root)];
        return ERROR_SUCCESS;
    }
    auto* handle = reinterpret_cast<KeyHandle*>(key);
    // The pointer is looked up in the table before it is dereferenced; a closed or made-up value
    // must not be read.
    if (!key || handles_.find(handle) == handles_.end())
        return ERROR_INVALID_HANDLE;
    // Every requested bit must be present. A caller that passes 0 asks for no right and gets past
    // this test with any handle.
    if ((handle->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    if (handle->node->deleted)
        return ERROR_KEY_DELETED;
    node = handle->node;
    return ERROR_SUCCESS;
}

// The table holds plain pointers; CloseKey takes the entry out and deletes the object.
HKEY Registry::NewHandle(std::shared_ptr<RegistryNode> node, REGSAM access)
{
    auto* handle = new KeyHandle{std::move(node), access};
    handles_.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

// Call this after the tree has been edited, with a function that restores the earlier state.
// Inside a scope success only means that the step was recorded; the save can still fail at Commit.
LSTATUS Registry::Changed(std::function<void()> undo)
{
    undo_.push_back(std::move(undo));
    return scopeDepth_ > 0 ? ERROR_SUCCESS : SaveOrUndo();
}

LSTATUS Registry::SaveOrUndo()
{
    // Nothing recorded means nothing to write, so an update scope without changes leaves the file
    // alone.
    if (undo_.empty())
        return ERROR_SUCCESS;
    const LONG saved = RegistryFile::Save(path_, tree_);
    if (saved != ERROR_SUCCESS)
    {
        std::fprintf(stderr, "kr70 registry: cannot write %s; the change is undone\n", path_.c_str());
        // Newest first, because later steps build on earlier ones: a value set in a new key must
        // go before the key does.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
            (*it)();
    }
    undo_.clear();
    // Any save error reaches the caller as ERROR_CANTWRITE, whatever the file layer returned.
    return saved == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Opens the key when the whole path exists and otherwise creates each missing part. `access`
// becomes the rights of the new handle; it is not checked against those of `key`.
LSTATUS Registry::CreateKey(HKEY key, std::u16string_view subKey, REGSAM access, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(key, 0, node); r != ERROR_SUCCESS)
        return r;
    std::vector<std::u16string> parts;
    if (const LSTATUS r = SplitPath(subKey, parts); r != ERROR_SUCCESS)
        return r;
    // SplitPath limits the relative path alone; this limits the depth counted from the starting
    // key.
    if (node->Depth() + parts.size() > KR70_REG_MAX_DEPTH)
        return ERROR_INVALID_PARAMETER;

    // The topmost new node stands for all that this call creates: removing it removes everything
    // below.
    std::shared_ptr<RegistryNode> firstCreated;
    for (const auto& part : parts)
    {
        auto it = node->children.find(part);
        if (it == node->children.end())
        {
            // The right to create is asked for only at the first missing part. Nothing has been
            // added by then, so a refusal leaves the tree as it was.
            if (!firstCreated && !PredefinedRoot(key) &&
                (reinterpret_cast<KeyHandle*>(key)->access & KEY_CREATE_SUB_KEY) == 0)
                return ERROR_ACCESS_DENIED;
            auto child = std::make_shared<RegistryNode>();
            child->name = part;
            child->parent = node.get();
            it = node->children.emplace(part, child).first;
            if (!firstCreated)
                firstCreated = child;
        }
        node = it->second;
    }
    if (firstCreated)
    {
        // The captured pointer keeps the new subtree alive after it is unlinked, so it can still
        // be flagged for handles opened meanwhile.
        const LSTATUS saved = Changed([created = firstCreated]() {
            created->parent->children.erase(created->name);
            MarkDeleted(*created, true);
        });
        // The undo has already run here; no handle is made and *result stays null.
        if (saved != ERROR_SUCCESS)
            return saved;
    }
    if (disposition)
        *disposition = firstCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(node, access);
    return ERROR_SUCCESS;
}

// `target` is a plain pointer, to be used only while the lock is held. With an empty subKey it is
// the resolved key itself.
LSTATUS Registry::FindSubKey(HKEY key, std::u16string_view subKey, std::shared_ptr<RegistryNode>& base,
                             RegistryNode*& target)
{
    if (const LSTATUS r = Resolve(key, 0, base); r != ERROR_SUCCESS)
        return r;
    std::vector<std::u16string> parts;
    if (const LSTATUS r = SplitPath(subKey, parts); r != ERROR_SUCCESS)
        return r;
    target = Find(base.get(), parts);
    return target ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS Registry::OpenKey(HKEY key, std::u16string_view subKey, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    RegistryNode* found = nullptr;
    if (const LSTATUS r = FindSubKey(key, subKey, node, found); r != ERROR_SUCCESS)
        return r;
    // Keep the node alive through its parent's shared pointer.
    std::shared_ptr<RegistryNode> shared =
        found == node.get() ? node : found->parent->children.find(found->name)->second;
    *result = NewHandle(std::move(shared), access);
    return ERROR_SUCCESS;
}

LSTATUS Registry::CloseKey(HKEY key)
{
    // Predefined handles are not in the table, so closing one does nothing and succeeds.
    if (PredefinedRoot(key))
        return ERROR_SUCCESS;
    Threading::CMutexLock lock(mutex_);
    auto* handle = reinterpret_cast<KeyHandle*>(key);
    // Erasing doubles as the validity check: a second close finds no entry and never reaches the
    // delete.
    if (!key || handles_.erase(handle) == 0)
        return ERROR_INVALID_HANDLE;
    delete handle;
    return ERROR_SUCCESS;
}

LSTATUS Registry::SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size)
{
    if (name.size() > KR70_REG_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    if (!data && size != 0)
        return ERROR_INVALID_PARAMETER;
    // The value is built and checked before the lock is taken, so bad input changes nothing.
    RegistryValue value;
    value.type = type;
    if (type == REG_SZ)
    {
        // size is in bytes, and an odd last byte is ignored: 7 bytes give 3 characters.
        std::size_t chars = size / sizeof(char16_t);
        std::u16string text(chars, u'\0');
        if (chars)
            std::memcpy(text.data(), data, chars * sizeof(char16_t));
        // The text ends at the first null and is stored without it. "AB" sent with its terminator
        // is 6 bytes and is kept as 2 characters; QueryValue adds the null again and reports 6.
        if (const auto nul = text.find(u'\0'); nul != std::u16string::npos)
            text.resize(nul);
        if (text.size() > RegistryMaxTextValue)
            return ERROR_INVALID_PARAMETER;
        value.text = std::move(text);
    }
    else if (type == REG_DWORD)
    {
        if (size != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&value.number, data, sizeof(DWORD));
    }
    else
        return ERROR_INVALID_PARAMETER;

    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(key, KEY_SET_VALUE, node); r != ERROR_SUCCESS)
        return r;
    std::u16string valueName(name);
    std::optional<RegistryValue> previous;
    std::u16string previousName = valueName;
    // The old entry is taken out rather than overwritten, so the value takes on the spelling of
    // the new name.
    if (auto it = node->values.find(valueName); it != node->values.end())
    {
        previous = it->second;
        previousName = it->first; // keep the stored spelling on undo
        node->values.erase(it);
    }
    node->values.emplace(valueName, std::move(value));
    // The lambda holds the node itself, so the undo works even if the key is removed later in the
    // same scope.
    return Changed([node, valueName, previousName, previous]() {
        node->values.erase(valueName);
        if (previous)
            node->values.emplace(previousName, *previous);
    });
}

// Follows the usual two-step pattern: without a buffer it reports the size in bytes, with one it
// copies. `type` is filled in as soon as the value is found, even if the buffer then proves too
// small.
LSTATUS Registry::QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(key, KEY_QUERY_VALUE, node); r != ERROR_SUCCESS)
        return r;
    const auto it = node->values.find(name);
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    const RegistryValue& value = it->second;
    if (type)
        *type = value.type;
    const BYTE* source = nullptr;
    std::u16string terminated;
    DWORD needed = 0;
    if (value.type == REG_DWORD)
    {
        source = reinterpret_cast<const BYTE*>(&value.number);
        needed = sizeof(DWORD);
    }
    else
    {
        // Works on a copy because the stored text must stay without its terminator. The copy is
        // declared outside the branch so that `source` stays valid until the memcpy.
        terminated = value.text;
        terminated.push_back(u'\0');
        source = reinterpret_cast<const BYTE*>(terminated.data());
        needed = static_cast<DWORD>(terminated.size() * sizeof(char16_t));
    }
    // Without a size the call only tests for the value and reports its type.
    if (!size)
        return ERROR_SUCCESS;
    if (!data)
    {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: the caller gets the size needed and can call again.
    if (*size < needed)
    {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, source, needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS Registry::DeleteKey(HKEY key, std::u16string_view subKey, bool withSubKeys)
{
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    RegistryNode* target = nullptr;
    if (const LSTATUS r = FindSubKey(key, subKey, node, target); r != ERROR_SUCCESS)
        return r;
    if (!target->parent)
        return ERROR_ACCESS_DENIED; // a root
    if (!target->children.empty() && !withSubKeys)
        return ERROR_ACCESS_DENIED;
    RegistryNode* parent = target->parent;
    auto it = parent->children.find(target->name);
    // This reference keeps the subtree alive once the parent lets go of it; the undo function then
    // holds it for a possible return.
    std::shared_ptr<RegistryNode> removed = it->second;
    parent->children.erase(it);
    MarkDeleted(*removed, true);
    // Putting the node back also clears the flags, so handles into the subtree work again after a
    // failed save or a rollback.
    return Changed([removed]() {
        removed->parent->children.emplace(removed->name, removed);
        MarkDeleted(*removed, false);
    });
}

LSTATUS Registry::DeleteValue(HKEY key, std::u16string_view name)
{
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(key, KEY_SET_VALUE, node); r != ERROR_SUCCESS)
        return r;
    const auto it = node->values.find(name);
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    // Name and value are copied before the erase, which invalidates the iterator.
    std::u16string storedName = it->first;
    RegistryValue value = it->second;
    node->values.erase(it);
    return Changed([node, storedName, value]() { node->values.emplace(storedName, value); });
}

LSTATUS Registry::EnumKey(HKEY key, DWORD index, char16_t* name, DWORD* nameChars)
{
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(key, KEY_ENUMERATE_SUB_KEYS, node); r != ERROR_SUCCESS)
        return r;
    // An index is only a position at this moment; adding or removing sub-keys between calls can
    // shift the others.
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = node->children.begin();
    std::advance(it, index);
    const std::u16string& childName = it->second->name;
    // Equal is still too small, as the terminator needs a place: a name of 5 characters needs room
    // for 6. On success the count written back is 5, without the terminator.
    if (*nameChars <= childName.size())
        return ERROR_MORE_DATA;
    std::memcpy(name, childName.data(), childName.size() * sizeof(char16_t));
    name[childName.size()] = u'\0';
    *nameChars = static_cast<DWORD>(childName.size());
    return ERROR_SUCCESS;
}

LSTATUS Registry::CountSubKeys(HKEY key, std::u16string_view subKey, DWORD* count)
{
    if (!count)
        return ERROR_INVALID_PARAMETER;
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    RegistryNode* target = nullptr;
    if (const LSTATUS r = FindSubKey(key, subKey, node, target); r != ERROR_SUCCESS)
        return r;
    *count = static_cast<DWORD>(target->children.size());
    return ERROR_SUCCESS;
}

LSTATUS Registry::ReadText(HKEY root, std::u16string_view path, std::u16string_view valueName, std::u16string& text)
{
    Threading::CMutexLock lock(mutex_);
    std::shared_ptr<RegistryNode> node;
    if (const LSTATUS r = Resolve(root, 0, node); r != ERROR_SUCCESS)
        return r;
    std::vector<std::u16string> parts;
    // A malformed path is reported like a missing key, so callers need no separate case for it.
    if (const LSTATUS r = SplitPath(path, parts); r != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    RegistryNode* target = Find(node.get(), parts);
    if (!target)
        return ERROR_FILE_NOT_FOUND;
    const auto it = target->values.find(valueName);
    if (it == target->values.end() || it->second.type != REG_SZ)
        return ERROR_FILE_NOT_FOUND;
    text = it->second.text;
    return ERROR_SUCCESS;
}

Registry::UpdateScope::UpdateScope(Registry& registry) KR70_NO_THREAD_SAFETY_ANALYSIS : registry_(registry)
{
    // Held until the destructor, so other threads wait for the whole scope. The recursive lock
    // still lets this thread call the registry's own functions.
    registry_.mutex_.lock();
    ++registry_.scopeDepth_;
}

Registry::UpdateScope::~UpdateScope() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    // Leaving the scope without Commit or Rollback saves; giving up the changes takes an explicit
    // Rollback.
    if (!committed_)
        Commit();
    registry_.mutex_.unlock();
}

void Registry::UpdateScope::Rollback() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    if (committed_)
        return;
    // Marks the scope as finished, so a later Commit or the destructor does not lower the depth
    // again or save.
    committed_ = true;
    --registry_.scopeDepth_;
    for (auto it = registry_.undo_.rbegin(); it != registry_.undo_.rend(); ++it)
        (*it)();
    registry_.undo_.clear();
}

LSTATUS Registry::UpdateScope::Commit() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    if (committed_)
        return ERROR_SUCCESS;
    committed_ = true;
    // The depth must drop before the save; at zero, SaveOrUndo writes all steps of the scope
    // together or reverses them all.
    return --registry_.scopeDepth_ == 0 ? registry_.SaveOrUndo() : ERROR_SUCCESS;
}
} // namespace kr70::com
