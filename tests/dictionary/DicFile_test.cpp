/*
 * Drives CDicFile through real files in a temporary folder: creating, editing, saving, loading,
 * sharing, locking, and saves that fail or are killed. Most tests build an expected map, write it
 * with SaveNew, open the file again and compare the two with ExpectSame. RawDic instead lays out
 * bytes directly, to reach older layouts and damage behind a good checksum. The load failure
 * pause, the image counters and the nvhooks failures sit outside the CDicFile objects, so the
 * order in which a test arms a hook, opens, closes and counts matters.
 */
#include "dictionary/DicFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/DicConstants.h"
#include "dictionary/DicScramble.h"
#include "dictionary/SafeSave.h"
#include "include/Crc32.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/testhooks.h"
#include "tests/support/Forked.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using nvtest::ReadFile;
using nvtest::TempDir;
using nvtest::WriteFile;

// Facility 7 HRESULTs carry a Win32 error in the low word: 0x570 is 1392, a corrupt file, and 0x56
// is 86, an invalid password.
constexpr HRESULT kCorrupt = static_cast<HRESULT>(0x80070570);
constexpr HRESULT kBadPassword = static_cast<HRESULT>(0x80070056);

// Expected content of one entry. The map that holds these compares std::string keys as unsigned
// bytes, the same order the store keeps, so the n-th map element must sit at index n in the file.
struct Entry {
  std::string text;
  DWORD flags;
};
using Entries = std::map<std::string, Entry>;

// Caller buffers for the header texts, as the dictionary's users hold them.
struct Info {
  char t1[100] = {}, t2[100] = {}, t3[100] = {};
  SYSTEMTIME stamp = {};
  // The pointers lead to this object's own arrays and stamp, so an Info has to be used where it
  // was built; a copy would still point into the original.
  DicFileInfo info{t1, t2, t3, nullptr, &stamp};
  explicit Info(const char* password = nullptr) { info.password = password; }
};

// Builds n distinct entries that are the same on every run for a given seed. A repeated key
// overwrites its map slot and leaves the size unchanged, which is why the loop tests the size and
// does not count rounds.
Entries MakeEntries(int n, unsigned seed) {
  std::mt19937 random(seed);
  Entries entries;
  while (static_cast<int>(entries.size()) < n) {
    std::string key;
    int length = 1 + random() % 12;
    // The byte range is 0x20 to 0xFE (0x20 + 222), so a key can't contain the terminator that ends
    // it in the pool, and the length of 1 to 12 keeps it from being empty.
    for (int i = 0; i < length; ++i) key += static_cast<char>(0x20 + random() % 0xDF);  // includes bytes >= 0x80
    std::string text = "(," + key + ",(n,,,(t" + std::to_string(random() % 100000) + ",)))";
    // About one text in seven is empty, so that round trips also cover an entry whose text is just
    // a terminator.
    if (random() % 7 == 0) text.clear();
    entries[key] = Entry{text, static_cast<DWORD>(random())};
  }
  return entries;
}

// Insert reports the position it chose through at, and the flags are then set there. A failed
// ASSERT leaves this helper alone, not the test that called it.
void Fill(CDicFile& file, const Entries& entries) {
  for (const auto& [key, entry] : entries) {
    int at = -1;
    ASSERT_EQ(file.Insert(&at, key.c_str(), entry.text.c_str()), S_OK);
    file.SetFlags(at, entry.flags);
  }
}

// Looks up each entry twice, since Find works in two ways: with a position in at it fills in the
// key, and with at set to -1 it searches for the given key and reports the position. Both must
// agree with the map order.
void ExpectSame(const CDicFile& file, const Entries& entries) {
  ASSERT_EQ(file.Count(), static_cast<int>(entries.size()));
  int i = 0;
  for (const auto& [key, entry] : entries) {
    int at = i;
    CStr k, text;
    DWORD flags = 0;
    ASSERT_EQ(file.Find(&at, k, &flags, text), S_OK);
    EXPECT_EQ(std::string(k.Text()), key);
    EXPECT_EQ(std::string(text.Text()), entry.text);
    EXPECT_EQ(flags, entry.flags);
    at = -1;
    CStr search(key.c_str()), found;
    ASSERT_EQ(file.Find(&at, search, &flags, found), S_OK);
    EXPECT_EQ(at, i);
    EXPECT_EQ(file.GetKeyFlags(key.c_str()), entry.flags);
    ++i;
  }
}

// Creates, fills, saves and closes a dictionary, and returns the result of the save. A failed Open
// comes back at once, which lets a test check the refusal to create over an existing file.
HRESULT SaveNew(const std::string& path, const Entries& entries, const char* password = nullptr,
                const char* text1 = "one") {
  CDicFile file;
  HRESULT hr = file.Open(path.c_str(), "d", nullptr, CDicFile::kCreated);
  if (FAILED(hr)) return hr;
  Fill(file, entries);
  Info info(password);
  std::strcpy(info.t1, text1);
  std::strcpy(info.t2, "two");
  std::strcpy(info.t3, "three");
  // SYSTEMTIME puts the day of the week third, so this reads year, month 12, weekday 4, day 17,
  // then the time.
  info.stamp = SYSTEMTIME{2026, 12, 4, 17, 1, 2, 3, 456};
  hr = file.Save(&info.info);
  file.Close();
  return hr;
}

// Returns just the result of an open. The dictionary is a local and gives up the file on return,
// so editing opens can follow one another without a sharing error.
HRESULT OpenOnce(const std::string& path, BYTE mode, const char* password = nullptr) {
  CDicFile file;
  Info info(password);
  return file.Open(path.c_str(), "d", &info.info, mode);
}

// A dictionary file built byte by byte, for layouts the store does not write and
// for damage that still carries a good CRC.
struct RawDic {
  // index holds the pool offset of each key, flags runs parallel to it, and the pool holds key,
  // terminator, text, terminator. count is kept apart from the vector sizes, so a case can make it
  // lie.
  std::vector<DWORD> index;
  std::vector<DWORD> flags;
  std::string pool;
  DWORD count = 0;
  WORD version = nvdic::kDicVersion;
  bool oldLayout = false;
  bool overrideOffsets = false;
  DWORD offsets[3] = {};

