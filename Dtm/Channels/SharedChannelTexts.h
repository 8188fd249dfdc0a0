// The texts that channels keep (their parameter and protocols documents),
// shared by content: every channel of the process that keeps the same text
// holds the one copy. The DTM objects of one device type build the same
// documents for their process channels, so a project of many devices keeps
// each document once instead of once per object.
//
// Rules:
// - A shared text is immutable: nothing changes it through the pointer, and
//   a channel that changes its document takes the new text's share instead.
// - A text lives while a channel holds it; the pool keeps only weak
//   references, and forgets those whose text is gone (pruned whenever the
//   pool has doubled since the last prune), so it never holds more than the
//   channels do. A text shared again after it has gone takes the place its
//   predecessor of the same hash left: sharing and dropping the same text
//   over and over leaves the heap as it was.
// - Equal means equal UTF-16 code units; a null and an empty text are equal.
//
// Lock: the pool's own mutex, taken only inside Share (hash, compare, insert);
// the shared texts are read without a lock on any thread.
// Lives on: any thread; one pool per process, freed when the library unloads.
#pragma once

#include "Platform/ComDef.h"

#include <memory>

class CSharedChannelTexts
{
public:
    using Text = std::shared_ptr<const _bstr_t>;

    // The pool's text equal to `text`, or a new shared copy of it.
    static Text Share(const _bstr_t& text);
};
