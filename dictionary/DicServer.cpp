/*
 * Serves a bilingual dictionary as one object made of two directions, forward from source to
 * target and backward the other way. Opening, adding and saving treat both files as a pair: stamps
 * must agree, and a failure in the second direction undoes the first where that is possible. Word
 * and entry calls go through Direction, which picks the side by language, so they need a
 * successful Open first. The calls on user dictionaries by name work on the files themselves, and
 * those that change files first finish or undo a stopped save. Guarded turns exceptions into each
 * call's failure value.
 */
#include "dictionary/DicServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/DicModule.h"
#include "dictionary/DicNames.h"
#include "dictionary/DicPair.h"
#include "dictionary/DicShell.h"
#include "dictionary/Entries.h"
#include "platform/files.h"
#include "version.h"

namespace {

// SavePair writes one stamp into both files, so a difference in any field means the two do not
// come from the same save.
bool SameStamp(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
         a.wMilliseconds == b.wMilliseconds;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "ss_tt.map": two hexadecimal digits on each side.
bool ParsePairName(const char* name, BYTE* s, BYTE* t) {
  // The length is tested first, so the fixed positions read below lie within the name. "09_16.map"
  // gives 0x09 and 0x16, that is 9 and 22; the outputs are written only once the whole name has
  // passed.
  if (std::strlen(name) != 9 || name[2] != '_') return false;
  int d[4] = {HexDigit(name[0]), HexDigit(name[1]), HexDigit(name[3]), HexDigit(name[4])};
  for (int x : d)
    if (x < 0) return false;
  if (strcasecmp(name + 5, ".map") != 0) return false;
  *s = static_cast<BYTE>(d[0] * 16 + d[1]);
  *t = static_cast<BYTE>(d[2] * 16 + d[3]);
  return true;
}

// Leaves the iterator null, which the enumerations take as the request to start a new search.
void CloseIterator(HANDLE* iterator) {
  if (*iterator != nullptr && *iterator != INVALID_HANDLE_VALUE) FindClose(*iterator);
  *iterator = nullptr;
}

// Must follow the failed search call directly, since it reads the last error. Finding nothing and
// running out of files both count as the normal end.
HRESULT SearchFailure() {
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return NV_S_ENUMEND;
  return HRESULT_FROM_WIN32(error);
}

// The order of the languages picks the file: swapping a and b gives the other file of the same
// pair.
std::string Path(const CStr& name, BYTE a, BYTE b) { return nvdic::UserDictionaryPath(name, a, b).Text(); }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Every name of the list is a plain file name, checked before any path is built.
bool PlainNames(const CStrs* names) {
  // Null fails here too; the callers look at the pointer again to answer E_POINTER instead of
  // E_INVALIDARG. An empty list passes.
  if (names == nullptr) return false;
  for (int i = 0; i < names->Count(); ++i)
    if (!nvdic::IsPlainDictionaryName((*names)[i])) return false;
  return true;
}

// Makes the pair whole, whatever stopped its last save (see DicPair.h).
HRESULT Recover(const CStr& name, BYTE a, BYTE b) { return nvdic::RecoverPair(nvdic::UserPairPaths(name, a, b)); }

// Runs the body and returns `failure` for whatever it throws, so an exception of another kind is
// also reported as E_OUTOFMEMORY where that value is given. The type of `failure` follows from the
// body, which lets callers pass a plain nullptr.
template <class F>
auto Guarded(F&& body, decltype(body()) failure) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace

CDic::CDic() : source(0), target(0) {}

CDic::~CDic() {
  // Open gives each direction a pointer to the other, so both are closed while both objects still
  // exist.
  forward.Close();
  backward.Close();
}

std::span<const InterfaceEntry> CDic::Interfaces() {
  // Static, so the returned span stays valid after the call.
  static constexpr InterfaceEntry table[] = {Entry<CDic, IDic>(IID_IDic)};
  return table;
}

// Null means the language belongs to neither side; each caller turns that into its own failure
// value.
CDicObject* CDic::Direction(BYTE language) {
  if (language == source) return &forward;
  if (language == target) return &backward;
  return nullptr;
}

CStr CDic::GetVersionText() { return CStr("Dic ") + NOLVEX_VERSION_TEXT; }

// One call yields one pair. The caller starts with a null iterator and passes it back unchanged
// until the result is no longer S_OK; by then the search is closed and the iterator null again, so
// a further call would start over.
HRESULT CDic::EnumLanguagePairs(HANDLE* iterator, BYTE* sourceOut, BYTE* targetOut) {
  if (iterator == nullptr || sourceOut == nullptr || targetOut == nullptr) return E_POINTER;
  return Guarded(
      [&]() -> HRESULT {
        WIN32_FIND_DATAA found{};
        if (*iterator == nullptr) {
          // Cleared so that SearchFailure sees a code set by this search and not one left by an
          // earlier call.
          SetLastError(0);
          HANDLE search = FindFirstFileA((nvdic::DicSystemFolder() + "*.map").Text(), &found);
          if (search == INVALID_HANDLE_VALUE) return SearchFailure() == NV_S_ENUMEND ? NV_S_ENUMEND : E_FAIL;
          *iterator = search;
        } else {
          SetLastError(0);
          if (!FindNextFileA(*iterator, &found)) {
            HRESULT hr = SearchFailure();
            CloseIterator(iterator);
            return hr;
          }
        }
        // A .map file whose name is not a language pair ends the whole enumeration, unlike
        // EnumUserDictionaries, which skips names it cannot use.
        if (!ParsePairName(found.cFileName, sourceOut, targetOut)) {
          CloseIterator(iterator);
          return E_FAIL;
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

// Uses the iterator like EnumLanguagePairs. The pattern covers the l1, l2 order only, so a
// dictionary is listed by one of its two files, and the presence of the other is not tested.
HRESULT CDic::EnumUserDictionaries(HANDLE* iterator, BYTE l1, BYTE l2, CStr* name) {
  if (iterator == nullptr || name == nullptr) return E_POINTER;
  return Guarded(
      [&]() -> HRESULT {
        const int ending = nvdic::UserDictionaryEnding(l1, l2).Length();
        // Loops only to pass over unusable names; a match, the end or an error returns.
        for (;;) {
          WIN32_FIND_DATAA found{};
          SetLastError(0);
          if (*iterator == nullptr) {
            CStr pattern = nvdic::DicUserFolder() + "*" + nvdic::UserDictionaryEnding(l1, l2);
            HANDLE search = FindFirstFileA(pattern.Text(), &found);
            if (search == INVALID_HANDLE_VALUE) return SearchFailure();
            *iterator = search;
          } else if (!FindNextFileA(*iterator, &found)) {
            HRESULT hr = SearchFailure();
            CloseIterator(iterator);
            return hr;
          }
          int length = static_cast<int>(std::strlen(found.cFileName));
          CStr base;
          // Cuts the language ending off the file name. A name no longer than the ending leaves
          // base empty for the test below.
          if (length > ending) base.Assign(found.cFileName, length - ending);
          // A file that no client could have named (".x.09_16.dic") is passed over.
          if (!nvdic::IsPlainDictionaryName(base)) continue;
          *name = base;
          return S_OK;
        }
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::RenameUserDictionary(const char* oldName, const char* newName, BYTE l1, BYTE l2) {
  if (oldName == nullptr || newName == nullptr) return E_POINTER;
  if (!nvdic::IsPlainDictionaryName(oldName) || !nvdic::IsPlainDictionaryName(newName)) return E_INVALIDARG;
  return Guarded(
      [&]() -> HRESULT {
        // A save left half done would not follow the files to their new name.
        HRESULT hr = Recover(oldName, l1, l2);
        if (FAILED(hr)) return hr;
        // The files of both directions move one after the other, first the l1, l2 file and then
        // its partner.
        std::string from1 = Path(oldName, l1, l2), to1 = Path(newName, l1, l2);
        std::string from2 = Path(oldName, l2, l1), to2 = Path(newName, l2, l1);
        SetLastError(0);
        if (!MoveFileA(from1.c_str(), to1.c_str())) return HResultFromLastError();
        SetLastError(0);
        if (!MoveFileA(from2.c_str(), to2.c_str())) {
          // Kept before the first file is moved back, because that move can change the last error.
          // Moving it back keeps the pair under one name, and the caller gets the reason the
          // second move failed.
          hr = HResultFromLastError();
          MoveFileA(to1.c_str(), from1.c_str());
          return hr;
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::CopyUserDictionaries(CStrs* names, BYTE l1, BYTE l2) {
  if (!PlainNames(names)) return names == nullptr ? E_POINTER : E_INVALIDARG;
  return Guarded(
      [&]() -> HRESULT {
        // Stops at the first failure; copies already made for earlier names stay.
        for (int i = 0; i < names->Count(); ++i) {
          const CStr& name = (*names)[i];
          HRESULT recovered = Recover(name, l1, l2);
          if (FAILED(recovered)) return recovered;
          // The copy lies beside the original, so its name always collides: both
          // files of the pair get one fresh name, so the copy stays a pair.
          CStr fresh;
          // Tries "name - Copy", then "name - Copy (2)" up to "(999)", and takes the first one for
          // which neither direction's file exists.
          for (int n = 1; n < 1000 && fresh.IsEmpty(); ++n) {
            CStr candidate = name + " - Copy";
            if (n > 1) candidate += (" (" + std::to_string(n) + ")").c_str();
            // Later candidates only get longer, so a refused one ends the search, and the copy
            // fails as if no free name were left.
            if (!nvdic::IsPlainDictionaryName(candidate)) break;
            if (!Exists(Path(candidate, l1, l2)) && !Exists(Path(candidate, l2, l1))) fresh = candidate;
          }
          if (fresh.IsEmpty()) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
          HRESULT hr = nvdic::CopyFilesNoReplace({Path(name, l1, l2), Path(name, l2, l1)},
                                                 {Path(fresh, l1, l2), Path(fresh, l2, l1)});
          if (FAILED(hr)) return hr;
        }
        return S_OK;
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::DeleteUserDictionaries(CStrs* names, BYTE l1, BYTE l2) {
  if (!PlainNames(names)) return names == nullptr ? E_POINTER : E_INVALIDARG;
  return Guarded(
      [&]() -> HRESULT {
        // Deletion goes on after a failure, so one stubborn file does not keep the others; the
        // caller gets the first failure met.
        HRESULT first = S_OK;
        for (int i = 0; i < names->Count(); ++i) {
          // No side file of a stopped save stays behind.
          HRESULT recovered = Recover((*names)[i], l1, l2);
          // A pair that could not be recovered is still moved to the trash.
          if (FAILED(recovered) && SUCCEEDED(first)) first = recovered;
          for (const std::string& path : {Path((*names)[i], l1, l2), Path((*names)[i], l2, l1)}) {
            HRESULT hr = nvdic::MoveToTrash(path);
            if (FAILED(hr) && SUCCEEDED(first)) first = hr;
          }
        }
        return first;
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::Open(BYTE sourceLanguage, BYTE targetLanguage, const char* name, BYTE mode, DicFileInfo* info) {
  if (info == nullptr && mode == DIC_MODE_EDIT) return E_FAIL;
  // An open object stays as it is: the pair is stored only once both directions
  // are open.
  if (forward.GetMode() != 0 || backward.GetMode() != 0) return NV_E_ALREADYOPEN;
  return Guarded(
      [&]() -> HRESULT {
        // Only the new and edit modes recover the named pair, and only for a plain name, because
        // the name becomes part of the paths.
        const bool user =
            (mode == DIC_MODE_NEW || mode == DIC_MODE_EDIT) && name != nullptr && nvdic::IsPlainDictionaryName(name);
        // A failed recovery does not stop the open; its result matters only if the open fails as
        // well.
        HRESULT recovered = user ? Recover(name, sourceLanguage, targetLanguage) : S_OK;
        HRESULT hr = OpenBoth(sourceLanguage, targetLanguage, name, mode, info);
        // A pair that could not be made whole fails for that reason.
        return FAILED(hr) && FAILED(recovered) ? recovered : hr;
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::OpenBoth(BYTE sourceLanguage, BYTE targetLanguage, const char* name, BYTE mode, DicFileInfo* info) {
  DicFileInfo none{nullptr, nullptr, nullptr, nullptr, nullptr};
  SYSTEMTIME a{}, b{};
  // Both copies share the caller's other pointers but get a stamp of their own, so the two files
  // can be compared and the caller's stamp changes only on success.
  DicFileInfo forwardInfo = info != nullptr ? *info : none;
  DicFileInfo backwardInfo = forwardInfo;
  forwardInfo.stamp = &a;
  backwardInfo.stamp = &b;
  HRESULT hr = forward.Open(sourceLanguage, targetLanguage, &forwardInfo, mode, name, &backward);
  if (FAILED(hr)) return hr;
  hr = backward.Open(targetLanguage, sourceLanguage, &backwardInfo, mode, name, &forward);
  if (FAILED(hr)) {
    forward.Close();
    return hr;
  }
  // The files of a new pair are still empty until the first save, so their stamps are not
  // compared.
  if (mode != DIC_MODE_NEW && !SameStamp(a, b)) {
    forward.Close();
    backward.Close();
    return NV_E_STAMPMISMATCH;
  }
  // Reached only with both directions open. The languages are stored last, so a failed open leaves
  // the earlier values in place.
  if (info != nullptr && info->stamp != nullptr) *info->stamp = a;
  source = sourceLanguage;
  target = targetLanguage;
  return S_OK;
}

HRESULT CDic::AddUserDictionary(const char* name) {
  if (name == nullptr) return E_POINTER;
  if (!nvdic::IsPlainDictionaryName(name)) return E_INVALIDARG;
  return Guarded(
      [&]() -> HRESULT {
        // Recovery needs source and target, which Open has set by the time the mode is the system
        // one. In another mode the directions themselves decide how to answer.
        HRESULT recovered = forward.GetMode() == DIC_MODE_SYSTEM ? Recover(name, source, target) : S_OK;
        HRESULT hr = AddBoth(name);
        return FAILED(hr) && FAILED(recovered) ? recovered : hr;
      },
      E_OUTOFMEMORY);
}

// Adds the dictionary to both directions or to neither. A newly added file is file 0, so
// DropFirstFile takes back exactly that one.
HRESULT CDic::AddBoth(const char* name) {
  SYSTEMTIME a{}, b{};
  DicFileInfo forwardInfo{nullptr, nullptr, nullptr, nullptr, &a};
  DicFileInfo backwardInfo{nullptr, nullptr, nullptr, nullptr, &b};
  HRESULT hr = forward.AddUserDictionary(name, &forwardInfo);
  if (FAILED(hr)) return hr;
  hr = backward.AddUserDictionary(name, &backwardInfo);
  if (FAILED(hr)) {
    forward.DropFirstFile();
    return hr;
  }
  // Checked only now because each stamp is filled in when its file is added; on a mismatch both
  // additions are undone.
  if (!SameStamp(a, b)) {
    forward.DropFirstFile();
    backward.DropFirstFile();
    return NV_E_STAMPMISMATCH;
  }
  return S_OK;
}

// Null is treated as an empty name. If the forward side fails, the backward side is left as it
// was.
HRESULT CDic::RemoveUserDictionary(const char* name) {
  CStr text = name != nullptr ? name : "";
  HRESULT hr = forward.RemoveUserDictionary(text);
  if (FAILED(hr)) return hr;
  return backward.RemoveUserDictionary(text);
}

HRESULT CDic::Save(DicFileInfo* info) {
  if (forward.GetMode() == 0 || backward.GetMode() == 0) return NV_E_NOTOPEN;
  if (forward.GetMode() == DIC_MODE_SYSTEM) return NV_E_READONLY;  // the system pair is never written
  return Guarded(
      [&]() -> HRESULT {
        // One time is taken for both files, which is what lets SameStamp accept the pair at its
        // next open. The caller's own stamp is filled in only after the save succeeded.
        SYSTEMTIME now{};
        nvdic::GetLocalTime(&now);
        DicFileInfo stamped = info != nullptr ? *info : DicFileInfo{nullptr, nullptr, nullptr, nullptr, nullptr};
        stamped.stamp = &now;
        // Both files or neither: the pair's first file is the lower source's.
        const bool forwardFirst = source < target;
        // The order must match UserPairPaths, which the next open uses to recover: with source 22
        // and target 9 the backward file comes first. Swapped, a save stopped between its two
        // renames would be taken for one that never took effect, leaving one new file beside an
        // old one.
        HRESULT hr = nvdic::SavePair(forwardFirst ? forward : backward, forwardFirst ? backward : forward, &stamped);
        if (SUCCEEDED(hr) && info != nullptr && info->stamp != nullptr) *info->stamp = now;
        return hr;
      },
      E_OUTOFMEMORY);
}

HRESULT CDic::Close() {
  forward.Close();
  backward.Close();
  return S_OK;
}

IFrameSets* CDic::Lookup(BYTE language, CStr* word) { return LookupEx(language, word, word); }

// Without a written form the word stands in for it. The last argument leaves the lookup's exact
// option at 0.
IFrameSets* CDic::LookupEx(BYTE language, CStr* word, CStr* written) {
  CDicObject* d = Direction(language);
  if (d == nullptr || word == nullptr) return nullptr;
  return Guarded([&]() -> IFrameSets* { return d->Lookup(*word, written != nullptr ? *written : *word, 0); },
                 nullptr);
}

// The index is optional: GetEntry passes null when only the entry is wanted.
IFrameSet* CDic::GetEntryWithIndex(BYTE language, CStr* key, LONG* index) {
  CDicObject* d = Direction(language);
  if (d == nullptr || key == nullptr) return nullptr;
  return Guarded([&]() -> IFrameSet* { return d->GetEntry(*key, index); }, nullptr);
}

IFrameSet* CDic::GetEntry(BYTE language, CStr* key) { return GetEntryWithIndex(language, key, nullptr); }

CStr CDic::GetKeyAt(BYTE language, LONG index) {
  CDicObject* d = Direction(language);
  if (d == nullptr) return CStr();
  return Guarded([&]() -> CStr { return d->GetKeyAt(index); }, CStr());
}

// The count belongs to one direction, so it and the positions for GetKeyAt must use the same
// language.
LONG CDic::GetEntryCount(BYTE language) {
  CDicObject* d = Direction(language);
  return d != nullptr ? d->GetEntryCount() : 0;
}

IFrameSet* CDic::NewFrameSet(BYTE language) {
  CDicObject* d = Direction(language);
  if (d == nullptr) return nullptr;
  return Guarded([&]() -> IFrameSet* { return d->NewFrameSet(); }, nullptr);
}

IFrameSets* CDic::NewFrameSets(BYTE language) {
  CDicObject* d = Direction(language);
  if (d == nullptr) return nullptr;
  return Guarded([&]() -> IFrameSets* { return d->NewFrameSets(); }, nullptr);
}

// Another language is refused: nothing was stored, so success would be untrue.
HRESULT CDic::SaveEntry(BYTE language, IFrameSet* entry) {
  CDicObject* d = Direction(language);
  if (d == nullptr) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT { return d->SaveEntry(entry); }, E_OUTOFMEMORY);
}

// An unknown language is refused as in SaveEntry. A null entry is passed on, and the direction
// decides the answer.
HRESULT CDic::DeleteEntry(BYTE language, IFrameSet* entry) {
  CDicObject* d = Direction(language);
  if (d == nullptr) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT { return d->DeleteEntry(entry); }, E_OUTOFMEMORY);
}
