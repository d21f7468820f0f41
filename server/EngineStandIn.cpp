// The parser object's worker calls for a build whose engine has only its frame
// so far (no engine/Parse.cpp): each sentence is read from the scanner and
// written back word for word, so pages go through the whole server. The build
// drops this file as soon as the engine brings its own.

#include "dictionary/Dic.h"
#include "engine/Parse.h"

CParse::CParse() : sentence(50, 1) {}

CParse::~CParse() = default;

HRESULT CParse::LoadLanguageModules(IDic* dic, WORD lang, WORD other, int) {
  dictionary = dic;
  language = lang;
  otherLanguage = other;
  return S_OK;
}

void CParse::SetScanner(CWordScanner* s) {
  scanner = s;
  blankFlag = 0;
}

void CParse::ClearSentence() {
  current = &sentence;
  sentence.ClearWords();
}

int CParse::ParseNextSentence() {
  ClearSentence();
  if (scanner == nullptr) return 0;
  for (;;) {
    int w = sentence.AddWord();
    CWord& word = sentence.words[w];
    CTextAttr next;
    BYTE code = scanner->ReadWord(word, next);
    if (code == CWordScanner::kEnd && word.text.IsEmpty()) {
      sentence.RemoveWord(w);
      break;
    }
    word.spaceBefore = blankFlag;
    word.attributes = currentAttributes;
    blankFlag = code == CWordScanner::kBlank;
    currentAttributes = next;
    if (code != CWordScanner::kBlank) {
      blankFlag = 0;
      currentAttributes.Clear();
      break;
    }
  }
  return sentence.words.head >= 0 ? 1 : 0;
}

int CParse::TransferFrom(CParse* source) {
  ClearSentence();
  sourceParser = source;
  for (int w = source->sentence.words.head; w >= 0; w = source->sentence.words.nodes[w].next) {
    sentence.words[sentence.AddWord()].Assign(source->sentence.words[w]);
  }
  return 1;
}

int CParse::GenerateOutput() {
  if (scanner == nullptr) return 1;
  for (int w = sentence.words.head; w >= 0; w = sentence.words.nodes[w].next) scanner->WriteWord(sentence.words[w]);
  scanner->EndSentence();
  return 1;
}

void CParse::WriteUnknownWords() {}

void CParse::ResetRun() {
  blankFlag = 0;
  currentAttributes.Clear();
  ClearSentence();
}

CProperties* CParse::GetChildProperties(SVertex*, int) { return nullptr; }
CProperties* CParse::GetNodeProperties(SStackNode*) { return nullptr; }
const CStr* CParse::GetWordText(int) { return nullptr; }
const CStr* CParse::GetChildWordText(SVertex*, int) { return nullptr; }
CStr* CParse::GetChildKey(SVertex*, int, CStr* out) { return out; }
CStr* CParse::GetLastWordText(CStr* out) { return out; }
void CParse::MoveChild(SVertex*, TVector<long>*, int, int) {}
void CParse::ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*, const STemplateNode*, int) {}
void CParse::LinkProperty(SVertex*, int, const char*, int, const char*) {}
