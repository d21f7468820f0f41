#include "modules/ptparse/PortugueseActions.h"

#include "include/Properties.h"

namespace ptparse {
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
  CStr first = f.Get("first");
  return first == a || first == b || (c != nullptr && first == c);
}

// S -> NP, S -> VP, S -> PP, NP -> NP /e NP, VP -> v NP, PP -> p NP.
int AcceptOnly(IParse*, CProperties*, Children*, float*) { return 1; }

// S -> NP VP: the subject gives the verb phrase its agent.
int SentenceNpVp(IParse* parser, CProperties*, Children* children, float*) {
  CChildFeatures child(parser, children);
  CProperties& subject = child[0];
  CProperties& verb = child[1];
  CStr person = subject.Get("person");
  if (!person.IsEmpty()) {
    verb.Set("agent", person.Text(), 1);
  } else {
    CStr number = subject.Get("number");
    if (!number.IsEmpty()) verb.Set("agent", number == "plural" ? "3PP" : "3PS", 1);
  }
  CStr gender = subject.Get("gender");
  verb.Set("agent_gender", gender.Text(), 1);
  return 1;
}

// NP -> n and NP -> n a: gender and number of the noun, spelling out the
// noun's form code on the leaf first.
void NounHead(IParse* parser, CProperties* features, Children* children) {
  CChildFeatures child(parser, children);
  features->Set("first", "n", 1);
  CProperties& noun = child[0];
  CStr form = noun.Get("I_f");
  if (!form.IsEmpty()) {
    const char* gender = nullptr;
    const char* number = nullptr;
    if (form == "01") gender = "m", number = "s";
    else if (form == "02") gender = "m", number = "p";
    else if (form == "03") gender = "f", number = "s";
    else if (form == "04") gender = "f", number = "p";
    if (gender != nullptr) {
      noun.Set("A_g", gender, 1);
      noun.Set("A_n", number, 1);
    }
  }
  CStr gender = noun.Get("A_g");
  if (gender == "m") features->Set("gender", "masculine", 1);
  else if (gender == "f") features->Set("gender", "feminine", 1);
  CStr number = noun.Get("A_n");
  if (number == "s") features->Set("number", "singular", 1);
  else if (number == "p") features->Set("number", "plural", 1);
}
int NounAlone(IParse* parser, CProperties* features, Children* children, float*) {
  NounHead(parser, features, children);
  return 1;
}
int NounAdjective(IParse* parser, CProperties* features, Children* children, float*) {
  NounHead(parser, features, children);
  return 1;
}

// NP -> NP a and NP -> NP u NP: the first noun phrase stands for the whole.
int NounPhraseAdjective(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  *features = child[0];
  return 1;
}
int NounPhraseSeparator(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  *features = child[0];
  return 1;
}

// NP -> a NP: only adjectives placed before the noun, and not before an article.
int AdjectiveNounPhrase(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  const CProperties& adjective = child[0];
  const CProperties& phrase = child[1];
  if (adjective.Get("A_p") != "a" || !FirstIs(phrase, "n", "a")) return 0;
  *features = phrase;
  features->Set("first", "a", 1);
  return 1;
}

// NP -> at NP: one article, in front of everything else.
int ArticleNounPhrase(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  const CProperties& phrase = child[1];
  if (!FirstIs(phrase, "n", "a", "pn")) return 0;
  *features = phrase;
  features->Set("first", "at", 1);
  return 1;
}

// NP -> pn NP: a possessive names the owner.
int PronounNounPhrase(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  const CProperties& pronoun = child[0];
  const CProperties& phrase = child[1];
  if (!FirstIs(phrase, "n", "a") || pronoun.Get("A_t") != "ps") return 0;
  *features = phrase;
  features->Set("first", "pn", 1);
  CStr owner = pronoun.Get("A_01");
  const char* person = nullptr;
  if (owner == "01") person = "1PS";
  else if (owner == "02") person = "2PS";
  else if (owner == "03") person = "3PS";
  else if (owner == "04") person = "1PP";
  else if (owner == "05") person = "2PP";
  else if (owner == "06") person = "3PP";
  if (person != nullptr) features->Set("owner", person, 1);
  return 1;
}

// NP -> NP /de NP: the head phrase, its missing gender and number taken from
// child 1 (the word "de").
int NounPhraseDe(IParse* parser, CProperties* features, Children* children, float*) {
  CChildFeatures child(parser, children);
  CProperties& head = child[0];
  const CProperties& de = child[1];
  if (!head.Has("gender")) {
    CStr gender = de.Get("gender");
    head.Set("gender", gender.Text(), 1);
  }
  if (!head.Has("number")) {
    CStr number = de.Get("number");
    head.Set("number", number.Text(), 1);
  }
  *features = head;
  return 1;
}

// VP -> v: only intransitive verbs stand alone.
int VerbAlone(IParse* parser, CProperties*, Children* children, float*) {
  CChildFeatures child(parser, children);
  return child[0].Get("A_t") == "i" ? 1 : 0;
}

}  // namespace

const RuleAction kRuleActions[kRuleCount] = {
    AcceptOnly,           // 0  S -> NP
    AcceptOnly,           // 1  S -> VP
    SentenceNpVp,         // 2  S -> NP VP
    AcceptOnly,           // 3  S -> PP
    NounAlone,            // 4  NP -> n
    NounAdjective,        // 5  NP -> n a
    NounPhraseAdjective,  // 6  NP -> NP a
    AdjectiveNounPhrase,  // 7  NP -> a NP
    ArticleNounPhrase,    // 8  NP -> at NP
    PronounNounPhrase,    // 9  NP -> pn NP
    NounPhraseDe,         // 10 NP -> NP /de NP
    NounPhraseSeparator,  // 11 NP -> NP u NP
    AcceptOnly,           // 12 NP -> NP /e NP
    VerbAlone,            // 13 VP -> v
    AcceptOnly,           // 14 VP -> v NP
    AcceptOnly,           // 15 PP -> p NP
};

}  // namespace ptparse
