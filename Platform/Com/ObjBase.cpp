// Class creation, ProgID look-ups and the text forms of GUIDs and UUIDs.
#include "Platform/ObjBase.h"

#include "Platform/Com/ClassTable.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Registry.h"

#include <cstring>
#include <random>

#include <sys/random.h>

using kr70::com::ClassTable;
using kr70::com::Registry;
using kr70::com::TextLength;

namespace
{
constexpr char16_t UpperHex[] = u"0123456789ABCDEF";
constexpr char16_t LowerHex[] = u"0123456789abcdef";

// Writes the 36 characters of the 8-4-4-4-12 form.
void FormatGuid(const GUID& g, char16_t* out, const char16_t* digits)
{
    std::size_t n = 0;
    // Writes the highest nibble first and keeps leading zeros, so every group has a fixed width:
    // put(0x1A, 2) shifts by 4 for '1', then by 0 for 'A'.
    auto put = [&](std::uint64_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i)
            out[n++] = digits[(value >> (4 * i)) & 0xF];
    };
    put(g.Data1, 8);
    out[n++] = u'-';
    put(g.Data2, 4);
    out[n++] = u'-';
    put(g.Data3, 4);
    out[n++] = u'-';
    // The first two bytes of Data4 form the fourth group, the other six the last one.
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    out[n++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(g.Data4[i], 2);
}

// Units from 0x80 up are refused before the cast. Narrowing would otherwise turn U+0141 into 0x41,
// the digit 'A'.
int HexValue(char16_t c)
{
    return c < 0x80 ? platform_detail::HexDigit(static_cast<char>(c)) : -1;
}

// Exactly "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits in either case.
bool ParseBracedGuid(std::u16string_view text, GUID& guid)
{
    // 38 is the 36 characters of the body plus the two braces.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    const std::u16string_view body = text.substr(1, 36);
    // Every position is checked before anything is converted, so field() below never meets a
    // negative digit value.
    for (std::size_t i = 0; i < 36; ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? body[i] != u'-' : HexValue(body[i]) < 0)
            return false;
    }
    // Shifts in one digit at a time: "01A0" goes through 0, 1, 0x1A and ends as 0x1A0.
    auto field = [&](std::size_t from, std::size_t count) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < count; ++i)
            v = (v << 4) | static_cast<std::uint64_t>(HexValue(body[from + i]));
        return v;
    };
    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(field(0, 8));
    g.Data2 = static_cast<std::uint16_t>(field(9, 4));
    g.Data3 = static_cast<std::uint16_t>(field(14, 4));
    g.Data4[0] = static_cast<std::uint8_t>(field(19, 2));
    g.Data4[1] = static_cast<std::uint8_t>(field(21, 2));
    // Starts right after the last dash at 23; the pairs begin at 24, 26 and so on up to 34.
    for (std::size_t i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(field(24 + 2 * i, 2));
    // Written only on success, so a caller that has cleared its result keeps the null GUID when
    // the text is bad.
    guid = g;
    return true;
}

// Returns a null-terminated copy that the receiver frees with CoTaskMemFree, or null when the
// allocation fails.
LPOLESTR CopyToTaskMemory(std::u16string_view text)
{
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (out)
    {
        std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
        out[text.size()] = u'\0';
    }
    return out;
}

// Gives the braced upper-case form. The buffer holds 39 units, but the string takes 38 because it
// keeps its own terminator.
std::u16string GuidText(REFGUID guid)
{
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return std::u16string(text, 38);
}
} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    return ClassTable::Instance().CreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pServerInfo, REFIID riid, void** ppv)
{
    // Server information is refused outright, and the result pointer is cleared first so that the
    // caller is not left with a stale one.
    if (pServerInfo)
    {
        if (ppv)
            *ppv = nullptr;
        return E_INVALIDARG;
    }
    return ClassTable::Instance().GetClassObject(rclsid, dwClsContext, riid, ppv);
}

void CoFreeUnusedLibraries() { ClassTable::Instance().FreeUnusedLibraries(); }

// Starts nothing: the pointer is only checked for null.
HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }

HRESULT Kr70RegisterBuiltinClass(REFCLSID clsid, Kr70GetClassObjectFunction getClassObject)
{
    return ClassTable::Instance().RegisterBuiltin(clsid, getClassObject);
}

