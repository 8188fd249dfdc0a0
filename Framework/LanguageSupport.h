// The language table: every user-visible text of the library is a key that is
// translated when it is used. The process-wide table (GetLanguageSupport) is
// filled from a language file or text; a key without a translation reads as
// the missing-text prefix ("##") followed by the key.
//
// Language file: any document with
//   <languages><language lcid='1033' code='en'/>...</languages>   (anywhere)
//   <AnyName key='KEY'><locale code='en'>Text</locale>...</AnyName>
// Loading language <lcid> finds its code and takes, in document order, the
// text of every locale element with that code whose parent has a key; a later
// entry of the same key wins. With "keep texts" the new language only
// overwrites the keys it defines.
//
// Failure behaviour: a file or text that does not load passes the loader's
// exception on (526 with the parse-error report; a missing file is 526 as
// well); a language id the list does not hold throws 520 "Language is not
// supported" with the id as description. The table is unchanged in both cases.
//
// Lives on: any thread. One lock guards every lookup and every change of the
// table, so a Clear on one thread never races a lookup on another.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CLanguageSupport
{
public:
    virtual ~CLanguageSupport() = default;
    virtual bool HasText(const _bstr_t& key) = 0;
    virtual void SetLanguageFromFile(const _bstr_t& file, const _bstr_t& languageId, bool keepTexts) = 0;
    virtual void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool keepTexts) = 0;
    virtual _bstr_t GetText(const _bstr_t& key) = 0;
    virtual _bstr_t GetErrorTextKey(WORD code) = 0;
    virtual _bstr_t GetLanguage() = 0;
    virtual void Clear() = 0;
    virtual void SetMissingTextPrefix(const _bstr_t& prefix) = 0;
    virtual void SetText(const _bstr_t& key, const _bstr_t& text) = 0;
};

class CLanguageSupportImpl;

// The process-wide table; it also supplies the framework exception's texts
// ("ERROR_TEXT_<code>") through the exception's text seam.
CLanguageSupportImpl* GetLanguageSupport();

// The text of the key in the current language (the program-wide way to get a display text).
_bstr_t GetText(const _bstr_t& key);
