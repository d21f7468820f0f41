/*
 * Runs page translations for a client on a worker thread that lives from Open to Close. Client
 * calls leave a command byte and set requestEvent; the worker carries it out, stores result and
 * sets doneEvent. A language command is waited for at once, while a translation runs on as the
 * client feeds inputPipe with Write and empties outputPipe with Read, until EndTranslation
 * collects it. The order is Open, SetLanguages, BeginTranslation, Write and Read, EndTranslation,
 * Close. While busy is set the parsers and the scanner belong to the worker, so calls that would
 * change languages, options or user dictionaries are refused.
 */
#include "server/NolvexObject.h"

#include "engine/TranslatePage.h"
#include "locale/I18n.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testhooks.h"
#include "server/Host.h"
#include "server/ScanHtml.h"
#include "version.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <new>
#include <string>

namespace {

// The values of CNolvex::command. The worker ignores other values but still sets doneEvent for
// them, so a new command needs its own branch in TranslationWorker.
constexpr BYTE kTranslate = 1;
constexpr BYTE kSetLanguages = 2;
// A client that writes a whole page before reading fills the output pipe and
// then the input pipe; the input may hold this much before Write waits or, when
// the worker waits for the client to read, answers E_PENDING.
constexpr std::uint32_t kInputLimit = 16u << 20;

// Everything but "yes" in whatever letter case counts as no, a null value included.
bool IsYes(const char* value) { return value != nullptr && CStr(value).CompareNoCase("Yes") == 0; }

bool NameIs(const char* name, const char* wanted) { return CStr(name).CompareNoCase(wanted) == 0; }

// Copies `text` and its 0 byte when it fits: S_OK; else "" (when there is room
// for it) and 0x80070018. Either way *size becomes the length + 1.
HRESULT CopyAnswer(const char* text, char* buffer, DWORD* size) {
  DWORD n = static_cast<DWORD>(std::strlen(text));
  HRESULT hr;
  // The comparison is strict because the 0 byte needs room too: "yes" has length 3 and fits a size
  // of 4. With a size of 3 the client gets "" and is told 4, which it can use to ask again.
  if (n < *size && buffer != nullptr) {
    std::memcpy(buffer, text, n + 1);
    hr = S_OK;
  } else {
    if (*size >= 1 && buffer != nullptr) buffer[0] = 0;
    hr = NV_E_BADLENGTH;
  }
  *size = n + 1;
  return hr;
}

// A dictionary name from a client joins a folder path in the dictionary
// service: only a plain file name is let through.
bool IsPlainName(const char* name) {
  if (name == nullptr || *name == 0) return false;
  // The name "." is refused alone, but ".." is refused wherever it stands, so "a..b" fails too
  // while "a.b" passes.
  if (std::strcmp(name, ".") == 0 || std::strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p != 0; ++p) {
    // Where char is signed, a byte from 0x80 up would be negative and fall under the 0x20 test;
    // the cast keeps accented letters allowed.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  // Strictly less, so that the name and its 0 byte fit in MAX_PATH characters.
  return std::strlen(name) < MAX_PATH;
}

// What a job does when the language pair could not be set: every word goes
// back as it came, so the page comes out whole.
void CopyWords(CWordScanner& scanner) {
  // ReadWord hands out the attributes that belong to the word after the one it returns, and a
  // blank is likewise known only from the code that ended the word before. Both are therefore held
  // for one round and put on the next word.
  CTextAttr carried;
  int blank = 0;
  for (;;) {
    CScanWord word;
    CTextAttr next;
    BYTE code = scanner.ReadWord(word, next);
    // Only an empty word at the end stops here. A page whose last word runs right up to the end
    // returns that word together with kEnd, so it is written first and the loop ends below.
    if (code == CWordScanner::kEnd && word.text.IsEmpty()) break;
    word.spaceBefore = blank;
    word.attributes = carried;
    blank = code == CWordScanner::kBlank;
    carried = next;
    scanner.WriteWord(word);
    if (code != CWordScanner::kBlank) {
      blank = 0;
      carried.Clear();
      scanner.EndSentence();
      if (code == CWordScanner::kEnd) break;
    }
  }
}

std::string UploaderRunText() {
  // Quoted, so a folder with blanks names one program.
  return "\"" + std::string(nvserver::g_dirRoot.Text()) + "/bin/" + nvserver::kUploaderProgram + "\"";
}

HRESULT SetUploaderRunValue(bool on) {
  HKEY key = nullptr;
  LONG error;
  if (on) {
    // No folder: the value would start whatever lies under a relative path.
    if (nvserver::g_dirRoot.IsEmpty() || nvserver::g_dirRoot[0] != '/') {
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    // Creates the key when it is missing, whereas switching off only opens it, so that a removal
    // leaves no new empty key behind.
    error = RegCreateKeyExA(HKEY_CURRENT_USER, nvserver::kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    std::string text = UploaderRunText();
    error = RegSetValueExA(key, nvserver::kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
  } else {
    error = RegOpenKeyExA(HKEY_CURRENT_USER, nvserver::kRunKey, 0, KEY_SET_VALUE, &key);
    if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return S_OK;  // nothing to delete
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    error = RegDeleteValueA(key, nvserver::kRunValue);
    // A value that is already gone is what the caller asked for, so switching off twice succeeds
    // both times.
    if (error == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) error = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

bool UploaderRunValueExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, nvserver::kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the query reports only type and size, so the value counts as present
  // whatever it holds.
  bool found = RegQueryValueExA(key, nvserver::kRunValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

}  // namespace

CNolvex::CNolvex() {
  inputPipe.SetLimit(kInputLimit);
  CPipe::Chain(&inputPipe, &outputPipe);
  // Both pipes share one watcher because the wait in Read depends on the state of both: output to
  // fetch, or a worker waiting for input.
  inputPipe.SetWatcher(&progress);
  outputPipe.SetWatcher(&progress);
}

CNolvex::~CNolvex() {
  // The worker uses this object through a bare pointer, so it must be joined before the members
  // go.
  if (opened) Close();
}

IUnknown* MakeNolvex() { return static_cast<INolvex*>(ComObject<CNolvex>::Create()); }

std::span<const InterfaceEntry> CNolvex::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CNolvex, INolvex>(IID_INolvex)};
  return table;
}

ServerModule& CNolvex::TheModule() { return nvserver::Module(); }

// ---------------------------------------------------------------------------
// The worker.

void CNolvex::TranslationWorker(CNolvex* o) {
  pthread_setname_np(pthread_self(), "nv-worker");
  bool apartment = false;
  bool quitting = false;
  try {
    o->result = S_OK;
    // The worker has its own COM apartment, and the dictionary object is created and released
    // inside it.
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
      o->result = hr;
    } else {
      apartment = true;
      hr = CoCreateInstance(CLSID_Dic, nullptr, CLSCTX_INPROC_SERVER, IID_IDic,
                            reinterpret_cast<void**>(&o->dictionary));
      if (FAILED(hr)) {
        o->dictionary = nullptr;
        o->result = hr;
      }
    }
    if (SUCCEEDED(o->result)) {
      // This first signal answers Open, which waits for the set-up to succeed or fail. No command
      // has been given yet.
      o->doneEvent.Set();
      for (;;) {
        o->requestEvent.Wait();
        // Looked at before the command, so a translation requested just before Close is dropped
        // unstarted; its scanner is then left for Close to delete.
        if (o->quit.load()) {
          quitting = true;
          break;
        }
        o->result = S_OK;
        if (o->command == kTranslate) {
          o->Translate();
        } else if (o->command == kSetLanguages) {
          // Caught here rather than by the outer handler, which would end the worker: a failed
          // language change costs only this command, and the client may try another pair.
          try {
            o->SetLanguagesCommand();
          } catch (...) {
            o->result = E_FAIL;
            o->languagesReady = 0;
          }
        }
        o->doneEvent.Set();
      }
    }
  } catch (...) {
    if (SUCCEEDED(o->result)) o->result = E_FAIL;
  }
  if (o->dictionary != nullptr) {
    // Released before CoUninitialize, since a COM object must not outlive the apartment it was
    // made in.
    o->dictionary->Release();
    o->dictionary = nullptr;
  }
  if (apartment) CoUninitialize();
  if (!quitting && SUCCEEDED(o->result)) o->result = E_FAIL;
  // Whoever waits for this worker now returns instead of waiting for ever.
  o->workerGone = 1;
  // A waiter checks workerGone only when it is woken, so storing the flag is not enough; this
  // signal must follow it.
  o->doneEvent.Set();
}

void CNolvex::Translate() {
  try {
    if (scanner != nullptr) {
      if (languagesReady)
        TranslatePage(sourceParser, targetParser, *scanner);
      else
        CopyWords(*scanner);
    }
  } catch (...) {
    result = E_FAIL;
  }
  // Always, so no half sentence of this job reaches the next.
  try {
    // Has its own handler so that an exception here cannot skip the steps below, without which the
    // scanner would stay and the client would never see the end of the output.
    sourceParser.ResetRun();
  } catch (...) {
    result = E_FAIL;
  }
  CScanHtml* done;
  {
    // The pointer is cleared under the lock, but the scanner is deleted outside it. The delete
    // still writes output and may wait for the client to read, and a client asking for BytesRead
    // meanwhile must not be held up by the lock.
    std::lock_guard<std::mutex> guard(scannerLock);
    done = scanner;
    scanner = nullptr;
  }
  // Flushes the output and writes its end, which lets the client's Read finish.
  delete done;
  // A job that ended before its input did reads no more of it: later writes are
  // refused rather than left to fill the input and wait.
  inputPipe.Close(0);
}

void CNolvex::SetLanguagesCommand() {
  // Cleared first and set again only on the last line, so every early return or exception leaves
  // the next job copying its page.
  languagesReady = 0;
  errorFile = CStr();
  // Cleared before loading, so the name fetched after a failure comes from this attempt and not an
  // earlier one.
  SetLastErrorFile(nullptr);
  htmlSubmit = CStr();
  htmlReset = CStr();
  II18n* locale = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_I18n, nullptr, CLSCTX_INPROC_SERVER, IID_II18n,
                                 reinterpret_cast<void**>(&locale))) &&
      locale != nullptr) {
    char key[32];
    char text[256];
    int size = sizeof text;
    // Only the low ten bits of the language choose the text: 0x0409 & 0x3FF is 0x009, giving the
    // key "09_HtmlSubmit". If the text or the whole locale service is missing, the string stays
    // empty and the language change goes on.
    std::snprintf(key, sizeof key, "%02x_HtmlSubmit", targetLanguage & 0x3FF);
    if (SUCCEEDED(locale->GetString(key, text, &size))) htmlSubmit = text;
    // GetString takes the size by address and may have changed it, so the full room is given
    // again.
    size = sizeof text;
    std::snprintf(key, sizeof key, "%02x_HtmlReset", targetLanguage & 0x3FF);
    if (SUCCEEDED(locale->GetString(key, text, &size))) htmlReset = text;
    locale->Release();
  }
  // The three loads run in order and the first failure skips the rest. The target modules are also
  // told the source language, and the dictionary is opened for the new pair only once both sets of
  // modules are in.
  HRESULT hr = sourceParser.LoadLanguageModules(dictionary, sourceLanguage, 0, logUnknown);
  if (SUCCEEDED(hr)) hr = targetParser.LoadLanguageModules(dictionary, targetLanguage, sourceLanguage, 0);
  if (SUCCEEDED(hr)) {
    dictionary->Close();
    // The dictionary is opened by the low byte of each language, so 0x0409 becomes 0x09.
    hr = dictionary->Open(static_cast<BYTE>(sourceLanguage), static_cast<BYTE>(targetLanguage), "", 2, nullptr);
  }
  if (FAILED(hr)) {
    errorFile = GetLastErrorFile();
    result = hr;
    return;
  }
  languagesReady = 1;
}

HRESULT CNolvex::WaitDone() {
  doneEvent.Wait(&workerGone);
  // The worker writes result before it signals or sets workerGone, so the value read here belongs
  // to the command just waited for.
  return result;
}

HRESULT CNolvex::RunCommand(BYTE cmd) {
  if (workerGone.load()) return E_FAIL;
  // Stored before the event is set, because the worker reads it as soon as it wakes.
  command = cmd;
  requestEvent.Set();
  return WaitDone();
}

// ---------------------------------------------------------------------------
// Opening and closing.

HRESULT CNolvex::Open() {
  if (opened) return E_FAIL;
  baseUrl = CStr();
  redirectUrl = CStr();
  htmlSubmit = CStr();
  htmlReset = CStr();
  mimeType = "html";
  logUnknown = 0;
  checkInputLanguage = 1;
  result = S_OK;
  quit = 0;
  workerGone = 0;
  languagesReady = 0;
  // Closing leaves signals behind: the worker sets doneEvent once more as it goes. Without these
  // resets a reopened object would take that old signal for the new worker being ready.
  doneEvent.Reset();
  requestEvent.Reset();
  try {
    worker = nvplatform::CPooledThread([this] { TranslationWorker(this); });
  } catch (...) {
    return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  }
  doneEvent.Wait(&workerGone);
  if (FAILED(result) || workerGone.load()) {
    HRESULT hr = FAILED(result) ? result : E_FAIL;
    // A worker that failed its set-up is already leaving. Joining it lets a later Open start
    // another with nothing of this one still running.
    worker.join();
    return hr;
  }
  opened = 1;
  return S_OK;
}

HRESULT CNolvex::Close() {
  if (!opened) return E_FAIL;
  // Set before EndTranslation, so a worker that has not yet picked up its job leaves instead of
  // starting it.
  quit = 1;
  // Closes the pipes, which frees a worker held up in them, and waits for the job. Without a job
  // it just returns E_FAIL, which does not matter here.
  EndTranslation();
  requestEvent.Set();
  if (worker.joinable()) worker.join();
  {
    std::lock_guard<std::mutex> guard(scannerLock);
    // Still present only if the worker quit before taking the job; otherwise Translate has deleted
    // it and cleared the pointer. After the join nothing else uses it.
    delete scanner;
    scanner = nullptr;
  }
  opened = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Languages, options and user dictionaries.

HRESULT CNolvex::EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) {
  if (!opened) return E_FAIL;
  if (iterator == nullptr || source == nullptr || target == nullptr) return E_POINTER;
  WIN32_FIND_DATAA data;
  for (;;) {
    if (*iterator == nullptr) {
      std::string pattern = std::string(nvserver::g_dirRoot.Text()) + "/bin/t????.dll";
      HANDLE find = FindFirstFileA(pattern.c_str(), &data);
      // If not one file matches, the first call returns the search error, not S_FALSE, and the
      // iterator stays null.
      if (find == INVALID_HANDLE_VALUE) return HResultFromLastError();
      *iterator = find;
    } else if (!FindNextFileA(*iterator, &data)) {
      // The iterator is the search handle itself, kept by the client between calls and closed here
      // when the files run out.
      FindClose(*iterator);
      *iterator = nullptr;
      return S_FALSE;
    }
    unsigned a = 0;
    unsigned b = 0;
    char tail = 0;
    // The name must be "t", four hex digits and ".dll", nine characters in all: "t0904.dll" gives
    // source 0x09 and target 0x04. Names that do not fit are passed over, and the loop goes on
    // with the next file.
    if (std::strlen(data.cFileName) != 9) continue;
    char digits[5] = {data.cFileName[1], data.cFileName[2], data.cFileName[3], data.cFileName[4], 0};
    bool hex = true;
    for (int i = 0; i < 4; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(digits[i])) != 0;
    // The digits are checked one by one beforehand because sscanf would also accept blanks and
    // signs in a hex field.
    if (!hex || std::sscanf(digits, "%2x%2x%c", &a, &b, &tail) != 2) continue;
    *source = static_cast<BYTE>(a);
    *target = static_cast<BYTE>(b);
    return S_OK;
  }
}

HRESULT CNolvex::SetLanguages(WORD source, WORD target) {
  // Refused during a job, because the worker is then using the parsers and the dictionary that
  // this would reload.
  if (!opened || busy) return E_FAIL;
  sourceLanguage = source;
  targetLanguage = target;
  return RunCommand(kSetLanguages);
}

HRESULT CNolvex::SetOption(const char* name, const char* value) {
  if (name == nullptr) return E_POINTER;
  if (value == nullptr) value = "";
  // Lets a closed or busy object still tell a wrong name from a wrong moment. The list has to
  // match the branches below: an option missing here would be reported as unknown while a job
  // runs.
  bool known = NameIs(name, "MimeType") || NameIs(name, "FileType") || NameIs(name, "BaseUrl") ||
               NameIs(name, "RedirectUrl") || NameIs(name, "LogUnknown") || NameIs(name, "CheckInputLanguage") ||
               NameIs(name, "UploadUnknown");
  if (!opened || busy) return known ? E_FAIL : NV_E_UNKNOWNOPTION;
  if (NameIs(name, "MimeType") || NameIs(name, "FileType")) {
    if (CStr(value).CompareNoCase("html") != 0) return NV_E_UNSUPPORTEDMIME;
    mimeType = "html";
  } else if (NameIs(name, "BaseUrl")) {
    // Handed to the scanner when a job begins, so it counts from the next BeginTranslation, as
    // does RedirectUrl.
    baseUrl = value;
  } else if (NameIs(name, "RedirectUrl")) {
    redirectUrl = value;
  } else if (NameIs(name, "LogUnknown")) {
    // Passed on when language modules are loaded, so a change shows only after the next
    // SetLanguages.
    logUnknown = IsYes(value) ? 1 : 0;
  } else if (NameIs(name, "CheckInputLanguage")) {
    checkInputLanguage = IsYes(value) ? 1 : 0;
  } else if (NameIs(name, "UploadUnknown")) {
    // Kept in the user's registry and not in this object, so it outlasts the object and is shared
    // by all objects of that user.
    return SetUploaderRunValue(IsYes(value));
  } else {
    return NV_E_UNKNOWNOPTION;
  }
  return S_OK;
}

HRESULT CNolvex::GetOption(const char* name, char* buffer, DWORD* size) {
  if (name == nullptr || size == nullptr) return E_POINTER;
  std::string answer;
  char number[32];
  if (NameIs(name, "MimeType") || NameIs(name, "FileType")) {
    answer = mimeType.Text();
  } else if (NameIs(name, "BaseUrl")) {
    answer = baseUrl.Text();
  } else if (NameIs(name, "RedirectUrl")) {
    answer = redirectUrl.Text();
  } else if (NameIs(name, "LogUnknown")) {
    answer = logUnknown ? "yes" : "no";
  } else if (NameIs(name, "CheckInputLanguage")) {
    answer = checkInputLanguage ? "yes" : "no";
  } else if (NameIs(name, "UploadUnknown")) {
    answer = UploaderRunValueExists() ? "yes" : "no";
  } else if (NameIs(name, "BytesRead")) {
    unsigned count = 0;
    {
      // Held while the scanner is used, since the worker may finish the job and delete it at the
      // same moment. Without a job the answer is "0".
      std::lock_guard<std::mutex> guard(scannerLock);
      if (scanner != nullptr) count = static_cast<unsigned>(scanner->BytesRead());
    }
    std::snprintf(number, sizeof number, "%u", count);
    answer = number;
  } else if (NameIs(name, "Version")) {
    answer = std::string("Nolvex ") + NOLVEX_VERSION_TEXT;
  } else if (NameIs(name, "OS")) {
    answer = "";  // the version data names no platform the text knows
  } else if (NameIs(name, "HasUpgrade")) {
    // Three states: below 0 is not known yet, 0 is no and above 0 is yes.
    int state = nvserver::g_hasUpgrade.load();
    answer = state < 0 ? "unknown" : state == 0 ? "no" : "yes";
  } else if (NameIs(name, "ErrorFile")) {
    answer = errorFile.Text();
  } else if (NameIs(name, "CurrentFrom")) {
    // Four digits with leading zeros: 0x409 is answered as "0409", and "0000" means no language
    // was set.
    std::snprintf(number, sizeof number, "%04x", sourceLanguage);
    answer = number;
  } else if (NameIs(name, "CurrentTo")) {
    std::snprintf(number, sizeof number, "%04x", targetLanguage);
    answer = number;
  } else {
    return NV_E_UNKNOWNOPTION;
  }
  return CopyAnswer(answer.c_str(), buffer, size);
}

HRESULT CNolvex::EnumUserDictionaries(HANDLE* iterator, BYTE language1, BYTE language2, char* buffer,
                                      DWORD* size) {
  if (!opened) return E_FAIL;
  if (iterator == nullptr || size == nullptr) return E_POINTER;
  if (dictionary == nullptr) return E_FAIL;
  CStr name;
  HRESULT hr = dictionary->EnumUserDictionaries(iterator, language1, language2, &name);
  if (hr == NV_S_ENUMEND || FAILED(hr)) {
    // At the end and on failure alike the client gets an empty text, and a size of 1 for its 0
    // byte.
    if (buffer != nullptr && *size >= 1) buffer[0] = 0;
    *size = 1;
    if (hr == NV_S_ENUMEND) {
      *iterator = nullptr;
      return S_FALSE;
    }
    return hr;
  }
  return CopyAnswer(name.Text(), buffer, size);
}

HRESULT CNolvex::AddUserDictionary(const char* name) {
  // The client's thread calls the dictionary directly here, so it must keep out while the worker
  // translates with it.
  if (!opened || busy || dictionary == nullptr) return E_FAIL;
  if (!IsPlainName(name)) return E_INVALIDARG;
  return dictionary->AddUserDictionary(name);
}

HRESULT CNolvex::RemoveUserDictionary(const char* name) {
  if (!opened || busy || dictionary == nullptr) return E_FAIL;
  if (!IsPlainName(name)) return E_INVALIDARG;
  return dictionary->RemoveUserDictionary(name);
}

// ---------------------------------------------------------------------------
// Jobs.

HRESULT CNolvex::BeginTranslation() {
  // SetLanguages stores the numbers before it tries to load them, so a pair that failed to load
  // passes this test and its job copies the page.
  if (!opened || busy || sourceLanguage == 0 || targetLanguage == 0) return E_FAIL;
  if (mimeType != "html") return E_FAIL;
  if (workerGone.load()) return E_FAIL;
  // Opened first, so a failure below leaves nothing half made.
  inputPipe.Open();
  outputPipe.Open();
  CScanHtml* job;
  try {
    // From here the scanner belongs to the job: Translate deletes it, or Close if the job never
    // started.
    job = new CScanHtml(sourceLanguage, targetLanguage, &inputPipe, &outputPipe, baseUrl, redirectUrl, htmlSubmit,
                        htmlReset);
  } catch (...) {
    inputPipe.Close(1);
    outputPipe.Close(1);
    return E_OUTOFMEMORY;
  }
  // The parsers, the scanner pointer and the command must all be in place before requestEvent is
  // set, as the worker may start at once.
  targetParser.SetScanner(job);
  sourceParser.SetScanner(job);
  {
    std::lock_guard<std::mutex> guard(scannerLock);
    scanner = job;
  }
  command = kTranslate;
  requestEvent.Set();
  // Returns without waiting, so the job's doneEvent stays pending until EndTranslation takes it.
  busy = 1;
  return S_OK;
}

HRESULT CNolvex::EndTranslation() {
  if (!busy) return E_FAIL;
  // Closing both pipes lets a job end that is waiting for input or for room in the output, so a
  // client may also use this to break off a translation.
  inputPipe.Close(1);
  outputPipe.Close(1);
  // Needed even if the job ended long ago: it uses up the job's signal, which the next RunCommand
  // would otherwise take for its own answer. The job's result is not passed on.
  WaitDone();
  busy = 0;
  return S_OK;
}

HRESULT CNolvex::Write(const char* data, DWORD length) {
  if (!busy) return E_FAIL;
  // A null pointer is allowed with length 0, which is how a client ends the input.
  if (data == nullptr && length != 0) return E_POINTER;
  // E_PENDING: the input is full and the worker waits for this client to read
  // the output, so nothing was taken and the client reads before writing again.
  const int taken = inputPipe.Write(data, length, 0);
  // Zero means the pipe refused the data, as it does once the job has ended early, and becomes
  // S_FALSE.
  return taken == CPipe::kHeld ? E_PENDING : taken != 0 ? S_OK : S_FALSE;
}

HRESULT CNolvex::Read(char* buffer, DWORD* length) {
  if (!busy) return E_FAIL;
  if (length == nullptr || (buffer == nullptr && *length != 0)) return E_POINTER;
  const std::uint32_t room = *length;
  std::uint32_t n = room;
  if (!outputPipe.Read(buffer, &n, inputPipe.IsEndOfData())) {
    *length = 0;
    return S_FALSE;
  }
  if (n == 0) {
    // The engine is at work on what it has: wait, at most the pause, until it
    // gives output or asks for more input. A client polling a busy engine is
    // slowed to about one empty answer a pause, yet never waits longer than
    // the engine does.
    const DWORD pause = nvhooks::ReadPauseMs();
    // A pause of 0 skips the wait and counts as moved, so ReadPauseRanOut is called only when a
    // real wait ran its full time.
    const bool moved = pause == 0 || progress.WaitFor(pause, [this] {
      return inputPipe.IsReaderWaiting() || outputPipe.HasData() || outputPipe.IsEndOfData();
    });
    if (!moved) nvhooks::ReadPauseRanOut();
    // The first try left n at 0, so the room is put back before the second.
    n = room;
    if (!outputPipe.Read(buffer, &n, 0)) {
      *length = 0;
      return S_FALSE;
    }
  }
  *length = n;
  return n != 0 ? S_OK : E_PENDING;
}

HRESULT CNolvex::WriteText(const char* text, DWORD size) {
  // A size without room for the 0 byte would wrap to 4 GiB.
  if (size == 0) return E_INVALIDARG;
  // The 0 byte is not part of the page: "abc" with size 4 writes 3 bytes. An empty text has size 1
  // and writes length 0, which ends the input.
  return Write(text, size - 1);
}

HRESULT CNolvex::ReadText(char* buffer, DWORD* size, BOOL* more) {
  if (size == nullptr || more == nullptr) return E_POINTER;
  if (*size == 0 || buffer == nullptr) {
    // No room even for the 0 byte: asked again with the size needed.
    *size = 1;
    *more = 0;
    return buffer == nullptr ? E_POINTER : NV_E_BADLENGTH;
  }
  // One byte is kept back for the 0: with a size of 100 up to 99 bytes are read, and if 40 arrive
  // the size returned is 41.
  DWORD n = *size - 1;
  HRESULT r = Read(buffer, &n);
  if (r == S_OK) {
    buffer[n] = 0;
    *size = n + 1;
    *more = 1;
    return S_OK;
  }
  // Both cases succeed with an empty text; only *more tells them apart, 1 for nothing yet and 0
  // for the end.
  if (r == E_PENDING || r == S_FALSE) {
    buffer[0] = 0;
    *size = 1;
    *more = r == E_PENDING ? 1 : 0;
    return S_OK;
  }
  *more = 0;
  return r;
}