  // Lays the entries out in the order given, without sorting, so callers pass keys in order. For
  // a/1, b/2, c/3 each entry takes 4 bytes: the index is 0, 4, 8 and the pool 12 bytes long.
  static RawDic Of(const std::vector<std::pair<std::string, std::string>>& entries) {
    RawDic raw;
    for (const auto& [key, text] : entries) {
      raw.index.push_back(static_cast<DWORD>(raw.pool.size()));
      raw.flags.push_back(0);
      raw.pool += key + '\0' + text + '\0';
    }
    raw.count = static_cast<DWORD>(entries.size());
    return raw;
  }

  // Turns the fields into file bytes in either layout. Damage made to the fields beforehand is
  // scrambled and checksummed like good data, so a refusal has to come from the checks on the
  // tables themselves.
  std::string Bytes() const {
    std::string tables;
    auto put32 = [](std::string& s, DWORD v) {
      for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    };
    std::string index32, flags32;
    for (DWORD v : index) put32(index32, v);
    for (DWORD v : flags) put32(flags32, v);
    const int headerSize = oldLayout ? nvdic::kDicOldHeaderSize : nvdic::kDicHeaderSize;
    // The tables follow the header without gaps. With the 380-byte header and three entries the
    // index is at 380, the flags at 392 and the pool at 404. An override changes just the offsets
    // recorded, not where the tables are put.
    DWORD idx = headerSize, flg = headerSize + index32.size(), pl = headerSize + index32.size() + flags32.size();
    if (overrideOffsets) idx = offsets[0], flg = offsets[1], pl = offsets[2];
    std::string header(headerSize, '\0');
    auto at32 = [&](std::string& s, int pos, DWORD v) {
      for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>(v >> (8 * i));
    };
    std::uint8_t key[nvdic::kDicKeySize];
    // A null password gives the key of an unprotected file, so the built files can also be opened
    // for editing without a password.
    DicMakeKey(nullptr, key);
    std::string body = index32 + flags32 + pool;
    // The old layout has no checksum, marker or version: count and offsets stand plainly at 120 to
    // 135, and the three tables are scrambled as one continuous run.
    if (oldLayout) {
      std::memcpy(header.data(), "old text", 8);
      at32(header, 120, count);
      at32(header, 124, idx);
      at32(header, 128, flg);
      at32(header, 132, pl);
      nvdic::StepScramble(reinterpret_cast<std::uint8_t*>(body.data()), body.size(), nvdic::kDicStepByte);
      return header + body;
    }
    // The first text starts at 4, after the checksum. Three texts of 100 bytes end at 303, so the
    // marker comes at 304 and the version at 306, both low byte first.
    std::memcpy(header.data() + 4, "raw", 3);
    header[304] = static_cast<char>(0xFE), header[305] = static_cast<char>(0xFF);
    header[306] = static_cast<char>(version & 0xFF), header[307] = static_cast<char>(version >> 8);
    std::string block(nvdic::kDicBlockSize, '\0');
    at32(block, 0, count);
    at32(block, 4, idx);
    at32(block, 8, flg);
    at32(block, 12, pl);
    std::memcpy(block.data() + 16, key, sizeof(key));
    // The block carries the key that unscrambles the tables, so it is scrambled with a constant
    // key that a loader has before it knows the other one.
    nvdic::KeyedScramble(reinterpret_cast<std::uint8_t*>(block.data()), block.size(), nvdic::kDicBlockKey);
    header.replace(nvdic::kDicBlockOffset, block.size(), block);
    // Takes its argument by value and leaves the plain table untouched. Each table is a run of its
    // own here, unlike the single run of the old layout.
    auto scramble = [&](std::string s) {
      if (version == nvdic::kDicVersionStepped)
        nvdic::StepScramble(reinterpret_cast<std::uint8_t*>(s.data()), s.size(), nvdic::kDicStepByte);
      else
        nvdic::KeyedScramble(reinterpret_cast<std::uint8_t*>(s.data()), s.size(), key);
      return s;
    };
    std::string file = header + scramble(index32) + scramble(flags32) + scramble(pool);
    // The checksum covers the scrambled bytes from offset 4 to the end, so it has to be computed
    // last, and its own four bytes are left out.
    unsigned crc = Crc32Update(reinterpret_cast<const unsigned char*>(file.data()) + 4,
                               static_cast<int>(file.size() - 4), 0xFFFFFFFFu);
    at32(file, 0, crc);
    return file;
  }
};

class DicFileTest : public ::testing::Test {
 protected:
  // A failed editing load normally waits two seconds. The damage tests make many such loads, so
  // the pause is off during a test and put back afterwards.
  void SetUp() override { nvdic::SetDicLoadFailurePause(0); }
  void TearDown() override { nvdic::SetDicLoadFailurePause(2000); }
  std::string Path(const char* name) const { return (dir.path() / name).string(); }
  TempDir dir;
};

TEST_F(DicFileTest, InsertKeepsKeysInUnsignedByteOrder) {
  CDicFile file;
  ASSERT_EQ(file.Open(Path("a.dic").c_str(), "a", nullptr, CDicFile::kCreated), S_OK);
  int at = -1;
  // Inserting b, a, c gives the positions 0, 0, 2: a goes in front of b, and c lands behind both.
  for (auto [key, expected] : {std::pair{"b", 0}, {"a", 0}, {"c", 2}}) {
    ASSERT_EQ(file.Insert(&at, key, "t"), S_OK);
    EXPECT_EQ(at, expected) << key;
  }
  // A key that is already there and an empty key are refused with different codes, and the checks
  // below depend on neither having added an entry.
  EXPECT_EQ(file.Insert(&at, "a", "again"), static_cast<HRESULT>(0x80040201));
  EXPECT_EQ(file.Insert(&at, "", "x"), static_cast<HRESULT>(0x8007000D));
  // As a signed char 0xE9 would be negative and sort before the letters. Compared unsigned it
  // follows 'z' (0x7A), which puts this key at 4 behind a, b, c and zebra.
  ASSERT_EQ(file.Insert(&at, "\xE9t\xE9", "summer"), S_OK);
  ASSERT_EQ(file.Insert(&at, "zebra", "z"), S_OK);
  EXPECT_EQ(file.FindIndex("\xE9t\xE9"), 4);  // after every key starting with 'z'
  EXPECT_EQ(std::string(file.GetKeyAt(3).Text()), "zebra");

  CStr key("zz"), text;
  DWORD flags = 7;
  // at must be -1 for a search by key. After a miss it holds the place where the key would go, so
  // it has to be set again before each further search.
  at = -1;
  EXPECT_EQ(file.Find(&at, key, &flags, text), static_cast<HRESULT>(0x80040202));
  EXPECT_EQ(at, 4);  // insertion point before the 0xE9 key
  key = "\xFF";
  at = -1;
  EXPECT_EQ(file.Find(&at, key, &flags, text), static_cast<HRESULT>(0x80040202));
  EXPECT_EQ(at, -1);  // beyond the last
  key = "0";
  at = -1;
  EXPECT_EQ(file.Find(&at, key, &flags, text), static_cast<HRESULT>(0x80040202));
  EXPECT_EQ(at, 0);
  // Five entries occupy 0 to 4, so 5 is the first position out of range. Find, Replace and Delete
  // answer with an error there, while GetKeyAt and GetFlags give an empty key and 0.
  at = 5;
  EXPECT_EQ(file.Find(&at, key, &flags, text), static_cast<HRESULT>(0x80040202));
  EXPECT_TRUE(file.GetKeyAt(5).IsEmpty());
  EXPECT_EQ(file.GetFlags(-1), 0u);
  EXPECT_EQ(file.Replace(5, "x"), static_cast<HRESULT>(0x80040202));
  EXPECT_EQ(file.Delete(-1), static_cast<HRESULT>(0x80040202));
}

