/*
 * Keeps a registry of four hives, one file per hive, behind the Windows Reg* calls. A typical call
 * takes g_mutex, turns handle and subkey into a hive and a path of names, and looks the path up in
 * a cached tree that Load has brought up to date with the file. Edits go through Mutate, which
 * also takes a lock file shared between processes, reloads, applies the change and has Save
 * replace the whole file. Handles hold paths, not tree pointers, because a reload replaces the
 * tree.
 */
#include "platform/registry.h"

#include "platform/fd.h"
#include "platform/files.h"
#include "platform/testhooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Hive file: a 28-byte header (magic, generation, payload length, FNV-1a 64 of the
// payload), then the root key. A key: u16 name length, name, u32 value count,
// values (u16 name length, name, u32 type, u32 data length, data), u32 subkey
// count, subkeys sorted by name. Little-endian throughout. The generation changes
// with every save, so a reader knows from the header alone whether its copy is
// still current.

namespace {

using nvplatform::Fd;
using nvplatform::ReadAll;
using nvplatform::WriteAll;

// An empty name is the key's default value, which callers reach with a null or empty valueName.
// The data is kept as the bytes given; no 0 byte is added to strings.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::string name;
  // In order of creation, not sorted. RegEnumValueA's index is the position here, so deleting a
  // value moves the later ones down by one.
  std::vector<Value> values;
  std::vector<Key> children;  // sorted by name, without regard to case
};

// The enumerators index kHiveFiles and kHiveNames, so a hive added or moved here must be matched
// in both. kHiveCount stays last because it sizes the arrays.
enum Hive { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kHiveCount };
constexpr const char* kHiveFiles[kHiveCount] = {"HKCR.hive", "HKCU.hive", "HKLM.hive", "HKU.hive"};
constexpr const char* kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                "HKEY_USERS"};

constexpr char kMagic[8] = {'N', 'V', 'R', 'E', 'G', '1', '\r', '\n'};
// 8 bytes of magic, 8 of generation, 4 of payload length and 8 of checksum: 28.
constexpr std::size_t kHeaderSize = 28;
constexpr std::uint32_t kMaxPayload = 256u << 20;

struct HiveState {
  Key root;
  std::uint64_t generation = 0;  // 0: nothing cached
  bool damaged = false;
  // The file the copy came from; an edit in place (not through a save) changes it.
  struct stat file {};
};

// Device and inode catch a file that was replaced; size and modification time catch an edit in
// place that left the generation as it was.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct Location {
  int hive = kClassesRoot;
  std::vector<std::string> path;
};

}  // namespace

// Holds where a key is, not the key itself, so a handle outlives reloads and edits of the tree.
// Each use looks the path up again.
struct HKEY__ {
  Location where;
  REGSAM access = 0;
};

