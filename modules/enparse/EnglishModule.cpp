// The English parser-table module's one export: the generated parse tables, the
// rule actions in production order and the word callbacks.

#include <iterator>

#include "engine/ParseShared.h"
#include "modules/enparse/Actions.h"
#include "modules/enparse/EnglishTables.h"
#include "modules/enparse/WordCallbacks.h"

namespace enparse {
namespace {

// In the grammar's production order, from its production names.
constexpr RuleAction kRuleActions[] = {ENGLISH_PRODUCTIONS(NV_LIST_RULE_ACTION)};
static_assert(std::size(kRuleActions) == enparse_tables::ruleCount);
static_assert(std::size(kRuleActions) == english::kProductionCount);

}  // namespace
}  // namespace enparse

NOLVEX_MODULE_EXPORT SParserTables* GetParserTables(SParserTables* tables) {
  if (tables == nullptr) return nullptr;
  enparse_tables::FillTables(*tables);
  tables->actionCount = static_cast<int>(std::size(enparse::kRuleActions));
  tables->ruleActions = enparse::kRuleActions;
  tables->AnalyseWord = enparse::AnalyseWord;
  tables->WordProperties = enparse::WordProperties;
  tables->InflectionCode = enparse::InflectionCode;
  tables->JoinWords = enparse::JoinWords;
  tables->NewWordEntry = enparse::NewWordEntry;
  tables->WordPredicate = enparse::WordPredicate;
  tables->FinishWordForm = enparse::FinishWordForm;
  return tables;
}
