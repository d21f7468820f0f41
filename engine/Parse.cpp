#include "engine/Parse.h"
#include "engine/SentenceParser.h"
#include "engine/SentenceView.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "dictionary/FileVersion.h"
#include "include/UnknownLog.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace {

// The longest symbol name a template label can hold with its 0 byte.
constexpr int kMaxSymbolName = 51;
// A list that cannot be written keeps at most this many words.
constexpr int kMaxKeptUnknown = 10 * CParse::kUnknownFlushCount;

struct SFolders {
  std::mutex lock;
  bool moduleRead = false;
  bool userRead = false;
  std::string modules;
  std::string user;
};

SFolders& Folders() {
  static SFolders folders;
  return folders;
}

// Serialises the appends of every parser of the process to the day's logs.
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::string AsFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// A text of the settings store: `section` "" is the root.
bool ReadSetting(const char* section, const char* name, std::string& out) {
  ISettings* settings = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                              reinterpret_cast<void**>(&settings))) ||
      settings == nullptr)
    return false;
  char buffer[MAX_PATH] = {};
  DWORD size = sizeof(buffer);
  bool ok = SUCCEEDED(settings->OpenKey(section)) && SUCCEEDED(settings->GetString(name, buffer, &size));
  settings->Release();
  if (!ok) return false;
  buffer[sizeof(buffer) - 1] = 0;
  out = buffer;
  return true;
}

// The folder of the running program, with its '/'; empty when unreadable.
std::string ProgramFolder() {
  char path[4096];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return std::string();
  std::string folder(path, length);
  std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return std::string();
  return folder.substr(0, slash + 1);
}

HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return ch - 'A' + 10;
}

bool ValidCell(DWORD cell, const SParserTables& t, bool inRun) {
  if ((cell & 0xFF00) != 0) return false;
  int arg = ActionArgument(cell);
  switch (ActionKind(cell)) {
    case ACTION_ACCEPT:
      return arg == 0;
    case ACTION_SHIFT:
      return arg >= 0 && arg < t.stateCount;
    case ACTION_REDUCE:
      return arg >= 0 && arg < t.ruleCount;
    case ACTION_GOTO:
      return !inRun && arg >= 0 && arg < t.stateCount;
    case ACTION_SEVERAL:
    case ACTION_ERROR:
      return !inRun;
    default:
      return false;
  }
}

// The parser walks the tables without bounds checks, so they are checked once:
// counts, every pointer the engine follows, every rule's symbols, every cell's
// argument, and every run of alternatives (which must end within reach, since
// the record gives no length for them).
bool ValidParserTables(const SParserTables& t) {
  if (t.ruleCount <= 0 || t.symbolCount < 2 || t.stateCount <= 0 || t.actionCount != t.ruleCount) return false;
  if (t.ruleCount > 32767 || t.stateCount > 32767 || t.symbolCount > 32767) return false;
  if (t.symbolNames == nullptr || t.rules == nullptr || t.ruleWeights == nullptr ||
      t.stateOpenness == nullptr || t.actions == nullptr || t.ruleActions == nullptr)
    return false;
  if (t.AnalyseWord == nullptr || t.WordProperties == nullptr || t.InflectionCode == nullptr ||
      t.JoinWords == nullptr || t.NewWordEntry == nullptr || t.FinishWordForm == nullptr)
    return false;
  for (int s = 0; s < t.symbolCount; ++s) {
    const char* name = t.symbolNames[s];
    if (name == nullptr || strnlen(name, kMaxSymbolName + 1) > static_cast<std::size_t>(kMaxSymbolName))
      return false;
  }
  if (std::strcmp(t.symbolNames[0], "$") != 0) return false;
  for (int r = 0; r < t.ruleCount; ++r) {
    const short* rule = t.rules[r];
    if (rule == nullptr || t.ruleActions[r] == nullptr || !std::isfinite(t.ruleWeights[r])) return false;
    int n = rule[0];
    if (n < 2 || n > t.symbolCount + 1) return false;
    for (int i = 1; i <= n; ++i)
      if (rule[i] < 0 || rule[i] >= t.symbolCount) return false;
  }
  for (int s = 0; s < t.stateCount; ++s)
    if (!std::isfinite(t.stateOpenness[s])) return false;
  // A run holds distinct actions: at most one accept, the shifts and the reduces.
  const long longestRun = 1L + t.stateCount + t.ruleCount;
  const long cells = static_cast<long>(t.stateCount) * t.symbolCount;
  for (long c = 0; c < cells; ++c) {
    DWORD cell = t.actions[c];
    if (!ValidCell(cell, t, false)) return false;
    if (ActionKind(cell) != ACTION_SEVERAL) continue;
    int start = ActionArgument(cell);
    if (start < 0 || t.conflicts == nullptr) return false;
    long i = 0;
    for (; i <= longestRun; ++i) {
      DWORD alt = t.conflicts[start + i];
      if (ActionKind(alt) == ACTION_ERROR && (alt & 0xFF00) == 0) break;
      if (!ValidCell(alt, t, true)) return false;
    }
    if (i == 0 || i > longestRun) return false;
  }
  return true;
}

