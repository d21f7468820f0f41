#pragma once
// The engine's parser object (CParse), one per language inside a translation
// object, with its sentence (CSentence) and word (CWord) records.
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
// (CGenerator).
//
// Without usable language modules (none loaded yet, or the last load failed) the
// parser holds no table pointer and no callback: words are read without analysis,
// never parsed, copied in place of a transfer and written as they were read.

#include <memory>

#include "engine/Generator.h"
#include "engine/ParseShared.h"
#include "engine/ScanWord.h"
#include "engine/SentenceReader.h"
#include "engine/TextAttr.h"
#include "engine/TransferBuilder.h"
#include "include/Containers.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "include/Strs.h"
#include "platform/module.h"
#include "platform/types.h"

class CSentence;
class CSentenceParser;
class CSentenceView;

// A word of a sentence. The scanner fills and reads the fields of CScanWord (text,
// case class, space-before flag, attributes, has-inner flag, inner attributes).
class CWord : public CScanWord {
 public:
  enum : BYTE {
    kPlain = 0,
    kLinked = 1,    // words joined by "-" or "/", held in the sub-sentence
    kSentence = 2,  // a quoted or bracketed group, held in the sub-sentence
  };

  CWord();
  ~CWord();
  CWord(const CWord&) = delete;
  CWord& operator=(const CWord&) = delete;

  // Back to an empty plain word; releases the result and the sub-sentence. The
  // case class and the category stay.
  void Reset();
  // Copies `from` into this freshly reset word, sharing its result and
  // sub-sentence (a reference added to each). Case class, category and position
  // are not copied.
  void Assign(const CWord& from);

  BYTE kind = kPlain;
  IFrameSets* result = nullptr;   // dictionary result; one reference held
  CStr category;                  // target words: the chosen frame's name
  int wordFlag = 1;
  int createdNew = 0;             // the result was made for an unknown word
  int position = -1;              // 1-based place in the sentence
  CSentence* subSentence = nullptr;  // one reference held
  // The text the inner runs were read over, when the word holds another (a
  // translation); empty when they lie over its own text.
  CStr runText;
};

// A sentence: its words, the separators of a group, and the parse stack.
class CSentence {
 public:
  CSentence(int wordGrowth, int separatorGrowth);
  ~CSentence();
  CSentence(const CSentence&) = delete;
  CSentence& operator=(const CSentence&) = delete;

  // Not interlocked: a sentence lives on one worker thread.
  LONG AddRef() { return ++refCount; }
  // Deletes a sentence made with new at 0. Never called on a sentence held by
  // value (the parser's own), which keeps its first reference.
  LONG Release();

  // No word has a small letter: a heading written in capitals, where capitals
  // say nothing about a word.
  bool IsAllCapitals() const;

  // A word appended at the tail (a reset node of the list); returns its index.
  int AddWord();
  // Resets the word and returns its node to the list's free nodes.
  void RemoveWord(int word);
  // Resets every word and stack node and returns them to the free nodes; root
  // and end word -1. The separators are not touched.
  void ClearWords();

  LONG refCount = 1;
  TList<CWord> words;
  TList<CWord> separators;
  int lastCounted = -1;       // position of the last counted word
  float knownRatio = 0.0f;    // known / counted words
  TList<SStackNode> nodes;
  int root = -1;              // root stack node; -1 = no parse
  int endWord = -1;           // the word that closed the sentence; -1 = none
  BYTE firstCaseClass = 0;
};