TEST_F(DicFileTest, TablesGrowInLargeSteps) {
  CDicFile file;
  ASSERT_EQ(file.Open(Path("g.dic").c_str(), "g", nullptr, CDicFile::kCreated), S_OK);
  EXPECT_EQ(file.IndexCapacity(), 1024);
  EXPECT_EQ(file.PoolCapacity(), 0x100000u);
  int at;
  // Exactly 1024 entries fill the first step of the index. The capacity must still be 1024 after
  // the last of them and move with the next insert, not before.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(file.Insert(&at, CStr(i), "t"), S_OK);
  EXPECT_EQ(file.IndexCapacity(), 1024);
  ASSERT_EQ(file.Insert(&at, "1025th", "t"), S_OK);
  EXPECT_EQ(file.IndexCapacity(), 2048);
  // With its key and terminators a text of 0x100000 bytes can't fit the first step of the pool,
  // whatever is already in it, but the second step has room for all of it.
  std::string big(0x100000, 'x');
  ASSERT_EQ(file.Insert(&at, "big", big.c_str()), S_OK);
  EXPECT_EQ(file.PoolCapacity(), 0x200000u);
}

TEST_F(DicFileTest, RefusedGrowthLeavesTheTablesAsTheyWere) {
  CDicFile file;
  ASSERT_EQ(file.Open(Path("m.dic").c_str(), "m", nullptr, CDicFile::kCreated), S_OK);
  Entries entries;
  // 1024 entries use up the index, so the next insert has to grow it and will run into the
  // allocation that is made to fail.
  for (int i = 0; i < 1024; ++i) entries[std::to_string(100000 + i)] = Entry{"t", 0};
  Fill(file, entries);
  int at = -1;
  // These strings are made before the hook is armed, so that no allocation of theirs can take the
  // failure meant for the growing table.
  const CStr key("grow"), text("t"), big(std::string(0x100000, 'x').c_str());
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  EXPECT_THROW(file.Insert(&at, key, text), std::bad_alloc);
  ExpectSame(file, entries);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  // Replacing needs no new index slot, but the megabyte of text forces the pool to grow, which
  // covers the other table.
  EXPECT_THROW(file.Replace(0, big), std::bad_alloc);
  ExpectSame(file, entries);
  // The same insert now works: the hook failed one allocation and was used up, and the refused
  // attempts left nothing half done in the index.
  ASSERT_EQ(file.Insert(&at, "grow", "t"), S_OK);
  entries["grow"] = Entry{"t", 0};
  ExpectSame(file, entries);

  // A load that cannot have its tables fails cleanly.
  ASSERT_EQ(file.Save(nullptr), S_OK);
  ASSERT_EQ(file.Close(), S_OK);
  CDicFile editor;
  const CStr path(Path("m.dic").c_str()), name("m");
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  // Insert and Replace let bad_alloc through, while Open turns the failure into a result code. The
  // object must end up closed and the file released, since the same object then opens the same
  // path.
  EXPECT_EQ(editor.Open(path, name, nullptr, CDicFile::kEditing), E_OUTOFMEMORY);
  EXPECT_EQ(editor.GetMode(), CDicFile::kClosed);
  EXPECT_EQ(editor.Open(Path("m.dic").c_str(), "m", nullptr, CDicFile::kReadOnly), S_OK);
}

TEST_F(DicFileTest, ReplaceAndDeleteKeepEveryOtherEntry) {
  CDicFile file;
  ASSERT_EQ(file.Open(Path("r.dic").c_str(), "r", nullptr, CDicFile::kCreated), S_OK);
  Entries entries = MakeEntries(300, 3);
  Fill(file, entries);
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    // Rounds 0, 3, and so on to 198 delete, 67 in all, leaving 233 of the 300 entries. The other
    // rounds write texts of 0 to 39 characters, so entries shrink as well as grow and the ones
    // around them must survive the move.
    auto it = entries.begin();
    std::advance(it, random() % entries.size());
    // The position is looked up anew in each round, because a delete shifts the entries behind it.
    int at = file.FindIndex(it->first.c_str());
    ASSERT_GE(at, 0);
    if (round % 3 == 0) {
      ASSERT_EQ(file.Delete(at), S_OK);
      entries.erase(it);
    } else {
      std::string text(random() % 40, static_cast<char>('a' + round % 26));
      ASSERT_EQ(file.Replace(at, text.c_str()), S_OK);
      it->second.text = text;
    }
  }
  ExpectSame(file, entries);
}

