// The language table: every user-visible text of the library is a key that is
// translated when it is used; a key without a translation reads as the
// missing-text prefix ("##") followed by the key.
//
// Tables: every DTM object has a table of its own, which is the calling
// thread's table (GetLanguageSupport) while the thread works for that object
// (its COM entry points and the threads it starts, see
// Threading/ThreadContext.h); elsewhere the process-wide table serves. A
// language switch of one object therefore changes no other object's texts.
// A table holds no texts of its own: it refers to the texts of the languages
// it loaded (LanguageTexts.h), which are read once per process and language
// file (LanguageFileCache.h) and shared by every table, plus the few texts set
// one by one (SetText).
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
// Lives on: any thread. One lock per table guards its lookups and changes, so
// a Clear on one thread never races a lookup on another; the shared texts
// are immutable and read without a lock.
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

// The calling thread's table: its DTM object's, else the process-wide one.
// The current table also supplies the framework exception's texts
// ("ERROR_TEXT_<code>") through the exception's text seam.
CLanguageSupportImpl* GetLanguageSupport();

// The text of the key in the current language (the program-wide way to get a display text).
_bstr_t GetText(const _bstr_t& key);
