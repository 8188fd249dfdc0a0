// CBrandingFile: the text of one branding file (root DTMBrandingData), read
// once per process and shared read-only by every branding manager that names
// the same file while it stays unchanged, with the answers worked out from it
// (see BrandingManager.h). No object keeps a parsed document of the file:
// whoever needs one parses the shared text into a document of its own, which
// it alone uses and drops.
//
// Rules:
//  - Get loads the file as the XML loader does (without validation); a file
//    that does not load throws the loader's failure, one with another root
//    answers null, and neither is kept. A file loaded is kept and taken
//    again while it is unchanged, by the rules of CStampedFiles
//    (Framework/StampedFiles.h), which also holds the table's lock.
//  - Answer keeps the text `make` returns under the key, made once from a
//    new document of the text; a `make` that throws keeps nothing and its
//    failure passes on, so a failing answer is worked out (and reported)
//    anew each time. Keys name answers the file has, so they are bounded by
//    the file's content.
//
// Lock: one mutex per file guards its answers; `make` runs under it (it only
// parses and reads).
//
// Lives on: any thread; the shared objects are immutable apart from the
// answers, which are copied out as new texts.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/Mutex.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CBrandingFile
{
public:
    explicit CBrandingFile(std::u16string text) : m_text(std::move(text)) {}

    CBrandingFile(const CBrandingFile&) = delete;
    CBrandingFile& operator=(const CBrandingFile&) = delete;

    // The shared file at the absolute path (see the rules above).
    static std::shared_ptr<const CBrandingFile> Get(const _bstr_t& absolutePath);

    // A new document of the text, for the caller alone.
    IXMLDOMDocument2Ptr Parse() const;
    // The kept answer under the key, or the one `make` makes from a new document.
    _bstr_t Answer(const std::u16string& key, const std::function<_bstr_t(IXMLDOMDocument2Ptr)>& make) const;

private:
    const std::u16string m_text;
    mutable Threading::CMutex m_lock;
    mutable std::map<std::u16string, std::u16string> m_answers KR70_GUARDED_BY(m_lock);
};
