// The page loop, written once for the server and every other driver of the engine.
#include "engine/TranslatePage.h"

#include "engine/Parse.h"

namespace {

void EndJob(CParse& source, CParse& target) {
  source.ResetRun();
  target.ClearSentence();
  source.SetScanner(nullptr);
  target.SetScanner(nullptr);
}

}  // namespace

int TranslatePage(CParse& source, CParse& target, CWordScanner& scanner, const SentenceParsed& parsed) {
  source.SetScanner(&scanner);
  target.SetScanner(&scanner);
  int sentences = 0;
  try {
    while (source.ParseNextSentence() != 0) {
      ++sentences;
      if (parsed) parsed(source);
      target.TransferFrom(&source);
      target.GenerateOutput();
    }
    source.WriteUnknownWords();
  } catch (...) {
    EndJob(source, target);
    throw;
  }
  EndJob(source, target);
  return sentences;
}
