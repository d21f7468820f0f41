#pragma once
// One translation direction of an open dictionary: the source language's meta
// frames and a stack of dictionary files (user dictionaries first, the system
// dictionary last), with word lookup and the saving of edited entries.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/Dic.h"
#include "dictionary/DicFile.h"
#include "dictionary/MetaFrame.h"

class CFrameSet;

class CDicObject {
 public:
  CDicObject();
  ~CDicObject();
  CDicObject(const CDicObject&) = delete;
  CDicObject& operator=(const CDicObject&) = delete;

  HRESULT Open(BYTE sourceLanguage, BYTE targetLanguage, DicFileInfo* info, BYTE openMode, const char* name,
               CDicObject* opposite);
  HRESULT AddUserDictionary(const CStr& name, DicFileInfo* info);
  HRESULT RemoveUserDictionary(const CStr& name);
  HRESULT Close();
  HRESULT Save(DicFileInfo* info);

  LONG GetEntryCount() const;
  CStr GetKeyAt(LONG index) const;
  IFrameSet* ReadEntryAt(LONG index);
  IFrameSet* GetEntry(const CStr& key, LONG* index);
  IFrameSet* NewFrameSet();
  IFrameSets* NewFrameSets();
  IMetaFrames* GetMetaFrames() { return &metaFrames; }
  IFrameSets* Lookup(const CStr& word, const CStr& written, LONG exact);
  HRESULT SaveEntry(IFrameSet* entry);
  HRESULT DeleteEntry(IFrameSet* entry);

  BYTE GetMode() const { return mode; }
  BYTE GetSource() const { return source; }
  BYTE GetTarget() const { return target; }
  int FileCount() const { return static_cast<int>(files.size()); }
  CDicFile* File(int i) const { return files[static_cast<std::size_t>(i)].get(); }
  // The path of file 0 as opened (the edited file in modes 1 and 3).
  CStr TopPath() const { return topPath; }
  // Removes file 0 again (undoing an AddUserDictionary).
  void DropFirstFile();
  HRESULT RebuildFlags();

 private:
  IFrameSets* LookupUncached(const CStr& word, const CStr& written, LONG exact);
  // A fresh result equal to `kept`; null when it cannot be copied. With `share`
  // (`kept` a kept answer) an entry nothing else refers to is handed out as it
  // is instead of copied: nothing changes a kept answer but its holders, and a
  // changed one is not handed out again.
  IFrameSets* CopyResult(IFrameSets* kept, bool share);
  void LookupKey(const CStr& key, const CStr& written, LONG follow, short rule, short inflection, LONG metaIndex,
                 LONG exact, IFrameSets** result);
  CFrameSet* ReadEntry(const CStr& key, LONG at, const CStr& text);
  // ReadEntry of a read-only file, through the entries shared across directions.
  CFrameSet* ReadShared(const CDicFile& file, const CStr& key, LONG at, const CStr& text);
  // The entry's text, read back as the dictionary reads stored entries, gives
  // the same text.
  bool ReadsBackTheSame(CFrameSet* entry);
  void RefreshIndex(IFrameSet* entry);
  HRESULT AddLinks(IFrameSet* entry);
  HRESULT UpdateLinks(IFrameSet* old, IFrameSet* entry);
  HRESULT RemoveLinks(IFrameSet* entry);
  HRESULT AddFormLink(const CStr& key, const CStr& form);
  HRESULT RemoveFormLink(const CStr& key, const CStr& form);
  HRESULT AddTranslationLink(const CStr& key, const CStr& text, const CStr& metaName);
  HRESULT RemoveTranslationLink(const CStr& key, const CStr& metaName, const CStr& text);
  HRESULT Rewrite(CFrameSet* entry);
  CDicFile* Top() const { return files.empty() ? nullptr : files.front().get(); }
  void ForgetEntries();
  void ForgetLookups();

  // What GetEntry found for a key in the read-only stack (mode 2), kept until
  // the stack changes: a lookup hands out a copy instead of reading the entry
  // text again. `entry` null: no file has the key.
  struct SReadEntry {
    CFrameSet* entry;  // one reference held
    LONG at;
    // The last copy handed out, given out again while no one holds it and its
    // holder changed no more than its base inflections (a target word's entry
    // is read sentence after sentence); one reference held, or null.
    CFrameSet* spare = nullptr;
  };
  // A copy of a kept entry for one more caller.
  static CFrameSet* HandOut(SReadEntry& read);
  static constexpr std::size_t kMaxReadEntries = 50000;
  std::unordered_map<std::string, SReadEntry> readEntries;
  // What Lookup answered for a word (with its written form and exactness) in the
  // read-only stack, kept like readEntries: a page repeats its words, and
  // un-inflecting and trying case variants again costs more than a copy. An
  // answer is kept when its word comes again, so words met once (most of a short
  // call's) cost no copy and no memory. Results holding an entry that cannot be
  // copied are not kept.
  struct SLookup {
    IFrameSets* kept;  // one reference held; null: nothing found, or not kept yet
    bool seenOnce;     // found once, not kept
    // The last answer made of kept's own entries, handed out again while no one
    // holds or changed it (most words are read and let go sentence by
    // sentence); one reference held, or null.
    IFrameSets* spare = nullptr;
  };
  // A kept answer for one more caller; null when a holder changed it.
  IFrameSets* HandOut(SLookup& slot);
  static void Drop(SLookup& slot);
  static constexpr std::size_t kMaxLookups = 4096;
  std::unordered_map<std::string, SLookup> lookups;
  std::string lookupKey;  // the key being looked up

  BYTE mode;
  BYTE source;
  BYTE target;
  CDicObject* other;
  CMetaFrames metaFrames;
  std::vector<std::unique_ptr<CDicFile>> files;
  CStr topPath;
};
