// A control as the DTM sees it when the DTM's notifications reach the control
// late, as they do on a loaded machine where the DTM's notification thread
// runs long after the worker that posted them: a stand-in registered with
// the DTM in the control's place (DtmCallRecorder::StandInForControls) that
// forwards IDtmActiveXControl to the control and keeps each notification
// (IUpdateUI::OnUpdateUI) back for a random 0 to `most` milliseconds before
// handing it to the control, in the order the DTM sent them. The DTM's
// notification thread is never held: the call returns at once.
//
// Rules: the notifications reach the control in their order, each once,
// from a thread timer of the control's thread, when that thread serves its
// messages (the user's input being served, a wait that serves messages);
// one handed on while the control handles another waits for it (no
// notification is handed on inside another). Drop forgets those kept back
// and hands later ones on at once, as the DTM's own unregistration drops the
// notifications that wait for a control and lets one in delivery end.
//
// Lives on: the control's thread (the frame's); every member is called
// there, so no lock. Test support only; the product never uses it.
#pragma once

#include "Platform/AtlCom.h"
#include "Platform/Fdt.h"
#include "Platform/Messages.h"
#include "Contracts/FrameworkInterfaces.h"
#include "support/SelfDeletingReferences.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <random>

namespace modtest
{

class LateNotifications final : public IDispatchImpl<IDtmActiveXControl>, public IDispatchImpl<IUpdateUI>
{
public:
    // Around `control` (a reference is kept), made on the control's thread.
    static LateNotifications* Create(IUnknown* control, std::chrono::milliseconds most, unsigned seed)
    {
        return new LateNotifications(control, most, seed);
    }

    // The notifications kept back and not handed on yet.
    std::size_t Pending() const { return m_kept.size(); }
    // How many were kept back in all.
    std::size_t Kept() const { return m_count; }

    // Forgets those kept back; later ones go to the control at once.
    void Drop()
    {
        m_direct = true;
        for (Waiting& kept : m_kept)
            VariantClear(&kept.text);
        m_kept.clear();
        StopTimer();
    }

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDtmActiveXControl>())
            *ppv = static_cast<IDtmActiveXControl*>(this);
        else if (iid == uuidof<IUpdateUI>() && m_update != nullptr)
            *ppv = static_cast<IUpdateUI*>(this);
        else
            return m_control->QueryInterface(iid, ppv);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }

    // IDtmActiveXControl
    HRESULT Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override
    {
        return m_activeX != nullptr ? m_activeX->Init(invokeId, functionCall, dtm, result) : E_NOINTERFACE;
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override
    {
        return m_activeX != nullptr ? m_activeX->PrepareToRelease(result) : E_NOINTERFACE;
    }

    // IUpdateUI
    HRESULT OnUpdateUI(LONG notificationId, VARIANT text) override
    {
        if (m_direct)
            return m_update->OnUpdateUI(notificationId, text);
        Waiting kept{notificationId, {}, std::chrono::steady_clock::now() + Delay()};
        VariantInit(&kept.text);
        VariantCopy(&kept.text, &text);
        m_kept.push_back(kept);
        ++m_count;
        if (m_timer == 0)
            StartTimer();
        return S_OK;
    }

private:
    struct Waiting
    {
        LONG id;
        VARIANT text;
        std::chrono::steady_clock::time_point due;
    };

    LateNotifications(IUnknown* control, std::chrono::milliseconds most, unsigned seed)
        : m_control(control), m_most(most), m_random(seed)
    {
        m_control->AddRef();
        m_control->QueryInterface(uuidof<IDtmActiveXControl>(), reinterpret_cast<void**>(&m_activeX));
        m_control->QueryInterface(uuidof<IUpdateUI>(), reinterpret_cast<void**>(&m_update));
    }
    ~LateNotifications()
    {
        Drop();
        if (m_update != nullptr)
            m_update->Release();
        if (m_activeX != nullptr)
            m_activeX->Release();
        m_control->Release();
    }

    std::chrono::milliseconds Delay()
    {
        return std::chrono::milliseconds(
            std::uniform_int_distribution<long long>(0, static_cast<long long>(m_most.count()))(m_random));
    }

    // The timers of this thread's stand-ins by their ids.
    static std::map<UINT_PTR, LateNotifications*>& Timers()
    {
        thread_local std::map<UINT_PTR, LateNotifications*> timers;
        return timers;
    }

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
    {
        const auto found = Timers().find(id);
        if (found != Timers().end())
            found->second->HandOn();
    }

    void StartTimer()
    {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_kept.front().due -
                                                                               std::chrono::steady_clock::now());
        m_timer = ::SetTimer(nullptr, 0, static_cast<UINT>(std::max<long long>(1, wait.count())), &LateNotifications::OnTimer);
        if (m_timer != 0)
            Timers()[m_timer] = this;
    }
    void StopTimer()
    {
        if (m_timer == 0)
            return;
        ::KillTimer(nullptr, m_timer);
        Timers().erase(m_timer);
        m_timer = 0;
    }

    // The notifications due go to the control, in their order.
    void HandOn()
    {
        StopTimer();
        if (m_handing)
        {
            StartTimer();
            return;
        }
        AddRef();
        m_handing = true;
        while (!m_kept.empty() && m_kept.front().due <= std::chrono::steady_clock::now())
        {
            Waiting kept = m_kept.front();
            m_kept.pop_front();
            m_update->OnUpdateUI(kept.id, kept.text);
            VariantClear(&kept.text);
        }
        m_handing = false;
        if (!m_kept.empty() && m_timer == 0)
            StartTimer();
        Release();
    }

    IUnknown* m_control;
    IDtmActiveXControl* m_activeX = nullptr;
    IUpdateUI* m_update = nullptr;
    std::chrono::milliseconds m_most;
    std::mt19937 m_random;
    std::deque<Waiting> m_kept;
    std::size_t m_count = 0;
    UINT_PTR m_timer = 0;
    bool m_handing = false;
    bool m_direct = false;
    CSelfDeletingReferences m_refs;
};

} // namespace modtest
