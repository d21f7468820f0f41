#include "modules/ptparse/PortugueseActions.h"

#include "include/Properties.h"

namespace ptparse {

using namespace portuguese;
using grammar::kAccept;
using grammar::kReject;

namespace {

using Children = TVector<SStackNode*>;

// The features of the children's best vertices; writing to them changes those
// vertices. A child the engine cannot give reads as one without features.
class CChildFeatures {
 public:
  CChildFeatures(IParse* parser, Children* children) : parser(parser), children(children) {}
  CChildFeatures(const CChildFeatures&) = delete;
  CChildFeatures& operator=(const CChildFeatures&) = delete;

  CProperties& operator[](int k) {
    CProperties* features = nullptr;
    if (parser != nullptr && children != nullptr && k < children->Count() && (*children)[k] != nullptr)
      features = parser->GetNodeProperties((*children)[k]);
    return features != nullptr ? *features : missing[k];
  }

 private:
  IParse* parser;
  Children* children;
  CProperties missing[3];  // no production has more children
};

bool FirstIs(const CProperties& f, const char* a, const char* b, const char* c = nullptr) {
  CStr first = Get(f, kFirst);
  return first == a || first == b || (c != nullptr && first == c);
}

}  // namespace

// S -> NP, and every production whose line runs this action: S -> VP, S -> PP,
// NP -> NP /e NP, VP -> v NP, PP -> p NP. Accepts as it stands.
NV_DEFINE_RULE_ACTION(portuguese, S_NP) { return kAccept; }

// S -> NP VP: the subject gives the verb phrase its agent.
NV_DEFINE_RULE_ACTION(portuguese, S_NP_VP) {
  CChildFeatures child(parser, children);
  CProperties& subject = child[0];
  CProperties& verb = child[1];
  CStr person = Get(subject, kPerson);
  if (!person.IsEmpty()) {
    Set(verb, kAgent, person.Text());
  } else {
    CStr number = Get(subject, kNumber);
    if (!number.IsEmpty()) Set(verb, kAgent, number == "plural" ? "3PP" : "3PS");
  }
  CStr gender = Get(subject, kGender);
  Set(verb, kAgentGender, gender.Text());
  return kAccept;
}

// NP -> n and NP -> n a: gender and number of the noun, spelling out the
// noun's form code on the leaf first.
NV_DEFINE_RULE_ACTION(portuguese, NP_n) {
  CChildFeatures child(parser, children);
  Set(*features, kFirst, "n");
  CProperties& noun = child[0];
  CStr form = Get(noun, kI_f);
  if (!form.IsEmpty()) {
    const char* gender = nullptr;
    const char* number = nullptr;
    if (form == "01") gender = "m", number = "s";
    else if (form == "02") gender = "m", number = "p";
    else if (form == "03") gender = "f", number = "s";
    else if (form == "04") gender = "f", number = "p";
    if (gender != nullptr) {
      Set(noun, kA_g, gender);
      Set(noun, kA_n, number);
    }
  }
  CStr gender = Get(noun, kA_g);
  if (gender == "m") Set(*features, kGender, "masculine");
  else if (gender == "f") Set(*features, kGender, "feminine");
  CStr number = Get(noun, kA_n);
  if (number == "s") Set(*features, kNumber, "singular");
  else if (number == "p") Set(*features, kNumber, "plural");
  return kAccept;
}

// NP -> NP a and NP -> NP u NP: the first noun phrase stands for the whole.
NV_DEFINE_RULE_ACTION(portuguese, NP_NP_a) {
  CChildFeatures child(parser, children);
  *features = child[0];
  return kAccept;
}

// NP -> a NP: only adjectives placed before the noun, and not before an article.
NV_DEFINE_RULE_ACTION(portuguese, NP_a_NP) {
  CChildFeatures child(parser, children);
  const CProperties& adjective = child[0];
  const CProperties& phrase = child[1];
  if (Get(adjective, kA_p) != "a" || !FirstIs(phrase, "n", "a")) return kReject;
  *features = phrase;
  Set(*features, kFirst, "a");
  return kAccept;
}

// NP -> at NP: one article, in front of everything else.
NV_DEFINE_RULE_ACTION(portuguese, NP_at_NP) {
  CChildFeatures child(parser, children);
  const CProperties& phrase = child[1];
  if (!FirstIs(phrase, "n", "a", "pn")) return kReject;
  *features = phrase;
  Set(*features, kFirst, "at");
  return kAccept;
}

// NP -> pn NP: a possessive names the owner.
NV_DEFINE_RULE_ACTION(portuguese, NP_pn_NP) {
  CChildFeatures child(parser, children);
  const CProperties& pronoun = child[0];
  const CProperties& phrase = child[1];
  if (!FirstIs(phrase, "n", "a") || Get(pronoun, kA_t) != "ps") return kReject;
  *features = phrase;
  Set(*features, kFirst, "pn");
  CStr owner = Get(pronoun, kA_01);
  const char* person = nullptr;
  if (owner == "01") person = "1PS";
  else if (owner == "02") person = "2PS";
  else if (owner == "03") person = "3PS";
  else if (owner == "04") person = "1PP";
  else if (owner == "05") person = "2PP";
  else if (owner == "06") person = "3PP";
  if (person != nullptr) Set(*features, kOwner, person);
  return kAccept;
}

// NP -> NP /de NP: the head phrase, its missing gender and number taken from
// child 1 (the word "de").
NV_DEFINE_RULE_ACTION(portuguese, NP_NP_de_NP) {
  CChildFeatures child(parser, children);
  CProperties& head = child[0];
  const CProperties& de = child[1];
  if (!Has(head, kGender)) {
    CStr gender = Get(de, kGender);
    Set(head, kGender, gender.Text());
  }
  if (!Has(head, kNumber)) {
    CStr number = Get(de, kNumber);
    Set(head, kNumber, number.Text());
  }
  *features = head;
  return kAccept;
}

// VP -> v: only intransitive verbs stand alone.
NV_DEFINE_RULE_ACTION(portuguese, VP_v) {
  CChildFeatures child(parser, children);
  return Get(child[0], kA_t) == "i" ? kAccept : kReject;
}

const RuleAction kRuleActions[kRuleCount] = {PORTUGUESE_PRODUCTIONS(NV_LIST_RULE_ACTION)};

}  // namespace ptparse
