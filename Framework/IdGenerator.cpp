/*
 * Draws process-wide numbers from one atomic counter by a lock-free retry loop, and GUID texts
 * from the platform's UUID calls; the two share no state.
 */
#include "Framework/IdGenerator.h"

#include "Framework/BaseException.h"
#include "Framework/Logger.h"
#include "Platform/ObjBase.h"

#include <atomic>

namespace
{
std::atomic<ULONG> g_counter{1};
} // namespace

ULONG CIdGenerator::GetId()
{
    ULONG current = g_counter.load();
    for (;;)
    {
        const bool overflow = current == 0xFFFFFFFFu;
        const ULONG next = overflow ? 1u : current + 1u;
        // A failed exchange reloads current with the counter's present value, so overflow and next
        // are worked out afresh each round.
        if (g_counter.compare_exchange_weak(current, next))
        {
            if (overflow)
                GetLogger()->Log(2, u"", KR70_POSITION(u"CIdGenerator::GetId"), u"Id overflow -> 0", u"");
            return next;
        }
    }
}

_bstr_t CIdGenerator::CreateGuidString()
{
    UUID uuid{};
    UuidCreate(&uuid);
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || text == nullptr)
        return _bstr_t(u"");
    _bstr_t result(text);
    RpcStringFreeW(&text);
    return result;
}