TEST_F(DicFileTest, CreatedFileExistsOnlyOnceSaved) {
  std::string path = Path("new.dic");
  {
    CDicFile file;
    ASSERT_EQ(file.Open(path.c_str(), "new", nullptr, CDicFile::kCreated), S_OK);
    // Opening in created mode puts the file on disk at once, and a close without a save takes it
    // away again. A second close is an error, not a repeat of the first.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(file.Close(), S_OK);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(file.Close(), static_cast<HRESULT>(0x80040206));
  }
  ASSERT_EQ(SaveNew(path, MakeEntries(3, 1)), S_OK);
  EXPECT_TRUE(fs::exists(path));
  std::string empty = Path("empty.dic");
  ASSERT_EQ(SaveNew(empty, {}), S_OK);
  // Without entries nothing follows the header, so the file is exactly 380 bytes long, and it must
  // still load in both modes.
  EXPECT_EQ(fs::file_size(empty), 380u);
  EXPECT_EQ(OpenOnce(empty, CDicFile::kReadOnly), S_OK);
  EXPECT_EQ(OpenOnce(empty, CDicFile::kEditing), S_OK);
  EXPECT_EQ(SaveNew(path, {}), static_cast<HRESULT>(0x80070050));  // CREATE_NEW on an existing file
  // The refused creation must not remove the file it found there, although closing an unsaved new
  // dictionary does remove its own.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(OpenOnce(Path("missing.dic"), CDicFile::kReadOnly), static_cast<HRESULT>(0x80070002));

  CDicFile file;
  ASSERT_EQ(file.Open(path.c_str(), "d", nullptr, CDicFile::kReadOnly), S_OK);
  // An object that is already open refuses another Open, even for the same path and mode.
  EXPECT_EQ(file.Open(path.c_str(), "d", nullptr, CDicFile::kReadOnly), static_cast<HRESULT>(0x80040205));
  CDicFile other;
  EXPECT_EQ(other.Open(path.c_str(), "d", nullptr, 4), static_cast<HRESULT>(0x80040208));
  EXPECT_EQ(other.Open(path.c_str(), "d", nullptr, 0), static_cast<HRESULT>(0x80040208));
}

TEST_F(DicFileTest, SavedHeaderHasMarkerVersionAndCrc) {
  std::string path = Path("h.dic");
  ASSERT_EQ(SaveNew(path, MakeEntries(10, 2)), S_OK);
  std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 380u);
  // Goes through unsigned char because a plain char may be signed: byte 0xFE would widen to
  // 0xFFFFFFFE and spoil the values put together below.
  auto u8 = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  EXPECT_EQ(u8(304) | (u8(305) << 8), 0xFFFEu);
  EXPECT_EQ(u8(306) | (u8(307) << 8), 0x0201u);
  unsigned crc = u8(0) | (u8(1) << 8) | (u8(2) << 16) | (u8(3) << 24);
  EXPECT_EQ(crc, Crc32Update(reinterpret_cast<const unsigned char*>(bytes.data()) + 4,
                             static_cast<int>(bytes.size() - 4), 0xFFFFFFFFu));
  // The header text can be read directly at offset 4. The tables can't: the fragment searched for
  // next occurs in each non-empty text MakeEntries writes.
  EXPECT_EQ(std::string(bytes.data() + 4), "one");
  EXPECT_EQ(bytes.find("(n,,,("), std::string::npos);  // the tables are not stored in the clear
}

TEST_F(DicFileTest, ThousandsOfEntriesRoundTripInEveryMode) {
  std::string path = Path("big.dic");
  Entries entries = MakeEntries(5000, 11);
  {
    CDicFile file;
    ASSERT_EQ(file.Open(path.c_str(), "big", nullptr, CDicFile::kCreated), S_OK);
    Fill(file, entries);
    ExpectSame(file, entries);
    Info info;
    std::strcpy(info.t1, std::string(150, 'L').c_str() + 50);  // 100 characters: cut to 99
    std::strcpy(info.t2, "second");
    info.stamp = SYSTEMTIME{2026, 12, 4, 17, 0, 7, 8, 9};
    ASSERT_EQ(file.Save(&info.info), S_OK);
    EXPECT_EQ(file.Close(), S_OK);
  }
  // The two modes load differently, as readers share a cached image while an editor has tables it
  // may change, so both have to return the same content.
  for (BYTE mode : {CDicFile::kReadOnly, CDicFile::kEditing}) {
    CDicFile file;
    Info info;
    ASSERT_EQ(file.Open(path.c_str(), "big", &info.info, mode), S_OK) << int(mode);
    EXPECT_EQ(std::string(info.t1), std::string(99, 'L'));
    EXPECT_EQ(std::string(info.t2), "second");
    EXPECT_EQ(std::string(info.t3), "");
    EXPECT_EQ(info.stamp.wYear, 2026);
    EXPECT_EQ(info.stamp.wSecond, 8);
    EXPECT_EQ(info.stamp.wMilliseconds, 9);
    EXPECT_EQ(std::string(file.GetName().Text()), "big");
    ExpectSame(file, entries);
  }
}

TEST_F(DicFileTest, EditsSavedInEditingModeAreSeenByTheNextOpen) {
  std::string path = Path("e.dic");
  Entries entries = MakeEntries(2000, 21);
  ASSERT_EQ(SaveNew(path, entries), S_OK);

  // Opened before the editor and kept open through both saves, so it shows that a reader does not
  // block editing and that a save does not change what the reader sees.
  CDicFile reader;
  ASSERT_EQ(reader.Open(path.c_str(), "e", nullptr, CDicFile::kReadOnly), S_OK);
  {
    CDicFile editor;
    Info info;
    ASSERT_EQ(editor.Open(path.c_str(), "e", &info.info, CDicFile::kEditing), S_OK);
    int at;
    ASSERT_EQ(editor.Insert(&at, "added", "(,added)"), S_OK);
    editor.SetFlags(at, 42);
    ASSERT_EQ(editor.Delete(editor.FindIndex(entries.begin()->first.c_str())), S_OK);
    ASSERT_EQ(editor.Save(&info.info), S_OK);
    // A second save through the same editor works on the file the first one left.
    ASSERT_EQ(editor.Replace(editor.FindIndex("added"), "(,added,(v,,,))"), S_OK);
    ASSERT_EQ(editor.Save(&info.info), S_OK);
    EXPECT_EQ(editor.Close(), S_OK);
  }
  // Makes the same changes to the map: the first key in order is gone and the new entry has its
  // second text with the flags set before the first save.
  entries.erase(entries.begin());
  entries["added"] = Entry{"(,added,(v,,,))", 42};

  // The reader that was open keeps its image; the next open sees the save.
  EXPECT_EQ(reader.FindIndex("added"), -1);
  CDicFile next;
  ASSERT_EQ(next.Open(path.c_str(), "e", nullptr, CDicFile::kReadOnly), S_OK);
  ExpectSame(next, entries);
  // Two images exist now, the one the old reader still holds and the one of the saved file. Once
  // the reader closes, its image no longer matches the file on disk and is dropped rather than
  // kept for reuse.
  EXPECT_EQ(nvdic::DicCachedImages(), 2);
  reader.Close();
  EXPECT_EQ(nvdic::DicCachedImages(), 1);
}

