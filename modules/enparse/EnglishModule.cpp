// The English parser-table module's one export: the generated parse tables, the
// rule actions in production order and the word callbacks.

#include <iterator>

#include "engine/ParseShared.h"
#include "modules/enparse/Actions.h"
#include "modules/enparse/EnglishTables.h"
#include "modules/enparse/WordCallbacks.h"

namespace enparse {
namespace {

constexpr RuleAction kRuleActions[] = {
    // 0-13: S
    S_NP, S_T_S, S_VP, S_NP_VP, S_PP, S_S_S, S_S_u_S, S_S_c_S, S_VP_c_S, S_AV_S, S_pn_VP, S_pn_NP_VP,
    S_pn_x_NP_S, S_VP_S,
    // 14-31: NP
    NP_n, NP_a, NP_at_NP, NP_a_NP, NP_av_a_NP, NP_v_NP, NP_a_of_NP, NP_n_NP, NP_pn_NP, NP_pn, NP_NP_of_NP,
    NP_NP_c_NP, NP_NP_VP, NP_pn_S, NP_NP_pn_VP, NP_NP_pn_S, NP_av_a, NP_NP_PP,
    // 32-59: VP
    VP_v, VP_AV_VP, VP_VP_pn, VP_v_DT, VP_x_VP, VP_x_AV_VP, VP_x_VP_AV, VP_VP_p_VP, VP_x_x_VP,
    VP_x_not_x_VP, VP_x_not, VP_x_not_NP, VP_x_not_NP_VP, VP_x_not_VP, VP_x_not_VP_AV, VP_x_NP_VP,
    VP_x_NP_x_VP, VP_x_NP_AV_VP, VP_x_NP_VP_AV, VP_x_NP_NP, VP_av_x_NP, VP_VP_AV, VP_VP_NP, VP_VP_NP_NP,
    VP_VP_PP, VP_please_VP, VP_VP_VP, VP_VP_c_VP,
    // 60-75: PP, AV, DT, HR, T
    PP_p_NP, PP_p_S, PP_at_HR, PP_p_NP_p_NP, AV_av, AV_pn_a, AV_pn_av, AV_av_AV, AV_AV_HR, DT_joined,
    DT_joined, HR_n_av, HR_n_av_n, HR_n_oclock, DT_n_n, T_NP,
};
static_assert(std::size(kRuleActions) == enparse_tables::ruleCount);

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
