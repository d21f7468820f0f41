/*
 * Checks how the pool creates, sets up, lends and takes back translation objects, using fakes that
 * record each call and the thread it came from. A test takes an object and its slot number with
 * Acquire, gives both back with Release, and then reads the fake's record. The fixture's fail
 * flags and a stream hook make single steps fail, to show what the pool keeps afterwards. The
 * language pair lives in g_State, which is changed only under AddinLock.
 */
#include "AddinFixture.h"
#include "platform/testhooks.h"

#include <thread>

namespace nvtest {
namespace {

using PoolTest = AddinTest;

using Strings = std::vector<std::string>;

TEST_F(PoolTest, NewObjectsGetThePairAndDictionariesReusedOnesKeepThem) {
  auto pool = Pool();
  INolvex* a = nullptr;
  INolvex* b = nullptr;
  int slotA = -1;
  int slotB = -1;
  ASSERT_EQ(pool->Acquire(a, slotA), S_OK);
  ASSERT_EQ(pool->Acquire(b, slotB), S_OK);
  EXPECT_EQ(slotA, 0);
  EXPECT_EQ(slotB, 1);
  ASSERT_EQ(FakeCount(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    Strings calls;
    for (const NolvexCall& c : Fake(i)->Calls()) calls.push_back(c.what);
    // The order matters as well as the set: options come before the pair, dictionaries after it,
    // and BeginTranslation last.
    EXPECT_EQ(calls, (Strings{"Open", "SetOption MimeType=html", "SetLanguages 0009 0016", "AddUserDictionary a",
                              "AddUserDictionary b", "BeginTranslation"}));
  }
  pool->Release(a, slotA);
  pool->Release(b, slotB);
  // Release takes both arguments by reference and resets them, so a caller cannot go on using an
  // object it has given back.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(slotB, -1);

  // The free slot of highest index comes back, without its setup again.
  INolvex* c = nullptr;
  int slotC = -1;
  ASSERT_EQ(pool->Acquire(c, slotC), S_OK);
  EXPECT_EQ(slotC, 1);
  EXPECT_EQ(FakeCount(), 2u);
  EXPECT_EQ(Fake(1)->Named("SetLanguages").size(), 1u);
  EXPECT_EQ(Fake(1)->Named("AddUserDictionary").size(), 2u);
  // Two pages, two starts, while the pair and the dictionaries were set only once.
  EXPECT_EQ(Fake(1)->Named("BeginTranslation").size(), 2u);
  pool->Release(c, slotC);

  pool->Stop();
  EXPECT_EQ(Fake(0)->Named("Close").size(), 1u);
  EXPECT_EQ(Fake(1)->Named("Close").size(), 1u);
  // Nothing may remain in the marshalling table once the pool has stopped.
  EXPECT_EQ(nvbrowser::MarshalTableSize(), 0);
}

TEST_F(PoolTest, ObjectsAreMadeOnThePoolsThreadAndUsedOnTheFiltersThread) {
  // Set before the object is made, because it adds the LogUnknown option seen below, and options
  // are set only at creation.
  g_UploaderRegistered = 1;
  auto pool = Pool();
  DWORD filterThread = 0;
  std::thread filter([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    filterThread = GetCurrentThreadId();
    INolvex* t = nullptr;
    int slot = -1;
    ASSERT_EQ(pool->Acquire(t, slot), S_OK);
    t->Write("x", 1);
    pool->Release(t, slot);
    CoUninitialize();
  });
  filter.join();
  ASSERT_EQ(FakeCount(), 1u);
  EXPECT_NE(makerThread_, filterThread);
  for (const NolvexCall& c : Fake(0)->Calls()) {
    // Creation-time calls belong to the pool's thread, the rest to the borrower's. Only the first
    // 9 characters, the length of "SetOption", are compared because the recorded text goes on with
    // the option's value.
    bool setup = c.what == "Open" || c.what.compare(0, 9, "SetOption") == 0;
    EXPECT_EQ(c.thread, setup ? makerThread_ : filterThread) << c.what;
  }
  EXPECT_EQ(Fake(0)->Named("SetOption"), (Strings{"SetOption MimeType=html", "SetOption LogUnknown=yes"}));
  EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), 1u);
}

TEST_F(PoolTest, FailuresLeaveNothingHeld) {
  auto pool = Pool();
  INolvex* t = nullptr;
  int slot = -1;

  failCreate_ = true;
  EXPECT_EQ(pool->Acquire(t, slot), E_ACCESSDENIED);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(slot, -1);
  failCreate_ = false;

  failOpen_ = true;
  EXPECT_EQ(pool->Acquire(t, slot), E_FAIL);
  // The object that failed to open takes no slot, but it still counts as Fake(0). The next one
  // made is therefore Fake(1), yet gets slot 0.
  EXPECT_EQ(pool->SlotCount(), 0);
  failOpen_ = false;

  // Without a stored pair there is nothing to translate into.
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.to = 0;
  }
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK before using the object.
  EXPECT_EQ(pool->Acquire(t, slot), S_FALSE);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(slot, -1);
  EXPECT_TRUE(Fake(1)->Named("SetLanguages").empty());
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.to = 0x16;
  }
  // The same object, still new, gets its pair once a pair is there.
  ASSERT_EQ(pool->Acquire(t, slot), S_OK);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(Fake(1)->Named("SetLanguages").size(), 1u);
  pool->Release(t, slot);
}

