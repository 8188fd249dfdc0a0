/*
 * Keeps the menu trees of the controls and turns them into layout descriptions. The trees are
 * either shared, taken by ShareTrees, or the builder's own, made by the first call that changes
 * them; readers use m_pTrees in both cases, writers OwnTrees. One GetLayoutDescription overload
 * writes the navigation entries of a root, the other the page of a single menu. Both set
 * m_pCurrentMemory under m_requestLock. Menus are filtered by the user's rights, and text keys are
 * translated once the document is filled.
 */
#include "DeviceModel/UI/MenuBuilder.h"

#include "Common/Conversions.h"
#include "DeviceModel/Hart/CommandDataAssembler.h"
#include "DeviceModel/Parameters/ICommonServices.h"
#include "DeviceModel/UI/IMethodLookup.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/UI/MenuItemBase.h"
#include "DeviceModel/UI/MenuUpdater.h"
#include "Dtm/DeviceModel/IPrimitiveParameter.h"
#include "Dtm/DeviceModel/IBrandingManager.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/DeviceModel/IUserRights.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Contracts/ParameterTypes.h"
#include "Platform/Mutex.h"

#include <stdexcept>

namespace
{
constexpr LONG kRootMenuId = CMenuTrees::kRootMenuId;
// Both overloads start from this text, so the page of a menu with another id still contains the
// empty view 0.
constexpr WCHAR kTemplate[] = u"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1'>\t"
                              u"<GenericView viewId='0' layoutManager='SingleColumnLayout'/></ApplicationArea>"
                              u"</UILayoutDescription>";

void Set(IXMLDOMElementPtr element, const WCHAR* name, const _bstr_t& value)
{
    element->setAttribute(_bstr_t(name), _variant_t(value));
}

IXMLDOMElementPtr Append(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr parent, const WCHAR* name)
{
    IXMLDOMElementPtr element = document->createElement(_bstr_t(name));
    parent->appendChild(element);
    return element;
}

// One shared bit is enough: attributes 36 (32 + 4) are seen with mask 4 or 32, but not with mask 1
// or 16.
bool SeenBy(IMenuItem& menu, LONG userMask)
{
    return (menu.GetAttributes() & userMask) != 0;
}

// Marks a key for CTranslator, which replaces braced attribute values when the document is
// finished.
_bstr_t Braced(const _bstr_t& key)
{
    return _bstr_t(u"{") + key + _bstr_t(u"}");
}
} // namespace

CMenuBuilder::CMenuBuilder(IParameters* parameters, ICommonServices* commonServices, IDTMNotification* core,
                           IAuditService* audit, IMethodLookup* methods)
    : CUIServiceBase(parameters, commonServices, core, audit, methods),
      m_pCurrentMemory(parameters != nullptr ? parameters->GetCurrentMemory() : nullptr)
{
}

CMenuBuilder::~CMenuBuilder() = default;

// Builds the bits that SeenBy compares with a menu's attributes. Level 2 gives 1 << 2 = 4, and an
// administrator of that level 4 | 32 = 36. Without user info the result is 1, the same as for
// level 0.
LONG CMenuBuilder::UserMask(IUserRights* userInfo)
{
    if (userInfo == nullptr)
        return 1;
    // Read outside the try: without a level there is no mask, so this failure goes to the caller,
    // while reading the extra rights below may fail.
    LONG mask = 1L << static_cast<int>(userInfo->GetUserLevel());
    try
    {
        if (userInfo->IsAdministrator())
            mask |= 32;
        if (userInfo->IsOEMService())
            mask |= 16;
    }
    catch (...)
    {
        // The rights that could be read count.
    }
    return mask;
}

const CMenuBuilder::MenuRoot* CMenuBuilder::FindRoot(const _bstr_t& progId) const
{
    return m_pTrees ? m_pTrees->FindRoot(progId) : nullptr;
}

