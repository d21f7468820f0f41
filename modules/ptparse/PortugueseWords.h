#pragma once
// The Portuguese module's word callbacks: what the engine asks of the language
// about single words (unknown words, leaf features, inflected forms, neighbouring
// words, reflexive forms). None keeps state between calls.

#include "engine/ParseShared.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "include/Strs.h"

namespace ptparse {

// Splits the contractions of "de", "em" and "por"; gives an unknown word an
// entry by its token class.
void AnalyseWord(unsigned char language, IDic* dic, CStr* word, IFrameSets* previous,
                 IFrameSet** entry, CStrs* parts, int* tag, int* log);
// Grammatical features from a leaf's dictionary codes ("A_..." and "I_...").
void WordProperties(CStr* metaName, CProperties* features);
// The inflection (key) and rule (value) that generation fetches for a word.
void InflectionCode(CStr* metaName, CProperties* features, CStr* key, CStr* value);
// Contractions, dropped articles, merged demonstratives and clitic placement
// between two neighbouring output words; an emptied text is not written.
void JoinWords(CStr* category1, CStr* text1, CStr* category2, CStr* text2);
// A default entry: one adjective frame; the caller sets the key.
IFrameSet* NewWordEntry(unsigned char language, IDic* dic);
int WordPredicate(CStr text);
// Appends the clitic of a reflexive verb to a generated form.
void FinishWordForm(CStr* form, CStr* metaName, CProperties* features);

}  // namespace ptparse
