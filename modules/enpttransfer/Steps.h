#pragma once
// The verbs of a step on the screen ("click", "select", ...). Help text gives
// them as instructions: without a subject such a verb is the imperative, also
// where a sentence that does not parse whole hides the step before it.

#include "include/Str.h"

namespace enpttransfer {

inline constexpr const char* kStepVerbs[] = {"click",       "double-click", "double click", "right-click",
                                             "right click", "select",       "choose",       "press",
                                             "drag",        "type",         "enter",        "hold down"};

// The English verb key is one of a step on the screen.
inline bool IsStepVerb(const CStr& key) {
  for (const char* verb : kStepVerbs)
    if (key == verb) return true;
  return false;
}

}  // namespace enpttransfer
