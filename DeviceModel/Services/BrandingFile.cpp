/*
 * Loads branding files through a process-wide table of stamped files and computes answers from
 * their text on demand. Answer holds the file's mutex while it looks up the key, parses a fresh
 * document and runs the caller's function.
 */
#include "DeviceModel/Services/BrandingFile.h"

#include "Framework/StampedFiles.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
std::u16string Copy(const _bstr_t& text)
{
    const WCHAR* chars = text;
    // A _bstr_t without a string converts to a null pointer, from which a std::u16string must not
    // be built.
    return chars != nullptr ? std::u16string(chars, text.length()) : std::u16string();
}
} // namespace

std::shared_ptr<const CBrandingFile> CBrandingFile::Get(const _bstr_t& absolutePath)
{
    static CStampedFiles files;
    return files.Get<CBrandingFile>(absolutePath, [&]() -> std::shared_ptr<const CBrandingFile> {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromFile(absolutePath, false, GetNullNamespaceManager());
        if (document == nullptr || document->selectSingleNode(u"/DTMBrandingData") == nullptr)
            return nullptr;
        return std::make_shared<const CBrandingFile>(Copy(document->Getxml()));
    });
}

IXMLDOMDocument2Ptr CBrandingFile::Parse() const
{
    return GetXMLLoader()->LoadFromString(_bstr_t(m_text.c_str()), false, GetNullNamespaceManager());
}

_bstr_t CBrandingFile::Answer(const std::u16string& key, const std::function<_bstr_t(IXMLDOMDocument2Ptr)>& make) const
{
    Threading::CMutexLock lock(m_lock);
    auto found = m_answers.find(key);
    // The function runs before emplace, so an exception leaves the map without an entry.
    if (found == m_answers.end())
        found = m_answers.emplace(key, Copy(make(Parse()))).first;
    return _bstr_t(found->second.c_str());
}
