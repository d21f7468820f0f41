#pragma once
// State of the dictionary service shared by its objects: its server module
// (live objects and locks, for unloading) and the two dictionary folders.

#include "include/Str.h"
#include "platform/servermodule.h"
#include "platform/types.h"

namespace nvdic {

// Every object of the service is one of its live objects; the meta frames of a
// paradigm kept for the whole process leave the count (CMetaFrames::Uncount).
ServerModule& Module();

// The system and user dictionary folders, each ending in '/', read from the settings
// store once per process at the first need (empty when they cannot be read).
// Each call gives a text of its own: texts are not shared between threads.
CStr DicSystemFolder();
CStr DicUserFolder();
// Sets both folders in place of the settings store (tests and data tools).
void SetDicFolders(const CStr& system, const CStr& user);

}  // namespace nvdic