bool ValidTransferTables(const STranslatorTables& t, int sourceRules) {
  if (t.ruleCount <= 0 || t.ruleCount != sourceRules || t.transferRules == nullptr) return false;
  for (int r = 0; r < t.ruleCount; ++r)
    if (t.transferRules[r] == nullptr) return false;
  return true;
}

// A language module stays loaded once it has been loaded whole, for as long as
// its file is unchanged: a server loads the same modules for every call, and
// mapping and relocating them again costs more than translating a short page.
class CKeptModules {
 public:
  // Forgets the module of `path` when its file has changed since, so that the
  // next load may read the new file once nobody else holds the old one.
  void DropStale(const char* path) {
    const nvdic::FileVersion version = nvdic::FileVersion::Of(path);
    std::lock_guard guard(lock);
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i].path == path && !(version.known && kept[i].version == version)) {
        FreeLibrary(kept[i].module);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Keep(const char* path) {
    const nvdic::FileVersion version = nvdic::FileVersion::Of(path);
    if (!version.known) return;
    std::lock_guard guard(lock);
    for (const SKept& k : kept)
      if (k.path == path) return;
    DWORD error = GetLastError();
    if (HMODULE module = LoadLibraryA(path)) kept.push_back(SKept{path, version, module, false});
    SetLastError(error);
  }
  // Whether the parser tables of a kept module passed the check: checking them
  // walks every cell, and a server sets the same languages on every call.
  bool TablesChecked(HMODULE module) {
    std::lock_guard guard(lock);
    for (const SKept& k : kept)
      if (k.module == module) return k.tablesChecked;
    return false;
  }
  void MarkTablesChecked(HMODULE module) {
    std::lock_guard guard(lock);
    for (SKept& k : kept)
      if (k.module == module) k.tablesChecked = true;
  }

 private:
  struct SKept {
    std::string path;
    nvdic::FileVersion version;
    HMODULE module;
    bool tablesChecked;
  };
  std::mutex lock;
  std::vector<SKept> kept;
};

CKeptModules& KeptModules() {
  static CKeptModules* modules = new CKeptModules();  // never unloads at exit
  return *modules;
}

// Loads a module and calls its export into `record`; null with the reason as the
// thread's last error (never 0).
template <class Record, class Export>
HMODULE LoadModule(const CStr& path, const char* exportName, Record& record) {
  KeptModules().DropStale(path.Text());
  HMODULE module = LoadLibraryA(path.Text());
  if (module == nullptr) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto fill = reinterpret_cast<Export>(GetProcAddress(module, exportName));
  if (fill == nullptr) {
    DWORD error = GetLastError();
    FreeLibrary(module);
    SetLastError(error == ERROR_SUCCESS ? ERROR_PROC_NOT_FOUND : error);
    return nullptr;
  }
  KeptModules().Keep(path.Text());
  record = Record{};
  fill(&record);
  return module;
}

// ValidParserTables, once per kept module.
bool ValidModuleTables(HMODULE module, const SParserTables& tables) {
  if (KeptModules().TablesChecked(module)) return true;
  if (!ValidParserTables(tables)) return false;
  KeptModules().MarkTablesChecked(module);
  return true;
}

}  // namespace

// --- Folders and module names --------------------------------------------------------

void CParse::SetModuleFolder(const char* folder) {
  SFolders& f = Folders();
  std::lock_guard lock(f.lock);
  f.modules = AsFolder(folder != nullptr ? folder : "");
  f.moduleRead = true;
}

void CParse::SetUserFolder(const char* folder) {
  SFolders& f = Folders();
  std::lock_guard lock(f.lock);
  f.user = AsFolder(folder != nullptr ? folder : "");
  f.userRead = true;
}

