#include <gtest/gtest.h>

#include "include/Factory.h"

#include <span>

namespace {

const IID IID_IThing{0x6A1D0C21, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
const IID IID_IScarce{0x6A1D0C22, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

class Thing : public IUnknown {
 public:
  Thing() { ++g_liveObjects; }
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<Thing, IUnknown>(IID_IThing)};
    return table;
  }

 protected:
  ~Thing() { --g_liveObjects; }
};

int g_lockChanges = 0;

}  // namespace

// Like the dictionary service: IUnknown is not in the table.
const FactoryRow g_factoryRows[] = {
    {&IID_IThing, []() -> IUnknown* { return ComObject<Thing>::Create(); }},
    {&IID_IScarce, []() -> IUnknown* { return nullptr; }},
};
const int g_factoryRowCount = 2;
void OnServerLockChanged() { ++g_lockChanges; }

namespace {

class Factory : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(factory_->Release(), 0u);
    EXPECT_EQ(g_liveObjects.load(), 0);
  }
  IClassFactory* factory_ = NewModuleFactory();
};

}  // namespace

TEST_F(Factory, MakesObjectsThatLiveAsLongAsTheirReferences) {
  IUnknown* thing = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IThing, reinterpret_cast<void**>(&thing)), S_OK);
  EXPECT_EQ(g_liveObjects.load(), 1);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(g_liveObjects.load(), 0);
}

TEST_F(Factory, RefusesAggregationAndInterfacesOutsideItsTable) {
  Thing* outer = ComObject<Thing>::Create();
  for (const IID* iid : {&IID_IThing, &IID_IUnknown, &IID_IClassFactory}) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->CreateInstance(outer, *iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
  }
  outer->Release();
  for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->CreateInstance(nullptr, *iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IScarce, &object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(g_liveObjects.load(), 0);
}

TEST_F(Factory, AnswersForItselfAndCountsReferences) {
  IClassFactory* same = nullptr;
  ASSERT_EQ(factory_->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(same, factory_);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(factory_->AddRef(), 4u);
  EXPECT_EQ(factory_->Release(), 3u);
  same->Release();
  unknown->Release();
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->QueryInterface(IID_IThing, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(Factory, LockServerMovesTheLockCount) {
  LONG before = g_serverLocks.load();
  int changes = g_lockChanges;
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(g_serverLocks.load(), before + 2);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(g_serverLocks.load(), before);
  EXPECT_EQ(g_lockChanges, changes + 4);
}
