// The module's one export. It only stores pointers to static data, so it
// allocates nothing and cannot fail.

#include "modules/ptparse/PortugueseModule.h"

NOLVEX_MODULE_EXPORT SParserTables* GetParserTables(SParserTables* tables) {
  ptparse::FillParserTables(*tables);
  return tables;
}
