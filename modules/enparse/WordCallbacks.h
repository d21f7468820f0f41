#pragma once
// The English module's word callbacks, handed to the engine in SParserTables.

#include "engine/ParseShared.h"

namespace enparse {

// The character sets of the English tokeniser (zero-terminated).
extern const char kBrackets[];
extern const char kJoiners[];
extern const char kPunctuation[];

void AnalyseWord(unsigned char language, IDic* dic, CStr* word, IFrameSets* previous, IFrameSet** entry,
                 CStrs* parts, int* tag, int* log);
void WordProperties(CStr* metaName, CProperties* features);
void InflectionCode(CStr* metaName, CProperties* features, CStr* key, CStr* value);
void JoinWords(CStr* category1, CStr* text1, CStr* category2, CStr* text2);
IFrameSet* NewWordEntry(unsigned char language, IDic* dic);
int WordPredicate(CStr text);
void FinishWordForm(CStr* form, CStr* metaName, CProperties* features);

}  // namespace enparse