// Gives the trees that may be changed, copying on the first write. Shared trees are const and may
// serve other holders, so a copy takes their place here; a builder without trees starts with an
// empty set.
CMenuTrees& CMenuBuilder::OwnTrees()
{
    if (m_pOwnTrees == nullptr)
    {
        std::shared_ptr<CMenuTrees> own = m_pTrees ? m_pTrees->Copy() : std::make_shared<CMenuTrees>();
        // A second, writable pointer to the object that m_pTrees holds, taken before the move
        // empties the local pointer. It owns nothing: m_pTrees must keep this object for as long
        // as m_pOwnTrees is set.
        m_pOwnTrees = own.get();
        m_pTrees = std::move(own);
    }
    return *m_pOwnTrees;
}

void CMenuBuilder::ShareTrees(std::shared_ptr<const CMenuTrees> trees)
{
    if (!trees)
        throw std::invalid_argument("No menu trees to share");
    // Own trees sit in m_pTrees too, so this one test covers both an earlier share and an earlier
    // Add call.
    if (m_pTrees)
        throw std::logic_error("The menu builder already has menu trees");
    m_pTrees = std::move(trees);
    // AddMenu registers each name as it builds, but it does not run for shared trees. Without this
    // loop the builder would not have registered the names that FindMenu looks up.
    for (const auto& [id, name] : m_pTrees->Names())
        RegisterName(id, name);
}

void CMenuBuilder::RegisterName(ULONG id, const _bstr_t& name)
{
    if (INameLookup* names = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr)
        names->AddName(id, name);
}

void CMenuBuilder::CreateRoot(const _bstr_t& progId, bool hide)
{
    OwnTrees().CreateRoot(progId, hide);
}

void CMenuBuilder::AddParameterItem(ULONG parameterId, bool visible, bool readOnly)
{
    OwnTrees().AddParameterItem(parameterId, visible, readOnly);
}

void CMenuBuilder::AddMethodItem(const _bstr_t& methodName, bool visible)
{
    OwnTrees().AddMethodItem(methodName, visible);
}

void CMenuBuilder::AddTextItem(const _bstr_t& text, bool visible)
{
    OwnTrees().AddTextItem(text, visible);
}

void CMenuBuilder::AddStaticTextItem(const _bstr_t& text, bool visible)
{
    OwnTrees().AddStaticTextItem(text, visible);
}

void CMenuBuilder::AddIndexedParameterItem(ULONG parameterId, const std::vector<MenuIndexEntry>& indexEntries,
                                           bool visible, bool readOnly)
{
    OwnTrees().AddIndexedParameterItem(parameterId, indexEntries, visible, readOnly);
}

void CMenuBuilder::AddImageItem(const _bstr_t& imagePath)
{
    OwnTrees().AddImageItem(imagePath);
}

void CMenuBuilder::SetItemAttribute(LONG bits)
{
    OwnTrees().SetItemAttribute(bits);
}

void CMenuBuilder::AddMenu(const _bstr_t& label, const _bstr_t& name, bool visible)
{
    CMenuTrees& trees = OwnTrees();
    trees.AddMenu(label, name, visible);
    // Relies on CMenuTrees::AddMenu appending its id and name to Names(), so that the last pair is
    // the new menu's.
    const auto& [id, registered] = trees.Names().back();
    RegisterName(id, registered);
}

IMenuItem* CMenuBuilder::EndMenu()
{
    return OwnTrees().EndMenu();
}

// Depth-first search in which the first menu with the id wins. The start menu is tested as well,
// so a root outside the mask hides everything. Only the mask counts: IsVisible is not asked, so a
// menu left out of the navigation can still be found by its id.
IMenuItem* CMenuBuilder::FindVisibleMenu(IMenuItem* menu, LONG id, LONG userMask)
{
    if (menu == nullptr || !SeenBy(*menu, userMask))
        return nullptr; // nothing below a menu the user may not see
    if (menu->GetId() == id)
        return menu;
    for (LONG n = 0; n < menu->GetChildCount(); ++n)
        if (IMenuItem* found = FindVisibleMenu(menu->GetChild(n), id, userMask))
            return found;
    return nullptr;
}