CStr CParse::ModuleFolder() {
  SFolders& f = Folders();
  std::lock_guard lock(f.lock);
  if (!f.moduleRead) {
    std::string root;
    if (ReadSetting("", "DirRoot", root) && !root.empty())
      f.modules = AsFolder(root) + "bin/";
    else
      f.modules = ProgramFolder();
    f.moduleRead = true;
  }
  return CStr(f.modules.c_str());
}

CStr CParse::UserFolder() {
  SFolders& f = Folders();
  std::lock_guard lock(f.lock);
  if (!f.userRead) {
    std::string user;
    if (ReadSetting("Nolvex", "DicUser", user)) f.user = AsFolder(user);
    f.userRead = true;
  }
  return CStr(f.user.c_str());
}

CStr CParse::ParserModuleName(WORD language) {
  char name[32];
  std::snprintf(name, sizeof(name), "P%02x.DLL", language & 0x3FF);
  return CStr(name);
}

CStr CParse::TransferModuleName(WORD source, WORD target) {
  char name[32];
  std::snprintf(name, sizeof(name), "T%02x%02X.DLL", source & 0x3FF, target & 0x3FF);
  return CStr(name);
}

HRESULT CParse::EnumLanguagePairs(const char* folder, HANDLE* iterator, BYTE* source, BYTE* target) {
  WIN32_FIND_DATAA found;
  HANDLE search = *iterator;
  if (search == nullptr) {
    std::string pattern = AsFolder(folder != nullptr ? folder : "") + "t????.dll";
    search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE || search == nullptr) return LastErrorResult();
    *iterator = search;
  } else if (!FindNextFileA(search, &found)) {
    FindClose(search);
    *iterator = nullptr;
    return S_FALSE;
  }
  for (;;) {
    const char* name = found.cFileName;
    if (std::strlen(name) == 9 && IsHexDigit(name[1]) && IsHexDigit(name[2]) && IsHexDigit(name[3]) &&
        IsHexDigit(name[4])) {
      *source = static_cast<BYTE>(HexValue(name[1]) * 16 + HexValue(name[2]));
      *target = static_cast<BYTE>(HexValue(name[3]) * 16 + HexValue(name[4]));
      return S_OK;
    }
    if (!FindNextFileA(search, &found)) {
      FindClose(search);
      *iterator = nullptr;
      return S_FALSE;
    }
  }
}

// --- Construction ----------------------------------------------------------------------

CParse::CParse() : sentence(50, 1) { current = &sentence; }

CParse::~CParse() {
  // Words may hold entries a module made: they go before the module does.
  ClearSentence();
  UnloadModules();
  delete unknownWords;
}

void CParse::UnloadModules() {
  // No table pointer or callback of an unloaded module may stay behind.
  parserTables = SParserTables{};
  transferTables = STranslatorTables{};
  if (parserModule != nullptr) FreeLibrary(parserModule);
  if (transferModule != nullptr) FreeLibrary(transferModule);
  parserModule = nullptr;
  transferModule = nullptr;
}