// Reads the default value of the key <ProgID>\CLSID below HKEY_CLASSES_ROOT, which must hold a
// braced GUID. The result is cleared first and stays CLSID_NULL on every later failure.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = CLSID_NULL;
    const std::u16string_view progId(lpszProgID, TextLength(lpszProgID));
    // A ProgID is one key name: a '\' would reach into other keys.
    if (progId.empty() || progId.size() > KR70_REG_MAX_KEY_NAME || progId.find(u'\\') != std::u16string_view::npos)
        return CO_E_CLASSSTRING;
    std::u16string clsidText;
    const LSTATUS read =
        Registry::Instance().ReadText(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", u"", clsidText);
    // An unreadable registry gets its own code, so that it is not mistaken for an unknown ProgID.
    if (read == ERROR_BADDB)
        return REGDB_E_READREGDB;
    GUID clsid{};
    if (read != ERROR_SUCCESS || !ParseBracedGuid(clsidText, clsid))
        return CO_E_CLASSSTRING;
    *lpclsid = clsid;
    return S_OK;
}

// The reverse look-up, through CLSID\{...}\ProgID. On success the caller owns the text and frees
// it with CoTaskMemFree.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::u16string progId;
    const LSTATUS read =
        Registry::Instance().ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(clsid) + u"\\ProgID", u"", progId);
    if (read == ERROR_BADDB)
        return REGDB_E_READREGDB;
    // An empty ProgID counts as no registration.
    if (read != ERROR_SUCCESS || progId.empty())
        return REGDB_E_CLASSNOTREG;
    *lplpszProgID = CopyToTaskMemory(progId);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    // cchMax counts characters, not bytes: 36 plus two braces plus the terminator make 39. A
    // smaller buffer is left untouched.
    if (!lpsz || cchMax < 39)
        return 0;
    lpsz[0] = u'{';
    FormatGuid(rguid, lpsz + 1, UpperHex);
    lpsz[37] = u'}';
    lpsz[38] = u'\0';
    // The count includes the terminator.
    return 39;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    if (!lplpsz)
        return E_INVALIDARG;
    *lplpsz = CopyToTaskMemory(GuidText(rclsid));
    return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

// Accepts a braced GUID or a ProgID; null text succeeds with CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = CLSID_NULL;
    if (!lpsz)
        return S_OK;
    const std::u16string_view text(lpsz, TextLength(lpsz));
    // A leading brace settles the form: a malformed GUID fails here and is not looked up as a
    // ProgID.
    if (!text.empty() && text.front() == u'{')
        return ParseBracedGuid(text, *pclsid) ? S_OK : CO_E_CLASSSTRING;
    const HRESULT hr = CLSIDFromProgID(lpsz, pclsid);
    return hr == REGDB_E_READREGDB ? hr : (SUCCEEDED(hr) ? S_OK : CO_E_CLASSSTRING);
}

// Unlike CLSIDFromString this takes the braced form only, and bad text gives E_INVALIDARG.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid)
{
    if (!lpiid)
        return E_INVALIDARG;
    *lpiid = IID_NULL;
    if (!lpsz)
        return S_OK;
    return ParseBracedGuid(std::u16string_view(lpsz, TextLength(lpsz)), *lpiid) ? S_OK : E_INVALIDARG;
}

RPC_STATUS UuidCreate(UUID* Uuid)
{
    if (!Uuid)
        return RPC_S_INVALID_ARG;
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes)
    {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those
        // already filled.
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    // After a failed call all 16 bytes are drawn again, including any that were already filled.
    if (filled < sizeof bytes)
    {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    std::memcpy(Uuid, bytes, sizeof bytes);
    // Keeps the low 12 bits and sets the top nibble: 0xABCD becomes 0x4BCD.
    Uuid->Data3 = static_cast<std::uint16_t>((Uuid->Data3 & 0x0FFF) | 0x4000); // version 4: random
    Uuid->Data4[0] = static_cast<std::uint8_t>((Uuid->Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid)
{
    if (!StringUuid)
        return RPC_S_INVALID_ARG;
    *StringUuid = nullptr;
    const UUID value = Uuid ? *Uuid : GUID_NULL; // a null UUID reads as the nil UUID
    // 36 characters and the terminator; this form has no braces. The memory comes from the task
    // allocator, which RpcStringFreeW relies on.
    auto* text = static_cast<RPC_WSTR>(CoTaskMemAlloc(37 * sizeof(WCHAR)));
    if (!text)
        return RPC_S_OUT_OF_MEMORY;
    FormatGuid(value, text, LowerHex);
    text[36] = u'\0';
    *StringUuid = text;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* String)
{
    if (!String)
        return RPC_S_INVALID_ARG;
    // The pointer is cleared afterwards, so a second call on the same variable frees nothing.
    CoTaskMemFree(*String);
    *String = nullptr;
    return RPC_S_OK;
}
