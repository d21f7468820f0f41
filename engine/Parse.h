#pragma once
// The engine's parser object (CParse), one per language inside a translation
// object; its sentence and word records are engine/Sentence.h's.
//
// A worker thread drives it with seven calls: LoadLanguageModules, SetScanner,
// ParseNextSentence, TransferFrom, GenerateOutput, WriteUnknownWords, ResetRun.
// Everything here runs on that worker thread, except the unknown-word log, whose
// appends are serialised process-wide.
//
// The page loop over those calls is TranslatePage (engine/TranslatePage.h). The
// phases are classes of their own, each given its inputs: the sentence reader
// (CSentenceReader), word grouping (CWordGrouper), the GLR driver
// (CSentenceParser), the transfer builder (CTransferBuilder) and generation
// (CGenerator). The parser object holds them with the language modules, and is
// the IParse through which the modules' actions and rules call back.
//
// Without usable language modules (none loaded yet, or the last load failed) the
// parser holds no table pointer and no callback: words are read without analysis,
// never parsed, copied in place of a transfer and written as they were read.

#include <memory>

#include "engine/Generator.h"
#include "engine/ParseShared.h"
#include "engine/ScanWord.h"
#include "engine/Sentence.h"
#include "engine/SentenceReader.h"
#include "engine/TextAttr.h"
#include "engine/TransferBuilder.h"
#include "include/Containers.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "platform/module.h"
#include "platform/types.h"

class CSentenceParser;
class CSentenceView;

class CParse : public IParse {
 public:
  // The longest run of words read as one sentence; a longer run is cut into
  // sentences of this many words.
  static constexpr int kMaxSentenceWords = 200;
  // The most spellings of one phrase that are looked up.
  static constexpr int kMaxPhraseSpellings = 64;
  // Pending unknown words that make the list write itself.
  static constexpr int kUnknownFlushCount = 100;
  // The most children a template may give one vertex.
  static constexpr int kMaxTemplateChildren = 4 * kMaxSentenceWords;

  CParse();
  virtual ~CParse();
  CParse(const CParse&) = delete;
  CParse& operator=(const CParse&) = delete;

  // Process-wide folders. The modules' folder: when never set, the "bin" folder
  // of the installation folder ("DirRoot" of the settings store), else the
  // program's own folder. The user-dictionary folder ("DicUser") holds the
  // folder "Unknown" of the logs: when never set, read from the settings store.
  static void SetModuleFolder(const char* folder);
  static void SetUserFolder(const char* folder);
  static CStr ModuleFolder();
  static CStr UserFolder();

  // File names of the modules for language codes (low 10 bits of each).
  static CStr ParserModuleName(WORD language);
  static CStr TransferModuleName(WORD source, WORD target);
  // The installed pairs, one per transfer module "t????.dll" (any case) in the
  // modules' folder. *iterator null starts a search; S_OK with a pair, S_FALSE
  // (and *iterator null) when no further module is found, or the search's error.
  static HRESULT EnumLanguagePairs(const char* folder, HANDLE* iterator, BYTE* source,
                                   BYTE* target);

  // --- The worker's calls -----------------------------------------------------
  HRESULT LoadLanguageModules(IDic* dictionary, WORD language, WORD otherLanguage,
                              int keepUnknownList);
  void SetScanner(CWordScanner* scanner);
  int ParseNextSentence();
  int TransferFrom(CParse* source);
  int GenerateOutput();
  void WriteUnknownWords();
  void ResetRun();
  // The sentence last read, parsed or transferred, to be read only.
  CSentenceView View() const;
  // Reads the next sentence without parsing it: 1, or 0 at the end of input.
  int ReadSentence();
  // Parses the sentence ReadSentence read (ParseNextSentence is both).
  void ParseReadSentence();

  // --- What the phases use ---------------------------------------------------------
  void ClearSentence();
  // The sentence the callbacks act on.
  void SetCurrentSentence(CSentence* sentence) { current = sentence; }
  void LogUnknownWord(const char* text);
  void ClearUnknownList();
  int SymbolIndex(const char* name);
  const char* SymbolName(int symbol);
  void LeafProperties(const CWord& word, IFrame* frame, CProperties& features);

  // --- IParse --------------------------------------------------------------------
  CProperties* GetChildProperties(SVertex* vertex, int k) override;
  CProperties* GetNodeProperties(SStackNode* node) override;
  const CStr* GetWordText(int word) override;
  const CStr* GetChildWordText(SVertex* vertex, int k) override;
  CStr* GetChildKey(SVertex* vertex, int k, CStr* out) override;
  CStr* GetLastWordText(CStr* out) override;
  void MoveChild(SVertex* vertex, TVector<long>* map, int from, int to) override;
  void ExpandTemplate(SVertex* source, SVertex* target, CTextAttr* attrs, int spaceBefore,
                      TVector<long>* map, const STemplateNode* nodes, int copyFeatures) override;
  void LinkProperty(SVertex* vertex, int targetChild, const char* targetName, int sourceChild,
                    const char* sourceName) override;
  // The feature links of the current sentence whose source feature is set.
  void ResolveProperties();

  // --- What tests read, and reach ---------------------------------------------------
  // The loaded modules and their records (null and all zero while none is).
  HMODULE ParserModule() const { return parserModule; }
  HMODULE TransferModule() const { return transferModule; }
  const SParserTables& ParserTables() const { return parserTables; }
  const STranslatorTables& TransferTables() const { return transferTables; }
  // What the last load was given.
  IDic* Dictionary() const { return dictionary; }
  WORD Language() const { return language; }
  WORD OtherLanguage() const { return otherLanguage; }
  // The unknown words not yet written; null when they are not logged.
  const TList<CStr>* UnknownWords() const { return unknownWords; }
  // What the reader carries from one sentence to the next.
  const CSentenceReader& Reader() const { return reader; }
  // Links still waiting for their source feature.
  int PendingLinkCount() const { return transfer.PendingLinkCount(); }
  // Tests that build or expand trees by hand reach the sentence and name the
  // source parser themselves.
  CSentence& SentenceForTest() { return sentence; }
  void SetSourceForTest(CParse* source) { sourceParser = source; }

 private:
  // Parser tables and the transfer rules that match them are loaded.
  bool HasParserTables() const { return parserModule != nullptr; }
  bool HasTransferTables() const { return transferModule != nullptr; }
  void ParseSentence(CSentence* sentence);
  void UnloadModules();
  // Rules of a module that does not match the source grammar are never called.
  bool CanTransfer(const CParse* source) const;
  // What the transfer builder works with, from sourceParser to this parser.
  CTransferBuilder::SInputs TransferInputs();

  TList<CStr>* unknownWords = nullptr;  // null: unknown words are not logged
  HMODULE parserModule = nullptr;
  SParserTables parserTables{};         // all zero while no module is loaded
  HMODULE transferModule = nullptr;
  STranslatorTables transferTables{};   // all zero while no module is loaded
  IDic* dictionary = nullptr;           // borrowed from the worker
  WORD language = 0;
  WORD otherLanguage = 0;

  CSentence* current = nullptr;
  short beamWidth = 6;
  CWordScanner* scanner = nullptr;      // the job's scanner, not owned
  CParse* sourceParser = nullptr;
  CSentence sentence;
  // The GLR driver, made at the first parse and kept from sentence to sentence.
  std::unique_ptr<CSentenceParser> sentenceParser;

  CSentenceReader reader;
  CTransferBuilder transfer;
  CGenerator generator;
};
