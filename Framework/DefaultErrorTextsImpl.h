// CDefaultErrorTextsImpl: the built-in English error texts, an ordered map
// from framework error code to text, filled by the constructor with the texts
// of codes 512 to 583.
//
// One process-wide instance exists (GetDefaultErrorTexts). It is filled once
// and afterwards only read, so reads take no lock; SetText is meant for
// start-up only and must not race with readers.
#pragma once

#include "Framework/DefaultErrorTexts.h"

#include <map>

class CDefaultErrorTextsImpl : public CDefaultErrorTexts
{
public:
    CDefaultErrorTextsImpl();

    void SetText(WORD code, const _bstr_t& text) override;
    _bstr_t GetText(WORD code) const override;

private:
    std::map<WORD, _bstr_t> m_texts;
};

// The process-wide built-in error texts.
CDefaultErrorTexts& GetDefaultErrorTexts();