namespace {

// Guards g_hives and g_handles. It is taken before a hive's lock file, and helpers that say the
// caller holds it must not lock it again: std::mutex is not recursive.
std::mutex g_mutex;
HiveState g_hives[kHiveCount];
// The handles now open. BaseOf looks a pointer up here before reading through it, so one that is
// not in the set gives ERROR_INVALID_HANDLE.
std::unordered_set<HKEY> g_handles;

// Folds ASCII letters only, whatever the locale. The order of subkeys in saved hives rests on
// this, so a change here could make Reader::Key refuse existing files.
unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Orders by the first differing byte after folding; when one name begins the other, the shorter
// comes first. "RUN" equals "run", and "Run" sorts before "RunOnce".
int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Gives the first key not less than `name`: the match if there is one, otherwise the place where
// inserting it keeps the list sorted.
std::vector<Key>::iterator LowerBound(std::vector<Key>& keys, std::string_view name) {
  return std::lower_bound(keys.begin(), keys.end(), name,
                          [](const Key& k, std::string_view n) { return CompareNoCase(k.name, n) < 0; });
}

// The pointer leads into key.children, so it holds only until that vector changes or the tree is
// reloaded.
Key* FindChild(Key& key, std::string_view name) {
  auto it = LowerBound(key.children, name);
  return it != key.children.end() && CompareNoCase(it->name, name) == 0 ? &*it : nullptr;
}

// Follows the first `count` names of the path. A count of 0 gives the root, and path.size() - 1
// gives the parent, as RegDeleteKeyA needs.
Key* FindKey(Key& root, const std::vector<std::string>& path, std::size_t count) {
  Key* key = &root;
  for (std::size_t i = 0; i < count && key != nullptr; ++i) key = FindChild(*key, path[i]);
  return key;
}

Value* FindValue(Key& key, const char* name) {
  std::string_view n = name != nullptr ? name : "";
  for (Value& v : key.values) {
    if (CompareNoCase(v.name, n) == 0) return &v;
  }
  return nullptr;
}

// ---- Files ---------------------------------------------------------------------

// Empty when the platform root cannot be had. Only a writer creates the root:
// a reader meets a missing root as a missing hive, and a reader's look-ups
// (several per object created) stay free of folder checks.
std::string HivePath(int hive, bool writing) {
  std::string root = writing ? std::string(PlatformRootFolder()) : PlatformRootPath();
  return root.empty() ? root : root + "/" + kHiveFiles[hive];
}

// The xor comes before the multiplication; swapping them would give other sums, and hives already
// saved would read as damaged.
std::uint64_t Checksum(const BYTE* data, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

// Builds the file's bytes in `out`. The order of fields in Key must match Reader::Key exactly,
// since the format has no tags to tell fields apart.
class Writer {
 public:
  void U16(std::uint32_t v) { Bytes(v, 2); }
  void U32(std::uint32_t v) { Bytes(v, 4); }
  void U64(std::uint64_t v) { Bytes(v, 8); }
  void Raw(const void* data, std::size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    out.insert(out.end(), p, p + size);
  }
  // Inside this class the method's name hides the struct, hence ::Key for the type.
  void Key(const ::Key& key) {
    U16(static_cast<std::uint32_t>(key.name.size()));
    Raw(key.name.data(), key.name.size());
    U32(static_cast<std::uint32_t>(key.values.size()));
    for (const Value& v : key.values) {
      U16(static_cast<std::uint32_t>(v.name.size()));
      Raw(v.name.data(), v.name.size());
      U32(v.type);
      U32(static_cast<std::uint32_t>(v.data.size()));
      Raw(v.data.data(), v.data.size());
    }
    U32(static_cast<std::uint32_t>(key.children.size()));
    for (const ::Key& child : key.children) Key(child);
  }
  std::vector<BYTE> out;

 private:
  void Bytes(std::uint64_t v, int n) {
    // Lowest byte first, whatever the machine's byte order: 0x1234 as U16 becomes 0x34, 0x12.
    for (int i = 0; i < n; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
};

// Parses a payload without owning it, so the buffer must outlive the reader. Reads check the bytes
// left first and return false rather than run past the end; after a failure the output may be
// partly filled and is to be dropped.
class Reader {
 public:
  Reader(const BYTE* data, std::size_t size) : p_(data), end_(data + size) {}
  bool U16(std::uint32_t* v) { return Bytes(v, 2); }
  bool U32(std::uint32_t* v) { return Bytes(v, 4); }
  bool Text(std::size_t size, std::string* s) {
    if (Left() < size) return false;
    s->assign(reinterpret_cast<const char*>(p_), size);
    p_ += size;
    return true;
  }
  bool Data(std::size_t size, std::vector<BYTE>* d) {
    if (Left() < size) return false;
    d->assign(p_, p_ + size);
    p_ += size;
    return true;
  }
  bool Key(::Key* key, std::uint32_t depth) {
    std::uint32_t n = 0;
    // The root is at depth 0, so a key's depth equals the length of its path, and this limit
    // agrees with the one in AppendPath. It also bounds the recursion.
    if (depth > REG_MAX_DEPTH || !U16(&n) || n > REG_MAX_KEY_NAME || !Text(n, &key->name)) return false;
    if (depth > 0 && key->name.empty()) return false;
    // A backslash separates path parts, so a key with one in its name could not be reached by any
    // path.
    if (key->name.find('\\') != std::string::npos) return false;
    std::uint32_t count = 0;
    // A value takes at least 10 bytes: 2 for the name length, 4 for the type, 4 for the data
    // length. With 35 bytes left a count above 3 must be false, and refusing it here avoids a huge
    // resize.
    if (!U32(&count) || count > Left() / 10) return false;
    key->values.resize(count);
    for (Value& v : key->values) {
      std::uint32_t size = 0;
      if (!U16(&n) || n > REG_MAX_VALUE_NAME || !Text(n, &v.name) || !U32(&v.type) || !U32(&size) ||
          !Data(size, &v.data)) {
        return false;
      }
    }
    // The same bound fits subkeys: 2 bytes of name length, 4 of value count and 4 of subkey count.
    if (!U32(&count) || count > Left() / 10) return false;
    key->children.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!Key(&key->children[i], depth + 1)) return false;
      // Names must rise strictly, which rules out duplicates too. FindChild's binary search would
      // miss keys in an unsorted list.
      if (i > 0 && CompareNoCase(key->children[i - 1].name, key->children[i].name) >= 0) return false;
    }
    return true;
  }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  template <typename T>
  bool Bytes(T* v, int n) {
    if (Left() < static_cast<std::size_t>(n)) return false;
    T r = 0;
    for (int i = 0; i < n; ++i) r |= static_cast<T>(p_[i]) << (8 * i);
    p_ += n;
    *v = r;
    return true;
  }
  const BYTE* p_;
  const BYTE* end_;
};

std::uint64_t Le64(const BYTE* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Leaves an empty tree. Callers pass generation 0, which matches no cached copy, so the next Load
// reads the file again and notices a repair.
void MarkDamaged(HiveState& state, std::uint64_t generation) {
  state.root = Key();
  state.generation = generation;
  state.damaged = true;
}

// Brings the cached copy of a hive up to date with its file. The caller holds g_mutex.
LONG Load(int hive) {
  HiveState& state = g_hives[hive];
  std::string path = HivePath(hive, false);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file is an empty hive, not an error. Other failures to open are returned and leave
    // the cached copy as it was.
    if (errno != ENOENT) return static_cast<LONG>(Win32ErrorFromErrno(errno));
    state.root = Key();
    state.generation = 0;
    state.damaged = false;
    return ERROR_SUCCESS;
  }
  BYTE header[kHeaderSize];
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !ReadAll(fd.get(), header, kHeaderSize) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    MarkDamaged(state, 0);
    return ERROR_SUCCESS;
  }
  std::uint64_t generation = Le64(header + 8);
  // The usual quick way out: the cached tree is current, and neither payload nor checksum needs to
  // be read.
  if (generation != 0 && generation == state.generation && SameFile(info, state.file)) return ERROR_SUCCESS;
  std::uint32_t size = static_cast<std::uint32_t>(Le64(header + 16) & 0xFFFFFFFFu);
  std::uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum |= static_cast<std::uint64_t>(header[20 + i]) << (8 * i);
  // The file must be exactly header plus payload: a payload of 100 bytes means 128 in the file.
  // The check comes before the buffer is allocated, so a false length cannot ask for too much
  // memory.
  if (size > kMaxPayload || static_cast<std::uint64_t>(info.st_size) != kHeaderSize + size) {
    MarkDamaged(state, 0);
    return ERROR_SUCCESS;
  }
  std::vector<BYTE> payload(size);
  Key root;
  Reader reader(payload.data(), payload.size());
  // Parsing fills a local root, so a payload that fails halfway leaves no partial tree in the
  // cache. Bytes left over after the root key count as damage as well.
  if (!ReadAll(fd.get(), payload.data(), size) || Checksum(payload.data(), size) != sum ||
      !reader.Key(&root, 0) || reader.Left() != 0) {
    MarkDamaged(state, 0);
    return ERROR_SUCCESS;
  }
  state.root = std::move(root);
  state.generation = generation;
  state.damaged = false;
  state.file = info;
  return ERROR_SUCCESS;
}

std::uint64_t NewGeneration() {
  std::uint64_t g = 0;
  // 0 stands for "nothing cached", so it is drawn again.
  while (g == 0) {
    if (getrandom(&g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) {
      // Used when getrandom fails: process id, time and a stack address are mixed to make a repeat
      // unlikely.
      g = static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(time(nullptr)) ^
          reinterpret_cast<std::uintptr_t>(&g);
    }
  }
  return g;
}

LONG Save(int hive) {
  HiveState& state = g_hives[hive];
  Writer payload;
  payload.Key(state.root);
  std::uint64_t generation = NewGeneration();
  Writer file;
  file.Raw(kMagic, sizeof kMagic);
  file.U64(generation);
  file.U32(static_cast<std::uint32_t>(payload.out.size()));
  file.U64(Checksum(payload.out.data(), payload.out.size()));
  file.Raw(payload.out.data(), payload.out.size());

  std::string path = HivePath(hive, true);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  // Written beside the hive, since rename replaces a file in one step only within a file system.
  // Readers, who take no lock file, thus find either the old hive or the new one whole.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return static_cast<LONG>(Win32ErrorFromErrno(errno));
  // fsync comes before rename so the new name does not point to data not yet written out. fstat
  // records the temporary file's identity, which rename keeps, so the next Load accepts the cached
  // tree.
  if (!WriteAll(fd.get(), file.out.data(), file.out.size()) || fsync(fd.get()) != 0 ||
      fstat(fd.get(), &state.file) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    // Taken before unlink, which may change errno.
    LONG error = static_cast<LONG>(Win32ErrorFromErrno(errno));
    unlink(temp.c_str());
    return error != ERROR_SUCCESS ? error : static_cast<LONG>(ERROR_WRITE_FAULT);
  }
  state.generation = generation;
  state.damaged = false;
  return ERROR_SUCCESS;
}

// Holds the hive's lock file, shared by every process that writes the hive.
class HiveLock {
 public:
  explicit HiveLock(int hive) {
    std::string path = HivePath(hive, true);
    if (path.empty()) {
      error_ = ERROR_PATH_NOT_FOUND;
      return;
    }
    // A separate file carries the lock because Save replaces the hive file: a lock on the hive
    // itself would stay with the old file while other processes lock the new one.
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = static_cast<LONG>(Win32ErrorFromErrno(errno));
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      // A signal can interrupt the wait; that is no failure, so it waits again.
      if (errno != EINTR) {
        error_ = static_cast<LONG>(Win32ErrorFromErrno(errno));
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  LONG error() const { return error_; }

 private:
  int fd_ = -1;
  LONG error_ = ERROR_SUCCESS;
};

// Runs `change` on the current tree of a hive and saves the result. `change`
// returns an error before touching the tree, or sets `changed` when it edited it.
// A failed save drops the edit by reading the file again.
template <typename Change>
LONG Mutate(int hive, Change change) {
  // The lock comes before Load, so the change is applied to the latest saved tree and no other
  // process using the lock can save in between.
  HiveLock lock(hive);
  if (lock.error() != ERROR_SUCCESS) return lock.error();
  HiveState& state = g_hives[hive];
  LONG error = Load(hive);
  if (error != ERROR_SUCCESS) return error;
  bool wasDamaged = state.damaged;
  bool changed = false;
  error = change(state.root, changed);
  // Without a change nothing is written, so the generation stays and other processes keep their
  // cached copies.
  if (error != ERROR_SUCCESS || !changed) return error;
  if (wasDamaged) {
    // Keep what is left of the damaged file for whoever wants to look at it.
    std::string path = HivePath(hive, true);
    if (rename(path.c_str(), (path + ".damaged").c_str()) != 0 && errno != ENOENT) {
      error = static_cast<LONG>(Win32ErrorFromErrno(errno));
      state.generation = 0;
      MarkDamaged(state, 0);
      return error;
    }
  }
  error = Save(hive);
  if (error != ERROR_SUCCESS) {
    // Generation 0 defeats the quick way out in Load, which would otherwise keep the tree with the
    // unsaved edit.
    state.generation = 0;
    Load(hive);
  }
  return error;
}

// ---- Handles and paths ------------------------------------------------------------

int PredefinedHive(HKEY key) {
  auto v = reinterpret_cast<std::uintptr_t>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) {
    switch (v) {
      case 0x80000000u: return kClassesRoot;
      case 0x80000001u: return kCurrentUser;
      case 0x80000002u: return kLocalMachine;
      default: return kUsers;
    }
  }
  return -1;
}

const std::string& UserHiveName() {
  // Read once, at first use, so the name stays the same for the life of the process.
  static const std::string name = std::to_string(static_cast<unsigned long>(getuid()));
  return name;
}

// The base location of a handle with its rights. The caller holds g_mutex.
LONG BaseOf(HKEY key, Location* where, REGSAM* access) {
  // Predefined handles are not in g_handles; they stand for a hive's root with full rights.
  int hive = PredefinedHive(key);
  if (hive >= 0) {
    where->hive = hive;
    where->path.clear();
    *access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  if (key == nullptr || g_handles.count(key) == 0) return ERROR_INVALID_HANDLE;
  *where = key->where;
  *access = key->access;
  return ERROR_SUCCESS;
}

// HKEY_USERS\<own name>\... is the current user's hive.
void Canonical(Location* where) {
  // For user id 1000, HKEY_USERS\1000\Software becomes HKEY_CURRENT_USER\Software. Both spellings
  // therefore reach the same file, and the user's keys are not stored a second time in HKU.hive.
  if (where->hive == kUsers && !where->path.empty() && CompareNoCase(where->path[0], UserHiveName()) == 0) {
    where->hive = kCurrentUser;
    where->path.erase(where->path.begin());
  }
}

LONG AppendPath(Location* where, const char* subKey) {
  if (subKey != nullptr && *subKey != 0) {
    std::string_view rest = subKey;
    while (true) {
      std::size_t cut = rest.find('\\');
      std::string_view part = rest.substr(0, cut);
      // "Software\App" gives two parts. A leading, doubled or trailing backslash gives an empty
      // part and is refused. On failure `where` may already hold some parts, so callers must drop
      // it.
      if (part.empty() || part.size() > REG_MAX_KEY_NAME) return ERROR_BAD_PATHNAME;
      where->path.emplace_back(part);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  if (where->path.size() > REG_MAX_DEPTH) return ERROR_BAD_PATHNAME;
  Canonical(where);
  return ERROR_SUCCESS;
}

// Resolves handle + subkey into a location; the caller holds g_mutex.
LONG Resolve(HKEY key, const char* subKey, Location* where, REGSAM* access) {
  LONG error = BaseOf(key, where, access);
  if (error != ERROR_SUCCESS) return error;
  return AppendPath(where, subKey);
}

// Loads the hive and finds an existing key; the caller holds g_mutex.
LONG FindExisting(const Location& where, Key** found) {
  LONG error = Load(where.hive);
  if (error != ERROR_SUCCESS) return error;
  // Checked before the search, so a damaged hive is not taken for one that merely lacks the key.
  if (g_hives[where.hive].damaged) return ERROR_BADDB;
  *found = FindKey(g_hives[where.hive].root, where.path, where.path.size());
  return *found != nullptr ? ERROR_SUCCESS : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

// Resolves an open handle and checks that it was opened for `needed`; the
// caller holds g_mutex.
LONG ResolveFor(HKEY key, REGSAM needed, Location* where) {
  REGSAM access = 0;
  LONG error = Resolve(key, nullptr, where, &access);
  if (error != ERROR_SUCCESS) return error;
  return (access & needed) != 0 ? ERROR_SUCCESS : static_cast<LONG>(ERROR_ACCESS_DENIED);
}

// As ResolveFor, and finds the handle's key; one deleted since it was opened is
// ERROR_KEY_DELETED. The caller holds g_mutex.
LONG FindOpened(HKEY key, REGSAM needed, Location* where, Key** found) {
  LONG error = ResolveFor(key, needed, where);
  if (error != ERROR_SUCCESS) return error;
  error = FindExisting(*where, found);
  // Since the path is looked up anew, a key deleted and then created again under the same name is
  // usable through the old handle.
  return error == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_KEY_DELETED) : error;
}

// `root` must be the loaded tree of where.hive. The caller owns the new handle until RegCloseKey
// frees it.
HKEY NewHandle(const Location& where, Key& root, REGSAM access) {
  auto handle = new HKEY__{where, access};
  // Keep the names as stored, so full paths read as they were created.
  Key* key = &root;
  for (std::string& part : handle->where.path) {
    key = FindChild(*key, part);
    if (key == nullptr) break;
    part = key->name;
  }
  g_handles.insert(handle);
  return handle;
}

std::string FullPath(const Location& where) {
  std::string path = kHiveNames[where.hive];
  for (const std::string& part : where.path) path += "\\" + part;
  return path;
}

LONG CopyName(const std::string& name, char* buffer, DWORD* size) {
  if (buffer == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // On entry *size counts the 0 byte, on return it does not: "Run" needs 4 and gives back 3. When
  // the buffer is too small, *size is left as it was.
  if (*size < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*, PHKEY result,
                     DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  REGSAM baseAccess = 0;
  LONG error = Resolve(key, subKey, &where, &baseAccess);
  if (error != ERROR_SUCCESS) return error;
  Key* found = nullptr;
  error = FindExisting(where, &found);
  DWORD how = REG_OPENED_EXISTING_KEY;
  // A damaged hive is handled like a missing key: the path is built on an empty tree, and Mutate
  // moves the old file aside before saving. The right to create subkeys is asked here alone, so
  // opening an existing key does not need it.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_BADDB) {
    if ((baseAccess & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    error = Mutate(where.hive, [&](Key& root, bool& changed) -> LONG {
      Key* k = &root;
      for (const std::string& part : where.path) {
        Key* child = FindChild(*k, part);
        if (child == nullptr) {
          auto it = LowerBound(k->children, part);
          // Insertion can move k's children but not k, which lies in its parent's vector, so k
          // stays valid. The iterator returned by insert replaces the old one. Missing parents are
          // made on the way down.
          it = k->children.insert(it, Key{part, {}, {}});
          child = &*it;
          changed = true;
        }
        k = child;
      }
      return ERROR_SUCCESS;
    });
    how = REG_CREATED_NEW_KEY;
  }
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(where, g_hives[where.hive].root, access);
  if (disposition != nullptr) *disposition = how;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  REGSAM baseAccess = 0;
  LONG error = Resolve(key, subKey, &where, &baseAccess);
  // A malformed path cannot name an existing key, so it is reported as not found.
  if (error != ERROR_SUCCESS) return error == ERROR_BAD_PATHNAME ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : error;
  Key* found = nullptr;
  error = FindExisting(where, &found);
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(where, g_hives[where.hive].root, access);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (PredefinedHive(key) >= 0) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(g_mutex);
  // The handle leaves the set before it is freed, so closing it a second time finds nothing and
  // fails.
  if (key == nullptr || g_handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (valueName != nullptr && std::strlen(valueName) > REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  LONG error = ResolveFor(key, KEY_SET_VALUE, &where);
  if (error != ERROR_SUCCESS) return error;
  return Mutate(where.hive, [&](Key& root, bool& changed) -> LONG {
    Key* k = FindKey(root, where.path, where.path.size());
    if (k == nullptr) return ERROR_KEY_DELETED;
    std::vector<BYTE> bytes(data, data + size);
    if (Value* v = FindValue(*k, valueName)) {
      // Setting the same type and data again causes no write to disk.
      if (v->type == type && v->data == bytes) return ERROR_SUCCESS;
      v->type = type;
      v->data = std::move(bytes);
    } else {
      k->values.push_back(Value{valueName != nullptr ? valueName : "", type, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  Key* k = nullptr;
  LONG error = FindOpened(key, KEY_QUERY_VALUE, &where, &k);
  if (error != ERROR_SUCCESS) return error;
  const Value* v = FindValue(*k, valueName);
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = v->type;
  if (size == nullptr) return ERROR_SUCCESS;
  auto needed = static_cast<DWORD>(v->data.size());
  if (data != nullptr) {
    // The size needed is reported here too, so a caller can enlarge its buffer and call again;
    // with null data the same number comes with success. The type has already been set by then.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, v->data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  LONG error = ResolveFor(key, KEY_SET_VALUE, &where);
  if (error != ERROR_SUCCESS) return error;
  return Mutate(where.hive, [&](Key& root, bool& changed) -> LONG {
    Key* k = FindKey(root, where.path, where.path.size());
    if (k == nullptr) return ERROR_KEY_DELETED;
    Value* v = FindValue(*k, valueName);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // Turns the pointer into an index, since erase wants an iterator.
    k->values.erase(k->values.begin() + (v - k->values.data()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* keyClass, DWORD* classSize,
                   void*) {
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  Key* k = nullptr;
  LONG error = FindOpened(key, KEY_ENUMERATE_SUB_KEYS, &where, &k);
  if (error != ERROR_SUCCESS) return error;
  const std::string* found = nullptr;
  if (where.hive == kUsers && where.path.empty()) {
    // The current user's own hive is listed first, then the other users'.
    if (index == 0) {
      found = &UserHiveName();
    } else {
      DWORD i = 1;
      // The user's own name is skipped so it is not listed twice. With user id 1000 and stored
      // keys "0", "1000" and "1001", index 0 gives "1000", 1 gives "0" and 2 gives "1001".
      for (const Key& child : k->children) {
        if (CompareNoCase(child.name, UserHiveName()) == 0) continue;
        if (i++ == index) {
          found = &child.name;
          break;
        }
      }
    }
  } else if (index < k->children.size()) {
    found = &k->children[index].name;
  }
  if (found == nullptr) return ERROR_NO_MORE_ITEMS;
  if (classSize != nullptr) {
    if (keyClass != nullptr && *classSize > 0) *keyClass = 0;
    *classSize = 0;
  }
  return CopyName(*found, name, nameSize);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  Key* k = nullptr;
  LONG error = FindOpened(key, KEY_QUERY_VALUE, &where, &k);
  if (error != ERROR_SUCCESS) return error;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  auto needed = static_cast<DWORD>(v.data.size());
  // Both buffers are checked before the first copy, so when data or name does not fit, neither is
  // partly written.
  if (data != nullptr && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  error = CopyName(v.name, name, nameSize);
  if (error != ERROR_SUCCESS) return error;
  if (type != nullptr) *type = v.type;
  if (data != nullptr && needed != 0) std::memcpy(data, v.data.data(), needed);
  if (dataSize != nullptr) *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  Location where;
  REGSAM access = 0;
  LONG error = Resolve(key, subKey, &where, &access);
  if (error != ERROR_SUCCESS) return error == ERROR_BAD_PATHNAME ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : error;
  // Also true of HKEY_USERS\<own name>, which Canonical turns into the root of the current user's
  // hive. An empty subKey names the handle's own key.
  if (where.path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  return Mutate(where.hive, [&](Key& root, bool& changed) -> LONG {
    Key* parent = FindKey(root, where.path, where.path.size() - 1);
    Key* k = parent != nullptr ? FindChild(*parent, where.path.back()) : nullptr;
    if (k == nullptr) return ERROR_FILE_NOT_FOUND;
    // Subkeys are not deleted along with their parent; the caller must remove them first.
    if (!k->children.empty()) return ERROR_ACCESS_DENIED;
    // A hook, when set, is asked after the other checks and before the edit, so a refusal leaves
    // the tree unchanged.
    if (auto ask = nvhooks::RegistryDeleteAsk()) {
      Location named = where;
      Key* walk = &root;
      for (std::string& part : named.path) {
        // Not null: k was just found along this same path. The walk swaps the caller's spelling
        // for the stored one, so the hook sees names as they were created.
        walk = FindChild(*walk, part);
        part = walk->name;
      }
      if (LONG refused = ask(FullPath(named).c_str()); refused != ERROR_SUCCESS) return refused;
    }
    parent->children.erase(parent->children.begin() + (k - parent->children.data()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace nvplatform {
// The pointer leads into a static string, so the caller must not free it.
const char* CurrentUserHiveName() { return UserHiveName().c_str(); }
}  // namespace nvplatform
