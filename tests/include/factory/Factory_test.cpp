/*
 * Tests a class factory that makes objects from a table of interface ids and creator functions.
 * Each fixture test gets its own factory on the shared g_module, and TearDown demands that the
 * factory's last reference, all objects and all locks are gone, so a test has to undo whatever it
 * takes. g_changes counts runs of the module's callback; it carries on from test to test and is
 * compared with a value read at the start. The last test builds a separate module to watch a
 * factory that holds a lock itself.
 */
#include <gtest/gtest.h>

#include "include/Factory.h"

#include <span>

namespace {

const IID IID_IThing{0x6A1D0C21, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
const IID IID_IScarce{0x6A1D0C22, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

int g_changes = 0;
ServerModule g_module{[] { ++g_changes; }};

class Thing : public IUnknown {
 public:
  static ServerModule& TheModule() { return g_module; }
  static std::span<const InterfaceEntry> Interfaces() {
    // Thing has no interface type of its own, so IID_IThing is answered with its IUnknown part.
    static constexpr InterfaceEntry table[] = {Entry<Thing, IUnknown>(IID_IThing)};
    return table;
  }

 protected:
  // Being protected, the destructor keeps other code from deleting a Thing directly; objects end
  // through Release.
  ~Thing() = default;
};

// Like the dictionary service: IUnknown is not in the table.
constexpr FactoryRow kRows[] = {
    {&IID_IThing, []() -> IUnknown* { return ComObject<Thing>::Create(); }},
    {&IID_IScarce, []() -> IUnknown* { return nullptr; }},
};

class Factory : public testing::Test {
 protected:
  void TearDown() override {
    // A result of 0 means this was the last reference, so a test that takes more through AddRef or
    // QueryInterface must give them back first.
    EXPECT_EQ(factory_->Release(), 0u);
    EXPECT_EQ(g_module.ObjectCount(), 0);
    EXPECT_EQ(g_module.LockCount(), 0) << "a factory of a server module holds no lock";
  }
  IClassFactory* factory_ = NewModuleFactory(g_module, kRows);
};

}  // namespace

TEST_F(Factory, MakesObjectsThatLiveAsLongAsTheirReferences) {
  IUnknown* thing = nullptr;
  int changes = g_changes;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IThing, reinterpret_cast<void**>(&thing)), S_OK);
  EXPECT_EQ(g_module.ObjectCount(), 1);
  EXPECT_EQ(g_module.CanUnloadNow(), S_FALSE);
  // Making an object does not run the callback; in this test only the release of the last one
  // does.
  EXPECT_EQ(g_changes, changes);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(g_module.ObjectCount(), 0);
  EXPECT_EQ(g_module.CanUnloadNow(), S_OK);
  EXPECT_EQ(g_changes, changes + 1) << "the last object gone";
}

TEST_F(Factory, RefusesAggregationAndInterfacesOutsideItsTable) {
  // outer is made without the factory but still counts as an object of g_module, so it must be
  // released before the final count of 0.
  Thing* outer = ComObject<Thing>::Create();
  for (const IID* iid : {&IID_IThing, &IID_IUnknown, &IID_IClassFactory}) {
    // The non-null start value proves that a refused call writes null to the result. Aggregation
    // is refused for ids outside the table too, with CLASS_E_NOAGGREGATION and not E_NOINTERFACE.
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
  // The row for IID_IScarce is found, but its creator returns null, and that is reported as lack
  // of memory.
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IScarce, &object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(g_module.ObjectCount(), 0);
}

TEST_F(Factory, AnswersForItselfAndCountsReferences) {
  IClassFactory* same = nullptr;
  ASSERT_EQ(factory_->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&same)), S_OK);
  EXPECT_EQ(same, factory_);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // One reference comes from the making of the factory and two from the queries above, so AddRef
  // gives 4.
  EXPECT_EQ(factory_->AddRef(), 4u);
  EXPECT_EQ(factory_->Release(), 3u);
  same->Release();
  unknown->Release();
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->QueryInterface(IID_IThing, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(Factory, LockServerMovesTheLockCount) {
  int changes = g_changes;
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(g_module.LockCount(), 2);
  EXPECT_EQ(g_module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(g_module.LockCount(), 0);
  // All four LockServer calls ran the callback, not just the one that brought the count to 0.
  EXPECT_EQ(g_changes, changes + 4);
}

// A factory that holds a lock keeps its module loaded while it lives, without
// running the stop rule as it comes and goes.
TEST(ClassFactory, AFactoryThatHoldsALockKeepsItsModule) {
  ServerModule module{[] { ++g_changes; }};
  int changes = g_changes;
  IClassFactory* factory = nullptr;
  // The creator is just a filler: the test asks for the factory itself and never for an object.
  CreatorFn none = [](REFIID, void**) { return E_NOTIMPL; };
  ASSERT_EQ(GetClassFactory(IID_IClassFactory, reinterpret_cast<void**>(&factory), none, &module, true), S_OK);
  EXPECT_EQ(module.LockCount(), 1);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  factory->Release();
  EXPECT_EQ(module.LockCount(), 0);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
  EXPECT_EQ(g_changes, changes);
}