TEST_F(DicFileTest, TwoReadersShareOneImage) {
  std::string path = Path("s.dic");
  Entries entries = MakeEntries(500, 31);
  ASSERT_EQ(SaveNew(path, entries), S_OK);
  // The counter runs on across tests, so only differences from this value mean anything.
  long reads = nvdic::DicImageReads();
  {
    CDicFile a, b;
    Info infoA, infoB;
    ASSERT_EQ(a.Open(path.c_str(), "s", &infoA.info, CDicFile::kReadOnly), S_OK);
    ASSERT_EQ(b.Open(path.c_str(), "s", &infoB.info, CDicFile::kReadOnly), S_OK);
    EXPECT_EQ(nvdic::DicImageReads(), reads + 1);
    EXPECT_EQ(nvdic::DicCachedImages(), 1);
    EXPECT_EQ(std::string(infoB.t2), "two");
    ExpectSame(b, entries);
    // The null position is no problem here, because the read-only mode refuses the insert.
    EXPECT_EQ(a.Insert(nullptr, "x", "y"), static_cast<HRESULT>(0x80040207));
    EXPECT_EQ(a.Replace(0, "y"), static_cast<HRESULT>(0x80040207));
    EXPECT_EQ(a.Delete(0), static_cast<HRESULT>(0x80040207));
    EXPECT_EQ(a.Save(&infoA.info), static_cast<HRESULT>(0x80040207));
    DWORD before = a.GetFlags(0);
    a.SetFlags(0, before + 1);  // ignored: the image is shared
    EXPECT_EQ(b.GetFlags(0), before);
    a.Close();
    EXPECT_EQ(nvdic::DicCachedImages(), 1);
  }
  // Unused, the image stays for the next reader while the file is unchanged.
  EXPECT_EQ(nvdic::DicCachedImages(), 1);
  {
    CDicFile again;
    ASSERT_EQ(again.Open(path.c_str(), "s", nullptr, CDicFile::kReadOnly), S_OK);
    ExpectSame(again, entries);
  }
  EXPECT_EQ(nvdic::DicImageReads(), reads + 1);

  // Readers on several threads at once still read a new file once.
  std::string other = Path("t.dic");
  ASSERT_EQ(SaveNew(other, entries), S_OK);
  reads = nvdic::DicImageReads();
  std::vector<std::thread> threads;
  // Each thread writes its own element of files and results, and both vectors keep their size, so
  // no lock is needed. The results are read after the joins.
  std::vector<CDicFile> files(8);
  std::vector<HRESULT> results(8, E_FAIL);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { results[i] = files[i].Open(other.c_str(), "t", nullptr, CDicFile::kReadOnly); });
  for (auto& t : threads) t.join();
  for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(nvdic::DicImageReads(), reads + 1);
  for (auto& f : files) f.Close();
  // Both files are unused but unchanged on disk, so the images of s.dic and t.dic stay. The next
  // count notices by itself that t.dic has been removed.
  EXPECT_EQ(nvdic::DicCachedImages(), 2);
  // A file gone from disk takes its unused image with it.
  std::filesystem::remove(other);
  EXPECT_EQ(nvdic::DicCachedImages(), 1);
}

TEST_F(DicFileTest, FileReplacedOnDiskIsReadAnew) {
  std::string path = Path("stale.dic");
  ASSERT_EQ(SaveNew(path, {{"old", Entry{"o", 1}}}), S_OK);
  CDicFile holder;
  ASSERT_EQ(holder.Open(path.c_str(), "s", nullptr, CDicFile::kReadOnly), S_OK);
  std::string other = Path("other.dic");
  ASSERT_EQ(SaveNew(other, {{"new", Entry{"n", 2}}}), S_OK);
  // The path stays the same while another file takes its place, so an image looked up by path
  // alone would give the old content. The holder must keep the old image all the same.
  fs::rename(other, path);
  CDicFile fresh;
  ASSERT_EQ(fresh.Open(path.c_str(), "s", nullptr, CDicFile::kReadOnly), S_OK);
  EXPECT_EQ(fresh.FindIndex("new"), 0);
  EXPECT_EQ(fresh.FindIndex("old"), -1);
  EXPECT_EQ(holder.FindIndex("old"), 0);
}

TEST_F(DicFileTest, AnyFlippedByteIsRefusedAsDamaged) {
  std::string path = Path("flip.dic");
  ASSERT_EQ(SaveNew(path, MakeEntries(12, 41)), S_OK);
  const std::string good = ReadFile(path);
  std::string damaged = Path("damaged.dic");
  // Flips bit i % 8 of byte i, one byte at a time, so the checksum, texts, marker, version, block
  // and tables are all covered. Every 37th file is also tried for editing.
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string bytes = good;
    bytes[i] = static_cast<char>(bytes[i] ^ (1 << (i % 8)));
    fs::remove(damaged);
    WriteFile(damaged, bytes);
    EXPECT_EQ(OpenOnce(damaged, CDicFile::kReadOnly), kCorrupt) << "byte " << i;
    if (i % 37 == 0) {
      EXPECT_EQ(OpenOnce(damaged, CDicFile::kEditing), kCorrupt) << "byte " << i;
    }
  }
  // A refused load must not leave an image behind that a later reader could be given.
  EXPECT_EQ(nvdic::DicCachedImages(), 0);
}

TEST_F(DicFileTest, TruncatedFilesAreRefused) {
  std::string path = Path("cut.dic");
  ASSERT_EQ(SaveNew(path, MakeEntries(12, 43)), S_OK);
  const std::string good = ReadFile(path);
  std::string cut = Path("cut2.dic");
  // Covers each length from the empty file to one byte short of the whole, including cuts inside
  // the header where the fields to check are themselves incomplete.
  for (std::size_t n = 0; n < good.size(); ++n) {
    fs::remove(cut);
    WriteFile(cut, good.substr(0, n));
    EXPECT_EQ(OpenOnce(cut, CDicFile::kReadOnly), kCorrupt) << n;
    if (n % 53 == 0) {
      EXPECT_EQ(OpenOnce(cut, CDicFile::kEditing), kCorrupt) << n;
    }
  }
}

