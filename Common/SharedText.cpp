/*
 * Builds the shared text once, on first call; C++ guards that initialisation between threads.
 */
#include "Common/SharedText.h"

const _bstr_t& EmptyText()
{
    static const _bstr_t empty(u"");
    return empty;
}
