// The transfer module's one export: the English-to-Portuguese transfer rules, one per
// English production, in production order.

#include <iterator>

#include "engine/ParseShared.h"
#include "modules/enpttransfer/Rules.h"

namespace enpttransfer {

const TransferRule kTransferRules[kEnglishProductionCount] = {
#define NV_LIST_TRANSFER_RULE(number, name, action) name,
    ENGLISH_PRODUCTIONS(NV_LIST_TRANSFER_RULE)
#undef NV_LIST_TRANSFER_RULE
};

}  // namespace enpttransfer

NOLVEX_MODULE_EXPORT STranslatorTables* GetTranslatorTables(STranslatorTables* tables) {
  if (tables == nullptr) return nullptr;
  tables->ruleCount = static_cast<int>(std::size(enpttransfer::kTransferRules));
  tables->transferRules = enpttransfer::kTransferRules;
  return tables;
}