HRESULT CParse::LoadLanguageModules(IDic* dic, WORD lang, WORD other, int keepUnknownList) {
  // The sentence may hold entries that a module made; they go before it does.
  ClearSentence();
  CStr folder = ModuleFolder();
  if (folder.IsEmpty()) {
    UnloadModules();
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  if (parserModule != nullptr) {
    parserTables = SParserTables{};
    FreeLibrary(parserModule);
    parserModule = nullptr;
  }
  SParserTables tables{};
  HMODULE module = LoadModule<SParserTables, GetParserTablesFunc>(folder + ParserModuleName(lang),
                                                                   GET_PARSER_TABLES, tables);
  if (module == nullptr) {
    HRESULT hr = LastErrorResult();
    UnloadModules();
    return hr;
  }
  if (!ValidModuleTables(module, tables)) {
    FreeLibrary(module);
    UnloadModules();
    return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
  }
  parserModule = module;
  parserTables = tables;

  dictionary = dic;
  language = lang;
  otherLanguage = other;

  if (other != 0) {
    if (transferModule != nullptr) {
      transferTables = STranslatorTables{};
      FreeLibrary(transferModule);
      transferModule = nullptr;
    }
    // The transfer rules are indexed by the source grammar's productions, so the
    // source module tells how many there must be.
    SParserTables source{};
    HMODULE sourceModule = LoadModule<SParserTables, GetParserTablesFunc>(folder + ParserModuleName(other),
                                                                         GET_PARSER_TABLES, source);
    if (sourceModule == nullptr) {
      HRESULT hr = LastErrorResult();
      UnloadModules();
      return hr;
    }
    int sourceRules = ValidModuleTables(sourceModule, source) ? source.ruleCount : -1;
    FreeLibrary(sourceModule);
    STranslatorTables rules{};
    module = LoadModule<STranslatorTables, GetTranslatorTablesFunc>(folder + TransferModuleName(other, lang),
                                                                    GET_TRANSLATOR_TABLES, rules);
    if (module == nullptr) {
      HRESULT hr = LastErrorResult();
      UnloadModules();
      return hr;
    }
    if (!ValidTransferTables(rules, sourceRules)) {
      FreeLibrary(module);
      UnloadModules();
      return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
    }
    transferModule = module;
    transferTables = rules;
  }

  if (keepUnknownList == 0) {
    delete unknownWords;
    unknownWords = nullptr;
  } else if (unknownWords != nullptr) {
    ClearUnknownList();
  } else {
    unknownWords = new TList<CStr>(kUnknownFlushCount);
  }
  return S_OK;
}

void CParse::SetScanner(CWordScanner* s) {
  scanner = s;
  reader.ForgetBlank();
}

int CParse::ReadSentence() {
  ClearSentence();
  const CSentenceReader::SInputs inputs{scanner, dictionary, language, parserTables, *this};
  return reader.Read(sentence, inputs);
}

int CParse::ParseNextSentence() {
  int read = ReadSentence();
  if (read != 0) ParseReadSentence();
  return read;
}

void CParse::ParseReadSentence() {
  beamWidth = 6;
  if (HasParserTables()) ParseSentence(&sentence);
}

int CParse::TransferFrom(CParse* source) {
  ClearSentence();
  sourceParser = source;
  transfer.Build(TransferInputs(), source->sentence, sentence);
  return 1;
}

bool CParse::CanTransfer(const CParse* source) const {
  return source != nullptr && HasTransferTables() && source->HasParserTables() &&
         transferTables.ruleCount == source->parserTables.ruleCount;
}

CTransferBuilder::SInputs CParse::TransferInputs() {
  return {sourceParser, *this, transferTables, dictionary, language, CanTransfer(sourceParser)};
}

int CParse::GenerateOutput() {
  if (scanner == nullptr) return 1;
  generator.Write(sentence, parserTables, *scanner);
  scanner->EndSentence();
  return 1;
}

void CParse::ResetRun() {
  reader.Restart();
  ClearSentence();
}

CSentenceView CParse::View() const { return CSentenceView(sentence); }

void CParse::ParseSentence(CSentence* s) {
  if (s == nullptr) return;
  if (sentenceParser == nullptr) sentenceParser = std::make_unique<CSentenceParser>(parserTables, *this);
  sentenceParser->Parse(*s, beamWidth);
}

int CParse::SymbolIndex(const char* name) { return glr::SymbolIndex(parserTables, name); }

const char* CParse::SymbolName(int symbol) { return glr::SymbolName(parserTables, symbol); }

void CParse::LeafProperties(const CWord& word, IFrame* frame, CProperties& features) {
  glr::LeafProperties(parserTables, CSentenceParser::ViewOf(word, -1), current != nullptr ? current->lastCounted : -1,
                      frame, features);
}

void CParse::ClearSentence() {
  current = &sentence;
  transfer.ClearLinks();
  sentence.ClearWords();
}

// --- Unknown words ---------------------------------------------------------------------

void CParse::LogUnknownWord(const char* text) {
  if (unknownWords == nullptr) return;
  if (unknownWords->Count() < kMaxKeptUnknown) (*unknownWords)[unknownWords->Add()] = text;
  if (unknownWords->Count() >= kUnknownFlushCount) WriteUnknownWords();
}

void CParse::ClearUnknownList() {
  if (unknownWords == nullptr) return;
  TList<CStr>& list = *unknownWords;
  for (int n = list.head; n >= 0; n = list.nodes[n].next) list[n] = CStr();
  list.Clear();
}

void CParse::WriteUnknownWords() {
  if (unknownWords == nullptr || unknownWords->Count() == 0) return;
  // Without the pair or the folder there is no log to write to: keep the words.
  if (dictionary == nullptr) return;
  CStr user = UserFolder();
  if (user.IsEmpty()) return;
  CStr path = UnknownLogPath(user.Text(), dictionary->GetSourceLanguage(), dictionary->GetTargetLanguage(),
                             std::time(nullptr));
  int written;
  {
    std::lock_guard lock(LogLock());
    written = AppendUnknownWords(path.Text(), *unknownWords);
  }
  // A log that cannot be written keeps its words for the next append.
  if (written != 0) ClearUnknownList();
}
