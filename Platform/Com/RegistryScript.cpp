/*
 * Reads a registration script and applies it to the registry or takes it out again.
 * RegistryScript::Parse runs a ScriptParser whose methods share one current token: Next replaces
 * it, and Body, KeyEntry and ValueText each return with the first token after their own part
 * current. The result is a tree of keys and values in roots_, which Apply walks without going back
 * to the text. Registering works from parents to children and unregistering from children to
 * parents, since an ordinary key is deleted only when no subkeys are left in it. Either walk stops
 * at the first error and leaves earlier changes in place.
 */
#include "Platform/Com/RegistryScript.h"

#include "Platform/Com/ComText.h"
#include "Platform/Com/Registry.h"

namespace kr70::com
{
namespace
{
// Limits the recursion of Body and KeyEntry, and with it that of Register and Unregister, which
// follow the same tree.
constexpr int MaxNesting = 64;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

struct Token
{
    enum class Kind
    {
        End,
        Open,   // {
        Close,  // }
        Equals, // =
        Word,   // a bare word (may be a keyword)
        Quoted, // a quoted text (never a keyword)
    };
    Kind kind = Kind::End;
    std::u16string text; // after replacement
    // The line on which the token starts, so an unterminated quote is reported where it opens and
    // not at the end of the script.
    std::size_t line = 1;
};

// Wraps a Win32 status as a failed HRESULT: ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002.
HRESULT ToHresult(LSTATUS status)
{
    return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(status));
}
} // namespace

// Recursive descent over the tokens of one script.
class ScriptParser
{
public:
    // Both arguments are borrowed and must outlive the parser.
    ScriptParser(std::u16string_view script, const RegistryScript::Replacements& replacements)
        : script_(script), replacements_(replacements)
    {
    }

