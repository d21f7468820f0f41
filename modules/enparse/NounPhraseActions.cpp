// Rule actions of the noun-phrase productions (NP).

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// The shapes of a noun phrase that an adjective may stand before.
bool TakesAdjective(CChildren& c, int k) {
  if (c.Is(k, kFirst, "pn") && c.Is(k, kType, "p")) return false;  // a personal pronoun
  return c.In(k, {Production::NP_n, Production::NP_n_NP, Production::NP_a_NP, Production::NP_at_NP, Production::NP_pn});
}

bool HeadIsNounOrAdjective(CChildren& c, int k) { return c.In(k, kFirst, {"n", "a"}); }

}  // namespace

// NP -> n
ENPARSE_DEFINE_ACTION(NP_n) {
  CChildren c(parser, children);
  if (!c.Is(0, kSeq, "last") && c.In(0, kI_f, {"03", "04"})) return kReject;  // a genitive before more words
  CProperties& f = *features;
  f = c[0];
  Put(f, kFirst, "n");
  Put(f, kN, c.Key(0));
  // A label may share the noun of a label joined after it ("the Header or
  // Footer tab").
  if (c.IsCapitalisedInside(0)) Put(f, kLabelWord, "yes");
  PutCase(f, Production::NP_n);
  return kAccept;
}

// NP -> a
ENPARSE_DEFINE_ACTION(NP_a) {
  CChildren c(parser, children);
  // An adjective of a state ("empty", "available") or one that stands after
  // "be" ("useful", "different") does so anywhere in the sentence: "If the
  // paragraph is empty, ...", "are useful for".
  if (!c.In(0, kA_st, {"y", "p"}) && !c.Is(0, kSeq, "last") && !c.Is(0, kA_nc, "y") && !c.Is(0, kA_e, "y"))
    return kReject;
  // A word of a verb and an adjective written with a capital inside the
  // sentence is a label, read as the verb ("click Open").
  if (c.IsCapitalisedInside(0) && c.EntryHas(0, "v")) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, kFirst, "a");
  Put(f, kA, c.Key(0));
  PutCase(f, Production::NP_a);
  return kAccept;
}

// NP -> at NP
ENPARSE_DEFINE_ACTION(NP_at_NP) {
  CChildren c(parser, children);
  // A repeated article ("the the dog") still makes a noun phrase, so that the
  // rest of the sentence keeps its analysis.
  if ((!HeadIsNounOrAdjective(c, 1) && !c.Is(1, kFirst, "at")) || BareStateAdjective(c, 1)) return kReject;
  // "a more", "the most" alone: the degree of an adjective that follows.
  if (c.Is(1, Production::NP_a) && OneOf(c.Get(1, kA), {"more", "most", "less", "least"})) return kReject;
  CProperties& f = *features;
  f = c[1];
  Put(f, kFirst, "at");
  PutCase(f, Production::NP_at_NP);
  return kAccept;
}

// NP -> a NP
ENPARSE_DEFINE_ACTION(NP_a_NP) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  if (!c.In(1, kFirst, {"n", "a", "pn"}) && key != "all") return kReject;
  if (!TakesAdjective(c, 1)) return kReject;
  // An adjective with a capital inside the sentence before a noun in small
  // letters labels it ("the Next button"): the transfer places it after. A
  // quantifier with a capital opens a sentence after a colon ("Any value").
  if (c.IsCapitalisedInside(0) && !c.OpensCapitalisedInside(1) && c.Is(1, kFirst, "n") &&
      !OneOf(key, {"any", "no", "either", "neither", "all", "every", "each", "some", "only", "both"}))
    Put(c[0], kLabel, "yes");
  CProperties& f = *features;
  f = c[1];
  Put(f, kFirst, "a");
  Put(f, kA, key);
  if (key == "no") Put(f, kNegative, "yes");
  PutCase(f, Production::NP_a_NP);
  return kAccept;
}

// NP -> av a NP
ENPARSE_DEFINE_ACTION(NP_av_a_NP) {
  CChildren c(parser, children);
  CStr key = c.Key(1);
  CStr adverbType = c.Get(0, kA_t);
  bool degree = adverbType == "01" && c.In(2, kFirst, {"n", "a", "pn"});
  if (!degree && key != "all" && adverbType != "02") return kReject;
  // "in all languages": a word that is also a preposition begins a phrase of its own.
  if (!degree && key == "all" && c.EntryHas(0, "p")) return kReject;
  if (!TakesAdjective(c, 2)) return kReject;
  CProperties& f = *features;
  f = c[2];
  Put(f, kFirst, "a");
  Put(f, kA, key);
  if (key == "no") Put(f, kNegative, "yes");
  PutCase(f, Production::NP_av_a_NP);
  return kAccept;
}

