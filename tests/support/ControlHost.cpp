#include "support/ControlHost.h"

namespace testsupport
{

ControlHost::ControlHost(FakeFrame& frame, RECT controlRect) : m_frame(frame)
{
    m_frame.Run([&] { return m_site.CreateFrameWindow(controlRect, u"Frame"); });
    // The close request runs after the DTM's call has returned, as a frame's would.
    m_frame.SetCloseRequestHandler([this](const std::u16string& invokeId) {
        m_frame.Thread().Post([this, invokeId] { m_site.Close(invokeId, false, true); });
    });
}

ControlHost::~ControlHost()
{
    m_frame.SetCloseRequestHandler({});
    m_frame.Run([&] { m_site.DestroyFrameWindow(); });
    // Work the close handler posted before it was removed.
    m_frame.Thread().Flush();
}

ControlHost::Opened ControlHost::Open(IUnknown* dtm, const std::u16string& invokeId,
                                      const std::u16string& functionCall, InitOrder order, const CLSID* clsid)
{
    return m_frame.Run([&] { return m_site.Open(dtm, invokeId, functionCall, order, clsid); });
}

VARIANT_BOOL ControlHost::Close(const std::u16string& invokeId)
{
    return m_frame.Run([&] { return m_site.Close(invokeId); });
}

} // namespace testsupport
