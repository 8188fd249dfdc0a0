// The process-wide registry behind the Reg* functions: the key tree, the
// handle table, access checks and persistence. Internal to the platform
// library.
//
// Lives on: any thread; one recursive lock guards everything. Each change is
// saved at once (or, inside an UpdateScope, once at the end of the scope);
// when the file cannot be written the change is undone and the caller gets
// ERROR_CANTWRITE, so memory and file never disagree.
#pragma once

#include "Platform/Com/RegistryFile.h"
#include "Platform/Mutex.h"
#include "Platform/WinReg.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kr70::com
{
class Registry
{
public:
    static Registry& Instance();

    HRESULT SetFile(const char* path);
    std::string FilePath();

    LSTATUS CreateKey(HKEY key, std::u16string_view subKey, REGSAM access, HKEY* result, DWORD* disposition);
    LSTATUS OpenKey(HKEY key, std::u16string_view subKey, REGSAM access, HKEY* result);
    LSTATUS CloseKey(HKEY key);
    LSTATUS SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
    LSTATUS QueryValue(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
    // Removes the key named by subKey (empty: the key itself). Without
    // `withSubKeys` a key that has sub-keys is refused (ERROR_ACCESS_DENIED).
    LSTATUS DeleteKey(HKEY key, std::u16string_view subKey, bool withSubKeys);
    LSTATUS DeleteValue(HKEY key, std::u16string_view name);
    LSTATUS EnumKey(HKEY key, DWORD index, char16_t* name, DWORD* nameChars);
    // Number of sub-keys of the key named by subKey.
    LSTATUS CountSubKeys(HKEY key, std::u16string_view subKey, DWORD* count);

    // Reads a REG_SZ value of the key at `path` below `root` (empty value
    // name: the default value). ERROR_FILE_NOT_FOUND when key or value is
    // missing or the value is not text.
    LSTATUS ReadText(HKEY root, std::u16string_view path, std::u16string_view valueName, std::u16string& text);

    // Groups changes: the registry stays locked for the scope's lifetime and
    // is saved once at Commit (or at destruction); a failed save undoes every
    // change of the scope. Scopes do not nest. A scoped capability: the lock
    // check sees the registry's lock held for the scope's lifetime; Commit and
    // Rollback run inside it (the check cannot tie the scope's registry to
    // the caller's, so they are taken on trust, as the guard's own functions).
    class KR70_SCOPED_CAPABILITY UpdateScope
    {
    public:
        explicit UpdateScope(Registry& registry) KR70_ACQUIRE(registry.mutex_);
        ~UpdateScope() KR70_RELEASE();
        LSTATUS Commit();
        // Undoes every change of the scope; nothing is saved.
        void Rollback();
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        Registry& registry_;
        bool committed_ = false;
    };

private:
    struct KeyHandle
    {
        std::shared_ptr<RegistryNode> node;
        REGSAM access = 0;
    };
    enum class State
    {
        NotLoaded,
        Loaded,
        Corrupt,
    };

    Registry() = default;
    // Caller holds mutex_ (as for every function below).
    LSTATUS EnsureLoaded() KR70_REQUIRES(mutex_);
    void ReplaceTree(RegistryTree tree) KR70_REQUIRES(mutex_);
    LSTATUS Resolve(HKEY key, REGSAM needed, std::shared_ptr<RegistryNode>& node) KR70_REQUIRES(mutex_);
    // Resolves `key` (no access right needed) and finds `subKey` below it:
    // `base` keeps the resolved key alive, `target` is the key found.
    // ERROR_FILE_NOT_FOUND when the path names no key. Caller holds mutex_.
    LSTATUS FindSubKey(HKEY key, std::u16string_view subKey, std::shared_ptr<RegistryNode>& base,
                       RegistryNode*& target) KR70_REQUIRES(mutex_);
    // Records how to undo a change and saves unless inside an update scope.
    LSTATUS Changed(std::function<void()> undo) KR70_REQUIRES(mutex_);
    LSTATUS SaveOrUndo() KR70_REQUIRES(mutex_);
    HKEY NewHandle(std::shared_ptr<RegistryNode> node, REGSAM access) KR70_REQUIRES(mutex_);

    Threading::CRecursiveMutex mutex_;
    State state_ KR70_GUARDED_BY(mutex_) = State::NotLoaded;
    std::optional<std::string> chosenPath_ KR70_GUARDED_BY(mutex_); // from Kr70SetRegistryFile
    std::string path_ KR70_GUARDED_BY(mutex_);                      // in use
    RegistryTree tree_ KR70_GUARDED_BY(mutex_);
    std::unordered_set<KeyHandle*> handles_ KR70_GUARDED_BY(mutex_);
    std::vector<std::function<void()>> undo_ KR70_GUARDED_BY(mutex_);
    int scopeDepth_ KR70_GUARDED_BY(mutex_) = 0;
};
} // namespace kr70::com
