// Text resources of the control library's unit tests.
//
// FakeTextResource answers the texts a test gives it by UI text id, "##" and
// the key for a key, and "##UI_TEXT_<id>" for an id without a text, as a DTM
// that does not know them would. NumberedTextResource answers "text <id>" for
// every id and the key itself for a key, so that a test sees which text was
// taken.
#pragma once

#include "UI/Contracts/ITextResource.h"

#include <map>
#include <string>
#include <utility>

namespace uitest
{

class FakeTextResource : public ITextResource
{
public:
    FakeTextResource() = default;
    explicit FakeTextResource(std::map<LONG, std::u16string> initial) : texts(std::move(initial)) {}

    std::map<LONG, std::u16string> texts;

    _bstr_t GetText(const _bstr_t& key) override { return _bstr_t(u"##") + key; }
    _bstr_t GetText(LONG id) override
    {
        const auto found = texts.find(id);
        if (found != texts.end())
            return _bstr_t(found->second.c_str());
        return _bstr_t(("##UI_TEXT_" + std::to_string(id)).c_str());
    }
};

class NumberedTextResource : public ITextResource
{
public:
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    _bstr_t GetText(LONG id) override { return _bstr_t(("text " + std::to_string(id)).c_str()); }
};

} // namespace uitest
