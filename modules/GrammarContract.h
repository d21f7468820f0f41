#pragma once
// What a grammar's generated contract header builds on: the type of a feature
// name, which only a grammar's feature list makes, the reads and writes of a
// feature list by such names, and what a rule action answers. A feature named
// by a bare text would be a silent miss when misspelt; a name of this type that
// the list does not declare does not compile.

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
