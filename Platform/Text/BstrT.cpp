// _bstr_t of Platform/ComDef.h.
#include "Platform/ComDef.h"

#include "Platform/WideText.h"

#include <cstring>
#include <new>
#include <string>

// The shared text: one BSTR, its UTF-8 form made on first request, and the
// number of _bstr_t objects that share it.
struct _bstr_t::Data
{
    // The creating _bstr_t owns the first reference, so the count starts at 1 and matches the
    // number of m_data pointers to this object.
    std::atomic<ULONG> refs{1};
    BSTR wide = nullptr;
    // Null until operator const char* is first used. It is atomic because several threads may
    // request the UTF-8 form of one shared text at once.
    std::atomic<char*> narrow{nullptr};

    explicit Data(BSTR text) noexcept : wide(text) {}
    // Runs when the last sharing object lets go. Both members may still be null here, which either
    // release accepts.
    ~Data()
    {
        SysFreeString(wide);
        delete[] narrow.load();
    }
    // Taking the pointer out before deleting it leaves the cache null, so the next request
    // converts again. Any UTF-8 pointer handed out earlier dies here.
    void DropNarrow() noexcept { delete[] narrow.exchange(nullptr); }
};

namespace
{
// The length counts characters, not bytes, and zeros inside the text are kept. A null from the
// allocator becomes E_OUTOFMEMORY, so callers get a usable BSTR or an exception.
BSTR CopyOrThrow(const WCHAR* text, std::size_t length)
{
    const BSTR b = SysAllocStringLen(text, static_cast<UINT>(length));
    if (!b)
        _com_issue_error(E_OUTOFMEMORY);
    return b;
}
} // namespace

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : m_data(other.m_data)
{
    if (m_data)
        ++m_data->refs;
}

// The reference moves with the pointer, so the count stays unchanged; the emptied source then has
// nothing to release.
_bstr_t::_bstr_t(_bstr_t&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }

_bstr_t::_bstr_t(const char* utf8)
{
    // A null pointer leaves the object without Data, while "" creates a BSTR of length 0.
    // Operator! tells the two apart, but Compare treats them as equal.
    if (!utf8)
        return;
    const std::u16string wide = Utf8ToWide(utf8);
    m_data = new Data(CopyOrThrow(wide.data(), wide.size()));
}

_bstr_t::_bstr_t(const WCHAR* text)
{
    if (!text)
        return;
    m_data = new Data(CopyOrThrow(text, wcslen(text)));
}

// With fCopy the caller keeps its BSTR and a duplicate is made by byte count, so inner zeros and
// an odd last byte survive. Without fCopy this object becomes the owner.
_bstr_t::_bstr_t(BSTR text, bool fCopy)
{
    if (fCopy)
    {
        if (!text)
            return;
        const BSTR b = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
        if (!b)
            _com_issue_error(E_OUTOFMEMORY);
        m_data = new Data(b);
    }
    else
    {
        try
        {
            m_data = new Data(text);
        }
        catch (...)
        {
            // Ownership passed with the call, so the text must be freed even if Data could not be
            // allocated; the caller will not do it.
            SysFreeString(text);
            throw;
        }
    }
}

_bstr_t _bstr_t::FromVariant(const _variant_t& value)
{
    if (value.vt == VT_BSTR)
        return _bstr_t(value.bstrVal, true);
    // The converted BSTR is adopted by the returned object, which is why this local VARIANT is not
    // cleared afterwards.
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    return _bstr_t(converted.bstrVal, false);
}

_bstr_t::~_bstr_t() { Release(); }