// Gets from name to id through the name lookup and from id to menu through the tree. The mask
// comes as an argument, so m_userMask is not involved. A failure on the way counts as not found.
IMenuItem* CMenuBuilder::FindMenu(LONG userMask, const _bstr_t& progId, const _bstr_t& name)
{
    try
    {
        const MenuRoot* root = FindRoot(progId);
        INameLookup* names = m_pCommonServices != nullptr ? m_pCommonServices->GetNameLookup() : nullptr;
        if (root == nullptr || names == nullptr)
            return nullptr;
        const LONG id = static_cast<LONG>(names->GetIDForName(name));
        return FindVisibleMenu(root->rootMenu.get(), id, userMask);
    }
    catch (...)
    {
        return nullptr;
    }
}

std::unique_ptr<CMenuUpdater> CMenuBuilder::CreateUpdater(LONG uiKind)
{
    return std::make_unique<CMenuUpdater>(MemoryOf(uiKind), this);
}

// Looks in the memory of uiKind without changing m_pCurrentMemory, so a running request keeps its
// own. A missing parameter and a failed lookup both end as null.
IPrimitiveParameter* CMenuBuilder::GetPrimitiveParameter(LONG uiKind, ULONG parameterId)
{
    try
    {
        IParameter* parameter = MemoryOf(uiKind)->GetParameter(parameterId);
        return parameter != nullptr ? parameter->AsPrimitive() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

_bstr_t CMenuBuilder::GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind)
{
    // Held for the whole request, because WriteEntry reads m_userMask and WriteParameterControl
    // reads m_pCurrentMemory; a second request could otherwise swap them halfway.
    Threading::CMutexLock lock(m_requestLock);
    m_pCurrentMemory = MemoryOf(uiKind);
    m_userMask = UserMask(userInfo);
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(kTemplate), false);
    IXMLDOMElementPtr description = document->selectSingleNode(_bstr_t(u"/UILayoutDescription"));
    IXMLDOMElementPtr navigation = document->selectSingleNode(_bstr_t(u"//NavigationArea"));
    if (const MenuRoot* root = FindRoot(progId))
    {
        try
        {
            Set(description, u"progId", root->progId);
            Set(navigation, u"hide", _bstr_t(root->hide ? u"1" : u"0"));
            IMenuItem& rootMenu = *root->rootMenu;
            for (LONG n = 0; n < rootMenu.GetChildCount(); ++n)
            {
                IMenuItem& menu = *rootMenu.GetChild(n);
                // A menu that fails either test is left out with everything below it, since only
                // WriteEntry goes down the tree.
                if (menu.IsVisible() && SeenBy(menu, m_userMask))
                    WriteEntry(document, navigation, menu);
            }
        }
        KR70_CATCH_LOG(_bstr_t(u"Error in GetLayoutDescription()"), u"CMenuBuilder::GetLayoutDescription")
    }
    CTranslator().TranslateAttributeValues(document);
    return document->GetdocumentElement()->Getxml();
}

void CMenuBuilder::WriteEntry(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr parent, IMenuItem& menu)
{
    IXMLDOMElementPtr entry = document->createElement(_bstr_t(u"Entry"));
    Set(entry, u"label", menu.GetLabel());
    // The link to the page: menu 7 gets the value 7 here, and a request with viewId 7 looks for
    // that same menu.
    Set(entry, u"assignedApplicationViewId", CConversions::to_string(static_cast<ULONG>(menu.GetId())));
    if (menu.GetParent() != nullptr && menu.GetParent()->GetId() == kRootMenuId)
        Set(entry, u"tag", _bstr_t(u"RootItem"));
    parent->appendChild(entry);
    for (LONG n = 0; n < menu.GetChildCount(); ++n)
    {
        IMenuItem& child = *menu.GetChild(n);
        if (child.IsVisible() && SeenBy(child, m_userMask))
            WriteEntry(document, entry, child);
    }
}

