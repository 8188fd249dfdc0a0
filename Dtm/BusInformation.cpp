/*
 * Reads a bus address through Parse, then marks it clean; writes it through GetXML.
 */
#include "Dtm/BusInformation.h"

#include "Framework/CatchChain.h"

void CBusInformation::ReadFromXML(const _bstr_t& xml)
{
    try
    {
        Parse(xml);
        m_dirty = false;
    }
    KR70_CATCH_RETHROW(u"CBusInformation::ReadFromXML")
}

_bstr_t CBusInformation::WriteToXML()
{
    return GetXML();
}
