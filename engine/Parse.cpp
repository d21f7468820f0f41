#include "engine/Parse.h"

CParse::CParse() = default;
CParse::~CParse() = default;

HRESULT CParse::LoadLanguageModules(IDic* dic, WORD lang, WORD other, int) {
  dictionary = dic;
  language = lang;
  otherLanguage = other;
  return S_OK;
}

void CParse::SetScanner(CWordScanner* s) {
  scanner = s;
  blank = 0;
  ended = 0;
}

void CParse::ClearSentence() { sentence.clear(); }

int CParse::ParseNextSentence() {
  ClearSentence();
  if (scanner == nullptr || ended) return 0;
  for (;;) {
    auto word = std::make_unique<CScanWord>();
    CTextAttr next;
    BYTE code = scanner->ReadWord(*word, next);
    if (code == CWordScanner::kEnd && word->text.IsEmpty()) {
      ended = 1;
      break;
    }
    word->spaceBefore = blank;
    word->attributes = currentAttributes;
    blank = code == CWordScanner::kBlank;
    currentAttributes = next;
    sentence.push_back(std::move(word));
    if (code != CWordScanner::kBlank) {
      blank = 0;
      currentAttributes.Clear();
      if (code == CWordScanner::kEnd) ended = 1;
      break;
    }
  }
  return sentence.empty() ? 0 : 1;
}

int CParse::TransferFrom(CParse* source) {
  ClearSentence();
  sentence.swap(source->sentence);
  return 1;
}

int CParse::GenerateOutput() {
  if (scanner == nullptr) return 1;
  for (const auto& word : sentence) scanner->WriteWord(*word);
  scanner->EndSentence();
  return 1;
}

void CParse::WriteUnknownWords() {}

void CParse::ResetRun() {
  blank = 0;
  ended = 0;
  currentAttributes.Clear();
  ClearSentence();
}