    // Reads any number of root blocks such as HKCR { ... } until the text ends; a script without
    // tokens is valid and gives no roots. After a failure the roots may hold the blocks that were
    // read before it.
    bool Parse(std::vector<RegistryScript::Root>& roots)
    {
        if (!Next())
            return false;
        while (token_.kind != Token::Kind::End)
        {
            RegistryScript::Root root;
            // The assignment inside the condition is intended: RootKey gives null for an unknown
            // name. A quoted root name is refused, since its kind is not Word.
            if (token_.kind != Token::Kind::Word || !(root.root = RootKey(token_.text)))
                return Fail("root key expected");
            if (!Next())
                return false;
            if (token_.kind != Token::Kind::Open)
                return Fail("'{' expected after the root key");
            // Next steps past the brace, because Body expects the first token inside it. The
            // braces of a root count as depth 1.
            if (!Next() || !Body(root.body, 1))
                return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    static HKEY RootKey(std::u16string_view name)
    {
        if (EqualNoCase(name, u"HKCR") || EqualNoCase(name, u"HKEY_CLASSES_ROOT"))
            return HKEY_CLASSES_ROOT;
        if (EqualNoCase(name, u"HKCU") || EqualNoCase(name, u"HKEY_CURRENT_USER"))
            return HKEY_CURRENT_USER;
        if (EqualNoCase(name, u"HKLM") || EqualNoCase(name, u"HKEY_LOCAL_MACHINE"))
            return HKEY_LOCAL_MACHINE;
        return nullptr;
    }

    // Keeps the first message if called again and returns false, so callers can report and leave
    // in one statement.
    bool Fail(const std::string& why)
    {
        if (error_.empty())
            error_ = "line " + std::to_string(token_.line) + ": " + why;
        return false;
    }

    // A quoted text never matches, so a key that is really called val or Delete can be written in
    // quotes.
    bool IsKeyword(std::u16string_view word) const
    {
        return token_.kind == Token::Kind::Word && EqualNoCase(token_.text, word);
    }

    // Reads the body of a key up to and including its '}'; the current token
    // is the first one inside the braces.
    bool Body(RegistryScript::Key& key, int depth)
    {
        // 64 nested braces pass and the 65th fails. Braces alone are counted, so a name like a\b
        // adds one level at most.
        if (depth > MaxNesting)
            return Fail("keys nested too deeply");
        for (;;)
        {
            if (token_.kind == Token::Kind::End)
                return Fail("'}' missing");
            // Next moves past the closing brace, so the caller sees whatever follows the key.
            if (token_.kind == Token::Kind::Close)
                return Next();
            // This test comes before KeyEntry, which would otherwise take the bare word val for a
            // key name.
            if (IsKeyword(u"val"))
            {
                if (!Next())
                    return false;
                if (!IsName())
                    return Fail("value name expected after 'val'");
                std::u16string name = token_.text;
                // The registry file parser has the same limit and rejects a whole file over one
                // longer name.
                if (name.size() > KR70_REG_MAX_VALUE_NAME)
                    return Fail("value name too long");
                if (!Next())
                    return false;
                if (token_.kind != Token::Kind::Equals)
                    return Fail("'=' expected after the value name");
                RegistryScript::Value value;
                if (!Next() || !ValueText(value))
                    return false;
                key.values.emplace_back(std::move(name), std::move(value));
                continue;
            }
            RegistryScript::Key child;
            if (!KeyEntry(child, depth))
                return false;
            key.children.push_back(std::move(child));
        }
    }

    bool IsName() const { return token_.kind == Token::Kind::Word || token_.kind == Token::Kind::Quoted; }

    // Reads one key entry, such as NoRemove Name = s 'text' { ... }, in which the flag, the
    // default value and the braces are each optional. An entry without braces ends as soon as the
    // next token is something else.
    bool KeyEntry(RegistryScript::Key& key, int depth)
    {
        if (IsKeyword(u"NoRemove"))
            key.flag = RegistryScript::Flag::NoRemove;
        else if (IsKeyword(u"ForceRemove"))
            key.flag = RegistryScript::Flag::ForceRemove;
        else if (IsKeyword(u"Delete"))
            key.flag = RegistryScript::Flag::Delete;
        // After a flag the next token is the name, whatever it says: in Delete val the key is
        // called val.
        if (key.flag != RegistryScript::Flag::None && !Next())
            return false;
        if (!IsName())
            return Fail("key name expected");
        key.name = token_.text;
        // Single backslashes inside the name are allowed. One at either end, or two in a row,
        // would stand for an empty level and is refused.
        if (key.name.empty() || key.name.size() > KR70_REG_MAX_KEY_NAME || key.name.front() == u'\\' ||
            key.name.back() == u'\\' || key.name.find(u"\\\\") != std::u16string::npos)
            return Fail("bad key name");
        if (!Next())
            return false;
        // The value after the name itself becomes the default value; named values come from val
        // lines inside the braces.
        if (token_.kind == Token::Kind::Equals)
        {
            RegistryScript::Value value;
            if (!Next() || !ValueText(value))
                return false;
            key.defaultValue = std::move(value);
        }
        // Steps past the brace, and Body then also consumes the matching closing one.
        if (token_.kind == Token::Kind::Open)
            return Next() && Body(key, depth + 1);
        return true;
    }

    // type value, e.g. s 'text' or d 5; leaves the token after the value current.
    bool ValueText(RegistryScript::Value& value)
    {
        // The type must be one bare letter, counted after replacement; a quoted 's' is refused.
        if (token_.kind != Token::Kind::Word || token_.text.size() != 1)
            return Fail("value type expected");
        const char16_t type = FoldCase(token_.text[0]);
        if (type != u'S' && type != u'D')
            return Fail("unsupported value type");
        if (!Next())
            return false;
        if (!IsName())
            return Fail("value expected");
        if (type == u'S')
        {
            value.type = REG_SZ;
            value.text = token_.text;
            // RegistryFile::Parse refuses longer texts, so letting one through could make the
            // saved registry unloadable.
            if (value.text.size() > RegistryMaxTextValue)
                return Fail("text value too long");
        }
        else
        {
            value.type = REG_DWORD;
            if (!Number(token_.text, value.number))
                return Fail("bad number");
        }
        return Next();
    }

    static bool Number(std::u16string_view text, DWORD& number)
    {
        unsigned base = 10;
        // The prefix counts only if a digit can follow. 0x10 gives 16, while 0x alone stays
        // decimal and fails at the x.
        if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        {
            base = 16;
            text.remove_prefix(2);
        }
        if (text.empty())
            return false;
        std::uint64_t v = 0;
        for (char16_t c : text)
        {
            // Without the range test the narrowing cast could turn a foreign character into a
            // digit: U+0131 would shrink to 0x31, which is '1'.
            const int d = c < 0x80 ? platform_detail::HexDigit(static_cast<char>(c)) : -1;
            // HexDigit also accepts letters, so the base check is what refuses 1A as a decimal
            // number.
            if (d < 0 || static_cast<unsigned>(d) >= base)
                return false;
            v = v * base + static_cast<unsigned>(d);
            // Checked after each digit, so v stays small enough that the next multiplication by 16
            // cannot overflow 64 bits, however long the text is.
            if (v > 0xFFFFFFFFu)
                return false;
        }
        number = static_cast<DWORD>(v);
        return true;
    }

    // Reads the next token into token_; false (with an error) for malformed text.
    bool Next()
    {
        while (pos_ < script_.size() && IsBlank(script_[pos_]))
        {
            if (script_[pos_] == u'\n')
                ++line_;
            ++pos_;
        }
        // The token is reset before the end test, so at the end of the script its kind is End and
        // the call still succeeds.
        token_ = Token{};
        token_.line = line_;
        if (pos_ >= script_.size())
            return true;
        const char16_t c = script_[pos_];
        // A brace opens a body only when a blank or the end follows. In {1234} it is the first
        // character of a bare word, so identifiers in braces need no quotes.
        const bool standsAlone = pos_ + 1 >= script_.size() || IsBlank(script_[pos_ + 1]);
        if (c == u'}' || c == u'=' || (c == u'{' && standsAlone))
        {
            token_.kind = c == u'}' ? Token::Kind::Close : c == u'=' ? Token::Kind::Equals : Token::Kind::Open;
            ++pos_;
            return true;
        }
        std::u16string raw;
        if (c == u'\'')
        {
            token_.kind = Token::Kind::Quoted;
            ++pos_;
            for (;;)
            {
                if (pos_ >= script_.size())
                    return Fail("unterminated quoted text");
                const char16_t q = script_[pos_++];
                if (q == u'\n')
                    ++line_;
                if (q == u'\'')
                {
                    // Two quotes in a row stand for one: 'it''s' gives it's. A single quote ends
                    // the text.
                    if (pos_ < script_.size() && script_[pos_] == u'\'')
                    {
                        raw += u'\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                raw += q;
            }
        }
        else
        {
            token_.kind = Token::Kind::Word;
            // A word does not stop at '}', so a closing brace after a bare word needs a blank
            // before it. At least one character is taken here, because blanks, '=' and a quote
            // were dealt with above.
            while (pos_ < script_.size() && !IsBlank(script_[pos_]) && script_[pos_] != u'=' &&
                   script_[pos_] != u'\'')
                raw += script_[pos_++];
        }
        // Replacement happens once the token's limits and kind are fixed, so braces, blanks or
        // quotes in a replacement cannot change the structure of the script.
        return Expand(raw, token_.text);
    }

    // Replaces each %name% in a token, quoted or bare. The inserted text is not searched again, so
    // a percent sign inside a replacement stays as it is.
    bool Expand(const std::u16string& raw, std::u16string& out)
    {
        out.clear();
        for (std::size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] != u'%')
            {
                out += raw[i];
                continue;
            }
            const std::size_t end = raw.find(u'%', i + 1);
            if (end == std::u16string::npos)
                return Fail("'%' without its closing '%'");
            const std::u16string_view name(raw.data() + i + 1, end - i - 1);
            // Two percent signs in a row give one: 100%% becomes 100%.
            if (name.empty())
                out += u'%';
            else
            {
                const std::u16string* item = nullptr;
                // The loop runs on after a match, so if several names are equal without regard to
                // case, the last one counts.
                for (const auto& [key, value] : replacements_)
                    if (EqualNoCase(key, name))
                        item = &value;
                if (!item)
                    return Fail("unknown replacement %" + ToUtf8(name) + "%");
                out += *item;
            }
            // Continues after the closing percent sign, which would otherwise be taken for the
            // start of another name.
            i = end;
        }
        return true;
    }

    std::u16string_view script_;
    const RegistryScript::Replacements& replacements_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    Token token_;
    std::string error_;
};

HRESULT RegistryScript::Parse(std::u16string_view script, const Replacements& replacements, std::string* error)
{
    roots_.clear();
    ScriptParser parser(script, replacements);
    if (parser.Parse(roots_))
        return S_OK;
    // Drops the roots read before the error, so Apply cannot carry out half a script.
    roots_.clear();
    if (error)
        *error = parser.Error();
    return DISP_E_EXCEPTION;
}

// Registers or unregisters the parsed roots in script order. The root keys themselves are never
// created or deleted; just their values and the keys below them change. With no roots it does
// nothing and succeeds.
HRESULT RegistryScript::Apply(bool registering) const
{
    for (const Root& root : roots_)
    {
        if (registering)
        {
            for (const auto& [name, value] : root.body.values)
                if (const HRESULT hr = WriteValue(root.root, name, value); FAILED(hr))
                    return hr;
        }
        for (const Key& key : root.body.children)
            if (const HRESULT hr = registering ? Register(root.root, key) : Unregister(root.root, key); FAILED(hr))
                return hr;
        if (!registering)
        {
            for (const auto& [name, value] : root.body.values)
            {
                const LSTATUS s = Registry::Instance().DeleteValue(root.root, name);
                // A value that is already gone is what unregistering wants, so it is no error.
                if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
                    return ToHresult(s);
            }
        }
    }
    return S_OK;
}

HRESULT RegistryScript::WriteValue(HKEY key, const std::u16string& name, const Value& value)
{
    LSTATUS s;
    // The size of a text is in bytes and includes the terminating null: "ab" is passed as (2 + 1)
    // * 2 = 6 bytes.
    if (value.type == REG_DWORD)
        s = Registry::Instance().SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                          sizeof(DWORD));
    else
        s = Registry::Instance().SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                                          static_cast<DWORD>((value.text.size() + 1) * sizeof(char16_t)));
    return s == ERROR_SUCCESS ? S_OK : ToHresult(s);
}

