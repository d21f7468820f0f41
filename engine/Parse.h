#pragma once
// CParse: the engine's parser object, one per language in each translation
// object. The worker drives a job through these calls only. This build is the
// pass-through: each sentence is read from the scanner and written back word
// for word, unchanged, so pages go through the whole server before the
// grammar, transfer and generation stages exist.

#include "engine/ScanWord.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class IDic;

class CParse {
 public:
  CParse();
  ~CParse();
  CParse(const CParse&) = delete;
  CParse& operator=(const CParse&) = delete;

  HRESULT LoadLanguageModules(IDic* dictionary, WORD language, WORD otherLanguage, int keepUnknownList);
  void SetScanner(CWordScanner* scanner);
  // Reads the next sentence; 0 at the end of the input.
  int ParseNextSentence();
  int TransferFrom(CParse* source);
  int GenerateOutput();
  void WriteUnknownWords();
  void ResetRun();

 private:
  void ClearSentence();

  IDic* dictionary = nullptr;
  WORD language = 0;
  WORD otherLanguage = 0;
  CWordScanner* scanner = nullptr;
  int blank = 0;
  int ended = 0;
  CTextAttr currentAttributes;
  std::vector<std::unique_ptr<CScanWord>> sentence;
};
