// The DTM object's hidden window: work posted to it runs later on the thread
// that created it (the frame's apartment thread), from that thread's message
// loop, after the call that posted it has returned. It carries the DTM's
// deferred release and the deferred closing of a user-interface control.
//
// Lives on: the thread that called Create; its handlers and the callback run
// there, one message at a time. Any thread may post to it.
//
// Ownership: the owner allocates the decoupler on the heap; the decoupler
// deletes itself after its window's last message. After PostClose nobody but
// the window framework touches it.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/Messages.h"

// Destroy the decoupler window, and so release the DTM (wParam, lParam 0).
constexpr UINT WM_DECOUPLED_CLOSE = 0x8063;
// Hand the message to the callback; wParam and lParam pass through unchanged.
// In this system wParam carries a heap-allocated text that the receiver frees;
// when the post fails, the sender keeps it and must free it. One still queued
// when the window is destroyed is handed to the callback as discarded, so
// that it can free what the parameters own.
constexpr UINT WM_DECOUPLED_MESSAGE = 0x8064;

// The receiver of the decoupled work (the DTM object).
class IDecoupledMessages
{
public:
    virtual ~IDecoupledMessages() = default;
    virtual void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Called once, from the window's final message: the DTM drops its own reference.
    virtual void AsynchronousReleaseDTM() = 0;
    // A WM_DECOUPLED_MESSAGE that will never be served: it was still queued
    // when the window was destroyed (the release, or the DTM's destruction).
    // The receiver frees what the parameters own and does no work. Called on
    // the window's thread, before AsynchronousReleaseDTM.
    virtual void OnDiscardedMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CMessageDecoupler : public CWindowImpl<CMessageDecoupler>
{
public:
    CMessageDecoupler() = default;
    ~CMessageDecoupler() override = default;

    CMessageDecoupler(const CMessageDecoupler&) = delete;
    CMessageDecoupler& operator=(const CMessageDecoupler&) = delete;

    // Creates the invisible top-level window on the calling thread (a failed
    // creation leaves a decoupler whose posts fail) and keeps the callback
    // (not owned).
    void Create(IDecoupledMessages* pCallback);

    // Posts WM_DECOUPLED_CLOSE; FALSE when there is no window to post to.
    BOOL PostClose();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    // Takes the window's queued WM_DECOUPLED_MESSAGEs out of the queue and
    // hands each to the callback as discarded (dropped without a callback).
    void DiscardPendingMessages(HWND hWnd);

    IDecoupledMessages* m_pCallback = nullptr;
};
