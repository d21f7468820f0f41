/*
 * Fills the engine's table structure for Portuguese: the derived parse tables go in first, then
 * the rule actions and word callbacks, with a compile-time check that the derived rule count
 * equals the number of actions.
 */
#include "modules/ptparse/PortugueseModule.h"

#include "modules/ptparse/PortugueseActions.h"
#include "modules/ptparse/PortugueseTables.h"
#include "modules/ptparse/PortugueseWords.h"

namespace ptparse {

static_assert(ptparse_tables::ruleCount == kRuleCount, "one rule action per production");

void FillParserTables(SParserTables& tables) {
  ptparse_tables::FillTables(tables);
  tables.actionCount = kRuleCount;
  tables.ruleActions = kRuleActions;
  tables.AnalyseWord = AnalyseWord;
  tables.WordProperties = WordProperties;
  tables.InflectionCode = InflectionCode;
  tables.JoinWords = JoinWords;
  tables.NewWordEntry = NewWordEntry;
  tables.WordPredicate = WordPredicate;
  tables.FinishWordForm = FinishWordForm;
}

}  // namespace ptparse