// NP -> v NP: a past form used as an adjective, or a verb that labels something
// on the screen ("the Save button").
ENPARSE_DEFINE_ACTION(NP_v_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1)) return kReject;
  const bool label = c.Is(0, kTime, "infinitive") && c.IsCapitalisedInside(0);
  if ((!label && !c.In(0, kTime, {"past_tense", "past_participle"})) || c.Is(1, kType, "06")) return kReject;
  // It qualifies the noun, before the phrase after it ("(the Optimize Size
  // toolbar) from the Table bar").
  if (c.Is(1, Production::NP_NP_PP)) return kReject;
  CProperties& f = *features;
  f = c[1];
  Put(f, kFirst, "a");
  // A verb opening a label of more words ("the Save Record icon") stands in
  // Portuguese at the label's start, after the head noun, far from its place
  // in the tree: the transfer carries its translation down to there.
  f.Remove(kLabelVerb.Text());
  f.Remove(kLabelWords.Text());
  if (label && c.Is(1, kLabelled, "yes") && c.Is(1, Production::NP_n_NP))
    Put(f, kLabelVerb, c.Translation(0));
  else if (label && !c.Is(1, kLabelled, "yes") && c.OpensCapitalisedInside(1) && c.Get(1, kN) != "mode")
    Put(f, kLabelWords, "yes");  // but a mode is named by the verb: "Learn Mode", "Modo Aprender"
  PutCase(f, Production::NP_v_NP);
  return kAccept;
}

// NP -> a /of NP
ENPARSE_DEFINE_ACTION(NP_a_of_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 2)) return kReject;
  CProperties& f = *features;
  f = c[2];
  Put(f, kFirst, "a");
  PutCase(f, Production::NP_a_of_NP);
  return kAccept;
}

