// Saving a user dictionary pair as one. A save stopped at any step, by a kill or
// by a failing disk, leaves the old pair or the new one, which opens again with
// nothing stray beside it; a read-only file or a folder that may not be written
// refuses the save, with a code that says which, and keeps everything as it was.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/DicFile.h"
#include "platform/testhooks.h"
#include "tests/dictionary/DicWorld.h"
#include "tests/support/Forked.h"

namespace {

namespace fs = std::filesystem;
using dictest::Put;

constexpr char kOldName[] = "Mine.09_16.dic";
constexpr char kOldBack[] = "Mine.16_09.dic";

// The old pair holds "house" (and "casa" back); the edit removes it and adds
// "boat" (and "barco" back).
void FillOld(IDic* dic) {
  Put(dic, 0x09, "house", {{"n", {}, {"casa"}}});
  Put(dic, 0x09, "go", {{"v", {{"pt", "ed", "went"}}, {"ir"}}});
}

void Edit(IDic* dic) {
  Put(dic, 0x09, "boat", {{"n", {}, {"barco"}}});
  CStr key = "house";
  if (IFrameSet* house = dic->GetEntry(0x09, &key)) {
    dic->DeleteEntry(0x09, house);
    house->Release();
  }
}

bool Has(IDic* dic, BYTE language, const char* key) {
  CStr k = key;
  IFrameSet* entry = dic->GetEntry(language, &k);
  if (entry == nullptr) return false;
  bool framed = entry->GetFrameCount() > 0;
  entry->Release();
  return framed;
}

// What an open pair holds: "old", "new", or "mixed" for anything else.
std::string Holds(IDic* dic) {
  const bool boat = Has(dic, 0x09, "boat"), barco = Has(dic, 0x16, "barco");
  const bool house = Has(dic, 0x09, "house"), casa = Has(dic, 0x16, "casa");
  if (!boat && !barco && house && casa) return "old";
  if (boat && barco && !house && !casa) return "new";
  return "mixed";
}

// "old", "new" or "mixed" after a save that stopped: the states in the order
// of the stops must be old up to one step and new from there on.
void ExpectOneStepTakesEffect(const std::vector<std::string>& states, std::size_t minimumOld) {
  ASSERT_FALSE(states.empty());
  std::size_t firstNew = 0;
  while (firstNew < states.size() && states[firstNew] == "old") ++firstNew;
  for (std::size_t i = firstNew; i < states.size(); ++i) EXPECT_EQ(states[i], "new") << "stop " << i + 1;
  EXPECT_GE(firstNew, minimumOld) << "too few steps before the save took effect";
  EXPECT_EQ(states.back(), "new");
}

// Root passes every permission check; a thread of its own without the
// capabilities that override them meets them as any user does.
bool DropPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

// Runs `body` on a thread that permissions bind, whoever runs the test.
void AsPlainUser(const std::function<void()>& body) {
  std::thread run([&] {
    if (geteuid() == 0) {
      ASSERT_TRUE(DropPermissionOverride()) << "root could not give up its permission override";
    }
    body();
  });
  run.join();
}

class PairSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nvdic::SetDicLoadFailurePause(0);
    world.MakeSystemPair([](IDic* dic) { Put(dic, 0x09, "city", {{"n", {}, {"cidade"}}}); });
    world.MakeUserPair("Mine", &FillOld);
    oldForward = nvtest::ReadFile(User(kOldName));
    oldBackward = nvtest::ReadFile(User(kOldBack));
  }
  void TearDown() override { nvhooks::Set(nvhooks::FileChanges{}); }

  fs::path User(const char* file) const { return world.user.path() / file; }

  // The user folder holds the old pair and nothing else.
  void RestoreOldPair() {
    fs::remove_all(world.user.path());
    fs::create_directories(world.user.path());
    nvtest::WriteFile(User(kOldName), oldForward);
    nvtest::WriteFile(User(kOldBack), oldBackward);
  }

  std::set<std::string> UserFiles() const {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(world.user.path())) names.insert(item.path().filename().string());
    return names;
  }

  // What the pair holds when opened as a client opens it: for editing, or over
  // the system pair (as a translation with a user dictionary does).
  std::string OpenAndRead(bool forEditing) {
    IDic* dic = dictest::World::NewDic();
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
    std::string held;
    if (forEditing) {
      HRESULT hr = dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info);
      held = hr == S_OK ? Holds(dic) : "open failed " + std::to_string(hr);
    } else {
      EXPECT_EQ(dic->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr), S_OK);
      HRESULT hr = dic->AddUserDictionary("Mine");
      held = hr == S_OK ? Holds(dic) : "add failed " + std::to_string(hr);
    }
    dic->Close();
    dic->Release();
    return held;
  }

  dictest::World world;
  std::string oldForward;
  std::string oldBackward;
};

