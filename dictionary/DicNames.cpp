/*
 * Checks dictionary names and builds file paths from a folder, a name and two language bytes.
 */
#include "dictionary/DicNames.h"

#include <cstdio>

#include "dictionary/DicModule.h"

namespace nvdic {

bool IsPlainDictionaryName(const CStr& name) {
  int n = name.Length();
  // The leading-dot test also refuses "." and "..".
  if (n == 0 || n > 200 || name[0] == '.') return false;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

CStr SystemDictionaryPath(BYTE source, BYTE target) {
  char file[16];
  // Bytes 9 and 16 give "09_10.dic", nine characters and the terminator.
  std::snprintf(file, sizeof(file), "%02x_%02x.dic", source, target);
  return DicSystemFolder() + file;
}

CStr UserDictionaryEnding(BYTE source, BYTE target) {
  char ending[16];
  std::snprintf(ending, sizeof(ending), ".%02x_%02x.dic", source, target);
  return CStr(ending);
}

// Does not check the name: callers run IsPlainDictionaryName first.
CStr UserDictionaryPath(const CStr& name, BYTE source, BYTE target) {
  return DicUserFolder() + name + UserDictionaryEnding(source, target);
}

}  // namespace nvdic
