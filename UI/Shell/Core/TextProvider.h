// The text resource of one control: texts of the DTM's language table by
// key, and UI texts by id ("UI_TEXT_" and the id) with a built-in English
// fallback. It asks the DTM's control services when it has them, otherwise
// its base services; without either, keys answer "##" and the key.
//
// Lives on: the control's apartment thread. The built-in table is shared by
// every provider of the library: filled once (guarded) and only read after.
// No operation fails: a failing DTM call counts as an unknown key.
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "UI/Contracts/ITextResource.h"

class CTextProvider : public ITextResource
{
public:
    CTextProvider();
    ~CTextProvider() override = default;

    _bstr_t GetText(const _bstr_t& key) override { return GetTextByKey(key); }
    _bstr_t GetText(LONG id) override { return GetTextById(id); }

    // The DTM's text, or "##" followed by the key.
    _bstr_t GetTextByKey(const _bstr_t& key);
    // The DTM's text of "UI_TEXT_<id>", else the built-in text, else
    // "##UI_TEXT_<id>".
    _bstr_t GetTextById(LONG id);
    // The DTM's translation of a text that may be a key, or the text itself.
    _bstr_t Translate(const _bstr_t& text);
    // True when the DTM knew the key; `text` receives its answer or "##" and the key.
    bool GetHostText(const _bstr_t& key, _bstr_t& text);
    // The built-in English text of the id, or "##UI_TEXT_<id>".
    static _bstr_t GetDefaultText(LONG id);

    void SetControlServices(IDTMControlServices* services);
    void SetBaseServices(IDTMBaseServices* services);

private:
    static void FillDefaultTexts();
    // Asks the DTM for the key's text; false (text unchanged) without a
    // service or when the call fails.
    bool AskHost(const _bstr_t& key, _bstr_t& text);

    IDTMControlServicesPtr m_controlServices;
    IDTMBaseServicesPtr m_baseServices;
};