class CParse : public IParse {
 public:
  // One pending action of the parser.
  struct SFrontier {
    std::int32_t node = -1;
    std::int32_t word = -1;
    IFrame* frame = nullptr;
    const DWORD* action = nullptr;
    std::uint32_t cost = 0;
    float weight = 0.0f;
    std::int32_t pending = 1;
    std::int32_t pruneable = 0;
  };
  // A step of a path down the stack (reducer).
  struct SPath {
    std::int32_t node = -1;
    std::int32_t position = -1;
  };
  // A node below a reduced path and its goto state (reducer).
  struct SBaseNodes {
    std::int32_t done = 0;
    std::int32_t node = -1;
    std::int32_t state = -1;
  };
  // The longest run of words read as one sentence; a longer run is cut into
  // sentences of this many words.
  static constexpr int kMaxSentenceWords = 200;
  // The most spellings of one phrase that are looked up.
  static constexpr int kMaxPhraseSpellings = 64;
  // Pending unknown words that make the list write itself.
  static constexpr int kUnknownFlushCount = 100;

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
  // Parses the sentence ReadSentence read (ParseNextSentence is both).
  void ParseReadSentence();

  // Tests that build or expand trees by hand reach the sentence and name the
  // source parser themselves.
  CSentence& SentenceForTest() { return sentence; }
  void SetSourceForTest(CParse* source) { sourceParser = source; }

  // --- Frame -------------------------------------------------------------------
  void ClearSentence();
  void SetCurrentSentence(CSentence* sentence) { current = sentence; }
  void LogUnknownWord(const char* text);
  void ClearUnknownList();
  // Parser tables and the transfer rules that match them are loaded.
  int HasParserTables() const { return parserModule != nullptr ? 1 : 0; }
  int HasTransferTables() const { return transferModule != nullptr ? 1 : 0; }

  // --- Sentence reader -----------------------------------------------------------
  // Reads the next sentence without parsing it: 1, or 0 at the end of input.
  int ReadSentence();
  // What the reader carries from one sentence to the next.
  const CSentenceReader& Reader() const { return reader; }

  // --- Table access ----------------------------------------------------------------
  int SymbolIndex(const char* name);
  const char* SymbolName(int symbol);
  const DWORD* ActionCell(int state, int symbol);
  int RuleLength(int production);
  int RuleLhs(int production);
  float RuleWeight(int production);
  float ShiftWeight(int state);
  void TerminalsForFrame(const CStr& key, const CStr& frameName, TVector<long>& out);

  // --- Parser ----------------------------------------------------------------------
  // The steps of one parse (actor, shifter, reducer, pruning, recovery, fragments)
  // are CGlrParser's (engine/Glr.h), driven over a sentence and its groups by
  // CSentenceParser (engine/SentenceParser.h).
  int BestVertex(SStackNode& node);
  int BestVertex(int node);
  int HasParse(const CSentence& sentence);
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

  // --- Transfer --------------------------------------------------------------------
  // The feature links of the current sentence whose source feature is set.
  void ResolveProperties();
  // Links still waiting for their source feature.
  int PendingLinkCount() const { return transfer.PendingLinkCount(); }

  // The most children a template may give one vertex.
  static constexpr int kMaxTemplateChildren = 4 * kMaxSentenceWords;

  // --- Fields --------------------------------------------------------------------------
  TList<CStr>* unknownWords = nullptr;  // null: unknown words are not logged
  HMODULE parserModule = nullptr;
  SParserTables parserTables{};         // all zero while no module is loaded
  HMODULE transferModule = nullptr;
  STranslatorTables transferTables{};   // all zero while no module is loaded
  IDic* dictionary = nullptr;           // borrowed from the worker
  WORD language = 0;
  WORD otherLanguage = 0;

 private:
  void ParseSentence(CSentence* sentence);

  CSentence* current = nullptr;
  short beamWidth = 6;
  CWordScanner* scanner = nullptr;      // the job's scanner, not owned
  CParse* sourceParser = nullptr;
  CSentence sentence;
  // The GLR driver, made at the first parse and kept from sentence to sentence.
  std::unique_ptr<CSentenceParser> sentenceParser;

  void UnloadModules();

  int CanTransfer(CParse* source) const;
  // What the transfer builder works with, from sourceParser to this parser.
  CTransferBuilder::SInputs TransferInputs();

  CSentenceReader reader;
  CTransferBuilder transfer;
  CGenerator generator;
};