TEST_F(DicFileTest, MalformedTablesWithAGoodChecksumAreRefused) {
  // Each case damages a fresh copy of a sound 416-byte file: header to 380, index to 392, flags to
  // 404, then 12 bytes of pool.
  auto base = [] { return RawDic::Of({{"a", "1"}, {"b", "2"}, {"c", "3"}}); };
  std::vector<std::pair<const char*, RawDic>> cases;
  {
    RawDic r = base();
    r.index[1] = 1000;
    cases.push_back({"offset beyond the pool", r});
  }
  {
    RawDic r = base();
    r.pool.pop_back();  // the last text has no terminator
    cases.push_back({"unterminated text", r});
  }
  {
    RawDic r = base();
    // The index now yields c, b, a. Every string is intact, but a search that relies on sorted
    // keys would miss entries.
    std::swap(r.index[0], r.index[2]);
    cases.push_back({"keys out of order", r});
  }
  {
    RawDic r = base();
    r.index[1] = r.index[0];
    cases.push_back({"duplicate key", r});
  }
  {
    RawDic r = base();
    r.index[1] = 1;  // points at the terminator of 'a': an empty key
    cases.push_back({"empty key", r});
  }
  {
    RawDic r = base();
    // At 4 bytes an entry this makes 0x100000000, which is 0 in 32 bits, so a size check done in
    // 32-bit arithmetic would let it pass.
    r.count = 0x40000000;
    cases.push_back({"count beyond the file", r});
  }
  {
    RawDic r = base();
    // Read as a signed int this count is -1, which would slip under a check for an upper limit
    // alone.
    r.count = 0xFFFFFFFF;
    cases.push_back({"count overflowing", r});
  }
  {
    RawDic r = base();
    r.overrideOffsets = true;
    r.offsets[0] = 0, r.offsets[1] = 392, r.offsets[2] = 404;
    cases.push_back({"index inside the header", r});
  }
  {
    RawDic r = base();
    r.overrideOffsets = true;
    // The offset is far beyond the file but still positive as a signed int, so a test for negative
    // values would not catch it.
    r.offsets[0] = 380, r.offsets[1] = 392, r.offsets[2] = 0x7FFFFFF0;
    cases.push_back({"pool beyond the file", r});
  }
  {
    RawDic r = base();
    r.version = 0x0301;
    cases.push_back({"unknown version", r});
  }
  for (auto& [what, raw] : cases) {
    std::string path = Path("raw.dic");
    fs::remove(path);
    WriteFile(path, raw.Bytes());
    EXPECT_EQ(OpenOnce(path, CDicFile::kReadOnly), kCorrupt) << what;
    EXPECT_EQ(OpenOnce(path, CDicFile::kEditing), kCorrupt) << what;
  }

  // Overlapping entries are harmless to read but would corrupt edits.
  RawDic overlap = RawDic::Of({{"ab", ""}, {"b", ""}});
  // The pool is a, b, 0, 0, b, 0, 0. Offset 1 finds the key b inside ab, and its empty text is the
  // byte at 3, which is also the text of ab. Both entries are ordered and terminated, so reading
  // works, but moving one would change the other.
  overlap.index[1] = 1;
  std::string path = Path("overlap.dic");
  WriteFile(path, overlap.Bytes());
  EXPECT_EQ(OpenOnce(path, CDicFile::kReadOnly), S_OK);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing), kCorrupt);
}

TEST_F(DicFileTest, OlderLayoutsLoadAndAreSavedInTheCurrentOne) {
  RawDic old = RawDic::Of({{"cat", "(,cat)"}, {"dog", "(,dog)"}});
  old.oldLayout = true;
  RawDic stepped = RawDic::Of({{"x", "1"}, {"y", "2"}});
  stepped.version = nvdic::kDicVersionStepped;
  for (auto* raw : {&old, &stepped}) {
    std::string path = Path(raw == &old ? "old.dic" : "stepped.dic");
    WriteFile(path, raw->Bytes());
    // Reading has to come first, because the editing pass saves the file in the current layout and
    // the older one is gone after that.
    for (BYTE mode : {CDicFile::kReadOnly, CDicFile::kEditing}) {
      CDicFile file;
      Info info;
      // A value the load must overwrite: neither built file has a stamp, so the year has to come
      // back as 0 and not stay 99.
      info.stamp.wYear = 99;
      ASSERT_EQ(file.Open(path.c_str(), "o", &info.info, mode), S_OK);
      EXPECT_EQ(std::string(info.t1), raw == &old ? "old text" : "raw");
      EXPECT_EQ(std::string(info.t2), "");
      EXPECT_EQ(info.stamp.wYear, 0);
      ASSERT_EQ(file.Count(), 2);
      EXPECT_EQ(file.FindIndex(raw == &old ? "dog" : "y"), 1);
      if (mode == CDicFile::kEditing) {
        ASSERT_EQ(file.Save(&info.info), S_OK);
      }
    }
    std::string bytes = ReadFile(path);
    EXPECT_EQ(static_cast<unsigned char>(bytes[306]) | (static_cast<unsigned char>(bytes[307]) << 8), 0x0201);
    CDicFile reread;
    ASSERT_EQ(reread.Open(path.c_str(), "o", nullptr, CDicFile::kReadOnly), S_OK);
    EXPECT_EQ(reread.Count(), 2);
  }
}

TEST_F(DicFileTest, PasswordGuardsEditingOnly) {
  std::string path = Path("pw.dic");
  Entries entries = MakeEntries(50, 51);
  ASSERT_EQ(SaveNew(path, entries, "0123456789-long"), S_OK);
  EXPECT_EQ(OpenOnce(path, CDicFile::kReadOnly), S_OK);
  // Reading doesn't look at the password, so even a wrong one is accepted in this mode.
  EXPECT_EQ(OpenOnce(path, CDicFile::kReadOnly, "wrong"), S_OK);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing, "wrong"), kBadPassword);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing), kBadPassword);
  // Ten characters count. Nine of them fail, exactly ten succeed, and whatever follows the tenth
  // makes no difference.
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing, "012345678"), kBadPassword);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing, "0123456789"), S_OK);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing, "0123456789-other"), S_OK);
  // The file never holds the password itself.
  EXPECT_EQ(ReadFile(path).find("0123456789"), std::string::npos);

  std::string open = Path("nopw.dic");
  ASSERT_EQ(SaveNew(open, entries), S_OK);
  EXPECT_EQ(OpenOnce(open, CDicFile::kEditing), S_OK);
  // An empty password means the same as none, while a real one is refused on a file saved without
  // any.
  EXPECT_EQ(OpenOnce(open, CDicFile::kEditing, ""), S_OK);
  EXPECT_EQ(OpenOnce(open, CDicFile::kEditing, "x"), kBadPassword);
}

