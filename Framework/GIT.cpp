/*
 * Hands out cookies for COM interfaces and turns them back into interface pointers through one
 * shared global interface table. Creation of the table is first tried while the library loads; if
 * that fails, Table() tries again on later registrations and fetches until it succeeds. Each
 * successful RegisterInterface needs a matching RevokeInterface, since the table keeps its
 * reference to the object until then.
 */
#include "Framework/GIT.h"

#include "Framework/BaseException.h"

#include "Platform/ComDef.h"
#include "Platform/Mutex.h"
#include "Platform/ObjBase.h"

namespace
{
IGlobalInterfaceTable* CreateTable()
{
    IUnknown* pUnknown = nullptr;
    if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&pUnknown))) ||
        pUnknown == nullptr)
        return nullptr;
    IGlobalInterfaceTable* pTable = nullptr;
    if (SUCCEEDED(OleRun(pUnknown)))
        pUnknown->QueryInterface(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&pTable));
    // Drops only the reference from creation; a table obtained through QueryInterface carries its
    // own, which the destructor of CGIT releases.
    pUnknown->Release();
    return pTable;
}

// Constructed while the library loads, as the other process-wide singletons.
CGIT& g_loadTimeInstance = CGIT::GetInstance();

} // namespace

CGIT::CGIT()
{
    m_pTable = CreateTable();
}

CGIT::~CGIT()
{
    if (IGlobalInterfaceTable* pTable = m_pTable.exchange(nullptr))
        pTable->Release();
}

CGIT& CGIT::GetInstance()
{
    static CGIT instance;
    return instance;
}

CGIT& GetGIT()
{
    return CGIT::GetInstance();
}

IGlobalInterfaceTable* CGIT::Table()
{
    if (IGlobalInterfaceTable* pTable = m_pTable.load())
        return pTable;
    Threading::CMutexLock guard(m_creation);
    // Checked again under the lock, since another thread may have created the table while this one
    // waited; a second creation would overwrite that pointer and lose its reference.
    if (m_pTable.load() == nullptr)
        m_pTable = CreateTable();
    return m_pTable.load();
}

DWORD CGIT::RegisterInterface(IUnknown* pUnknown, REFIID riid)
{
    IGlobalInterfaceTable* pTable = Table();
    if (pTable == nullptr)
        _com_issue_error(E_POINTER);
    DWORD cookie = 0;
    if (FAILED(pTable->RegisterInterfaceInGlobal(pUnknown, riid, &cookie)))
        throw CBaseException(FormatLocation(u"CGIT::RegisterInterface", __FILE__, __LINE__), ErrorNotRegisteredInGit,
                             _bstr_t(u""));
    ++m_registrations;
    return cookie;
}

void CGIT::GetInterface(void** ppInterface, DWORD cookie, REFIID riid)
{
    if (ppInterface == nullptr)
        return;
    *ppInterface = nullptr;
    if (cookie == 0)
        return;
    IGlobalInterfaceTable* pTable = Table();
    if (pTable == nullptr)
        return;
    if (FAILED(pTable->GetInterfaceFromGlobal(cookie, riid, ppInterface)))
        *ppInterface = nullptr;
}

void CGIT::RevokeInterface(DWORD cookie)
{
    if (cookie == 0)
        return;
    // Reads the pointer directly instead of calling Table(): a valid cookie can only come from a
    // table that already exists, so there is no point in creating one to revoke it.
    IGlobalInterfaceTable* pTable = m_pTable.load();
    if (pTable == nullptr)
        return;
    if (SUCCEEDED(pTable->RevokeInterfaceFromGlobal(cookie)))
        --m_registrations;
}
