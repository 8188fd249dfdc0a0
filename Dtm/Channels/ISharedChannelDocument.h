// ISharedChannelDocument: the DTM's own channels take a channel parameter
// document shared by every channel given the same text (the HART export
// service makes each document once per process), without a copy and
// without a walk over the text when a channel of the process took it before.
// Reached through QueryInterface: a channel of another implementation does
// not answer it and takes its document through IChannelConfiguration.
//
// Lives on: the thread that configures the channel.
#pragma once

#include "Dtm/Channels/SharedChannelTexts.h"
#include "Platform/ComDef.h"
#include "Platform/Unknwn.h"

struct ISharedChannelDocument : IUnknown
{
    // IChannelConfiguration::SetParameterXML with the shared text: the same
    // checks, answers and stored document.
    virtual HRESULT SetSharedParameterXML(const CSharedChannelTexts::Text& parameters) = 0;

protected:
    ~ISharedChannelDocument() = default;
};
KR70_INTERFACE_ID(ISharedChannelDocument, "53057604-7C4F-481F-8233-1ED76E2D1C2F")
_COM_SMARTPTR_TYPEDEF(ISharedChannelDocument, uuidof<ISharedChannelDocument>());
