#pragma once
// Conditions on a translation and their text form, as dictionary entries store
// them: 'kind' ('~' | ' ') (number | meta [' ' attribute [' ' value]]), joined by
// '&' or '|'. Names are resolved in a language's meta frames.

#include "dictionary/MetaFrames.h"
#include "include/Containers.h"

// Passed by pointer across the dictionary interfaces: the layout is fixed.
struct SCondition {
  BYTE joiner;     // 1 '&', any other value '|'; the first condition's is not written
  BYTE kind;       // 0 and 1: a number in metaFrame; else a meta frame and more
  LONG negated;
  LONG metaFrame;  // meta-frame index (low 16 bits) or the number
  LONG attribute;  // -1 none
  LONG value;      // -1 none
};

namespace nvdic {

// Reads `text` into `conditions` (emptied first). Reading stops at the first piece
// that does not parse or names what `frames` does not have; the conditions read
// before it are kept. A name ends at a blank, '&', '|' or the end of the text.
void ReadConditions(const CStr& text, IMetaFrames* frames, TVector<SCondition>& conditions);

// The text of `conditions`; empty when one of them names a meta frame, attribute or
// value that `frames` does not have, or a name that would not read back.
CStr WriteConditions(const TVector<SCondition>& conditions, IMetaFrames* frames);

}  // namespace nvdic
