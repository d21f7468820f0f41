/*
 * Builds, at compile time, a set of fixed record arrays that say how the source children of each
 * grammar production are reordered, dropped, replaced or joined by new words in Portuguese. Four
 * small constexpr builders fill the records, and each array starts with a head record followed by
 * one record per target child. A record keeps three separate source indices, for the child it
 * stands for, for its surface and for its text attributes, so a word can move while its attributes
 * stay at the old position. The table at the end ties each array to a production number and a
 * record count, so that the whole set can be walked in one loop. Nothing here has mutable state,
 * and indices count source children from 0.
 */
#pragma once
// The target templates of the English-to-Portuguese rules: record 0 names the
// Portuguese category and the number of children, the records after it describe the
// children in Portuguese order: a category carried over from a source child, "/word"
// a literal Portuguese word, "/" the empty word. Static, read-only data; a rule that
// needs a different label works on a copy.
//
// Portuguese words are Windows-1252 bytes.

#include <cstddef>
#include <iterator>

#include "engine/ParseShared.h"

namespace enpttransfer {
namespace templates {

// Value-initialising the node fills the label with zeros, so the loop copies only the characters
// and the terminator is already there. A constexpr function in C++17 also needs the node
// initialised before it is filled.
constexpr STemplateNode Record(const char* label, int source, int surface, int attrFrom) {
  STemplateNode node{};
  int i = 0;
  for (; label[i] != 0; ++i) {
    // Keeps the last byte of the label free for the terminator. The arrays below are constexpr, so
    // a label that is too long reaches this throw during constant evaluation and stops the build
    // instead of being cut short at run time.
    if (i + 1 >= static_cast<int>(sizeof(node.label))) throw "label too long";
    node.label[i] = label[i];
  }
  // In a child record this is the index of a source child, or -1 for an inserted word. In record 0
  // the same field holds the number of children, so code that reads it must know which kind of
  // record it has.
  node.source = source;
  node.surface = surface;
  node.attrFrom = attrFrom;
  return node;
}
// Record 0: the vertex's category and its number of children.
constexpr STemplateNode Head(const char* category, int children) {
  // The count goes into the source field and must equal the number of records that follow. It is
  // written by hand: Head("S", 3) needs exactly three more records, which makes an array of four.
  return Record(category, children, 0, 0);
}
// CAT[k], or CAT[k; surface j; attributes m]; also "/word"[k] and "/"[k].
constexpr STemplateNode At(const char* label, int k) { return Record(label, k, k, k); }
// Used where the order changes. At("NP", 1, 1, 0) takes the phrase and its surface from source
// child 1 but the attributes from source child 0, whose place it now fills.
constexpr STemplateNode At(const char* label, int k, int surface, int attrFrom) {
  return Record(label, k, surface, attrFrom);
}
// A new literal word, with the surface and the text attributes of source children.
constexpr STemplateNode New(const char* label, int surface, int attrFrom) {
  // The source of -1 marks a word that stands for no source child. The surface and attribute
  // indices must still name real children, since the new word borrows both from them.
  return Record(label, -1, surface, attrFrom);
}

// Literal Portuguese words.
#define NV_NAO "/n\xE3o"

// --- 0-13: sentences -----------------------------------------------------
inline constexpr STemplateNode kS_NP[] = {Head("S", 1), At("NP", 0)};
// With the short form of At all three indices are equal, so a child that keeps its place also
// keeps its own surface and attributes.
inline constexpr STemplateNode kS_T_S[] = {Head("S", 2), At("T", 0), At("S", 1)};
// One source child gives two target children. The inserted "de" borrows from child 0, the verb
// phrase it introduces, because there is no other child to borrow from.
inline constexpr STemplateNode kS_de_VP[] = {Head("S", 2), New("/de", 0, 0), At("VP", 0)};
inline constexpr STemplateNode kS_VP[] = {Head("S", 1), At("VP", 0)};
inline constexpr STemplateNode kS_NP_VP[] = {Head("S", 2), At("NP", 0), At("VP", 1)};
inline constexpr STemplateNode kS_PP[] = {Head("S", 1), At("PP", 0)};
// The two source clauses are 0 and 1. The inserted "que" borrows from clause 1, which it
// introduces, and the second clause still has source index 1 although it is now the third target
// child.
inline constexpr STemplateNode kS_S_que_S[] = {Head("S", 3), At("S", 0), New("/que", 1, 1), At("S", 1)};
inline constexpr STemplateNode kS_S_S[] = {Head("S", 2), At("S", 0), At("S", 1)};
inline constexpr STemplateNode kS_S_u_S[] = {Head("S", 3), At("S", 0), At("u", 1), At("S", 2)};
inline constexpr STemplateNode kS_S_c_S[] = {Head("S", 3), At("S", 0), At("c", 1), At("S", 2)};
inline constexpr STemplateNode kS_VP_c_S[] = {Head("S", 3), At("VP", 0), At("c", 1), At("S", 2)};
inline constexpr STemplateNode kS_av_S[] = {Head("S", 2), At("av", 0), At("S", 1)};
inline constexpr STemplateNode kS_pn_VP[] = {Head("S", 2), At("pn", 0), At("VP", 1)};
// Here "que" is built with At, so it replaces source child 0. In kS_S_que_S the same word is built
// with New and replaces nothing. The two forms differ in the source field, 0 against -1.
inline constexpr STemplateNode kS_que_NP_VP[] = {Head("S", 3), At("/que", 0), At("NP", 1), At("VP", 2)};
inline constexpr STemplateNode kS_que_VP[] = {Head("S", 2), At("/que", 0), At("VP", 1)};
inline constexpr STemplateNode kS_pn_NP_VP[] = {Head("S", 3), At("pn", 0), At("NP", 1), At("VP", 2)};
// Five target children come from four source children. The added "que" stands between children 2
// and 3 but borrows its surface and attributes from child 1.
inline constexpr STemplateNode kS_qual_x_NP_que_S[] = {
    Head("S", 5), At("/qual", 0), At("x", 1), At("NP", 2), New("/que", 1, 1), At("S", 3)};
inline constexpr STemplateNode kS_VP_S[] = {Head("S", 2), At("VP", 0), At("S", 1)};

// --- 14-31: noun phrases -------------------------------------------------
inline constexpr STemplateNode kNP_o_n[] = {Head("NP", 2), New("/o", 0, 0), At("n", 0)};
// Same production as kNP_o_n, without the inserted article. Both have source child 0 as their
// noun, so they differ only in the extra "o" record and in the head count.
inline constexpr STemplateNode kNP_n[] = {Head("NP", 1), At("n", 0)};
inline constexpr STemplateNode kNP_a[] = {Head("NP", 1), At("a", 0)};
inline constexpr STemplateNode kNP_at_NP[] = {Head("NP", 2), At("at", 0), At("NP", 1)};
// A label whose article its noun took, or a noun whose labels stand after it:
// left out here.
inline constexpr STemplateNode kNP_empty_at_NP[] = {Head("NP", 2), At("/", 0), At("NP", 1)};
// The empty word still has source index 0, so the child keeps a record of its own and the phrase
// does not end up with no children.
inline constexpr STemplateNode kNP_empty_n[] = {Head("NP", 1), At("/", 0)};
// The source order is adjective 0, noun phrase 1, and the target order is noun phrase, "de",
// adjective. The surfaces travel with the words (1, 0, 0), while the attributes follow the
// position (0, 1, 1), so the first target child takes the attributes that stood first in the
// source.
inline constexpr STemplateNode kNP_NP_de_a[] = {
    Head("NP", 3), At("NP", 1, 1, 0), New("/de", 0, 1), At("a", 0, 0, 1)};
inline constexpr STemplateNode kNP_NP_a[] = {Head("NP", 2), At("NP", 1, 1, 0), At("a", 0, 0, 1)};
inline constexpr STemplateNode kNP_NP_mais_a[] = {
    Head("NP", 3), At("NP", 1, 1, 0), New("/mais", 0, 1), At("a", 0, 0, 1)};
// For the production with a lone adjective: "mais" is put in front and borrows from the adjective,
// the only source child. In kNP_NP_mais_a the adjective also changes places with a noun phrase.
inline constexpr STemplateNode kNP_mais_a[] = {Head("NP", 2), New("/mais", 0, 0), At("a", 0)};
// Has the same records as kNP_empty_at_NP. The two stay apart because the table at the end lists
// them under different productions, 17 and 16.
inline constexpr STemplateNode kNP_empty_NP[] = {Head("NP", 2), At("/", 0), At("NP", 1)};
inline constexpr STemplateNode kNP_apenas_NP[] = {Head("NP", 2), At("/apenas", 0), At("NP", 1)};
// A rotation of three children. Source av 0, a 1, NP 2 becomes NP 2, av 0, a 1, while the
// attribute indices run 0, 1, 2 from left to right and so stay with the positions.
inline constexpr STemplateNode kNP_NP_av_a[] = {
    Head("NP", 3), At("NP", 2, 2, 0), At("av", 0, 0, 1), At("a", 1, 1, 2)};
inline constexpr STemplateNode kNP_NP_v[] = {Head("NP", 2), At("NP", 1, 1, 0), At("v", 0, 0, 1)};
inline constexpr STemplateNode kNP_v_NP[] = {Head("NP", 2), At("v", 0), At("NP", 1)};
// The verb is replaced by an empty word but still moves behind the noun phrase, so the indices
// match those of kNP_NP_v and only the label differs.
inline constexpr STemplateNode kNP_NP_empty_v[] = {Head("NP", 2), At("NP", 1, 1, 0), At("/", 0, 0, 1)};
inline constexpr STemplateNode kNP_a_de_NP[] = {Head("NP", 3), At("a", 0), At("/de", 1), At("NP", 2)};
inline constexpr STemplateNode kNP_NP_de_n[] = {
    Head("NP", 3), At("NP", 1, 1, 0), New("/de", 0, 1), At("n", 0, 0, 1)};
// The number of the compound after its modifier ("Ferramentas de Rede
// 10.9.1"): the rule writes it in place of "um".
inline constexpr STemplateNode kNP_NP_de_n_number[] = {
    Head("NP", 4), At("NP", 1, 1, 0), New("/de", 0, 1), At("n", 0, 0, 1), New("/um", 1, 1)};
// The plain swap of two children, without the "de" of kNP_NP_de_n. The noun that stood first comes
// last and takes the attributes of child 1.
inline constexpr STemplateNode kNP_NP_n[] = {Head("NP", 2), At("NP", 1, 1, 0), At("n", 0, 0, 1)};
// The label's noun after the verb that opens the label ("ícone Salvar Registro"):
// the rule writes the verb into the empty word, a word made at the noun so that
// it keeps the noun's capital and markup.
inline constexpr STemplateNode kNP_NP_v_n[] = {
    Head("NP", 3), At("NP", 1, 1, 0), At("/", 0, 0, 1), At("n", 0, 0, 1)};
inline constexpr STemplateNode kNP_n_NP[] = {Head("NP", 2), At("n", 0), At("NP", 1)};
// Keeps the source order, unlike the templates of the same production that put the noun phrase
// first. The inserted article borrows from child 0, the noun directly after it.
inline constexpr STemplateNode kNP_o_n_NP[] = {Head("NP", 3), New("/o", 0, 0), At("n", 0), At("NP", 1)};
// Two words are inserted between the swapped children. "de" and "o" share the surface index 0 and
// attribute index 1 of the noun they precede, so the three records agree.
inline constexpr STemplateNode kNP_NP_de_o_n[] = {
    Head("NP", 4), At("NP", 1, 1, 0), New("/de", 0, 1), New("/o", 0, 1), At("n", 0, 0, 1)};
// Both source children are used twice: child 1 gives the leading noun phrase and the inserted last
// word, and child 0 gives the noun and the two words before it. Only the two At records count as
// carried over.
inline constexpr STemplateNode kNP_NP_de_o_n_number[] = {
    Head("NP", 5), At("NP", 1, 1, 0), New("/de", 0, 1), New("/o", 0, 1), At("n", 0, 0, 1), New("/um", 1, 1)};
inline constexpr STemplateNode kNP_pn_NP[] = {Head("NP", 2), At("pn", 0), At("NP", 1)};
inline constexpr STemplateNode kNP_aquele_NP[] = {Head("NP", 2), At("/aquele", 0), At("NP", 1)};
inline constexpr STemplateNode kNP_isso[] = {Head("NP", 1), At("/isso", 0)};
// The new "tudo" has no source child of its own, so an empty word follows that stands for child 0.
// The head count is therefore 2 although the source has one child.
inline constexpr STemplateNode kNP_tudo[] = {Head("NP", 2), New("/tudo", 0, 0), At("/", 0)};
inline constexpr STemplateNode kNP_pn[] = {Head("NP", 1), At("pn", 0)};
inline constexpr STemplateNode kNP_NP_de_NP[] = {Head("NP", 3), At("NP", 0), At("/de", 1), At("NP", 2)};
// Same shape as kNP_NP_de_NP, but the middle source child becomes an empty word. Keeping its
// record leaves the second noun phrase at target position 3 in both templates.
inline constexpr STemplateNode kNP_NP_empty_NP[] = {Head("NP", 3), At("NP", 0), At("/", 1), At("NP", 2)};
inline constexpr STemplateNode kNP_NP_c_NP[] = {Head("NP", 3), At("NP", 0), At("c", 1), At("NP", 2)};
// Labels of one noun after it ("as teclas Home ou End"): the rule writes the
// noun in place of "botão"; the last label's phrase leaves its own out.
inline constexpr STemplateNode kNP_o_n_NP_c_NP[] = {
    Head("NP", 5), New("/o", 0, 0), New("/bot\xE3o", 0, 0), At("NP", 0), At("c", 1), At("NP", 2)};
inline constexpr STemplateNode kNP_NP_VP[] = {Head("NP", 2), At("NP", 0), At("VP", 1)};
// The source has only two children here, so "que" is inserted and the verb phrase is child 1. In
// kNP_NP_que_VP "que" replaces child 1 and the verb phrase is child 2.
inline constexpr STemplateNode kNP_NP_newque_VP[] = {Head("NP", 3), At("NP", 0), New("/que", 1, 1), At("VP", 1)};
inline constexpr STemplateNode kNP_pn_S[] = {Head("NP", 2), At("pn", 0), At("S", 1)};
inline constexpr STemplateNode kNP_NP_que_VP[] = {Head("NP", 3), At("NP", 0), At("/que", 1), At("VP", 2)};
// Source child 1 serves twice: it is carried over as pn, and the inserted "que" before it borrows
// its surface and attributes. In kNP_NP_que_VP "que" takes the place of that child instead.
inline constexpr STemplateNode kNP_NP_que_pn_VP[] = {Head("NP", 4), At("NP", 0), New("/que", 1, 1), At("pn", 1),
                                                     At("VP", 2)};
inline constexpr STemplateNode kNP_NP_cujo_S[] = {Head("NP", 3), At("NP", 0), At("/cujo", 1), At("S", 2)};
inline constexpr STemplateNode kNP_NP_que_S[] = {Head("NP", 3), At("NP", 0), At("/que", 1), At("S", 2)};
inline constexpr STemplateNode kNP_NP_empty_S[] = {Head("NP", 3), At("NP", 0), At("/", 1), At("S", 2)};
inline constexpr STemplateNode kNP_av_a[] = {Head("NP", 2), At("av", 0), At("a", 1)};
inline constexpr STemplateNode kNP_NP_PP[] = {Head("NP", 2), At("NP", 0), At("PP", 1)};

// --- 32-59: verb phrases -------------------------------------------------
inline constexpr STemplateNode kVP_v[] = {Head("VP", 1), At("v", 0)};
inline constexpr STemplateNode kVP_AV_VP[] = {Head("VP", 2), At("AV", 0), At("VP", 1)};
// Source order is VP 0, pn 1. This template puts pn in front of the verb phrase and crosses the
// attributes, while the other templates of production 34 leave the second child behind it, either
// carried over or replaced by a literal or empty word.
inline constexpr STemplateNode kVP_pn_VP[] = {Head("VP", 2), At("pn", 1, 1, 0), At("VP", 0, 0, 1)};
inline constexpr STemplateNode kVP_VP_pn[] = {Head("VP", 2), At("VP", 0), At("pn", 1)};
inline constexpr STemplateNode kVP_VP_empty[] = {Head("VP", 2), At("VP", 0), At("/", 1)};
inline constexpr STemplateNode kVP_VP_isto[] = {Head("VP", 2), At("VP", 0), At("/isto", 1)};
inline constexpr STemplateNode kVP_VP_aquilo[] = {Head("VP", 2), At("VP", 0), At("/aquilo", 1)};
inline constexpr STemplateNode kVP_v_VP[] = {Head("VP", 2), At("v", 0), At("VP", 1)};
// 36: auxiliary and verb phrase
inline constexpr STemplateNode kVP_estar_VP[] = {Head("VP", 2), At("/estar", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_ter_VP[] = {Head("VP", 2), At("/ter", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_poder_VP[] = {Head("VP", 2), At("/poder", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_ser_VP[] = {Head("VP", 2), At("/ser", 0), At("VP", 1)};
// Drops the auxiliary: source child 0 becomes an empty word and the verb phrase stays second. A
// rule can therefore choose between this and a literal such as "ter" without the indices changing.
inline constexpr STemplateNode kVP_empty_VP[] = {Head("VP", 2), At("/", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_x_VP[] = {Head("VP", 2), At("x", 0), At("VP", 1)};
// The adverb is inserted ahead of the auxiliary and borrows from child 0. A hex escape takes in
// every hex digit after it, so "\xE9m" works only because m is not one; a word going on with a to
// f would need a split literal.
inline constexpr STemplateNode kVP_tambem_poder_VP[] = {Head("VP", 3), New("/tamb\xE9m", 0, 0), At("/poder", 0),
                                                       At("VP", 1)};
inline constexpr STemplateNode kVP_so_poder_VP[] = {Head("VP", 3), New("/s\xF3", 0, 0), At("/poder", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_tambem_x_VP[] = {Head("VP", 3), New("/tamb\xE9m", 0, 0), At("x", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_so_x_VP[] = {Head("VP", 3), New("/s\xF3", 0, 0), At("x", 0), At("VP", 1)};
// 37
inline constexpr STemplateNode kVP_estar_AV_VP[] = {Head("VP", 3), At("/estar", 0), At("AV", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_empty_AV_VP[] = {Head("VP", 3), At("/", 0), At("AV", 1), At("VP", 2)};
// The adverb, source child 1, changes places with the auxiliary. The verb phrase is third in both
// orders, so it needs no separate attribute index.
inline constexpr STemplateNode kVP_AV_ter_VP[] = {
    Head("VP", 3), At("AV", 1, 1, 0), At("/ter", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_x_AV_VP[] = {Head("VP", 3), At("x", 0), At("AV", 1), At("VP", 2)};
// 38
inline constexpr STemplateNode kVP_empty_realmente_AV_VP[] = {
    Head("VP", 4), At("/", 0), New("/realmente", 2, 2), At("AV", 2), At("VP", 1)};
// Source children are auxiliary 0, VP 1, AV 2. The target is "realmente", AV, "ter", VP with
// surfaces 2, 2, 0, 1 and attributes 0, 0, 1, 2. The inserted word shares the first position's
// attributes with the adverb, and the rest shift along by one.
inline constexpr STemplateNode kVP_realmente_AV_ter_VP[] = {
    Head("VP", 4), New("/realmente", 2, 0), At("AV", 2, 2, 0), At("/ter", 0, 0, 1), At("VP", 1, 1, 2)};
inline constexpr STemplateNode kVP_x_VP_AV[] = {Head("VP", 3), At("x", 0), At("VP", 1), At("AV", 2)};
// 39
inline constexpr STemplateNode kVP_VP_para_VP[] = {Head("VP", 3), At("VP", 0), At("/para", 1), At("VP", 2)};
// The five templates of production 39 differ only in the label for source child 1: "para", empty,
// "que", "a" or "de". Both verb phrases keep their places, so the choice among them is one of
// linking word alone.
inline constexpr STemplateNode kVP_VP_empty_VP[] = {Head("VP", 3), At("VP", 0), At("/", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_VP_que_VP[] = {Head("VP", 3), At("VP", 0), At("/que", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_VP_a_VP[] = {Head("VP", 3), At("VP", 0), At("/a", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_VP_de_VP[] = {Head("VP", 3), At("VP", 0), At("/de", 1), At("VP", 2)};
// 40: two auxiliaries, P[0], Q[1], VP[2]
inline constexpr STemplateNode kVP_empty_estar_VP[] = {Head("VP", 3), At("/", 0), At("/estar", 1), At("VP", 2)};
// The reverse of its neighbours: the first auxiliary becomes "vir" and the second is emptied,
// whereas the others with one empty word drop the first and put a literal verb in place of the
// second.
inline constexpr STemplateNode kVP_vir_empty_VP[] = {Head("VP", 3), At("/vir", 0), At("/", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_empty_ser_VP[] = {Head("VP", 3), At("/", 0), At("/ser", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_empty_ter_VP[] = {Head("VP", 3), At("/", 0), At("/ter", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_empty_ir_VP[] = {Head("VP", 3), At("/", 0), At("/ir", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_estar_ser_VP[] = {Head("VP", 3), At("/estar", 0), At("/ser", 1), At("VP", 2)};
inline constexpr STemplateNode kVP_x_x_VP[] = {Head("VP", 3), At("x", 0), At("x", 1), At("VP", 2)};
// 41: "não"[1], P[0], Q[2], VP[3]
inline constexpr STemplateNode kVP_nao_vir_empty_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("/vir", 0), At("/", 2), At("VP", 3)};
// Source order is P 0, negation 1, Q 2, VP 3, and the negation moves to the front. The short form
// of At is used throughout, so here each word takes its own attributes along, unlike the swaps in
// productions 42 and 45.
inline constexpr STemplateNode kVP_nao_empty_ser_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("/", 0), At("/ser", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_nao_empty_estar_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("/", 0), At("/estar", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_nao_empty_ter_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("/", 0), At("/ter", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_nao_empty_ir_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("/", 0), At("/ir", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_nao_x_x_VP[] = {
    Head("VP", 4), At(NV_NAO, 1), At("x", 0), At("x", 2), At("VP", 3)};
// 42-44
inline constexpr STemplateNode kVP_nao_x[] = {Head("VP", 2), At(NV_NAO, 1, 1, 0), At("x", 0, 0, 1)};
inline constexpr STemplateNode kVP_nao_empty[] = {Head("VP", 2), At(NV_NAO, 1, 1, 0), At("/", 0, 0, 1)};
// Source order is x 0, negation 1, NP 2. The noun phrase moves to the front with the attributes of
// child 0, and the inserted "o" between the negation and x borrows both indices from the negation.
inline constexpr STemplateNode kVP_NP_nao_o_x[] = {
    Head("VP", 4), At("NP", 2, 2, 0), At(NV_NAO, 1), New("/o", 1, 1), At("x", 0, 0, 1)};
inline constexpr STemplateNode kVP_nao_x_NP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("x", 0, 0, 1), At("NP", 2)};
// As kVP_nao_x_NP, with a "de" inserted before the noun phrase. It borrows from child 2, the
// phrase it introduces, and not from the verb.
inline constexpr STemplateNode kVP_nao_x_de_NP[] = {
    Head("VP", 4), At(NV_NAO, 1, 1, 0), At("x", 0, 0, 1), New("/de", 2, 2), At("NP", 2)};
// Source child 0 has no record here, not even an empty word; only its attributes are used, by the
// noun phrase that opens the target. Three target children thus come from sources 2, 1 and 3.
inline constexpr STemplateNode kVP_NP_nao_VP[] = {Head("VP", 3), At("NP", 2, 2, 0), At(NV_NAO, 1), At("VP", 3)};
// 45
inline constexpr STemplateNode kVP_nao_empty_VP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("/", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_nao_ter_VP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("/ter", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_nao_poder_VP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("/poder", 0, 0, 1), At("VP", 2)};
// One source auxiliary gives two words. "ser" stands for child 0, and the inserted "possível"
// borrows the same surface 0 and attributes 1, so the pair is treated alike.
inline constexpr STemplateNode kVP_nao_ser_possivel_VP[] = {
    Head("VP", 4), At(NV_NAO, 1, 1, 0), At("/ser", 0, 0, 1), New("/poss\xEDvel", 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_nao_estar_VP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("/estar", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_nao_x_VP[] = {
    Head("VP", 3), At(NV_NAO, 1, 1, 0), At("x", 0, 0, 1), At("VP", 2)};
// Keeps the source order, with the empty word before the negation. kVP_nao_empty_VP has the same
// three labels but puts the negation first and crosses the attributes of children 0 and 1.
inline constexpr STemplateNode kVP_empty_nao_VP[] = {Head("VP", 3), At("/", 0), At(NV_NAO, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_x_nao_VP[] = {Head("VP", 3), At("x", 0), At(NV_NAO, 1), At("VP", 2)};
// 46
inline constexpr STemplateNode kVP_empty_AV_nao_VP[] = {
    Head("VP", 4), At("/", 0), At("AV", 3), At(NV_NAO, 1), At("VP", 2)};
// All four children stay in source order. In kVP_empty_AV_nao_VP child 3, the adverb, moves up to
// second place, before the negation.
inline constexpr STemplateNode kVP_x_nao_VP_AV[] = {
    Head("VP", 4), At("x", 0), At(NV_NAO, 1), At("VP", 2), At("AV", 3)};
// 47: NP[1; surface 1; attributes 0], X[0; surface 0; attributes 1], VP[2]
inline constexpr STemplateNode kVP_NP_empty_VP[] = {
    Head("VP", 3), At("NP", 1, 1, 0), At("/", 0, 0, 1), At("VP", 2)};
// Source order is auxiliary 0, NP 1, VP 2. The noun phrase moves before the auxiliary, and the
// crossed attributes leave those of the first word on whatever now comes first.
inline constexpr STemplateNode kVP_NP_ter_VP[] = {
    Head("VP", 3), At("NP", 1, 1, 0), At("/ter", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_NP_estar_VP[] = {
    Head("VP", 3), At("NP", 1, 1, 0), At("/estar", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_NP_ser_VP[] = {Head("VP", 3), At("NP", 1, 1, 0), At("/ser", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_NP_poder_VP[] = {
    Head("VP", 3), At("NP", 1, 1, 0), At("/poder", 0, 0, 1), At("VP", 2)};
inline constexpr STemplateNode kVP_NP_x_VP[] = {Head("VP", 3), At("NP", 1, 1, 0), At("x", 0, 0, 1), At("VP", 2)};
// 48: "/"[0], NP[1; surface 1; attributes 0], X[2], VP[3]
inline constexpr STemplateNode kVP_empty_NP_vir_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1, 1, 0), At("/vir", 2), At("VP", 3)};
// The first auxiliary is emptied and the second carries the verb. The noun phrase stays second but
// takes the attributes of child 0, because it is the first child with a word of its own.
inline constexpr STemplateNode kVP_empty_NP_ser_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1, 1, 0), At("/ser", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_empty_NP_estar_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1, 1, 0), At("/estar", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_empty_NP_ter_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1, 1, 0), At("/ter", 2), At("VP", 3)};
inline constexpr STemplateNode kVP_empty_NP_ir_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1, 1, 0), At("/ir", 2), At("VP", 3)};
// No child is emptied here, so the noun phrase keeps its own attributes, index 1, where the other
// templates of production 48 give it those of child 0.
inline constexpr STemplateNode kVP_x_NP_x_VP[] = {
    Head("VP", 4), At("x", 0), At("NP", 1), At("x", 2), At("VP", 3)};
// 49, 50
inline constexpr STemplateNode kVP_empty_NP_AV_VP[] = {
    Head("VP", 4), At("/", 0), At("NP", 1), At("AV", 2), At("VP", 3)};
// Four source children give five. The "para" before the last child borrows from that child, the AV
// with index 3.
inline constexpr STemplateNode kVP_empty_NP_VP_para_AV[] = {
    Head("VP", 5), At("/", 0), At("NP", 1), At("VP", 2), New("/para", 3, 3), At("AV", 3)};
// Swaps the last two children by their source index alone: AV 3 comes before VP 2, and each keeps
// its own surface and attributes.
inline constexpr STemplateNode kVP_empty_NP_AV3_VP2[] = {
    Head("VP", 4), At("/", 0), At("NP", 1), At("AV", 3), At("VP", 2)};
// 51, 52
inline constexpr STemplateNode kVP_NP_x_NP[] = {Head("VP", 3), At("NP", 1, 1, 0), At("x", 0, 0, 1), At("NP", 2)};
inline constexpr STemplateNode kVP_onde_estar_NP[] = {Head("VP", 3), At("/onde", 0), At("/estar", 1), At("NP", 2)};
inline constexpr STemplateNode kVP_aqui_estar_NP[] = {Head("VP", 3), At("/aqui", 0), At("/estar", 1), At("NP", 2)};
// Child 0 becomes empty and child 1 becomes "haver", whereas the two templates before it give both
// children a word. All three belong to production 52 and have the same indices.
inline constexpr STemplateNode kVP_empty_haver_NP[] = {Head("VP", 3), At("/", 0), At("/haver", 1), At("NP", 2)};
// 53-59
inline constexpr STemplateNode kVP_nao_VP_AV[] = {
    Head("VP", 3), New(NV_NAO, 0, 0), At("VP", 0, 0, 1), At("AV", 1)};
inline constexpr STemplateNode kVP_VP_AV[] = {Head("VP", 2), At("VP", 0), At("AV", 1)};
inline constexpr STemplateNode kVP_VP_NP[] = {Head("VP", 2), At("VP", 0), At("NP", 1)};
// "de" is inserted and borrows from the object, child 1, not from the verb. The object keeps
// source index 1 although it is now the third target child.
inline constexpr STemplateNode kVP_VP_de_NP[] = {Head("VP", 3), At("VP", 0), New("/de", 1, 1), At("NP", 1)};
inline constexpr STemplateNode kVP_VP_a_NP[] = {Head("VP", 3), At("VP", 0), New("/a", 1, 1), At("NP", 1)};
// The negation is inserted in front and takes surface and attributes from the verb, child 0. The
// verb then takes the attributes of child 1, as if it stood one place further on.
inline constexpr STemplateNode kVP_nao_VP_NP[] = {
    Head("VP", 3), New(NV_NAO, 0, 0), At("VP", 0, 0, 1), At("NP", 1)};
inline constexpr STemplateNode kVP_VP_NP_NP[] = {Head("VP", 3), At("VP", 0), At("NP", 1), At("NP", 2)};
inline constexpr STemplateNode kVP_VP_a_NP_NP[] = {Head("VP", 4), At("VP", 0), New("/a", 1, 1), At("NP", 1),
                                                    At("NP", 2)};
inline constexpr STemplateNode kVP_VP_PP[] = {Head("VP", 2), At("VP", 0), At("PP", 1)};
// The label holds two words with a space inside, so "por favor" is a single record with one source
// index. The comma is a literal word as well and borrows from the same child 0.
inline constexpr STemplateNode kVP_porfavor_VP[] = {Head("VP", 3), At("/por favor", 0), New("/,", 0, 0), At("VP", 1)};
// The source has two verb phrases side by side, so the linking word is inserted and borrows from
// the second. Production 39 differs in that its linking word replaces a child of its own.
inline constexpr STemplateNode kVP_VP_newpara_VP[] = {Head("VP", 3), At("VP", 0), New("/para", 1, 1), At("VP", 1)};
inline constexpr STemplateNode kVP_VP_newde_VP[] = {Head("VP", 3), At("VP", 0), New("/de", 1, 1), At("VP", 1)};
inline constexpr STemplateNode kVP_VP_newa_VP[] = {Head("VP", 3), At("VP", 0), New("/a", 1, 1), At("VP", 1)};
inline constexpr STemplateNode kVP_VP_VP[] = {Head("VP", 2), At("VP", 0), At("VP", 1)};
inline constexpr STemplateNode kVP_VP_c_VP[] = {Head("VP", 3), At("VP", 0), At("c", 1), At("VP", 2)};

// --- 60-75: other phrases and clock times --------------------------------
inline constexpr STemplateNode kPP_p_o_NP[] = {Head("PP", 3), At("p", 0), New("/o", 0, 1), At("NP", 1)};
inline constexpr STemplateNode kPP_por_NP[] = {Head("PP", 2), At("/por", 0), At("NP", 1)};
// "haver" is built with New, so its source is -1 although it borrows from child 0, the
// preposition. The other literal prepositions of production 60 are built with At and do stand for
// child 0.
inline constexpr STemplateNode kPP_haver_NP[] = {Head("PP", 2), New("/haver", 0, 0), At("NP", 1)};
inline constexpr STemplateNode kPP_p_NP[] = {Head("PP", 2), At("p", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_empty_NP[] = {Head("PP", 2), At("/", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_a_NP[] = {Head("PP", 2), At("/a", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_de_NP[] = {Head("PP", 2), At("/de", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_em_NP[] = {Head("PP", 2), At("/em", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_com_NP[] = {Head("PP", 2), At("/com", 0), At("NP", 1)};
inline constexpr STemplateNode kPP_p_S[] = {Head("PP", 2), At("p", 0), At("S", 1)};
inline constexpr STemplateNode kPP_empty_S[] = {Head("PP", 2), At("/", 0), At("S", 1)};
inline constexpr STemplateNode kPP_a_o_S[] = {Head("PP", 3), At("/a", 0), New("/o", 0, 0), At("S", 1)};
// Both words are inserted and borrow from child 0, so no record stands for that child itself. In
// kPP_a_o_S "a" replaces child 0 and only the article is new.
inline constexpr STemplateNode kPP_a_o_HR[] = {Head("PP", 3), New("/a", 0, 0), New("/o", 0, 0), At("HR", 1)};
inline constexpr STemplateNode kPP_de_NP_a_NP[] = {
    Head("PP", 4), At("/de", 0), At("NP", 1), At("/a", 2), At("NP", 3)};
inline constexpr STemplateNode kAV_av[] = {Head("AV", 1), At("av", 0)};
inline constexpr STemplateNode kAV_pn_a[] = {Head("AV", 2), At("pn", 0), At("a", 1)};
inline constexpr STemplateNode kAV_pn_av[] = {Head("AV", 2), At("pn", 0), At("av", 1)};
inline constexpr STemplateNode kAV_av_AV[] = {Head("AV", 2), At("av", 0), At("AV", 1)};
inline constexpr STemplateNode kAV_AV_HR[] = {Head("AV", 2), At("AV", 0), At("HR", 1)};
inline constexpr STemplateNode kDT_HR_DT[] = {Head("DT", 2), At("HR", 0), At("DT", 1)};
inline constexpr STemplateNode kDT_DT_HR[] = {Head("DT", 2), At("DT", 0), At("HR", 1)};
// As stored, both children are empty words, so neither record names a category or a text. Their
// indices 0 and 1 still tell which source child each stands for.
inline constexpr STemplateNode kHR_time_empty[] = {Head("HR", 2), At("/", 0), At("/", 1)};
inline constexpr STemplateNode kHR_time_empty_n[] = {Head("HR", 3), At("/", 0), At("/", 1), At("n", 2)};
// Belongs to the same production as kHR_time_empty but carries both source children over by
// category. The pair kHR_time_empty_n and kHR_n_av_n repeats this choice with a noun as third
// child.
inline constexpr STemplateNode kHR_n_av[] = {Head("HR", 2), At("n", 0), At("av", 1)};
inline constexpr STemplateNode kHR_n_av_n[] = {Head("HR", 3), At("n", 0), At("av", 1), At("n", 2)};
inline constexpr STemplateNode kHR_n_horas[] = {Head("HR", 2), At("n", 0), At("/horas", 1)};
// Swaps two nouns and puts "de" between them, so a source pair X Y comes out as "Y de X". The
// indices follow the same pattern as in kNP_NP_de_n.
inline constexpr STemplateNode kDT_n_de_n[] = {
    Head("DT", 3), At("n", 1, 1, 0), New("/de", 0, 1), At("n", 0, 0, 1)};
inline constexpr STemplateNode kT_T[] = {Head("T", 1), At("T", 0)};

#undef NV_NAO

// Every template with the production whose rule expands it, for checks of the
// whole set.
struct STemplateRef {
  // Several entries may share a number, as a production can have more than one template;
  // production 39 has five. The number is therefore no unique key.
  int production;
  // Points into one of the static arrays above and owns nothing, so an entry can be copied freely
  // and must not be freed.
  const STemplateNode* nodes;
  int count;  // records, record 0 included
};

// std::size takes the count from the array type, so name must be the array itself and not a
// pointer to it. For kS_NP it gives 2: the head and one child. A template that matches its head
// has a count one above the number stored in record 0.
#define NV_T(production, name) \
  STemplateRef { production, name, static_cast<int>(std::size(name)) }
// The entries are written by hand, and nothing in the language ties them to the arrays above: a
// new template compiles without an entry, but then a loop over this table does not reach it. The
// production numbers rise from 0 to 75 without a gap.
inline constexpr STemplateRef kAllTemplates[] = {
    NV_T(0, kS_NP), NV_T(1, kS_T_S), NV_T(2, kS_de_VP), NV_T(2, kS_VP), NV_T(3, kS_NP_VP), NV_T(4, kS_PP),
    NV_T(5, kS_S_que_S), NV_T(5, kS_S_S), NV_T(6, kS_S_u_S), NV_T(7, kS_S_c_S), NV_T(8, kS_VP_c_S),
    NV_T(9, kS_av_S), NV_T(10, kS_pn_VP), NV_T(10, kS_que_VP), NV_T(11, kS_que_NP_VP), NV_T(11, kS_pn_NP_VP),
    NV_T(12, kS_qual_x_NP_que_S), NV_T(13, kS_VP_S),
    NV_T(14, kNP_o_n), NV_T(14, kNP_n), NV_T(14, kNP_empty_n), NV_T(15, kNP_a), NV_T(15, kNP_mais_a), NV_T(15, kNP_tudo), NV_T(16, kNP_at_NP), NV_T(16, kNP_empty_at_NP), NV_T(17, kNP_NP_de_a),
    NV_T(17, kNP_NP_a), NV_T(17, kNP_NP_mais_a), NV_T(17, kNP_empty_NP), NV_T(17, kNP_apenas_NP), NV_T(18, kNP_NP_av_a), NV_T(19, kNP_NP_v), NV_T(19, kNP_NP_empty_v), NV_T(19, kNP_v_NP), NV_T(20, kNP_a_de_NP),
    NV_T(21, kNP_NP_de_n), NV_T(21, kNP_NP_de_n_number), NV_T(21, kNP_NP_n), NV_T(21, kNP_NP_v_n), NV_T(21, kNP_n_NP), NV_T(21, kNP_o_n_NP), NV_T(21, kNP_NP_de_o_n), NV_T(21, kNP_NP_de_o_n_number), NV_T(22, kNP_pn_NP),
    NV_T(22, kNP_aquele_NP), NV_T(23, kNP_isso), NV_T(23, kNP_pn), NV_T(24, kNP_NP_de_NP),
    NV_T(24, kNP_NP_empty_NP),
    NV_T(25, kNP_NP_c_NP), NV_T(25, kNP_o_n_NP_c_NP), NV_T(26, kNP_NP_VP), NV_T(26, kNP_NP_newque_VP), NV_T(27, kNP_pn_S), NV_T(28, kNP_NP_que_VP), NV_T(28, kNP_NP_que_pn_VP),
    NV_T(29, kNP_NP_cujo_S), NV_T(29, kNP_NP_que_S), NV_T(29, kNP_NP_empty_S), NV_T(30, kNP_av_a),
    NV_T(31, kNP_NP_PP),
    NV_T(32, kVP_v), NV_T(33, kVP_AV_VP), NV_T(34, kVP_pn_VP), NV_T(34, kVP_VP_pn), NV_T(34, kVP_VP_empty),
    NV_T(34, kVP_VP_isto),
    NV_T(34, kVP_VP_aquilo), NV_T(35, kVP_v_VP), NV_T(36, kVP_estar_VP), NV_T(36, kVP_ter_VP),
    NV_T(36, kVP_poder_VP), NV_T(36, kVP_ser_VP), NV_T(36, kVP_empty_VP), NV_T(36, kVP_x_VP),
    NV_T(36, kVP_tambem_poder_VP), NV_T(36, kVP_so_poder_VP), NV_T(36, kVP_tambem_x_VP), NV_T(36, kVP_so_x_VP), NV_T(37, kVP_estar_AV_VP),
    NV_T(37, kVP_empty_AV_VP), NV_T(37, kVP_AV_ter_VP), NV_T(37, kVP_x_AV_VP),
    NV_T(38, kVP_empty_realmente_AV_VP), NV_T(38, kVP_realmente_AV_ter_VP), NV_T(38, kVP_x_VP_AV),
    NV_T(39, kVP_VP_para_VP), NV_T(39, kVP_VP_empty_VP), NV_T(39, kVP_VP_que_VP), NV_T(39, kVP_VP_a_VP),
    NV_T(39, kVP_VP_de_VP),
    NV_T(40, kVP_empty_estar_VP), NV_T(40, kVP_vir_empty_VP), NV_T(40, kVP_empty_ser_VP),
    NV_T(40, kVP_empty_ter_VP), NV_T(40, kVP_empty_ir_VP), NV_T(40, kVP_estar_ser_VP), NV_T(40, kVP_x_x_VP),
    NV_T(41, kVP_nao_vir_empty_VP), NV_T(41, kVP_nao_empty_ser_VP), NV_T(41, kVP_nao_empty_estar_VP),
    NV_T(41, kVP_nao_empty_ter_VP), NV_T(41, kVP_nao_empty_ir_VP), NV_T(41, kVP_nao_x_x_VP),
    NV_T(42, kVP_nao_x), NV_T(42, kVP_nao_empty), NV_T(43, kVP_NP_nao_o_x), NV_T(43, kVP_nao_x_NP), NV_T(43, kVP_nao_x_de_NP), NV_T(44, kVP_NP_nao_VP), NV_T(45, kVP_nao_empty_VP),
    NV_T(45, kVP_nao_ter_VP), NV_T(45, kVP_nao_poder_VP), NV_T(45, kVP_nao_ser_possivel_VP), NV_T(45, kVP_nao_estar_VP),
    NV_T(45, kVP_nao_x_VP), NV_T(45, kVP_x_nao_VP), NV_T(45, kVP_empty_nao_VP), NV_T(46, kVP_empty_AV_nao_VP), NV_T(46, kVP_x_nao_VP_AV),
    NV_T(47, kVP_NP_empty_VP), NV_T(47, kVP_NP_ter_VP), NV_T(47, kVP_NP_estar_VP), NV_T(47, kVP_NP_ser_VP), NV_T(47, kVP_NP_poder_VP), NV_T(47, kVP_NP_x_VP),
    NV_T(48, kVP_empty_NP_vir_VP), NV_T(48, kVP_empty_NP_ser_VP), NV_T(48, kVP_empty_NP_estar_VP),
    NV_T(48, kVP_empty_NP_ter_VP), NV_T(48, kVP_empty_NP_ir_VP), NV_T(48, kVP_x_NP_x_VP),
    NV_T(49, kVP_empty_NP_AV_VP), NV_T(50, kVP_empty_NP_VP_para_AV), NV_T(50, kVP_empty_NP_AV3_VP2),
    NV_T(51, kVP_NP_x_NP), NV_T(52, kVP_onde_estar_NP), NV_T(52, kVP_aqui_estar_NP),
    NV_T(52, kVP_empty_haver_NP), NV_T(53, kVP_nao_VP_AV),
    NV_T(53, kVP_VP_AV), NV_T(54, kVP_VP_NP), NV_T(54, kVP_nao_VP_NP), NV_T(54, kVP_VP_de_NP), NV_T(54, kVP_VP_a_NP),
    NV_T(55, kVP_VP_NP_NP), NV_T(55, kVP_VP_a_NP_NP),
    NV_T(56, kVP_VP_PP), NV_T(57, kVP_porfavor_VP), NV_T(58, kVP_VP_newpara_VP), NV_T(58, kVP_VP_newde_VP), NV_T(58, kVP_VP_newa_VP),
    NV_T(58, kVP_VP_VP), NV_T(59, kVP_VP_c_VP),
    NV_T(60, kPP_p_o_NP), NV_T(60, kPP_por_NP), NV_T(60, kPP_haver_NP), NV_T(60, kPP_p_NP), NV_T(60, kPP_empty_NP),
    NV_T(60, kPP_a_NP), NV_T(60, kPP_de_NP), NV_T(60, kPP_em_NP), NV_T(60, kPP_com_NP), NV_T(61, kPP_p_S), NV_T(61, kPP_empty_S),
    NV_T(61, kPP_a_o_S), NV_T(62, kPP_a_o_HR), NV_T(63, kPP_de_NP_a_NP), NV_T(64, kAV_av),
    NV_T(65, kAV_pn_a), NV_T(66, kAV_pn_av), NV_T(67, kAV_av_AV), NV_T(68, kAV_AV_HR), NV_T(69, kDT_HR_DT),
    NV_T(70, kDT_DT_HR), NV_T(71, kHR_time_empty), NV_T(71, kHR_n_av), NV_T(72, kHR_time_empty_n),
    NV_T(72, kHR_n_av_n), NV_T(73, kHR_n_horas),
    NV_T(74, kDT_n_de_n), NV_T(75, kT_T),
};
#undef NV_T

}  // namespace templates
}  // namespace enpttransfer
