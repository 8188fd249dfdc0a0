/*
 * Keeps the channels in one vector of id and reference pairs, which serves lookups by id, walking
 * it from the front, and lookups by position, indexing it. Add and RemoveAll change the vector,
 * Item and Count read it, and FinalRelease empties it at the end of the object's life. The
 * registry script goes through UpdateRegistry for registering and unregistering alike.
 */
#include "Dtm/Channels/ChannelDictionary.h"

namespace
{
constexpr OLECHAR kRegistryScript[] = uR"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {631C65DE-B91A-4B68-B175-717546E8F458} = s 'ChannelDictionary Class'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
})";
} // namespace

HRESULT CChannelDictionary::UpdateRegistry(BOOL bRegister) noexcept
{
    return Kr70UpdateRegistryFromScript(kRegistryScript, bRegister);
}

void CChannelDictionary::FinalRelease()
{
    m_channels.clear();
}

HRESULT CChannelDictionary::Item(VARIANT key, IFdtChannel** channel)
{
    if (!channel)
        return E_POINTER;
    *channel = nullptr;
    IUnknown* found = nullptr;
    if (key.vt == VT_BSTR)
    {
        const _bstr_t id(key.bstrVal);
        for (const auto& [channelId, entry] : m_channels)
        {
            if (channelId == id)
            {
                found = entry;
                break;
            }
        }
    }
    else
    {
        VARIANT position;
        VariantInit(&position);
        if (FAILED(VariantChangeType(&position, &key, 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        // Positions 1 to size become indices 0 to size - 1: with three channels, 3 reads index 2,
        // while 0 and 4 leave `found` null. The lower bound also keeps 0 from wrapping in the
        // subtraction.
        if (position.lVal >= 1 && static_cast<size_t>(position.lVal) <= m_channels.size())
            found = m_channels[static_cast<size_t>(position.lVal) - 1].second;
    }
    if (!found)
        return E_INVALIDARG;
    const HRESULT hr = found->QueryInterface(uuidof<IFdtChannel>(), reinterpret_cast<void**>(channel));
    return SUCCEEDED(hr) ? S_OK : E_INVALIDARG;
}

HRESULT CChannelDictionary::Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_channels.size());
    return S_OK;
}

HRESULT CChannelDictionary::Add(BSTR channelId, IUnknown* channel)
{
    if (!channel)
        return E_POINTER;
    // Copying the id and growing the vector can both throw, and a COM caller can only be told
    // through an HRESULT.
    try
    {
        m_channels.emplace_back(_bstr_t(channelId), IUnknownPtr(channel));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CChannelDictionary::RemoveAll()
{
    // Moved out first: a channel released here may call back into the dictionary.
    std::vector<std::pair<_bstr_t, IUnknownPtr>> released;
    released.swap(m_channels);
    return S_OK;
}