TEST_F(DicFileTest, FailedEditingLoadPausesBeforeItReturns) {
  std::string path = Path("pause.dic");
  ASSERT_EQ(SaveNew(path, MakeEntries(5, 61), "pw"), S_OK);
  // SetUp turned the pause off, so it has to be turned on here. The steady clock is used because
  // changes to the system time don't affect it.
  nvdic::SetDicLoadFailurePause(2000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing, "bad"), kBadPassword);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(DicFileTest, SecondEditorIsRefused) {
  std::string path = Path("lock.dic");
  ASSERT_EQ(SaveNew(path, MakeEntries(5, 71)), S_OK);
  CDicFile editor;
  Info info;
  ASSERT_EQ(editor.Open(path.c_str(), "l", &info.info, CDicFile::kEditing), S_OK);
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing), static_cast<HRESULT>(0x80070020));
  int at;
  ASSERT_EQ(editor.Insert(&at, "more", "m"), S_OK);
  ASSERT_EQ(editor.Save(&info.info), S_OK);
  // Saving puts a new file in place of the locked one, so the editor must hold the new file as
  // firmly as the old. The check before the save would not show that.
  EXPECT_EQ(OpenOnce(path, CDicFile::kEditing), static_cast<HRESULT>(0x80070020));
}

TEST_F(DicFileTest, FailedSaveLeavesTheOldFileWhole) {
  fs::path sub = dir.path() / "user";
  fs::path away = dir.path() / "away";
  fs::create_directory(sub);
  std::string path = (sub / "keep.dic").string();
  Entries entries = MakeEntries(100, 81);
  ASSERT_EQ(SaveNew(path, entries), S_OK);
  const std::string before = ReadFile(path);

  CDicFile editor;
  Info info;
  ASSERT_EQ(editor.Open(path.c_str(), "k", &info.info, CDicFile::kEditing), S_OK);
  int at;
  ASSERT_EQ(editor.Insert(&at, "pending", "p"), S_OK);
  // With its folder moved away the save cannot write its new file.
  fs::rename(sub, away);
  EXPECT_TRUE(FAILED(editor.Save(&info.info)));
  fs::rename(away, sub);
  EXPECT_EQ(ReadFile(path), before);
  // One name in the folder means the failed save removed what it had begun, and the comparison
  // before it shows that the dictionary itself was not touched.
  EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);  // no temporary left
  // The edit is still there and a later save succeeds.
  EXPECT_EQ(editor.FindIndex("pending"), at);
  ASSERT_EQ(editor.Save(&info.info), S_OK);
  editor.Close();
  entries["pending"] = Entry{"p", 0};
  CDicFile reread;
  ASSERT_EQ(reread.Open(path.c_str(), "k", nullptr, CDicFile::kReadOnly), S_OK);
  ExpectSame(reread, entries);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

// The pid of a process that has ended.
pid_t EndedProcess() {
  // The wait matters: until its parent collects it, an ended child still has its pid and looks
  // alive to a check. _exit ends the child without running the exit handlers inherited from the
  // test process.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Run in a child: opens `path` for editing, adds "pending" and saves, the
// process killing itself just before file change `stopAt` of the save. Exits 0
// when the save finished before that.
[[noreturn]] void SaveStoppedAt(const std::string& path, int stopAt) {
  CDicFile file;
  Info info;
  int at = -1;
  if (file.Open(path.c_str(), "k", &info.info, CDicFile::kEditing) != S_OK ||
      file.Insert(&at, "pending", "p") != S_OK)
    _exit(2);
  // The hook is set after the open and the insert, so the count starts with the first file change
  // of the save. SIGKILL can't be caught, so the process gets no chance to clean up, and returning
  // 0 lets a change go ahead.
  int seen = 0;
  nvhooks::Set(nvhooks::FileChanges{[&seen, stopAt](nvhooks::FileChange) -> DWORD {
    if (++seen == stopAt) raise(SIGKILL);
    return 0;
  }});
  _exit(file.Save(&info.info) == S_OK ? 0 : 3);
}

// A save killed at any step leaves the old file or the new one, and the next
// open of the file, or save, clears the temporary file the killed save left.
TEST_F(DicFileTest, AKilledSaveLeavesNoTemporaryFileOnceTheFileIsOpenedOrSaved) {
  const fs::path sub = dir.path() / "kill";
  fs::create_directory(sub);
  const std::string path = (sub / "keep.dic").string();
  ASSERT_EQ(SaveNew(path, MakeEntries(50, 91)), S_OK);
  const std::string before = ReadFile(path);
  struct Next {
    const char* what;
    std::function<HRESULT()> run;
  };
  const Next nexts[] = {
      {"open for reading", [&] { return OpenOnce(path, CDicFile::kReadOnly); }},
      {"open for editing", [&] { return OpenOnce(path, CDicFile::kEditing); }},
      {"save",
       [&] {
         CDicFile file;
         Info info;
         HRESULT hr = file.Open(path.c_str(), "k", &info.info, CDicFile::kEditing);
         return SUCCEEDED(hr) ? file.Save(&info.info) : hr;
       }},
  };
  const std::set<std::string> alone{"keep.dic"};
  int leftBehind = 0;
  std::vector<bool> saved;
  // Stops the save one file change later in each round, until a child outlives its stop number and
  // exits by itself. That last round covers the completed save, and the limit of 100 ends a loop
  // that would not.
  for (int stopAt = 1;; ++stopAt) {
    ASSERT_LT(stopAt, 100) << "the save never finished";
    // Each round starts from the same folder and the same original bytes, so neither leftovers nor
    // a finished save carry over to the next stop.
    fs::remove_all(sub);
    fs::create_directory(sub);
    WriteFile(path, before);
    pid_t child = fork();
    // The child does not return from this call, so it can't go on running the test as a second
    // copy.
    if (child == 0) SaveStoppedAt(path, stopAt);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "stop " << stopAt;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "stop " << stopAt;
    }
    if (Names(sub) != alone) ++leftBehind;
    // The three follow-ups take turns: stop 1 opens for editing, stop 2 saves, stop 3 opens for
    // reading, and so on.
    const Next& next = nexts[stopAt % 3];
    EXPECT_EQ(next.run(), S_OK) << "stop " << stopAt << ", " << next.what;
    // The folder must be checked before the reread below, since opening the file clears leftovers
    // and would hide a follow-up that did not.
    EXPECT_EQ(Names(sub), alone) << "stop " << stopAt << ", " << next.what;
    CDicFile reread;
    ASSERT_EQ(reread.Open(path.c_str(), "k", nullptr, CDicFile::kReadOnly), S_OK) << "stop " << stopAt;
    const bool isNew = reread.FindIndex("pending") >= 0;
    EXPECT_EQ(reread.Count(), isNew ? 51 : 50) << "stop " << stopAt;
    saved.push_back(isNew);
    if (finished) break;
  }
  // The premise: some stops left a temporary file.
  EXPECT_GT(leftBehind, 0);
  // Old up to the rename, new from there on.
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved.back());
  // False sorts before true, so a sorted list such as 0, 0, 1, 1 means that once a stop gives the
  // new file, no later stop gives the old one.
  EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));
}