// Writes the page of one menu. No root, no menu the user may see, or an exception while writing
// gives the bare template, untranslated, so a failure does not hand out a half-written page.
_bstr_t CMenuBuilder::GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId)
{
    Threading::CMutexLock lock(m_requestLock);
    const _bstr_t bare(kTemplate);
    m_pCurrentMemory = MemoryOf(uiKind);
    const LONG userMask = UserMask(userInfo);
    const MenuRoot* root = FindRoot(progId);
    if (root == nullptr)
        return bare;
    try
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(bare, false);
        IXMLDOMElementPtr description = document->selectSingleNode(_bstr_t(u"/UILayoutDescription"));
        IXMLDOMElementPtr navigation = document->selectSingleNode(_bstr_t(u"//NavigationArea"));
        IXMLDOMNodePtr application = document->selectSingleNode(_bstr_t(u"//ApplicationArea"));
        Set(description, u"progId", root->progId);
        Set(navigation, u"hide", _bstr_t(u"0"));
        IMenuItem* menu = FindVisibleMenu(root->rootMenu.get(), viewId, userMask);
        if (menu == nullptr)
            return bare;
        WriteView(document, application, *menu);
        CTranslator().TranslateAttributeValues(document);
        return document->GetdocumentElement()->Getxml();
    }
    catch (...)
    {
        return bare;
    }
}

void CMenuBuilder::WriteView(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr applicationArea, IMenuItem& menu)
{
    const _bstr_t id = CConversions::to_string(static_cast<ULONG>(menu.GetId()));
    IXMLDOMNodePtr view;
    IXMLDOMNodeListPtr views = applicationArea->selectNodes(_bstr_t(u"GenericView"));
    // Reuses the view that already has this id. In a fresh template that can only be view 0; for
    // menu 7 the loop finds nothing and a view 7 is appended beside it.
    for (LONG n = 0; n < views->Getlength() && !view; ++n)
    {
        IXMLDOMElementPtr candidate = views->Getitem(n);
        const _variant_t viewId = candidate->getAttribute(_bstr_t(u"viewId"));
        if (viewId.vt == VT_BSTR && _bstr_t(viewId.bstrVal) == id)
            view = candidate;
    }
    if (!view)
    {
        IXMLDOMElementPtr created = Append(document, applicationArea, u"GenericView");
        Set(created, u"viewId", id);
        Set(created, u"layoutManager", _bstr_t(u"SingleColumnLayout"));
        view = created;
    }
    Set(Append(document, view, u"FdtCaptionControl"), u"label", menu.GetLabel());
    // The count includes hidden entries, so a menu whose entries are all hidden gets its caption
    // and no picture.
    if (menu.GetEntryCount() == 0)
    {
        const _bstr_t picture =
            m_pBrandingManager != nullptr ? m_pBrandingManager->GetLargeDevicePicturePath(_bstr_t(u"")) : _bstr_t(u"");
        Set(Append(document, view, u"FdtImageControl"), u"imagePath", picture);
        return;
    }
    for (LONG n = 0; n < menu.GetEntryCount(); ++n)
    {
        const MenuEntry& entry = *menu.GetEntry(n);
        if (!entry.visible)
            continue;
        switch (entry.kind)
        {
        case MenuEntry_Parameter:
            WriteParameterControl(document, view, entry.parameterId, entry.readOnly);
            break;
        case MenuEntry_Method:
            if (m_pMethods != nullptr)
            {
                IMethodKeys* method = m_pMethods->GetMethodByName(entry.text);
                // A method entry becomes a button only if the name is known and the custom flag is
                // set; otherwise it is left off the page without an error.
                if (method != nullptr && method->GetCustomFlag())
                    Set(Append(document, view, u"FdtButtonControl"), u"tag", entry.text);
            }
            break;
        case MenuEntry_Text:
            Set(Append(document, view, u"FdtCaptionControl"), u"label", entry.text);
            break;
        case MenuEntry_StaticText:
            Set(Append(document, view, u"FdtStaticTextControl"), u"label", entry.text);
            break;
        case MenuEntry_Image:
            Set(Append(document, view, u"FdtImageControl"), u"imagePath", entry.text);
            break;
        case MenuEntry_IndexedParameter:
            // The control carries the id of the resolved member, not the parameter id stored in
            // the entry.
            if (IParameter* resolved = ResolveIndexedEntry(entry))
                WriteParameterControl(document, view, resolved->GetId(), false);
            break;
        default:
            break;
        }
    }
}

