/*
 * Looks up words in a stack of dictionary files and stores edited entries together with the links
 * between them. A lookup tries the word, its case variants and its uninflected forms through
 * LookupKey, which reads entries with GetEntry. In mode 2 both entries and lookup answers are
 * cached; changing the stack or saving or deleting an entry empties both caches. Saving or
 * deleting first changes the file, then brings the form links in the same file and the translation
 * links in the opposite object up to date. Open must succeed before the object can answer or store
 * anything.
 */
#include "dictionary/DicObject.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

#include "dictionary/DicModule.h"
#include "dictionary/DicNames.h"
#include "dictionary/Entries.h"
#include "dictionary/SharedEntries.h"

namespace {

// These casts are unchecked: the pointer must be one of this service's own objects, not another
// implementation of the interface.
CFrameSet* Impl(IFrameSet* entry) { return static_cast<CFrameSet*>(entry); }
CFrame* Impl(IFrame* frame) { return static_cast<CFrame*>(frame); }

// A frame without a meta frame gives an empty name, so callers can compare names without a null
// test.
CStr MetaName(IFrame* frame) {
  IMetaFrame* meta = frame->GetMetaFrame();
  return meta != nullptr ? meta->GetName() : CStr();
}

// Releases on scope exit.
template <class T>
struct Held {
  T* p;
  // Takes over a reference the caller already owns and adds none; null is allowed.
  explicit Held(T* object) : p(object) {}
  ~Held() {
    if (p != nullptr) p->Release();
  }
  // A copy would release the same reference a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// A key written with capitals is the entry of that spelling (a name, a month):
// the word written with small letters there is another word ("windows",
// "may"), so a case variant may lower letters but never raise them.
bool RaisesLetters(const CStr& word, const CStr& variant) {
  // Compares position by position over the shorter length. From "may" to "MAY" the 'm' is raised,
  // which gives true; from "MAY" to "May" letters are only lowered, which gives false.
  for (int i = 0; i < word.Length() && i < variant.Length(); ++i) {
    const unsigned char was = static_cast<unsigned char>(word[i]);
    const unsigned char now = static_cast<unsigned char>(variant[i]);
    if (was != now && LetterTable[was] != 0 && UpperCaseTable[was] == now) return true;
  }
  return false;
}

}  // namespace

CDicObject::CDicObject() : mode(0), source(0), target(0), other(nullptr) {}

CDicObject::~CDicObject() {
  if (mode != 0) Close();
  ForgetEntries();
}

// Lookup answers are built from these entries, so both caches are emptied together. Objects
// already handed out live on through their holders' own references.
void CDicObject::ForgetEntries() {
  for (auto& [key, read] : readEntries) {
    if (read.entry != nullptr) read.entry->Release();
    if (read.spare != nullptr) read.spare->Release();
  }
  readEntries.clear();
  ForgetLookups();
}

// Each pointer is nulled before its object is released, so dropping a slot twice does no harm.
void CDicObject::Drop(SLookup& slot) {
  if (slot.spare != nullptr) std::exchange(slot.spare, nullptr)->Release();
  if (slot.kept != nullptr) std::exchange(slot.kept, nullptr)->Release();
}

void CDicObject::ForgetLookups() {
  for (auto& [key, answer] : lookups) Drop(answer);
  lookups.clear();
}

// Mode 2 opens the system dictionary of the language pair, and only there may the name be missing;
// modes 1 and 3 open a named user dictionary. The arguments are checked before any member changes,
// so a refused call leaves the object as it was.
HRESULT CDicObject::Open(BYTE sourceLanguage, BYTE targetLanguage, DicFileInfo* info, BYTE openMode, const char* name,
                         CDicObject* opposite) {
  if (mode != 0) return NV_E_ALREADYOPEN;
  if (openMode < 1 || openMode > 3) return NV_E_BADMODE;
  CStr fileName = name != nullptr ? name : "";
  if (openMode != 2 && !nvdic::IsPlainDictionaryName(fileName)) return E_INVALIDARG;
  source = sourceLanguage;
  target = targetLanguage;
  // Set before anything is opened: Close returns at once while mode is 0, so the failure paths
  // below would otherwise clean up nothing.
  mode = openMode;
  other = opposite;
  HRESULT hr = metaFrames.Open(source, 2);
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  CStr path = openMode == 2 ? nvdic::SystemDictionaryPath(source, target)
                            : nvdic::UserDictionaryPath(fileName, source, target);
  try {
    auto file = std::make_unique<CDicFile>();
    hr = file->Open(path, fileName, info, openMode);
    if (SUCCEEDED(hr)) {
      files.push_back(std::move(file));
      topPath = path;
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  return S_OK;
}

// Puts a user dictionary in front of the files already open, so GetEntry asks it first. Only mode
// 2 takes further files; an object in another mode holds the single file it was opened with.
HRESULT CDicObject::AddUserDictionary(const CStr& name, DicFileInfo* info) {
  if (mode == 0) return NV_E_NOTOPEN;
  if (mode != 2) return E_FAIL;
  if (!nvdic::IsPlainDictionaryName(name)) return E_INVALIDARG;
  try {
    auto file = std::make_unique<CDicFile>();
    // Opened before the stack is touched: on failure both the files and the caches stay as they
    // were.
    HRESULT hr = file->Open(nvdic::UserDictionaryPath(name, source, target), name, info, 2);
    if (FAILED(hr)) return hr;
    ForgetEntries();
    files.insert(files.begin(), std::move(file));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Keeps the last file, which is the one Open added, since later files are inserted at the front.
void CDicObject::DropFirstFile() {
  if (files.size() < 2) return;
  ForgetEntries();
  files.front()->Close();
  files.erase(files.begin());
}

// An empty name removes all added dictionaries. The file from Open is never removed, and asking
// for it by name fails like an unknown name.
HRESULT CDicObject::RemoveUserDictionary(const CStr& name) {
  if (mode == 0) return NV_E_NOTOPEN;
  if (mode != 2) return E_FAIL;
  if (name.IsEmpty()) {
    while (files.size() > 1) DropFirstFile();
    return S_OK;
  }
  // The bound leaves out the last file. Written as i + 1 because the size is unsigned and size() -
  // 1 would wrap on an empty list.
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    if (files[i]->GetName() == name) {
      ForgetEntries();
      files[i]->Close();
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
      return S_OK;
    }
  }
  return E_FAIL;
}

// The cached entries are released before the meta frames they refer to are cleared. The opposite
// object is only forgotten, not closed.
HRESULT CDicObject::Close() {
  if (mode == 0) return NV_E_NOTOPEN;
  ForgetEntries();
  for (auto& file : files) file->Close();
  files.clear();
  metaFrames.Close();
  metaFrames.Clear();
  mode = 0;
  other = nullptr;
  topPath = CStr();
  return S_OK;
}

// The flags are recomputed from the present keys first, so the stored file carries flags that
// match them. If that step fails, nothing is written.
HRESULT CDicObject::Save(DicFileInfo* info) {
  if (mode == 0) return NV_E_NOTOPEN;
  HRESULT hr = RebuildFlags();
  if (FAILED(hr)) return hr;
  return Top()->Save(info);
}

// Sums all files, so a key present in two of them counts twice. GetKeyAt reads a single file, so
// this sum is not its index range.
LONG CDicObject::GetEntryCount() const {
  LONG n = 0;
  for (const auto& file : files) n += file->Count();
  return n;
}

CStr CDicObject::GetKeyAt(LONG index) const { return Top() != nullptr ? Top()->GetKeyAt(index) : CStr(); }

// Builds an entry from its stored text without using a cache. An empty text gives an entry with
// only a key and an index; null means the text could not be read.
CFrameSet* CDicObject::ReadEntry(const CStr& key, LONG at, const CStr& text) {
  CFrameSet* entry = ComObject<CFrameSet>::Create(this);
  try {
    entry->SetKey(key, 1);
    entry->SetIndex(at);
    if (!text.IsEmpty()) entry->ReadText(text);
  } catch (...) {
    // A damaged entry (not a list text, or naming a meta frame the language does
    // not have) is an error for that entry alone.
    entry->Release();
    return nullptr;
  }
  return entry;
}

// Like ReadEntry, but reuses an already parsed image kept under path, file version, paradigm and
// key. Without a version or a paradigm there is nothing to file the image under, and the text is
// simply parsed.
CFrameSet* CDicObject::ReadShared(const CDicFile& file, const CStr& key, LONG at, const CStr& text) {
  const nvdic::FileVersion* version = file.SharedVersion();
  const std::shared_ptr<const CMetaFrames>& paradigm = metaFrames.Paradigm();
  if (version == nullptr || paradigm == nullptr) return ReadEntry(key, at, text);
  const std::string path(file.GetPath().Text());
  {
    // Held until the entry is built, because the image belongs to the shared store. The parsing
    // further down runs without the lock.
    std::lock_guard lock(nvdic::DicServiceLock());
    const SEntryImage* image = nvdic::FindSharedEntry(path, *version, paradigm.get(), key);
    // The entry takes its index from the image, so an image with another position is passed over.
    if (image != nullptr && image->index == at)
      if (CFrameSet* entry = CFrameSet::FromImage(this, *image)) return entry;
  }
  CFrameSet* entry = ReadEntry(key, at, text);
  if (entry == nullptr) return nullptr;
  // Out of memory, the entry is not kept: the next direction reads its text again.
  try {
    std::lock_guard lock(nvdic::DicServiceLock());
    nvdic::KeepSharedEntry(path, *version, paradigm, key, *entry);
  } catch (const std::bad_alloc&) {
  } catch (const CStr::eOutOfMemory&) {
  }
  return entry;
}

// Reads by position from the Top file alone, past the caches and the rest of the stack. Each call
// builds a separate entry that the caller must release; a negative index gives null.
IFrameSet* CDicObject::ReadEntryAt(LONG index) {
  CDicFile* file = Top();
  if (file == nullptr) return nullptr;
  int at = index;
  CStr key, text;
  DWORD flags = 0;
  if (at < 0 || FAILED(file->Find(&at, key, &flags, text))) return nullptr;
  CFrameSet* entry = ReadEntry(key, index, text);
  if (entry != nullptr) entry->SetFlags(static_cast<LONG>(flags));
  return entry;
}

// Gives the caller a copy of the cached entry and remembers it as the spare. When the caller has
// let go of it, the next request gets the same object again instead of a new copy.
CFrameSet* CDicObject::HandOut(SReadEntry& read) {
  if (CFrameSet* spare = read.spare) {
    // One reference means that only the cache still holds the spare. A changed inflection can be
    // undone from the cached entry; after any larger change, such as a removed frame, the spare is
    // given up.
    if (!spare->ChangedMoreThanInflection() && spare->HeldOnlyBy(1)) {
      if (spare->Changed()) spare->ReinflectLike(*read.entry);
      spare->AddRef();
      return spare;
    }
    read.spare = nullptr;
    spare->Release();
  }
  CFrameSet* copy = read.entry->Copy(true);
  if (copy != nullptr) {
    // Two references are needed from here on: one for the caller and one for read.spare.
    copy->AddRef();
    read.spare = copy;
  }
  return copy;
}

// Asks the files from front to back. The first entry with a text wins, and a textless one serves
// only until then. The flags of all files that hold the key are combined. The index returned is
// the position in the file that gave the entry, so users of it must check that the edited file has
// the same key there.
IFrameSet* CDicObject::GetEntry(const CStr& key, LONG* index) {
  // Only a read-only stack stays as it is between lookups.
  const bool keep = mode == 2;
  std::string cacheKey;
  if (keep) {
    cacheKey.assign(key.Text(), static_cast<std::size_t>(key.Length()));
    auto it = readEntries.find(cacheKey);
    if (it != readEntries.end()) {
      // A cached null records a key that was not found, which spares the search through all files.
      if (it->second.entry == nullptr) return nullptr;
      CFrameSet* copy = HandOut(it->second);
      if (index != nullptr) *index = it->second.at;
      return copy;
    }
  }
  CFrameSet* taken = nullptr;
  bool withText = false;
  DWORD allFlags = 0;
  LONG takenAt = -1;
  for (const auto& file : files) {
    // Files behind the winning entry add only their flags; their texts are not read.
    if (withText) {
      allFlags |= file->GetKeyFlags(key.Text());
      continue;
    }
    int at = -1;
    CStr found = key, text;
    DWORD flags = 0;
    if (FAILED(file->Find(&at, found, &flags, text))) continue;
    allFlags |= flags;
    CFrameSet* entry = keep && !text.IsEmpty() ? ReadShared(*file, key, at, text) : ReadEntry(key, at, text);
    // An unreadable entry does not end the search, so a file further down can still supply the
    // key.
    if (entry == nullptr) continue;
    if (taken != nullptr) taken->Release();
    taken = entry;
    takenAt = at;
    if (!text.IsEmpty()) withText = true;
  }
  if (taken != nullptr) taken->SetFlags(static_cast<LONG>(allFlags));
  if (keep) {
    // A full cache is emptied as a whole. This also clears the lookup answers, possibly in the
    // middle of a Lookup.
    if (readEntries.size() >= kMaxReadEntries) ForgetEntries();
    CFrameSet* kept = nullptr;
    try {
      // The caller gets the entry just read and may change it, so the cache keeps a copy of its
      // own.
      kept = taken != nullptr ? taken->Copy() : nullptr;
      // A part read on the way may have put the key in already.
      if ((taken == nullptr || kept != nullptr) &&
          !readEntries.emplace(std::move(cacheKey), SReadEntry{kept, takenAt}).second && kept != nullptr)
        kept->Release();
    } catch (...) {
      if (kept != nullptr) kept->Release();
      if (taken != nullptr) taken->Release();
      throw;
    }
  }
  if (taken == nullptr) return nullptr;
  if (index != nullptr) *index = takenAt;
  return taken;
}

IFrameSet* CDicObject::NewFrameSet() { return ComObject<CFrameSet>::Create(this); }

IFrameSets* CDicObject::NewFrameSets() { return ComObject<CFrameSets>::Create(); }

// Reads one key, removes the frames that do not fit, and adds the entry to *result, which is
// created at the first hit. A metaIndex of 0 or more demands that meta frame and that the given
// rule and inflection produce the wanted text. Otherwise a written form or a followed link demands
// that some form of the frame equals it. An exact lookup without a metaIndex filters nothing.
void CDicObject::LookupKey(const CStr& key, const CStr& written, LONG follow, short rule, short inflection,
                           LONG metaIndex, LONG exact, IFrameSets** result) {
  IFrameSet* found = GetEntry(key, nullptr);
  if (found == nullptr) return;
  Held<IFrameSet> entry(found);
  const CStr& wanted = written.IsEmpty() ? key : written;
  bool filtered = false;
  if (metaIndex >= 0) {
    filtered = true;
    // Runs backwards so that removing a frame does not shift those still to be checked.
    for (LONG f = found->GetFrameCount() - 1; f >= 0; --f) {
      IFrame* frame = found->GetFrame(f);
      IMetaFrame* meta = frame->GetMetaFrame();
      if (meta == nullptr || meta->GetIndex() != metaIndex ||
          frame->GetForm(inflection, rule, 1, 0) != wanted) {
        found->RemoveFrame(f);
        continue;
      }
      frame->SetBaseInflection(inflection, rule);
    }
  } else if (exact == 0 && (follow == 0 || !written.IsEmpty())) {
    filtered = true;
    for (LONG f = found->GetFrameCount() - 1; f >= 0; --f) {
      IFrame* frame = found->GetFrame(f);
      IMetaFrame* meta = frame->GetMetaFrame();
      bool kept = false;
      // The first inflection and rule that produce the wanted text become the base inflection;
      // later matches are not considered.
      for (LONG i = 0; meta != nullptr && !kept && i < meta->GetInflectionCount(); ++i)
        for (LONG r = 0; !kept && r < meta->GetRuleCount(static_cast<short>(i)); ++r)
          if (frame->GetForm(static_cast<short>(i), static_cast<short>(r), 1, 0) == wanted) {
            frame->SetBaseInflection(static_cast<short>(i), static_cast<short>(r));
            kept = true;
          }
      if (!kept) found->RemoveFrame(f);
    }
  }
  // An entry that loses all its frames to the filter is not added, and its links are not followed
  // either.
  if (filtered && found->GetFrameCount() == 0) return;
  if (*result == nullptr) *result = NewFrameSets();
  (*result)->Add(found);
  if (exact != 0 || follow == 0) return;
  // Links are followed one step only, since the inner call gets follow 0; entries linking to each
  // other cannot loop. The key becomes the written form: if "went" links to "go", only frames of
  // "go" that have the form "went" remain.
  for (LONG l = 0; l < found->GetLinkCount(); ++l)
    LookupKey(found->GetLink(l), key, 0, rule, inflection, metaIndex, 0, result);
}

// Builds a new set from a kept one. With share, entries held by nobody but the kept set go into
// both sets; the others are copied. Null means an entry could not be copied, and the partial set
// is released.
IFrameSets* CDicObject::CopyResult(IFrameSets* kept, bool share) {
  IFrameSets* copy = NewFrameSets();
  for (LONG i = 0; i < kept->GetCount(); ++i) {
    CFrameSet* entry = nullptr;
    try {
      CFrameSet* from = Impl(kept->GetItem(i));
      // A copy reading the translations of a handed-out entry would see its
      // holder's changes, so copies take their own.
      if (share && from->HeldOnlyBy(1)) {
        from->AddRef();
        entry = from;
      } else {
        entry = from->Copy();
      }
      if (entry != nullptr) copy->Add(entry);
    } catch (...) {
      if (entry != nullptr) entry->Release();
      copy->Release();
      throw;
    }
    if (entry == nullptr) {
      copy->Release();
      return nullptr;
    }
    entry->Release();
  }
  return copy;
}

// Keeps an answer only at the second request for it. The first leaves a seenOnce mark, the second
// stores a copy, and from the third on HandOut serves it. A word that was not found is remembered
// at once, as that needs no copy.
IFrameSets* CDicObject::Lookup(const CStr& word, const CStr& written, LONG exact) {
  if (mode == 0 || word.IsEmpty()) return nullptr;
  // Only a read-only stack answers the same until it changes.
  if (mode != 2) return LookupUncached(word, written, exact);
  const CStr shown = written != word ? written : CStr();
  // Exactness, the word's length, the word, the written form: no two lookups share a key.
  // Built in a kept buffer: most lookups are answered from the cache, and a
  // phrase's key is too long to be built without allocating.
  const auto wordLength = static_cast<std::uint32_t>(word.Length());
  // The length separates the two texts: without it, "go" written "went" and "gowe" written "nt"
  // would give the same key.
  lookupKey.assign(1, exact != 0 ? '1' : '0');
  lookupKey.append(reinterpret_cast<const char*>(&wordLength), sizeof wordLength);
  lookupKey.append(word.Text(), wordLength);
  lookupKey.append(shown.Text(), static_cast<std::size_t>(shown.Length()));
  auto it = lookups.find(lookupKey);
  // A slot marked seenOnce holds no answer yet, so its null must not be taken for "not found".
  if (it != lookups.end() && !it->second.seenOnce) {
    if (it->second.kept == nullptr) return nullptr;
    if (IFrameSets* answer = HandOut(it->second)) return answer;
    // A holder changed it: the next lookup keeps a fresh answer.
    Drop(it->second);
    // The mark makes the next lookup count as a second request, which stores an answer again.
    it->second.seenOnce = true;
    return LookupUncached(word, written, exact);
  }
  // Taken now because the iterator may not survive LookupUncached: GetEntry can empty this cache
  // when its own is full.
  const bool again = it != lookups.end();
  // Looking up may look up parts of the word, which reuse the buffer.
  std::string cacheKey = lookupKey;
  IFrameSets* result = LookupUncached(word, written, exact);
  IFrameSets* kept = nullptr;
  try {
    if (result != nullptr && again) {
      kept = CopyResult(result, false);
      // The answer is still good for the caller; the slot keeps its mark and the next lookup tries
      // again.
      if (kept == nullptr) return result;
    }
    if (!again && lookups.size() >= kMaxLookups) ForgetLookups();
    // The second value is the seenOnce mark. It is set for a first hit and clear for a miss or a
    // kept answer.
    lookups[std::move(cacheKey)] = SLookup{kept, result != nullptr && !again};
  } catch (...) {
    if (kept != nullptr) kept->Release();
    if (result != nullptr) result->Release();
    throw;
  }
  return result;
}

// Serves a kept answer, reusing the spare set if possible. Kept entries may be shared with earlier
// callers, so one that was changed makes the whole answer unusable, and null tells Lookup to start
// afresh.
IFrameSets* CDicObject::HandOut(SLookup& slot) {
  IFrameSets* kept = slot.kept;
  const LONG count = kept->GetCount();
  for (LONG i = 0; i < count; ++i)
    if (Impl(kept->GetItem(i))->Changed()) return nullptr;
  if (IFrameSets* spare = slot.spare) {
    // The spare is free when only the slot holds the set, the set is unchanged, and each entry has
    // exactly two holders, the kept set and the spare. A third holder is a caller who still uses
    // the entry.
    bool free = ReferenceCount(spare) == 1 && !static_cast<CFrameSets*>(spare)->Changed();
    for (LONG i = 0; free && i < count; ++i) free = Impl(kept->GetItem(i))->HeldOnlyBy(2);
    if (free) {
      spare->AddRef();
      return spare;
    }
    std::exchange(slot.spare, nullptr)->Release();
  }
  IFrameSets* answer = CopyResult(kept, true);
  if (answer == nullptr) return nullptr;
  // The answer becomes the spare only if it shares all its entries with the kept set. Where a
  // caller still held one, CopyResult made a copy, and the two-holder test above would not apply
  // to it.
  bool own = true;
  for (LONG i = 0; own && i < count; ++i) own = answer->GetItem(i) == kept->GetItem(i);
  if (own) {
    static_cast<CFrameSets*>(answer)->Settle();
    answer->AddRef();
    slot.spare = answer;
  }
  return answer;
}

// Tries the word as given, then its case variants, then each meta frame's uninflected candidates.
// An exact lookup stops at the first hit and skips the uninflecting; otherwise the hits of all
// steps are collected in one set.
IFrameSets* CDicObject::LookupUncached(const CStr& word, const CStr& written, LONG exact) {
  IFrameSets* result = nullptr;
  CStr shown = written != word ? written : CStr();
  LookupKey(word, shown, 1, -1, -1, -1, exact, &result);
  if (exact != 0 && result != nullptr) return result;
  using Convert = int (CStr::*)();
  static constexpr Convert kVariants[3] = {&CStr::MakeUpper, &CStr::MakeLower, &CStr::MakeCapitalised};
  for (Convert convert : kVariants) {
    CStr variant = word;
    (variant.*convert)();
    // "MAY" is also looked up as "may" and "May". "May" leads only to "may", because "MAY" would
    // raise letters and the capitalised form is the word itself.
    if (variant == word || RaisesLetters(word, variant)) continue;
    CStr variantShown = shown;
    (variantShown.*convert)();
    LookupKey(variant, variantShown, 1, -1, -1, -1, exact, &result);
    if (exact != 0 && result != nullptr) return result;
  }
  // Phrases are not uninflected: a word with a blank is found only as written or in a case
  // variant.
  if (exact != 0 || word.Find(' ') >= 0) return result;
  CStr writtenText = written.IsEmpty() ? word : written;
  CStrs candidates;
  // LookupKey compares m with the meta frame's own index, so positions in metaFrames must agree
  // with GetIndex.
  for (short m = 0; m < metaFrames.GetCount(); ++m) {
    IMetaFrame* meta = metaFrames.GetItem(m);
    candidates.Clear();
    if (meta->Uninflect(word, &candidates) == 0) continue;
    for (int c = 0; c < candidates.Count(); ++c) {
      const CStr& candidate = candidates[c];
      // Uninflect packs two numbers into each candidate: the inflection in the high part and the
      // rule in the low part.
      short inflection = candidates.GetHigh(c), rule = candidates.GetLow(c);
      CStr form = writtenText;
      // LookupKey compares spellings exactly, so the written form takes the candidate's case
      // class; otherwise a capital at the start of a sentence would hide the match.
      form.SetCaseClass(candidate.CaseClass());
      LookupKey(candidate, form, 1, rule, inflection, m, 0, &result);
      for (Convert convert : kVariants) {
        CStr variant = candidate;
        (variant.*convert)();
        if (variant == candidate || RaisesLetters(candidate, variant)) continue;
        CStr variantForm = writtenText;
        variantForm.SetCaseClass(variant.CaseClass());
        LookupKey(variant, variantForm, 1, rule, inflection, m, 0, &result);
      }
    }
  }
  return result;
}

// Marks each head word with the lengths of the phrases that begin with it. A head that has no
// entry gets one without a text, so that the flags have a place to stand.
HRESULT CDicObject::RebuildFlags() {
  CDicFile* file = Top();
  if (file == nullptr) return NV_E_NOTOPEN;
  if (file->GetMode() == CDicFile::kReadOnly) return NV_E_READONLY;
  // All flags are cleared first because bits are only added below; those of deleted phrases would
  // otherwise remain.
  for (int k = 0; k < file->Count(); ++k) file->SetFlags(k, 0);
  for (int k = 0; k < file->Count(); ++k) {
    CStr key = file->GetKeyAt(k);
    int blanks = key.Count(' ');
    if (blanks == 0) continue;
    // One blank sets bit 0, two blanks set bit 1. The remainder keeps the shift below 32, so 33
    // blanks use bit 0 again.
    DWORD bit = DWORD(1) << ((blanks - 1) % 32);
    // UpTo includes the given position: in "take off" the blank is at 4, and UpTo(3) gives "take".
    CStr head = key.UpTo(key.Find(' ') - 1);
    if (head.IsEmpty()) continue;
    IFrameSets* found = Lookup(head, head, 1);
    if (found != nullptr) {
      for (LONG i = 0; i < found->GetCount(); ++i) {
        LONG at = found->GetItem(i)->GetIndex();
        // Only entries of this file carry its flags.
        if (at < 0 || at >= file->Count() || file->GetKeyAt(at) != found->GetItem(i)->GetKey()) continue;
        file->SetFlags(at, file->GetFlags(at) | bit);
      }
      found->Release();
      continue;
    }
    int at = -1;
    HRESULT hr = file->Insert(&at, head, CStr());
    if (FAILED(hr)) return hr;
    if (at < 0) at = file->FindIndex(head.Text());
    // A head inserted at or before the phrase moves it up by one. With the phrase at 4 and the
    // head put at 4, the phrase is now at 5; k follows it, and the loop goes on at 6 instead of
    // visiting it twice.
    if (at <= k) ++k;
    file->SetFlags(at, bit);
  }
  return S_OK;
}

// Searches the key again, because storing links may have inserted or deleted entries and so moved
// this one. The index is -1 when the key is absent.
void CDicObject::RefreshIndex(IFrameSet* entry) {
  CDicFile* file = Top();
  Impl(entry)->SetIndex(file != nullptr ? file->FindIndex(entry->GetKey().Text()) : -1);
}

// Stores an entry without touching any links. The index is trusted only if the same key stands
// there; otherwise the key is searched. An entry left with nothing in it is deleted from the file.
HRESULT CDicObject::Rewrite(CFrameSet* entry) {
  CDicFile* file = Top();
  LONG at = entry->GetIndex();
  if (at < 0 || at >= file->Count() || file->GetKeyAt(at) != entry->GetKey()) {
    at = file->FindIndex(entry->GetKey().Text());
    if (at < 0) return NV_E_NOTFOUND;
  }
  if (entry->IsEmpty()) return file->Delete(at);
  return file->Replace(at, entry->WriteText());
}

// Writes the entry, parses that text and writes it again; the two texts must be equal.
bool CDicObject::ReadsBackTheSame(CFrameSet* entry) {
  const CStr text = entry->WriteText();
  CFrameSet* copy = ReadEntry(entry->GetKey(), -1, text);
  if (copy == nullptr) return false;
  const bool same = copy->WriteText() == text;
  copy->Release();
  return same;
}

// The index decides the case. If it names the same key, the text is replaced; if it names another
// key, the entry was renamed; if it is negative, the entry is new. Entries are stored before their
// links, because saving a link in the opposite object can lead back here, and finding the
// translation already present ends that round.
HRESULT CDicObject::SaveEntry(IFrameSet* item) {
  if (mode == 0) return NV_E_NOTOPEN;
  if (item == nullptr) return E_POINTER;
  ForgetEntries();
  CDicFile* file = Top();
  CFrameSet* entry = Impl(item);
  CStr key = entry->GetKey();
  if (key.IsEmpty()) return NV_E_EMPTYKEY;
  // An entry whose text the reader would take apart otherwise (a link with an
  // unmatched bracket swallows the key behind it) would be lost at the next
  // read: it is refused before anything is stored.
  try {
    if (!ReadsBackTheSame(entry)) return E_INVALIDARG;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  LONG i = entry->GetIndex();
  HRESULT hr;
  try {
    if (i >= 0 && i < file->Count() && file->GetKeyAt(i) == key) {
      // Read before Replace overwrites the text, since UpdateLinks needs the former forms and
      // translations for comparison.
      IFrameSet* old = ReadEntryAt(i);
      hr = file->Replace(i, entry->WriteText());
      if (SUCCEEDED(hr)) {
        if (old != nullptr)
          UpdateLinks(old, entry);
        else
          AddLinks(entry);
      }
      if (old != nullptr) old->Release();
    } else if (i >= 0) {
      // Renaming inserts the new entry before deleting the old one, so a failed insertion leaves
      // the old one in place. The old key is noted now because the insertion can move positions.
      CStr oldKey = file->GetKeyAt(i);
      int at = -1;
      hr = file->Insert(&at, key, entry->WriteText());
      if (FAILED(hr)) return hr;
      AddLinks(entry);
      if (!oldKey.IsEmpty()) {
        // Fetched by key, not by i, which may name another entry by now.
        if (IFrameSet* old = GetEntry(oldKey, nullptr)) {
          hr = DeleteEntry(old);
          old->Release();
        }
      }
    } else {
      int at = -1;
      hr = file->Insert(&at, key, entry->WriteText());
      if (FAILED(hr)) return hr;
      AddLinks(entry);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (const CStr::eOutOfMemory&) {
    hr = E_OUTOFMEMORY;
  }
  RefreshIndex(entry);
  return hr;
}

// Removes the entry's own frames, but keeps what other entries rely on. An entry that was never
// stored, or is no longer found, counts as deleted. Past the argument checks, the index is -1 on
// return.
HRESULT CDicObject::DeleteEntry(IFrameSet* item) {
  if (mode == 0) return NV_E_NOTOPEN;
  if (item == nullptr) return E_POINTER;
  ForgetEntries();
  CFrameSet* entry = Impl(item);
  LONG i = entry->GetIndex();
  if (i < 0) {
    entry->SetIndex(-1);
    return S_OK;
  }
  CDicFile* file = Top();
  // An index that no longer names this key (another file's, or a stale one) is
  // searched anew rather than deleting whatever stands there.
  if (i >= file->Count() || file->GetKeyAt(i) != entry->GetKey()) i = file->FindIndex(entry->GetKey().Text());
  if (i < 0) {
    entry->SetIndex(-1);
    return S_OK;
  }
  // Read twice because one copy loses its frames while the other must keep them for RemoveLinks.
  IFrameSet* stripped = ReadEntryAt(i);
  IFrameSet* stored = ReadEntryAt(i);
  HRESULT hr;
  if (stripped == nullptr || stored == nullptr) {
    // A stored text that cannot be read has no links to follow.
    hr = file->Delete(i);
  } else {
    Impl(stripped)->ClearFrames();
    // If "saw" has a frame of its own and a link to "see", only the frame goes: the text is
    // replaced and "saw" still leads to "see". With nothing left, the entry is deleted.
    hr = Impl(stripped)->IsEmpty() ? file->Delete(i) : file->Replace(i, Impl(stripped)->WriteText());
    if (SUCCEEDED(hr)) RemoveLinks(stored);
  }
  if (stripped != nullptr) stripped->Release();
  if (stored != nullptr) stored->Release();
  entry->SetIndex(-1);
  return hr;
}

// Makes the entry of an inflected form point to its key, creating that entry if needed. A form
// equal to the key needs no link, as it would point to itself.
HRESULT CDicObject::AddFormLink(const CStr& key, const CStr& form) {
  if (form.IsEmpty() || form == key) return S_OK;
  CDicFile* file = Top();
  LONG at = -1;
  IFrameSet* found = GetEntry(form, &at);
  if (found == nullptr) {
    Held<IFrameSet> fresh(NewFrameSet());
    CStr stored = fresh.p->SetKey(form, 1);
    Impl(fresh.p)->AddLink(key);
    int index = -1;
    return file->Insert(&index, stored, Impl(fresh.p)->WriteText());
  }
  Held<IFrameSet> entry(found);
  // A result of 0 means nothing was added, so the file need not be written.
  if (Impl(found)->AddLink(key) == 0) return S_OK;
  if (at < 0 || at >= file->Count() || file->GetKeyAt(at) != found->GetKey()) {
    // The form's entry lies in a file below the edited one: the edited file gets its own.
    int index = -1;
    return file->Insert(&index, found->GetKey(), Impl(found)->WriteText());
  }
  return file->Replace(at, Impl(found)->WriteText());
}

// Looks only in the edited file, since an entry from another file could not be rewritten there. A
// missing or unreadable entry, or one without the link, counts as done. Rewrite deletes an entry
// that consisted of this link alone.
HRESULT CDicObject::RemoveFormLink(const CStr& key, const CStr& form) {
  if (form.IsEmpty()) return S_OK;
  CDicFile* file = Top();
  LONG at = file->FindIndex(form.Text());
  if (at < 0) return S_OK;
  IFrameSet* found = ReadEntryAt(at);
  if (found == nullptr) return S_OK;
  Held<IFrameSet> entry(found);
  if (Impl(found)->RemoveLink(key) == 0) return S_OK;
  return Rewrite(Impl(found));
}

// Enters the key as a translation of the text in the opposite direction's dictionary, under the
// meta frame of the same name. Without an open opposite object there is nothing to do, and that is
// a success.
HRESULT CDicObject::AddTranslationLink(const CStr& key, const CStr& text, const CStr& metaName) {
  if (other == nullptr || other->mode == 0 || text.IsEmpty()) return S_OK;
  // The other language has no word class of that name: nothing to link to.
  IMetaFrame* meta = other->metaFrames.FindByName(metaName);
  if (meta == nullptr) return S_OK;
  IFrameSet* found = other->GetEntry(text, nullptr);
  if (found == nullptr) {
    Held<IFrameSet> fresh(other->NewFrameSet());
    CStr stored = fresh.p->SetKey(text, 1);
    IFrame* frame = fresh.p->AddFrame();
    frame->SetMetaFrame(meta);
    frame->AddTranslation()->SetText(key);
    int index = -1;
    return other->Top()->Insert(&index, stored, Impl(fresh.p)->WriteText());
  }
  Held<IFrameSet> entry(found);
  ITranslation* present = nullptr;
  IFrame* frame = found->FindTranslation(metaName, &present, key);
  // Also ends the round between the two directions when each object names the other as its
  // opposite.
  if (present != nullptr) return S_OK;
  if (frame == nullptr) {
    frame = found->AddFrame();
    frame->SetMetaFrame(meta);
  }
  frame->AddTranslation()->SetText(key);
  // An entry of a lower file of the stack is saved as a new entry of the edited one.
  LONG at = found->GetIndex();
  CDicFile* top = other->Top();
  // With the index kept, SaveEntry would take this for a renaming and delete the entry whose key
  // stands at that position.
  if (at >= 0 && (at >= top->Count() || top->GetKeyAt(at) != found->GetKey())) Impl(found)->SetIndex(-1);
  return other->SaveEntry(found);
}

// Undoes AddTranslationLink, but only in the opposite object's edited file. Nothing found to
// remove counts as success.
HRESULT CDicObject::RemoveTranslationLink(const CStr& key, const CStr& metaName, const CStr& text) {
  if (other == nullptr || other->mode == 0 || text.IsEmpty()) return S_OK;
  CDicFile* top = other->Top();
  LONG at = top->FindIndex(text.Text());
  if (at < 0) return S_OK;
  IFrameSet* found = other->ReadEntryAt(at);
  if (found == nullptr) return S_OK;
  Held<IFrameSet> entry(found);
  bool removed = false;
  // Several frames may share the name and hold the same translation. Each round removes one, and a
  // frame left without translations goes with it, until none is found.
  for (;;) {
    ITranslation* present = nullptr;
    IFrame* frame = found->FindTranslation(metaName, &present, key);
    if (present == nullptr) break;
    frame->RemoveTranslationByText(key);
    if (frame->GetTranslationCount() == 0) frame->RemoveFromSet();
    removed = true;
  }
  if (!removed) return S_OK;
  // Rewrite is used instead of SaveEntry because it updates no links, so the removal does not come
  // back to this object.
  return other->Rewrite(Impl(found));
}

// Links all stored forms first, then all translations. The first failure ends the work, and links
// made up to then remain.
HRESULT CDicObject::AddLinks(IFrameSet* entry) {
  CStr key = entry->GetKey();
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    CFrame* frame = Impl(entry->GetFrame(f));
    for (int s = 0; s < frame->GetStoredFormCount(); ++s) {
      HRESULT hr = AddFormLink(key, frame->GetStoredForm(s));
      if (FAILED(hr)) return hr;
    }
  }
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    IFrame* frame = entry->GetFrame(f);
    CStr metaName = MetaName(frame);
    for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
      HRESULT hr = AddTranslationLink(key, frame->GetTranslation(t)->GetText(), metaName);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// The counterpart of AddLinks, in the same order. It must get an entry that still has its frames,
// because the links are found by walking them.
HRESULT CDicObject::RemoveLinks(IFrameSet* entry) {
  CStr key = entry->GetKey();
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    CFrame* frame = Impl(entry->GetFrame(f));
    for (int s = 0; s < frame->GetStoredFormCount(); ++s) {
      HRESULT hr = RemoveFormLink(key, frame->GetStoredForm(s));
      if (FAILED(hr)) return hr;
    }
  }
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    IFrame* frame = entry->GetFrame(f);
    CStr metaName = MetaName(frame);
    for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
      HRESULT hr = RemoveTranslationLink(key, metaName, frame->GetTranslation(t)->GetText());
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

namespace {
// Looks through all frames, so a form that merely moved from one frame to another still counts as
// present.
bool HasStoredForm(IFrameSet* entry, const CStr& form) {
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    CFrame* frame = Impl(entry->GetFrame(f));
    for (int s = 0; s < frame->GetStoredFormCount(); ++s)
      if (frame->GetStoredForm(s) == form) return true;
  }
  return false;
}

// The meta frame's name must match too: a translation moved from one word class to another counts
// as gone from the first.
bool HoldsTranslation(IFrameSet* entry, const CStr& metaName, const CStr& text) {
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    IFrame* frame = entry->GetFrame(f);
    if (MetaName(frame) == metaName && frame->FindTranslation(text) != nullptr) return true;
  }
  return false;
}
}  // namespace

// Changes only the links that differ between two states of the same key. With old forms a and b
// and new forms b and c, the link at a is removed, the one at c is added, and b is left alone.
// Translations are then treated the same way, removals before additions.
HRESULT CDicObject::UpdateLinks(IFrameSet* old, IFrameSet* entry) {
  CStr key = entry->GetKey();
  for (LONG f = 0; f < old->GetFrameCount(); ++f) {
    CFrame* frame = Impl(old->GetFrame(f));
    for (int s = 0; s < frame->GetStoredFormCount(); ++s) {
      CStr form = frame->GetStoredForm(s);
      if (HasStoredForm(entry, form)) continue;
      HRESULT hr = RemoveFormLink(key, form);
      if (FAILED(hr)) return hr;
    }
  }
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    CFrame* frame = Impl(entry->GetFrame(f));
    for (int s = 0; s < frame->GetStoredFormCount(); ++s) {
      CStr form = frame->GetStoredForm(s);
      if (form.IsEmpty() || HasStoredForm(old, form)) continue;
      HRESULT hr = AddFormLink(key, form);
      if (FAILED(hr)) return hr;
    }
  }
  for (LONG f = 0; f < old->GetFrameCount(); ++f) {
    IFrame* frame = old->GetFrame(f);
    CStr metaName = MetaName(frame);
    for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
      CStr text = frame->GetTranslation(t)->GetText();
      if (HoldsTranslation(entry, metaName, text)) continue;
      HRESULT hr = RemoveTranslationLink(key, metaName, text);
      if (FAILED(hr)) return hr;
    }
  }
  for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
    IFrame* frame = entry->GetFrame(f);
    CStr metaName = MetaName(frame);
    // This is a single frame. If the translation stood in another frame of that name,
    // AddTranslationLink is called anyway and changes nothing where the link exists.
    IFrame* before = old->FindFrameByMetaName(metaName);
    for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
      CStr text = frame->GetTranslation(t)->GetText();
      if (before != nullptr && before->FindTranslation(text) != nullptr) continue;
      HRESULT hr = AddTranslationLink(key, text, metaName);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}
