// A parsed registry script and how it is applied (syntax and rules: see
// Platform/AtlRegistrar.h). Internal to the platform library.
#pragma once

#include "Platform/WinReg.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kr70::com
{
class RegistryScript
{
public:
    using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

    // DISP_E_EXCEPTION (and a message) for a malformed script.
    HRESULT Parse(std::u16string_view script, const Replacements& replacements, std::string* error);
    // Registration or removal; the caller holds a registry update scope.
    HRESULT Apply(bool registering) const;

private:
    struct Value
    {
        DWORD type = REG_SZ;
        std::u16string text;
        DWORD number = 0;
    };
    enum class Flag
    {
        None,
        NoRemove,
        ForceRemove,
        Delete,
    };
    struct Key
    {
        Flag flag = Flag::None;
        std::u16string name;
        std::optional<Value> defaultValue;
        std::vector<std::pair<std::u16string, Value>> values;
        std::vector<Key> children;
    };
    struct Root
    {
        HKEY root = nullptr;
        Key body; // the root's own values and keys; never removed
    };

    static HRESULT Register(HKEY parent, const Key& key);
    static HRESULT Unregister(HKEY parent, const Key& key);
    static HRESULT WriteValue(HKEY key, const std::u16string& name, const Value& value);

    std::vector<Root> roots_;

    friend class ScriptParser;
};
} // namespace kr70::com
