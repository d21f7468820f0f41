#pragma once
// Nouns whose sense a neighbouring word tells. The dictionary's first
// translation serves software pages; a verb or preposition beside the noun
// picks another: a key one presses is the keyboard's, a table a thing lies on
// is furniture. The rule that sees the neighbour sets the noun phrase's
// "sense", which reaches the noun down its head.

#include "modules/enpttransfer/RuleContext.h"

namespace enpttransfer {

struct SSense {
  const char* beside;  // the English verb or preposition
  const char* noun;    // the English noun's key
  const char* word;    // its Portuguese translation there
};

// "pressing" has a key of its own (a core gerund entry).
inline constexpr SSense kSenses[] = {
    {"press", "key", "tecla"},   {"pressing", "key", "tecla"}, {"hit", "key", "tecla"},    {"release", "key", "tecla"},
    {"hold down", "key", "tecla"}, {"hold", "key", "tecla"}, {"on", "table", "mesa"},
};

// Gives target child k (made from source child s, a noun phrase) the sense its
// noun takes beside `beside`, if the table has one.
inline void SetSense(CRule& r, int k, int s, const CStr& beside) {
  const CStr noun = r.SourceChild(s, en::kN);
  for (const SSense& sense : kSenses)
    if (beside == sense.beside && noun == sense.noun) {
      r.Set(k, pt::kSense, sense.word);
      return;
    }
}

// Verbs whose sense their object tells: one takes a photo with "tirar" ("as
// fotos tiradas com a câmera", "tire uma captura de tela").
struct SVerbSense {
  const char* verb;    // the English verb's key
  const char* object;  // the English noun's key
  const char* word;    // the Portuguese verb there
};

inline constexpr SVerbSense kVerbSenses[] = {
    {"take", "photo", "tirar"},      {"take", "picture", "tirar"},  {"take", "photograph", "tirar"},
    {"take", "screenshot", "tirar"}, {"take", "snapshot", "tirar"},
};

// The Portuguese verb for the English verb `verb` with the noun `object` as
// its object, or null when the table has none.
inline const char* VerbSense(const CStr& verb, const CStr& object) {
  for (const SVerbSense& sense : kVerbSenses)
    if (verb == sense.verb && object == sense.object) return sense.word;
  return nullptr;
}

// "to" is "para" (a direction or a purpose: "movidos para a Lixeira", "trabalha
// para a empresa"), but "a" after the words that govern it ("conectar a",
// "adicionar a", "bem-vindo a").
inline constexpr const char* kToIsA[] = {"go", "come", "connect", "give", "add", "apply", "assign", "belong",
                                         "refer", "respond", "reply", "welcome", "access"};

// Marks target child k, a phrase made from a "to" phrase, to take "a" when the
// word `head` governs "to" so.
inline void SetToSense(CRule& r, int k, const CStr& head) {
  for (const char* word : kToIsA)
    if (head == word) {
      r.Set(k, pt::kTo, "a");
      return;
    }
}

// The preposition a Portuguese verb governs where the English one's own
// translation would be wrong: "depende das configurações", "espera pelo
// download".
struct SGoverned {
  const char* verb;         // the English verb's key
  const char* preposition;  // the English preposition
  const char* governed;     // the Portuguese one
};

inline constexpr SGoverned kGoverned[] = {
    {"depend", "on", "de"},      {"depend", "upon", "de"},     {"consist", "of", "em"},
    {"wait", "for", "por"},      {"search", "for", "por"},     {"participate", "in", "de"},
    {"think", "about", "em"},    {"worry", "about", "com"},
};

// Marks target child k, a phrase made from a prepositional phrase, to take the
// preposition that the verb `verb` governs before it, if the table has one.
inline void SetGoverned(CRule& r, int k, const CStr& verb, const CStr& preposition) {
  for (const SGoverned& g : kGoverned)
    if (verb == g.verb && preposition == g.preposition) {
      r.Set(k, pt::kGoverned, g.governed);
      return;
    }
}

}  // namespace enpttransfer
