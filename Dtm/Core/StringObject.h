// One text of the DTM's data set: the DTM tag, stored as its own section.
//
// WriteToXML gives the value as it is, without markup. ReadFromXML takes the
// text of a StringObject element when the text is an XML document that has
// one (the form older data sets may hold), and the text itself otherwise; it
// never fails.
//
// Dirty flag: true after construction and after SetValue with a different
// text; cleared by ReadFromXML and ResetDirty.
//
// Lives on: the frame's thread, with the DTM object that owns it; no lock.
#pragma once

#include "Dtm/Documents/IPersistence.h"
#include "Platform/ComDef.h"

class CStringObject : public IPersistence
{
public:
    // Empty value, dirty.
    CStringObject();
    ~CStringObject() override = default;

    // A text that differs (code unit for code unit) becomes the value and
    // makes the object dirty; an equal text changes nothing.
    void SetValue(const _bstr_t& value);
    const _bstr_t& GetValue() const { return m_value; }

    void ReadFromXML(const _bstr_t& xml) override;
    _bstr_t WriteToXML() override;
    bool IsDirty() override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }

private:
    _bstr_t m_value;
    bool m_dirty = true;
};