const std::set<std::string> kPairFiles{kOldName, kOldBack};

// Run in a child: opens the pair (mode 1 makes it anew), edits it and saves it,
// the process killing itself just before file change `stopAt` of the save.
// Exits 0 when the save finished before that.
[[noreturn]] void SaveStoppedAt(int stopAt, BYTE mode) {
  IDic* dic = dictest::World::NewDic();
  DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
  if (dic->Open(0x09, 0x16, "Mine", mode, &info) != S_OK) _exit(2);
  if (mode == DIC_MODE_NEW) FillOld(dic);
  Edit(dic);
  int seen = 0;
  nvhooks::Set(nvhooks::FileChanges{[&seen, stopAt](nvhooks::FileChange) -> DWORD {
    if (++seen == stopAt) raise(SIGKILL);
    return 0;
  }});
  _exit(dic->Save(&info) == S_OK ? 0 : 3);
}

// Runs SaveStoppedAt in a child; true when the save finished.
bool RunStoppedSave(int stopAt, BYTE mode) {
  pid_t child = fork();
  if (child == 0) SaveStoppedAt(stopAt, mode);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "stop " << stopAt;
    return true;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "stop " << stopAt;
  return false;
}

TEST_F(PairSaveTest, AKillAtAnyStepLeavesTheOldPairOrTheNewOne) {
  std::vector<std::string> states;
  for (int stopAt = 1;; ++stopAt) {
    ASSERT_LT(stopAt, 200) << "the save never finished";
    RestoreOldPair();
    bool finished = RunStoppedSave(stopAt, DIC_MODE_EDIT);
    // Both ways of opening make the pair whole.
    states.push_back(OpenAndRead(stopAt % 2 == 0));
    EXPECT_EQ(UserFiles(), kPairFiles) << "stop " << stopAt;
    EXPECT_EQ(OpenAndRead(stopAt % 2 != 0), states.back()) << "stop " << stopAt;
    if (finished) break;
  }
  // Stops fell within the writes of both files, so many left the old pair.
  ExpectOneStepTakesEffect(states, 8);
}

// What a translation finds when it opens the pair as the server does: the
// system pair, then the user dictionary over it. Said as text, for a child.
std::string OpenAsTheServerDoes() {
  IDic* dic = dictest::World::NewDic();
  HRESULT hr = dic->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr);
  if (hr == S_OK) hr = dic->AddUserDictionary("Mine");
  char failed[32];
  std::snprintf(failed, sizeof failed, "open failed 0x%08X", static_cast<unsigned>(hr));
  std::string held = hr == S_OK ? Holds(dic) : failed;
  dic->Close();
  dic->Release();
  return held;
}

// Right after a killed save, several processes open the pair at once. One of
// them is held at each change its open makes to finish or undo the save, and the
// others open meanwhile: each waits for it or finds the pair whole, so every
// open succeeds and all find the same pair.
TEST_F(PairSaveTest, OpensAtOnceAfterAKilledSaveAllSucceed) {
  constexpr int kOthers = 3;
  std::vector<std::string> states;
  for (int stopAt = 1;; ++stopAt) {
    ASSERT_LT(stopAt, 200) << "the save never finished";
    bool finished = false;
    std::string state;
    for (int holdAt = 1;; ++holdAt) {
      ASSERT_LT(holdAt, 50) << "stop " << stopAt;
      RestoreOldPair();
      finished = RunStoppedSave(stopAt, DIC_MODE_EDIT);
      nvtest::Forked held([holdAt](const nvtest::ForkedLink& link) {
        int seen = 0;
        nvhooks::Set(nvhooks::FileChanges{[&](nvhooks::FileChange) -> DWORD {
          if (++seen == holdAt) {
            link.Say("held");
            link.Hear();
          }
          return 0;
        }});
        link.Say(OpenAsTheServerDoes());
      });
      ASSERT_TRUE(held.started());
      std::string line = held.NextLine();
      if (line != "held") {
        // The open made fewer changes: nothing was left to hold it at.
        EXPECT_EQ(held.Wait(), 0);
        EXPECT_EQ(UserFiles(), kPairFiles) << "stop " << stopAt;
        if (holdAt == 1) state = line;
        EXPECT_EQ(line, state) << "stop " << stopAt;
        break;
      }
      std::vector<std::unique_ptr<nvtest::Forked>> others;
      std::vector<std::string> found(kOthers);
      for (int i = 0; i < kOthers; ++i) {
        others.push_back(std::make_unique<nvtest::Forked>([](const nvtest::ForkedLink& link) {
          nvhooks::Set(nvhooks::LockWaits{[&link](const char*) { link.Say("waiting"); }});
          link.Say(OpenAsTheServerDoes());
        }));
        ASSERT_TRUE(others.back()->started());
        // Each has waited or opened before the held open goes on.
        found[i] = others.back()->NextLine();
        if (found[i] == "waiting") found[i].clear();
      }
      held.Go();
      std::string first = held.NextLine();
      EXPECT_EQ(held.Wait(), 0);
      for (int i = 0; i < kOthers; ++i) {
        if (found[i].empty()) found[i] = others[i]->NextLine();
        EXPECT_EQ(others[i]->Wait(), 0);
        EXPECT_EQ(found[i], first) << "stop " << stopAt << ", held at " << holdAt << ", open " << i + 1;
      }
      EXPECT_TRUE(first == "old" || first == "new") << "stop " << stopAt << ", held at " << holdAt << ": " << first;
      EXPECT_EQ(UserFiles(), kPairFiles) << "stop " << stopAt << ", held at " << holdAt;
      if (holdAt == 1) state = first;
      EXPECT_EQ(first, state) << "stop " << stopAt << ", held at " << holdAt;
    }
    states.push_back(state);
    if (finished) break;
  }
  ExpectOneStepTakesEffect(states, 8);
}