// NP -> n NP: a noun modifying a noun phrase.
ENPARSE_DEFINE_ACTION(NP_n_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1) || c.Is(0, kNoPlural, "yes") || BareStateAdjective(c, 1)) return kReject;
  // A phrase after a compound's head belongs to the compound: "(a proxy
  // server) for browsing the web", "(a Group Box) into a document".
  if (c.Is(1, Production::NP_NP_PP)) return kReject;
  if (c.Has(1, kBareRelative)) return kReject;  // "(the search term) you enter"
  CStr type = c.Get(0, kType);
  // So does a clause or an "of" phrase: "(the line styles) that you want",
  // "(the document headings) of the results". Dates and numbers read either way.
  if (c.In(1, {Production::NP_NP_pn_S, Production::NP_NP_pn_VP, Production::NP_NP_VP, Production::NP_NP_of_NP}) &&
      !OneOf(type, {"04", "06"}))
    return kReject;
  if (BareKeptSingular(c, 1) && type != "06") return kReject;  // "The program supports", not "2 supports"
  // "View" opening a heading before more than a bare noun is the verb ("View
  // archive properties", "View all files"); "View menu" stays the menu's name.
  if (c.Is(0, kSeq, "first") && c.Key(0) == "view" && !c.Is(1, Production::NP_n)) return kReject;
  // A noun with a capital inside the sentence before one in small letters is a
  // label ("the Settings window"), a name too ("the Firefox menu"); the
  // transfer places it after the noun.
  // An owner ("Firefox's settings") is none.
  // A name in capitals labels a noun too ("the OK button").
  const bool label = (type.IsEmpty() || type == "03") &&
                     (c.IsCapitalisedInside(0) || (type == "03" && (c.IsUpperInside(0) || c.IsKeyCapInside(0)))) &&
                     !c.IsCapitalisedInside(1) &&
                     !c.Is(1, kType, "06") &&  // "LibreOffice 5.2", "Version 1.3": a name and its number
                     !c.Is(0, kGenitive, "yes") &&
                     // before a compound in capitals it is a word of one name:
                     // "the Group Element Wizard"
                     !(type.IsEmpty() && c.Is(1, Production::NP_n_NP) && !c.Is(1, kLabelled, "yes") &&
                       c.OpensCapitalisedInside(1)) &&
                     !c.Is(1, Production::NP_NP_PP);
  // So does a token of letters and marks ("the SF_FileSystem.FileNaming
  // notation", "a 3x3 box"): it names the thing, and follows the noun. An
  // amount is none ("a $140 item", "15% tax"). So does a word the dictionary
  // does not know before the kind of thing it names ("the scriptforge module").
  const CStr key = type == "08" ? c.Key(0) : CStr();
  const bool unknownName = type.IsEmpty() && c.Is(1, Production::NP_n) && c.Translation(0).IsEmpty() &&
                           c.In(1, kN, {"module", "library", "package", "command", "service", "extension",
                                        "plugin", "plug-in", "folder", "directory", "method", "property"});
  const bool token = (type == "08" && c.Is(1, Production::NP_n) && !c.Has(1, kType) && !c.IsCapitalisedInside(1) &&
                      key.Find('%') < 0 && key.Find('$') < 0) ||
                     unknownName;
  // A product's name before a noun with a capital names what is the
  // product's: "the LibreOffice Help" is "a Ajuda do LibreOffice". Two words
  // alone are rather one name, as joined words are ("LibreOffice Writer/Web");
  // a name is a name's only where it is marked as a part ("Help").
  const bool owner = type == "03" && c.Is(1, Production::NP_n) && c.IsCapitalisedInside(1) &&
                     (!c.Has(1, kType) || c.Is(1, kA_h, "o")) &&
                     !(c.Is(0, kSeq, "first") && c.Is(1, kSeq, "last"));
  // "Windows 11", "LibreOffice 5.2", "Chapter 4": a name or a noun and its
  // number read as the name or the noun.
  const bool numbered =
      (OneOf(type, {"02", "03"}) || type.IsEmpty()) && c.Is(1, kType, "06") && c.Is(1, Production::NP_n);
  if (OneOf(type, {"pe", "02", "03", "08"}) && !label && !token && !owner && !numbered && !c.Is(0, kGenitive, "yes"))
    return kReject;
  if (c.Is(1, kType, "03") && type != "03" && type != "11") return kReject;
  // A command's name is its verb's ("the Export dialog", "a caixa de diálogo
  // Exportar"), though the word reads as a noun elsewhere ("an export").
  if (label && OneOf(c.Key(0), {"import", "export"})) return kReject;
  // Before a label, a noun or a name with a capital is a word of it ("the
  // Table Data bar", "the Orca Preferences dialog"): the compound of the
  // label's noun, not a label of its own.
  const bool inLabel = label && c.Is(1, kLabelled, "yes");
  if ((label && !inLabel) || token) Put(c[0], kLabel, "yes");
  CProperties& f = *features;
  f = numbered ? c[0] : c[1];
  if (label) Put(f, kLabelled, "yes");
  // The number closing the compound, carried up over its modifiers.
  if (numbered && type.IsEmpty()) Put(f, kTrailingNumber, c.PhraseText(1));
  if (!c.HasTranslation(0) && c.IsLowerInside(0) && c.In(1, {Production::NP_n, Production::NP_n_NP}))
    Put(f, kAsWritten, "yes");
  // A noun before a label names what the label names, and counts it: "the
  // buttons Thumbnails" are buttons.
  if (c.Has(1, kLabelWord) && c.Is(1, Production::NP_n) && c.IsLowerInside(0) && !c.Is(0, kGenitive, "yes")) {
    const bool plural = c.Is(0, kNumber, "plural");
    Put(f, kNumber, plural ? "plural" : "singular");
    Put(f, kPerson, plural ? "3PP" : "3PS");
    f.Remove(kLabelWord.Text());
  }
  f.Remove(kModifierH.Text());
  if (!numbered && c.Is(0, kA_h, "p") && !c.Is(0, kGenitive, "yes")) Put(f, kModifierH, "p");
  // "Firefox's settings": the owner makes the phrase definite, as "his" would.
  if (c.Is(0, kGenitive, "yes")) Put(f, kOwner, c.Get(0, kPerson));
  Put(f, kFirst, "n");
  if (type == "06")
    *weight = 1.0f;
  else if (type == "04")
    *weight = 1.5f;
  PutCase(f, Production::NP_n_NP);
  return kAccept;
}

