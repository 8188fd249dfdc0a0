// The channel dictionary: the collection of a DTM's channel objects.
//
// Stand-in for the COM class of the framework's satellite library, which lies
// outside the DTM library: it is built into a library of its own
// (fluxBRIDGESatellite_01, see ChannelDictionarySatellite.cpp) that registers
// the class CLSID_ChannelDictionary through its DllRegisterServer. The DTM
// creates one per DTM object by class id and reaches it only through its two
// interfaces:
//
//   IFdtChannelCollection (handed to the frame by IDtmChannel::GetChannels)
//     Item(key, out channel): a VT_BSTR key is a channel id (exact comparison;
//       the first channel added under that id); any other key is read as a
//       one-based position (converted to VT_I4). The answer is the channel's
//       IFdtChannel with a reference for the caller. No such channel, or a
//       channel without IFdtChannel: E_INVALIDARG and null; a key that is
//       neither text nor number: DISP_E_TYPEMISMATCH and null.
//     Count(out count): the number of channels held.
//   IChannelDictionary (the DTM fills it)
//     Add(id, channel): appends the channel under the id and holds a
//       reference; a second channel under an id already held is appended too
//       (the id then finds the first). A null channel: E_POINTER.
//     RemoveAll(): drops every channel and its reference.
//
// Positions follow the order of adding. The IDispatch halves answer E_NOTIMPL.
//
// Lives on: the apartment that created it (the frame thread); no lock.
#pragma once

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"

#include <utility>
#include <vector>

class CChannelDictionary : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CChannelDictionary, &CLSID_ChannelDictionary>,
                           public IDispatchImpl<IFdtChannelCollection>,
                           public IDispatchImpl<IChannelDictionary>
{
public:
    static HRESULT UpdateRegistry(BOOL bRegister) noexcept;
    DECLARE_NOT_AGGREGATABLE(CChannelDictionary)

    BEGIN_COM_MAP(CChannelDictionary)
    COM_INTERFACE_ENTRY(IFdtChannelCollection)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtChannelCollection)
    COM_INTERFACE_ENTRY(IChannelDictionary)
    END_COM_MAP()

    void FinalRelease();

    // IFdtChannelCollection
    HRESULT Item(VARIANT key, IFdtChannel** channel) override;
    HRESULT Count(LONG* count) override;

    // IChannelDictionary
    HRESULT Add(BSTR channelId, IUnknown* channel) override;
    HRESULT RemoveAll() override;

private:
    std::vector<std::pair<_bstr_t, IUnknownPtr>> m_channels;
};