TEST_F(PairSaveTest, AKillDuringTheFirstSaveOfANewPairLeavesNothingOrTheWholePair) {
  std::vector<std::string> states;
  for (int stopAt = 1;; ++stopAt) {
    ASSERT_LT(stopAt, 200) << "the save never finished";
    fs::remove_all(world.user.path());
    fs::create_directories(world.user.path());
    bool finished = RunStoppedSave(stopAt, DIC_MODE_NEW);
    IDic* dic = dictest::World::NewDic();
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
    HRESULT hr = dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
      // Nothing was made: not even the empty files of the unsaved pair stay.
      states.push_back("old");
      EXPECT_EQ(UserFiles(), std::set<std::string>{}) << "stop " << stopAt;
    } else {
      states.push_back(hr == S_OK ? Holds(dic) : "open failed " + std::to_string(hr));
      EXPECT_EQ(UserFiles(), kPairFiles) << "stop " << stopAt;
    }
    dic->Close();
    dic->Release();
    if (finished) break;
  }
  ExpectOneStepTakesEffect(states, 8);
}

// A disk that fails one step of a save: the save says so; the pair that opens
// afterwards is the old one or, past the step that took effect, the new one;
// and the same object saves again once the disk works.
TEST_F(PairSaveTest, AFailingStepLeavesTheOldPairOrTheNewOneAndASecondSaveWorks) {
  std::vector<std::string> states;
  for (int failAt = 1;; ++failAt) {
    ASSERT_LT(failAt, 200) << "the save never finished";
    bool finished = false;
    for (bool again : {false, true}) {
      RestoreOldPair();
      IDic* dic = dictest::World::NewDic();
      DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
      ASSERT_EQ(dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info), S_OK);
      Edit(dic);
      int seen = 0;
      nvhooks::Set(nvhooks::FileChanges{
          [&seen, failAt](nvhooks::FileChange) -> DWORD { return ++seen == failAt ? ERROR_DISK_FULL : 0; }});
      HRESULT hr = dic->Save(&info);
      nvhooks::Set(nvhooks::FileChanges{});
      finished = hr == S_OK;
      if (!finished) {
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << "step " << failAt;
        if (again) {
          EXPECT_EQ(dic->Save(&info), S_OK) << "step " << failAt;
        }
      }
      dic->Close();
      dic->Release();
      std::string state = OpenAndRead(failAt % 2 == 0);
      EXPECT_EQ(UserFiles(), kPairFiles) << "step " << failAt;
      if (again) {
        EXPECT_EQ(state, "new") << "step " << failAt;
      } else {
        states.push_back(state);
      }
    }
    if (finished) break;
  }
  ExpectOneStepTakesEffect(states, 8);
}