TEST_F(PoolTest, AFailedPairIsSetAgainOnTheNextPage) {
  failSetLanguages_ = true;
  auto pool = Pool();
  INolvex* t = nullptr;
  int slot = -1;
  EXPECT_EQ(pool->Acquire(t, slot), E_FAIL);
  EXPECT_EQ(t, nullptr);
  // The fixture's flag was set before the object was made, so the failure is now cleared on the
  // existing fake itself.
  Fake(0)->failSetLanguages = false;
  ASSERT_EQ(pool->Acquire(t, slot), S_OK);
  EXPECT_EQ(Fake(0)->Named("SetLanguages").size(), 2u);
  // Two calls are "a" and "b" once each: the failed first attempt stopped before the dictionaries.
  EXPECT_EQ(Fake(0)->Named("AddUserDictionary").size(), 2u);
  EXPECT_EQ(Fake(0)->Named("BeginTranslation").size(), 1u);
  pool->Release(t, slot);
}

TEST_F(PoolTest, ASlotThatCannotBeHandedOutNeverMovesTheOthers) {
  auto pool = Pool();
  INolvex* a = nullptr;
  INolvex* b = nullptr;
  int slotA = -1;
  int slotB = -1;
  ASSERT_EQ(pool->Acquire(a, slotA), S_OK);
  ASSERT_EQ(pool->Acquire(b, slotB), S_OK);
  pool->Release(a, slotA);
  // Slot 0 is free; its stream cannot be rewound.
  nvhooks::Set(nvhooks::FailNext{nvhooks::kStreamSeek, 1});
  INolvex* c = nullptr;
  int slotC = -1;
  EXPECT_EQ(pool->Acquire(c, slotC), E_FAIL);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Fake(0)->Named("Close").size(), 1u);
  // The dead slot keeps its place. Removing it would shift slot 1 down while its borrower still
  // holds the number 1.
  EXPECT_EQ(pool->SlotCount(), 2);
  // Slot 1 is still the same object, and giving it back frees slot 1.
  pool->Release(b, slotB);
  ASSERT_EQ(pool->Acquire(c, slotC), S_OK);
  EXPECT_EQ(slotC, 1);
  EXPECT_EQ(Fake(1)->Named("BeginTranslation").size(), 2u);
  pool->Release(c, slotC);
  // A third object takes a new slot rather than the dead one's index.
  ASSERT_EQ(pool->Acquire(a, slotA), S_OK);
  ASSERT_EQ(pool->Acquire(b, slotB), S_OK);
  // Slot 0 is dead and the first Acquire took the free slot 1, so the second has to add index 2.
  EXPECT_EQ(slotB, 2);
  pool->Release(a, slotA);
  pool->Release(b, slotB);
}

}  // namespace
}  // namespace nvtest