// Works out at each request which parameter the entry stands for, using the memory of that
// request. The indexes are copied in their order into the type that the command data code takes.
// Null makes WriteView skip the entry; an exception of another type, such as _com_error, passes
// through and turns the whole page into the bare template.
IParameter* CMenuBuilder::ResolveIndexedEntry(const MenuEntry& entry)
{
    if (m_pCurrentMemory == nullptr)
        return nullptr;
    std::vector<ItemIndexEntry> indexEntries;
    for (const MenuIndexEntry& index : entry.indexEntries)
        indexEntries.push_back(ItemIndexEntry{index.valueOrParameterId, index.isParameter});
    try
    {
        return CCommandDataBase::ResolveIndexedParameter(entry.parameterId, *m_pCurrentMemory, indexEntries);
    }
    catch (const CBaseException&)
    {
        // An index that names no member of an index array: the entry shows nothing.
        return nullptr;
    }
    catch (const std::exception&)
    {
        // No such parameter, or no such member of a collection.
        return nullptr;
    }
}

void CMenuBuilder::WriteParameterControl(IXMLDOMDocument2Ptr document, IXMLDOMNodePtr view, ULONG parameterId,
                                         bool readOnly)
{
    if (m_pCurrentMemory == nullptr)
        return;
    IParameter* parameter = m_pCurrentMemory->GetParameter(parameterId);
    if (parameter == nullptr || parameter->GetKind() != EPrimitive)
        return;
    IPrimitiveParameter* primitive = parameter->AsPrimitive();
    // The parameter has its own visibility besides the entry's flag; both must allow the control.
    if (primitive == nullptr || !primitive->IsVisible())
        return;
    const ULONG type = primitive->GetType();
    const WCHAR* name = nullptr;
    // The range tests depend on the numeric order of the type constants: a constant placed between
    // EIndex8 and EIndex32 would get a combo box. The numeric test comes first and wins where it
    // also applies.
    if (IsNumericParameterType(type))
        name = u"FdtNumericControl";
    else if ((type >= EIndex8 && type <= EIndex32) || (type >= EEnum8 && type <= EEnum32))
        name = u"FdtComboBoxControl";
    else if (type >= EBitEnum8 && type <= EBitEnum32)
    {
        const CBitEnumFacet bits = primitive->AsBitEnum();
        name = bits && bits.GetPresentation() == 1 ? u"FdtLEDControl" : u"FdtBitEnumeratedControl";
    }
    else if (type == EPackedAscii)
        name = u"FdtPackedAsciiControl";
    else if (type == EAscii || type == EBitString || type == ETime || (type >= EFFOctet && type <= EFFDuration))
        name = u"FdtTextControl";
    else if (type == EDate)
        name = u"FdtDatePickerControl";
    // A type that the chain does not list is dropped before anything is appended to the view.
    if (name == nullptr)
        return;

    IXMLDOMElementPtr control = Append(document, view, name);
    Set(control, u"tag", CConversions::to_string(parameterId));
    if (type >= EBitEnum8 && type <= EBitEnum32)
    {
        const CBitEnumFacet bits = primitive->AsBitEnum();
        IXMLDOMElementPtr list = Append(document, control, u"BitEnumeratorList");
        // Without the facet the loop does not run and the control keeps an empty
        // BitEnumeratorList.
        for (LONG n = 0; bits && n < bits.GetBitCount(); ++n)
        {
            const ULONG bit = static_cast<ULONG>(bits.GetBitValueAt(n));
            IXMLDOMElementPtr enumerator = Append(document, list, u"BitEnumerator");
            Set(enumerator, u"label", Braced(bits.GetBitLabel(bit)));
            Set(enumerator, u"value", CConversions::to_string(bit));
            // An empty help key has no text: the bit gets no tooltip.
            const _bstr_t help = bits.GetBitHelp(bit);
            Set(enumerator, u"tooltip", help.length() > 0 ? Braced(help) : _bstr_t(u""));
            Set(enumerator, u"status", _bstr_t(u"ok"));
        }
        return;
    }
    if (readOnly)
        Set(control, u"enabled", _bstr_t(u"0"));
    if (const CNumericFacet numeric = primitive->AsNumeric())
    {
        const _bstr_t editFormat = numeric.GetEditFormat();
        // An empty edit format leaves the attribute out rather than writing an empty one.
        if (editFormat.length() > 0)
            Set(control, u"editFormat", editFormat);
    }
}