void _bstr_t::Release() noexcept
{
    if (Data* d = m_data)
    {
        // Each object gives up its pointer before counting down. The decrement is atomic, so
        // exactly one holder sees 0 and deletes the Data.
        m_data = nullptr;
        if (--d->refs == 0)
            delete d;
    }
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept
{
    // Comparing the Data rather than the object addresses covers self-assignment and two objects
    // that already share a text.
    if (m_data != other.m_data)
    {
        if (other.m_data)
            ++other.m_data->refs;
        Release();
        m_data = other.m_data;
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept
{
    // Without this test a self-move would release the text and then read the pointer just cleared.
    // Two objects sharing one Data are fine: the count drops from 2 to 1 and the remaining
    // reference moves over.
    if (this != &other)
    {
        Release();
        m_data = other.m_data;
        other.m_data = nullptr;
    }
    return *this;
}

// The temporary is complete before the old text is released, so the argument may point into this
// object's own text, and a failed conversion leaves the old value in place.
_bstr_t& _bstr_t::operator=(const char* utf8) { return *this = _bstr_t(utf8); }
_bstr_t& _bstr_t::operator=(const WCHAR* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const _variant_t& value) { return *this = FromVariant(value); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& other)
{
    *this = *this + other;
    return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const
{
    const UINT a = length();
    const UINT b = other.length();
    // Two objects without Data give another one without Data; any other pair gives a real BSTR,
    // even when both lengths are 0.
    if (!m_data && !other.m_data)
        return _bstr_t();
    // A null source makes a zero-filled buffer. For "ab" + "cde" it has 5 characters, and the
    // second part is copied in at index 2.
    BSTR joined = SysAllocStringLen(nullptr, a + b);
    if (!joined)
        _com_issue_error(E_OUTOFMEMORY);
    // A length of 0 also covers a missing m_data, so this test must stay in front of the
    // dereference.
    if (a)
        std::memcpy(joined, m_data->wide, a * sizeof(WCHAR));
    if (b)
        std::memcpy(joined + a, other.m_data->wide, b * sizeof(WCHAR));
    return _bstr_t(joined, false);
}

_bstr_t operator+(const char* a, const _bstr_t& b) { return _bstr_t(a) + b; }
_bstr_t operator+(const WCHAR* a, const _bstr_t& b) { return _bstr_t(a) + b; }

_bstr_t::operator const WCHAR*() const noexcept { return m_data ? m_data->wide : nullptr; }
_bstr_t::operator WCHAR*() const noexcept { return m_data ? m_data->wide : nullptr; }

// The returned pointer belongs to the shared Data. It must not be deleted, and it stays valid
// until the last sharing object goes or GetBSTR drops the cached form.
_bstr_t::operator const char*() const
{
    if (!m_data || !m_data->wide)
        return nullptr;
    // The acquire pairs with the release in the exchange below, so a thread that sees the pointer
    // also sees the finished bytes.
    if (char* cached = m_data->narrow.load(std::memory_order_acquire))
        return cached;
    const std::string utf8 = WideToUtf8(std::u16string_view(m_data->wide, SysStringLen(m_data->wide)));
    char* made = new char[utf8.size() + 1];
    std::memcpy(made, utf8.c_str(), utf8.size() + 1);
    char* expected = nullptr;
    // Only a null slot is filled. On failure the exchange stores the winner's pointer in expected,
    // and that pointer is returned.
    if (!m_data->narrow.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
    {
        delete[] made; // another thread made it first
        return expected;
    }
    return made;
}

bool _bstr_t::operator!() const noexcept { return !m_data || !m_data->wide; }

int _bstr_t::Compare(const _bstr_t& a, const _bstr_t& b) noexcept
{
    // Objects sharing one Data are equal without looking at the characters.
    if (a.m_data == b.m_data)
        return 0;
    const UINT la = a.length();
    const UINT lb = b.length();
    const WCHAR* pa = a.m_data ? a.m_data->wide : nullptr;
    const WCHAR* pb = b.m_data ? b.m_data->wide : nullptr;
    const UINT common = la < lb ? la : lb;
    // Compares UTF-16 units by number, with no locale or case rules. With "ab" and "abc" the 2
    // common units match, so the shorter text sorts first. A null pointer is not read, since its
    // length of 0 makes common 0.
    for (UINT i = 0; i < common; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool _bstr_t::operator==(const _bstr_t& other) const noexcept { return Compare(*this, other) == 0; }
bool _bstr_t::operator!=(const _bstr_t& other) const noexcept { return Compare(*this, other) != 0; }
bool _bstr_t::operator<(const _bstr_t& other) const noexcept { return Compare(*this, other) < 0; }
bool _bstr_t::operator>(const _bstr_t& other) const noexcept { return Compare(*this, other) > 0; }
bool _bstr_t::operator<=(const _bstr_t& other) const noexcept { return Compare(*this, other) <= 0; }
bool _bstr_t::operator>=(const _bstr_t& other) const noexcept { return Compare(*this, other) >= 0; }

unsigned int _bstr_t::length() const noexcept { return m_data ? SysStringLen(m_data->wide) : 0; }

BSTR _bstr_t::copy(bool fCopy) const
{
    if (!m_data || !m_data->wide)
        return nullptr;
    // Without fCopy the caller only borrows the BSTR and must not free it; with fCopy it receives
    // its own, to be freed with SysFreeString.
    if (!fCopy)
        return m_data->wide;
    const BSTR b = SysAllocStringByteLen(reinterpret_cast<const char*>(m_data->wide), SysStringByteLen(m_data->wide));
    if (!b)
        _com_issue_error(E_OUTOFMEMORY);
    return b;
}

void _bstr_t::Assign(BSTR text) { *this = _bstr_t(text, true); }

// Takes ownership of the text even if this call throws, because the constructor frees it then.
void _bstr_t::Attach(BSTR text) { *this = _bstr_t(text, false); }

BSTR _bstr_t::Detach() noexcept
{
    if (!m_data)
        return nullptr;
    BSTR result;
    // A sole owner hands out its BSTR itself and clears the member, so that the Release below does
    // not free it. Other holders still need a shared text, so then the caller gets a duplicate.
    if (m_data->refs.load() == 1)
    {
        result = m_data->wide;
        m_data->wide = nullptr;
    }
    else
        result = SysAllocStringByteLen(reinterpret_cast<const char*>(m_data->wide), SysStringByteLen(m_data->wide));
    Release();
    return result;
}

BSTR& _bstr_t::GetBSTR()
{
    // The returned reference needs a place to live, so an empty object gets a Data holding a null
    // BSTR.
    if (!m_data)
        m_data = new Data(nullptr);
    m_data->DropNarrow(); // the caller may change the text through the reference
    return m_data->wide;
}

BSTR* _bstr_t::GetAddress()
{
    // Gives up the old share first, so a function writing through the address neither leaks the
    // old BSTR nor alters the text of other holders.
    Release();
    m_data = new Data(nullptr);
    return &m_data->wide;
}