// NP -> pn NP: a possessive or demonstrative pronoun before a noun phrase.
ENPARSE_DEFINE_ACTION(NP_pn_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1) || !c.In(0, kA_t, {"ps", "d"}) || BareStateAdjective(c, 1)) return kReject;
  if (BareKeptSingular(c, 1) && OneOf(c.Key(0), {"this", "that"})) return kReject;  // "This supports ..."
  // "In this dialog you can ...": a subject after the phrase, no clause of its noun.
  if (c.Is(0, kA_t, "d") && c.Has(1, kBareRelative)) return kReject;
  CProperties& f = *features;
  f = c[1];
  Put(f, kFirst, "pn");
  if (c.Is(0, kA_t, "ps")) {
    Put(f, kOwner, c.Get(0, kPerson));
    if (c.Has(0, kI_01)) {
      CStr owner = c.Get(0, kI_01);
      Put(f, kOwnerGender, owner == "01" ? "masculine" : owner == "02" ? "feminine" : "neutral");
    }
  }
  Put(f, kPn, c.Key(0));
  PutCase(f, Production::NP_pn_NP);
  return kAccept;
}

// NP -> pn
ENPARSE_DEFINE_ACTION(NP_pn) {
  CChildren c(parser, children);
  if (c.In(0, kA_t, {"ps", "i", "q"})) return kReject;
  CStr key = c.Key(0);
  CProperties& f = *features;
  Put(f, kFirst, "pn");
  Put(f, kSeq, c.Get(0, kSeq));
  Put(f, kType, c.Get(0, kA_t));
  Put(f, kPerson, c.Get(0, kPerson));
  Put(f, kOwnerGender, c.Get(0, kOwnerGender));
  Put(f, kNegative, c.Get(0, kNegative));
  if (key == "this") Put(f, kThis, "yes");
  Put(f, kPn, key);
  PutCase(f, Production::NP_pn);
  return kAccept;
}

// NP -> NP /of NP: a head without gender or number of its own ("all", "one")
// takes those of the "of" phrase; a noun keeps its own, singular where its form
// says nothing ("the number of rows").
ENPARSE_DEFINE_ACTION(NP_NP_of_NP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 0)) return kReject;
  CProperties& head = c[0];
  // A head with a noun of its own keeps its number ("a comma-separated list of
  // file names", "a sorted list of").
  if (!c.Is(0, kFirst, "n") && !c.In(0, {Production::NP_a_NP, Production::NP_av_a_NP, Production::NP_v_NP})) {
    // "one of the files is", "any of the cells can": one thing of many.
    if (!Has(head, kNumber) && OneOf(c.Get(0, kA), {"one", "each", "any", "none", "neither", "either"}))
      Put(head, kNumber, "singular");
    if (!Has(head, kGender) && c.Has(2, kGender)) Put(head, kGender, c.Get(2, kGender));
    if (!Has(head, kNumber) && c.Has(2, kNumber)) Put(head, kNumber, c.Get(2, kNumber));
    // and the verb agrees with that number ("many of the files are").
    if (!Has(head, kPerson) && Has(head, kNumber)) Put(head, kPerson, c.Is(0, kNumber, "plural") ? "3PP" : "3PS");
  }
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::NP_NP_of_NP);
  return kAccept;
}

// NP -> NP c NP
ENPARSE_DEFINE_ACTION(NP_NP_c_NP) {
  CChildren c(parser, children);
  if (c.Is(0, Production::NP_pn_NP) && c.Is(2, Production::NP_pn)) return kReject;
  if (BareKeptSingular(c, 0) || BareKeptSingular(c, 2)) return kReject;  // "Displays or hides ..."
  if (c.Is(0, kType, "06") && !c.Is(2, kType, "06")) return kReject;
  // Two states ("empty or hidden") join; a state and a noun do not.
  if (BareStateAdjective(c, 0) != (c.Is(2, Production::NP_a) || BareStateAdjective(c, 2))) return kReject;
  CProperties& f = *features;
  CStr left = c.Get(0, kPerson);
  CStr right = c.Get(2, kPerson);
  if (c.Key(1) == "or")
    Put(f, kPerson, right);
  else if (OneOf(left, {"1PS", "1PP"}) || OneOf(right, {"1PS", "1PP"}))
    Put(f, kPerson, "1PP");
  else if (OneOf(left, {"2PS", "2PP"}) || OneOf(right, {"2PS", "2PP"}))
    Put(f, kPerson, "2PP");
  else
    Put(f, kPerson, "3PP");
  Put(f, kType, c.Get(0, kType));
  // A bare label joined to a compound that opens with a label names one more
  // thing of the compound's noun ("the Header or Footer tab", "Home or End
  // keys"): the transfer writes both labels after that noun.
  if (c.Has(0, kLabelWord) && c.Is(2, Production::NP_n_NP) && c.Is(2, kLabelled, "yes") && !c.Has(2, kLabelVerb) &&
      c.InnerIs(2, 1, Production::NP_n) && OneOf(c.Key(1), {"and", "or"}) &&
      (c.Is(0, Production::NP_n) || (c.Is(0, Production::NP_at_NP) && c.InnerIs(0, 1, Production::NP_n)))) {
    Put(f, kLabelPair, "yes");
    Put(f, kN, c.Get(2, kN));
    Put(f, kLabelled, "yes");
    Put(f, kNumber, c.Get(2, kNumber));
    f.Remove(kType.Text());
    *weight = 1.0f;
  }
  PutCase(f, Production::NP_NP_c_NP);
  return kAccept;
}