// Only what a killed save made is removed: a name of the exact form
// NAME.PID-N.tmp, of a process that has ended, that no one holds open. A save
// at work in another process keeps its file and finishes.
TEST_F(DicFileTest, OnlyTheTemporaryFilesOfEndedSavesAreRemoved) {
  const fs::path sub = dir.path() / "temps";
  fs::create_directory(sub);
  const std::string path = (sub / "keep.dic").string();
  ASSERT_EQ(SaveNew(path, MakeEntries(20, 93)), S_OK);
  const std::string ended = std::to_string(EndedProcess());
  const std::string self = std::to_string(getpid());

  // A save at work: held just before it puts its temporary file in place.
  nvtest::Forked saver([&](const nvtest::ForkedLink& link) {
    CDicFile file;
    Info info;
    int at = -1;
    if (file.Open(path.c_str(), "k", &info.info, CDicFile::kEditing) != S_OK ||
        file.Insert(&at, "pending", "p") != S_OK) {
      link.Say("open failed");
      return;
    }
    nvhooks::Set(nvhooks::FileChanges{[&](nvhooks::FileChange what) -> DWORD {
      // Holds the save at its rename, when the temporary file is written but not yet in place.
      // Hear blocks until the test calls Go, so the cleanup below runs while that file is in use.
      if (what == nvhooks::FileChange::kRename) {
        link.Say("held");
        link.Hear();
      }
      return 0;
    }});
    link.Say(file.Save(&info.info) == S_OK ? "saved" : "save failed");
  });
  ASSERT_TRUE(saver.started());
  ASSERT_EQ(saver.NextLine(), "held");
  std::string running;
  // The temporary name contains the pid of the process that saves, which singles out the file of
  // the running save.
  for (const std::string& name : Names(sub))
    if (name.rfind("keep.dic." + std::to_string(saver.pid()) + "-", 0) == 0) running = name;
  ASSERT_FALSE(running.empty()) << "the save at work has no temporary file";

  const std::vector<std::string> gone{"keep.dic." + ended + "-0.tmp", "keep.dic." + ended + "-17.tmp"};
  const std::string held = "keep.dic." + ended + "-1.tmp";
  // Each of these differs from a removable name in one respect: a living process, an open handle,
  // extra text, a missing or malformed number, a leading zero, other letter case, or another
  // dictionary name. The pid 99999999999 is beyond a 32-bit process number.
  const std::vector<std::string> kept{
      "keep.dic." + self + "-0.tmp",      // this process is alive
      held,                               // open in this process
      "keep.dic." + ended + "-0.tmp.bak", "keep.dic." + ended + ".tmp",   "keep.dic." + ended + "-x.tmp",
      "keep.dic." + ended + "-01.tmp",    "keep.dic.0" + ended + "-0.tmp", "keep.dic." + ended + "-0.TMP",
      "KEEP.DIC." + ended + "-0.tmp",     "keep.dic.-" + ended + "-0.tmp", "keep.dic." + ended + "-0-1.tmp",
      "keep.dic.0-0.tmp",                 "xkeep.dic." + ended + "-0.tmp", "keep.di." + ended + "-0.tmp",
      "keep.dic" + ended + "-0.tmp",      "keep.dic.99999999999-0.tmp",  "notes.txt",
  };
  for (const std::string& name : gone) WriteFile(sub / name, "left");
  for (const std::string& name : kept) WriteFile(sub / name, "mine");
  // A folder and a link of the right form are never taken for files.
  fs::create_directory(sub / ("keep.dic." + ended + "-2.tmp"));
  fs::create_symlink(sub / "notes.txt", sub / ("keep.dic." + ended + "-3.tmp"));
  // Share mode 0 keeps the file exclusively open here. Its name belongs to an ended process, so
  // the open handle is the one thing that protects it.
  HANDLE open = CreateFileA((sub / held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);

  // Taken once everything is in place, so the folder, the link and the running save's file are
  // among the names that must survive.
  std::set<std::string> expected = Names(sub);
  for (const std::string& name : gone) expected.erase(name);
  nvdic::RemoveLeftTemporaries(path.c_str());
  EXPECT_EQ(Names(sub), expected);
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(sub / name), "mine") << name;

  // The save at work finishes; the file once let go is left, and goes next time.
  saver.Go();
  EXPECT_EQ(saver.NextLine(), "saved");
  EXPECT_EQ(saver.Wait(), 0);
  // The rename has turned the temporary file into keep.dic, so that name disappears without any
  // cleanup.
  expected.erase(running);
  EXPECT_EQ(Names(sub), expected);
  CloseHandle(open);
  expected.erase(held);
  // With the handle closed nothing protects the held file any more, and an ordinary open for
  // reading is enough to clear it.
  EXPECT_EQ(OpenOnce(path, CDicFile::kReadOnly), S_OK);
  EXPECT_EQ(Names(sub), expected);
  CDicFile reread;
  ASSERT_EQ(reread.Open(path.c_str(), "k", nullptr, CDicFile::kReadOnly), S_OK);
  EXPECT_GE(reread.FindIndex("pending"), 0);
}

}  // namespace
