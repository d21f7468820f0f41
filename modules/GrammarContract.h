#pragma once
// What a grammar's generated contract header builds on: the type of a feature
// name, which only a grammar's feature list makes, the reads and writes of a
// feature list by such names, and how a module declares, defines and lists its
// rule actions from the grammar's productions. A feature named by a bare text
// would be a silent miss when misspelt; a name of this type that the list does
// not declare does not compile.

#include "engine/ParseShared.h"
#include "include/Properties.h"
#include "include/Str.h"

namespace grammar {

// What a rule action answers the parser.
inline constexpr int kReject = 0;
inline constexpr int kAccept = 1;

// The name of a feature of the phrases of one grammar; the generated contract
// declares one constant per feature of its list.
template <class Grammar>
class FeatureName {
 public:
  constexpr explicit FeatureName(const char* text) : text_(text) {}
  constexpr const char* Text() const { return text_; }

 private:
  const char* text_;
};

template <class G>
CStr Get(const CProperties& features, FeatureName<G> name) {
  return features.Get(name.Text());
}
template <class G>
bool Has(const CProperties& features, FeatureName<G> name) {
  return features.Has(name.Text()) != 0;
}
template <class G>
bool Is(const CProperties& features, FeatureName<G> name, const char* value) {
  return features.Get(name.Text()) == value;
}
// Sets the value, overwriting; an empty value stores nothing.
template <class G>
void Set(CProperties& features, FeatureName<G> name, const char* value) {
  features.Set(name.Text(), value, 1);
}
template <class G>
void Set(CProperties& features, FeatureName<G> name, const CStr& value) {
  features.Set(CStr(name.Text()), value, 1);
}
template <class G>
void Remove(CProperties& features, FeatureName<G> name) {
  features.Remove(name.Text());
}

}  // namespace grammar

// A module's rule actions from its grammar's X-macro (<GRAMMAR>_PRODUCTIONS):
//   <GRAMMAR>_PRODUCTIONS(NV_DECLARE_RULE_ACTION)  one declaration per production;
//                                                  a shared action is declared again
//   {<GRAMMAR>_PRODUCTIONS(NV_LIST_RULE_ACTION)}   the actions in production order
//   NV_DEFINE_RULE_ACTION(english, VP_v) { ... }   opens the action of a production of
//                                                  the grammar of that contract
// An action under a name no production carries, or for a production whose line
// runs another's action, does not compile; one not defined does not link.
#define NV_DECLARE_RULE_ACTION(number, name, action)                               \
  int action(IParse* parser, CProperties* features, TVector<SStackNode*>* children, \
             float* weight);
#define NV_LIST_RULE_ACTION(number, name, action) action,
#define NV_DEFINE_RULE_ACTION(contract, name)                                                  \
  static_assert(contract::ActionOf(contract::Production::name) == contract::Production::name, \
                "the grammar runs another production's action for " #name);                   \
  int name([[maybe_unused]] IParse* parser, [[maybe_unused]] CProperties* features,          \
           [[maybe_unused]] TVector<SStackNode*>* children, [[maybe_unused]] float* weight)
