// Descriptors of enumeration and index parameters (kind 2): the common data,
// the choices in document order and the caption and tooltip tables by tag.
// The parse swallows every failure: what was read before it stays.
#pragma once

#include <map>
#include <vector>

#include "UI/Controls/Descriptors/ParameterDescriptor.h"

struct EnumChoice
{
    _bstr_t caption;
    _bstr_t tooltip;
    LONG tag = 0;
};

class CEnumParameterDescriptor : public CParameterDescriptor
{
public:
    CEnumParameterDescriptor(LONG uiKind, LONG parameterId, IParameterAccess* parameterAccess,
                             const _bstr_t& controlData);

    void Parse(const _bstr_t& controlData) override;

    const std::vector<EnumChoice>& GetChoices() const { return m_choices; }
    size_t GetChoiceCount() const { return m_choices.size(); }
    const std::map<LONG, _bstr_t>& GetCaptions() const { return m_captions; }
    const std::map<LONG, _bstr_t>& GetTooltips() const { return m_tooltips; }
    // The table's text for the tag; an unknown tag gets (and keeps) an empty entry.
    const _bstr_t& GetChoiceCaption(LONG tag);
    const _bstr_t& GetChoiceTooltip(LONG tag);
    // Position of the first choice whose tag is the value; 0 when none is.
    // Raises the conversion error for a value that is not a decimal number
    // when there are choices.
    size_t GetSelectedIndex() const;
    // The control data text given at construction.
    _bstr_t GetControlData() const { return m_controlData; }

private:
    void ParseOwn(IXMLDOMNodePtr controlData) override;

    std::map<LONG, _bstr_t> m_captions;
    std::map<LONG, _bstr_t> m_tooltips;
    std::vector<EnumChoice> m_choices;
    _bstr_t m_controlData;
};