// Creates the key, writes its values and then does the same for its children through the open
// handle. Delete and ForceRemove first remove the key that is there.
HRESULT RegistryScript::Register(HKEY parent, const Key& key)
{
    Registry& registry = Registry::Instance();
    if (key.flag == Flag::Delete || key.flag == Flag::ForceRemove)
    {
        const LSTATUS s = registry.DeleteKey(parent, key.name, true);
        // A key that was not there is fine, as the aim is that it is gone.
        if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            return ToHresult(s);
        // Delete ends here, while ForceRemove goes on and creates the key afresh.
        if (key.flag == Flag::Delete)
            return S_OK;
    }
    HKEY handle = nullptr;
    if (const LSTATUS s = registry.CreateKey(parent, key.name, KEY_ALL_ACCESS, &handle, nullptr); s != ERROR_SUCCESS)
        return ToHresult(s);
    HRESULT hr = S_OK;
    if (key.defaultValue)
        hr = WriteValue(handle, u"", *key.defaultValue);
    // The loops test hr instead of returning, so that the handle is closed below after a failure
    // too.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i)
        hr = WriteValue(handle, key.values[i].first, key.values[i].second);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i)
        hr = Register(handle, key.children[i]);
    registry.CloseKey(handle);
    return hr;
}

// Takes out what Register put in, children first. A key stays if it is marked NoRemove or still
// has subkeys; it then loses just the values named in the script.
HRESULT RegistryScript::Unregister(HKEY parent, const Key& key)
{
    Registry& registry = Registry::Instance();
    if (key.flag == Flag::Delete)
        return S_OK; // only acts on registration
    if (key.flag == Flag::ForceRemove)
    {
        const LSTATUS s = registry.DeleteKey(parent, key.name, true);
        return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND ? S_OK : ToHresult(s);
    }
    HKEY handle = nullptr;
    LSTATUS s = registry.OpenKey(parent, key.name, KEY_ALL_ACCESS, &handle);
    // Without the key there is nothing below it to undo.
    if (s == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (s != ERROR_SUCCESS)
        return ToHresult(s);
    HRESULT hr = S_OK;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i)
        hr = Unregister(handle, key.children[i]);
    DWORD subKeys = 0;
    if (SUCCEEDED(hr))
    {
        // Counted after the children were handled, so what remains was kept on purpose or did not
        // come from the script. If the script lists A and B and another program added C, the count
        // is 1 and the key stays.
        s = registry.CountSubKeys(handle, u"", &subKeys);
        if (s != ERROR_SUCCESS)
            hr = ToHresult(s);
    }
    const bool removeKey = SUCCEEDED(hr) && key.flag != Flag::NoRemove && subKeys == 0;
    if (SUCCEEDED(hr) && !removeKey)
    {
        // The key stays: take out what the script put into it.
        std::vector<std::u16string> names;
        for (const auto& value : key.values)
            names.push_back(value.first);
        // The empty name stands for the default value. A NoRemove key keeps its default value,
        // though its named values are still taken out.
        if (key.defaultValue && key.flag != Flag::NoRemove)
            names.emplace_back();
        for (const auto& name : names)
        {
            s = registry.DeleteValue(handle, name);
            if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            {
                hr = ToHresult(s);
                break;
            }
        }
    }
    // The handle is closed before the key itself is deleted through its parent.
    registry.CloseKey(handle);
    if (removeKey)
    {
        // Passes false where ForceRemove passes true, since this key was just found to have no
        // subkeys.
        s = registry.DeleteKey(parent, key.name, false);
        if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            hr = ToHresult(s);
    }
    return hr;
}
} // namespace kr70::com
