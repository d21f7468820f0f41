#pragma once
// Names and paths of dictionary files. A dictionary name comes from a client or a
// setting and becomes part of a path, so only a plain file name is accepted.

#include "include/Str.h"
#include "platform/types.h"

namespace nvdic {

// A plain file name: not empty, at most 200 characters, no '/', '\\' or ':', no
// control character, not starting with '.', and not "..".
bool IsPlainDictionaryName(const CStr& name);

// "<DicSystem>ss_tt.dic" and "<DicUser><name>.ss_tt.dic" (two lower-case hex digits).
CStr SystemDictionaryPath(BYTE source, BYTE target);
CStr UserDictionaryPath(const CStr& name, BYTE source, BYTE target);
// ".ss_tt.dic": the ending of a user dictionary's file name.
CStr UserDictionaryEnding(BYTE source, BYTE target);

}  // namespace nvdic
