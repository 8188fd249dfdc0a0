// CComPartImpl: a dual interface of a COM object that a member object of it
// (a part) implements, so that the object hands the part out instead of
// forwarding each method to it. COM_INTERFACE_ENTRY_PART is the interface
// map's entry that does so:
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>, public IThing ...
//   {
//       BEGIN_COM_MAP(CThing)
//           COM_INTERFACE_ENTRY(IThing)                        // the identity
//           COM_INTERFACE_ENTRY_PART(IOther, m_parts.Other())  // a CComPartImpl<IOther>
//       END_COM_MAP()
//   };
//
// The entry answers the interface where its place in the map says, with a
// reference added: the part's IUnknown is the object's own (the map's first
// entry, which in an aggregate goes to the outer object), so its reference
// count, its QueryInterface and its identity are the object's, exactly as if
// the object derived from the interface itself. The IDispatch half of a dual
// interface is IDispatchImpl's (E_NOTIMPL); an interface that derives from
// IUnknown alone (IPersistStreamInit) has none. The part lives as long as the object that
// hands it out; it must not be asked for IUnknown before it was handed out.
//
// Lives on: as the object's threading model says; the owner is set, to the
// same value, each time the entry hands the part out.
#pragma once

#include "Platform/AtlCom.h"

#include <type_traits>

// The base of a part of interface I: IDispatchImpl<I> for a dual interface, I itself otherwise.
template <class I>
using ComPartBase = std::conditional_t<std::is_base_of_v<IDispatch, I>, IDispatchImpl<I>, I>;

template <class I>
class CComPartImpl : public ComPartBase<I>
{
public:
    // The object that hands the part out (set by COM_INTERFACE_ENTRY_PART).
    void SetPartOwner(IUnknown* owner) noexcept { m_owner = owner; }

    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT QueryInterface(REFIID iid, void** ppvObject) override { return m_owner->QueryInterface(iid, ppvObject); }

protected:
    CComPartImpl() = default;
    ~CComPartImpl() = default;
    CComPartImpl(const CComPartImpl&) = delete;
    CComPartImpl& operator=(const CComPartImpl&) = delete;

private:
    IUnknown* m_owner = nullptr;
};

// The interface x of the part that `part` names (an expression on the map's
// class, e.g. m_parts.Other()): the part is handed out with the object as its owner.
#define COM_INTERFACE_ENTRY_PART(x, part)                                                                              \
    {&uuidof<x>(),                                                                                                     \
     [](void* p) noexcept -> IUnknown* {                                                                               \
         _ComMapClass* object = static_cast<_ComMapClass*>(p);                                                         \
         CComPartImpl<x>& handedOut = object->part;                                                                    \
         handedOut.SetPartOwner(object->_GetRawUnknown());                                                             \
         return static_cast<x*>(&handedOut);                                                                           \
     },                                                                                                                \
     nullptr, 0},