// NP -> NP VP: a noun phrase followed by a gerund ("a window showing the
// results") or by a participle ("photos taken with the camera").
ENPARSE_DEFINE_ACTION(NP_NP_VP) {
  CChildren c(parser, children);
  if (!c.In(0, kFirst, {"n", "a", "at"})) return kReject;
  // A bare quantifier before a participle counts the noun after it ("all
  // selected objects").
  const bool participle = c.In(1, kTime, {"past_participle", "past_tense"}) && !c.Is(0, Production::NP_a) &&
                          !c.In(1, kV, {"be", "have", "do"}) &&
                          c.In(1, {Production::VP_v, Production::VP_VP_PP, Production::VP_VP_NP, Production::VP_AV_VP});
  if (!participle && !c.Is(1, kTime, "gerund")) return kReject;
  // "when moving", "about printing": the adverb opens a clause of its own; a
  // participle may follow one ("currently selected", "when reduced").
  if (c.Is(1, Production::VP_AV_VP) && !participle) return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::NP_NP_VP);
  return kAccept;
}

// NP -> pn S
ENPARSE_DEFINE_ACTION(NP_pn_S) {
  CChildren c(parser, children);
  if (c.Key(0) != "who") return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::NP_pn_S);
  return kAccept;
}

// NP -> NP pn VP: a relative clause; after a personal pronoun, one without
// its relative pronoun ("the size you want"), whose verb agrees with the
// pronoun and keeps the noun as its object, so takes none after it.
ENPARSE_DEFINE_ACTION(NP_NP_pn_VP) {
  CChildren c(parser, children);
  const bool subject = c.Is(1, kA_t, "p") && OneOf(c.Key(1), {"you", "we", "they", "I"});
  if (!OneOf(c.Key(1), {"that", "who", "which"}) && !subject) return kReject;
  if (subject) {
    if (!c.In(0, kFirst, {"n", "at", "pn"}) || c.Is(0, Production::NP_pn)) return kReject;
    // "In this dialog you can": a phrase before the subject.
    if (c.In(0, kPn, {"this", "these", "that", "those"})) return kReject;
    if (c.In(2, {Production::VP_VP_NP, Production::VP_VP_NP_NP, Production::VP_VP_pn, Production::VP_VP_c_VP}) ||
        c.Has(2, kNPFirst) || c.Is(2, kTime, "gerund"))
      return kReject;
  }
  CProperties& f = *features;
  f = c[0];
  if (subject) {
    const bool takesTo = c.In(2, {Production::VP_v, Production::VP_x_VP}) &&
                         c.In(2, kV, {"want", "need", "wish", "like", "prefer", "try", "choose", "plan", "intend"});
    Put(f, kBareRelative, takesTo ? "to" : "yes");
  }
  PutCase(f, Production::NP_NP_pn_VP);
  return kAccept;
}

// NP -> NP pn S
ENPARSE_DEFINE_ACTION(NP_NP_pn_S) {
  CChildren c(parser, children);
  CStr key = c.Key(1);
  if ((key != "whose" && key != "that") || !c.Is(2, Production::S_NP_VP)) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, kPn, key);
  PutCase(f, Production::NP_NP_pn_S);
  return kAccept;
}

// NP -> av a
ENPARSE_DEFINE_ACTION(NP_av_a) {
  CChildren c(parser, children);
  if (!c.Is(0, kA_t, "01")) return kReject;
  CProperties& f = *features;
  f = c[1];
  PutCase(f, Production::NP_av_a);
  return kAccept;
}

// NP -> NP PP
ENPARSE_DEFINE_ACTION(NP_NP_PP) {
  CChildren c(parser, children);
  if (c.Is(1, kP, "at")) return kReject;
  // "helps you to create" is the verb's object before its infinitive, not a
  // pronoun with a purpose.
  const bool purpose = c.Is(1, kToPurpose, "yes");
  if (c.Is(0, Production::NP_pn) && purpose) return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::NP_NP_PP);
  if (purpose) Put(f, kToPurpose, "yes");
  return kAccept;
}

}  // namespace enparse