// A translation that opens the pair while it is being saved finds it in use,
// and the look it takes undoes nothing of the save, whichever step it is at.
TEST_F(PairSaveTest, AnOpenDuringASaveLeavesTheSaveAlone) {
  for (int pauseAt = 1;; ++pauseAt) {
    ASSERT_LT(pauseAt, 200) << "the save never finished";
    RestoreOldPair();
    IDic* dic = dictest::World::NewDic();
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info), S_OK);
    Edit(dic);
    IDic* reader = dictest::World::NewDic();
    ASSERT_EQ(reader->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr), S_OK);
    int seen = 0;
    bool paused = false;
    nvhooks::Set(nvhooks::FileChanges{[&](nvhooks::FileChange) -> DWORD {
      if (paused || ++seen != pauseAt) return 0;
      paused = true;
      const std::set<std::string> before = UserFiles();
      EXPECT_EQ(reader->AddUserDictionary("Mine"), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) << pauseAt;
      IDic* editor = dictest::World::NewDic();
      DicFileInfo none{nullptr, nullptr, nullptr, nullptr, nullptr};
      EXPECT_EQ(editor->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &none), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
          << pauseAt;
      editor->Release();
      EXPECT_EQ(UserFiles(), before) << pauseAt;
      return 0;
    }});
    EXPECT_EQ(dic->Save(&info), S_OK) << pauseAt;
    nvhooks::Set(nvhooks::FileChanges{});
    dic->Close();
    dic->Release();
    EXPECT_EQ(reader->AddUserDictionary("Mine"), S_OK) << pauseAt;
    EXPECT_EQ(Holds(reader), "new") << pauseAt;
    reader->Release();
    EXPECT_EQ(UserFiles(), kPairFiles) << pauseAt;
    if (!paused) break;
  }
}

TEST_F(PairSaveTest, AReadOnlyFileIsRefusedAndEveryFileKeepsItsMode) {
  struct Case {
    const char* file;
    mode_t mode;
    HRESULT saved;
  };
  const Case cases[] = {
      {kOldName, 0444, NV_E_READONLY},
      {kOldBack, 0444, NV_E_READONLY},
      {kOldBack, 0640, S_OK},
  };
  for (const Case& c : cases) {
    RestoreOldPair();
    IDic* dic = dictest::World::NewDic();
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info), S_OK);
    Edit(dic);
    // Made read-only while it is open for editing (or by root, who may still open it).
    ASSERT_EQ(chmod(User(c.file).c_str(), c.mode), 0);
    EXPECT_EQ(dic->Save(&info), c.saved) << c.file << " " << c.mode;
    dic->Close();
    dic->Release();
    struct stat st {};
    ASSERT_EQ(stat(User(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.file;
    EXPECT_EQ(UserFiles(), kPairFiles) << c.file;
    if (c.saved == S_OK) {
      EXPECT_EQ(OpenAndRead(false), "new");
    } else {
      EXPECT_TRUE(nvtest::ReadFile(User(kOldName)) == oldForward) << c.file;
      EXPECT_TRUE(nvtest::ReadFile(User(kOldBack)) == oldBackward) << c.file;
    }
  }

  // One file alone, saved by itself, is refused the same way.
  RestoreOldPair();
  CDicFile file;
  DicFileInfo none{nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(file.Open(User(kOldName).c_str(), "Mine", &none, CDicFile::kEditing), S_OK);
  ASSERT_EQ(chmod(User(kOldName).c_str(), 0444), 0);
  EXPECT_EQ(file.Save(&none), NV_E_READONLY);
  file.Close();
  EXPECT_TRUE(nvtest::ReadFile(User(kOldName)) == oldForward);
  EXPECT_EQ(UserFiles(), kPairFiles);
}

TEST_F(PairSaveTest, AFolderThatMayNotBeWrittenGivesAccessDenied) {
  IDic* dic = dictest::World::NewDic();
  DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(dic->Open(0x09, 0x16, "Mine", DIC_MODE_EDIT, &info), S_OK);
  Edit(dic);
  ASSERT_EQ(chmod(world.user.str().c_str(), 0555), 0);
  HRESULT hr = S_OK;
  AsPlainUser([&] {
    // The premise: no file can be made in the folder now.
    int probe = open((world.user.path() / "probe").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_LT(probe, 0) << "the folder can still be written";
    ASSERT_EQ(errno, EACCES);
    hr = dic->Save(&info);
  });
  ASSERT_EQ(chmod(world.user.str().c_str(), 0755), 0);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(nvtest::ReadFile(User(kOldName)) == oldForward);
  EXPECT_TRUE(nvtest::ReadFile(User(kOldBack)) == oldBackward);
  EXPECT_EQ(UserFiles(), kPairFiles);
  // Allowed again, the same object saves its edits.
  EXPECT_EQ(dic->Save(&info), S_OK);
  dic->Close();
  dic->Release();
  EXPECT_EQ(OpenAndRead(true), "new");
}

}  // namespace
