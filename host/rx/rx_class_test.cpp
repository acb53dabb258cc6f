/*
 * Exercises the process-wide class registry through its public calls: the host's own tree, parent
 * chains that loop or run long, and the full life of a class a module registers. Links between
 * classes are made by name, which lets the tests register a child before its parent and take a
 * parent away again. The registry outlives each test, and a name still registered makes a second
 * registration answer null, so the tests that add classes also delete them.
 */
#include "host/rx/rx_class.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/block_reference.h"
#include "host/db/dictionary.h"
#include "host/rx/rx_object.h"

namespace {

// Looks its class up by name on each call, so isA() follows the registry: it answers null once
// "TestWidget" has been deleted.
class Widget : public KrRxObject {
 public:
  KrRxClass* isA() const override { return krrxFindKrRxClass(L"TestWidget"); }
};

TEST(RxClass, HostClassesFormATreeWithKindTestsAndCasts) {
  KrRxClass* const reference = krrxFindKrRxClass(L"KrDbBlockReference");
  ASSERT_EQ(reference, KrDbBlockReference::desc());
  EXPECT_STREQ(reference->myParent()->name(), L"KrDbEntity");
  EXPECT_TRUE(reference->isDerivedFrom(KrDbObject::desc()));
  EXPECT_TRUE(reference->isDerivedFrom(KrRxObject::desc()));
  EXPECT_FALSE(KrDbObject::desc()->isDerivedFrom(reference));
  EXPECT_FALSE(reference->isDerivedFrom(nullptr));
  EXPECT_EQ(deleteKrRxClass(reference), Korv::eHostClassNotDeletable);

  KrDbBlockReference insert;
  // Held through the root type, so that isA() goes through virtual dispatch and the casts have to
  // work downwards from KrRxObject.
  KrRxObject const* const object = &insert;
  EXPECT_EQ(object->isA(), reference);
  EXPECT_EQ(KrDbEntity::cast(object), &insert);
  EXPECT_EQ(KrDbDictionary::cast(object), nullptr);
  EXPECT_EQ(KrDbEntity::cast(nullptr), nullptr);
}

// Parents are found by name, so two modules can make a loop of them; the
// kind test still answers and ends.
TEST(RxClass, AKindTestEndsOnALoopOfParents) {
  // The parents run tail, B, C, D and back to B. The walk from tail never returns to its starting
  // class, so a check against the start alone would not end it.
  KrRxClass* const tail = newKrRxClass(L"TestLoopTail", L"TestLoopB");
  KrRxClass* const b = newKrRxClass(L"TestLoopB", L"TestLoopC");
  KrRxClass* const c = newKrRxClass(L"TestLoopC", L"TestLoopD");
  KrRxClass* const d = newKrRxClass(L"TestLoopD", L"TestLoopB");
  ASSERT_TRUE(tail != nullptr && b != nullptr && c != nullptr && d != nullptr);
  for (KrRxClass* const cls : {tail, b, c, d}) EXPECT_TRUE(tail->isDerivedFrom(cls));
  EXPECT_FALSE(tail->isDerivedFrom(KrRxObject::desc()));
  // The tail leads into the loop, but no class in the loop names it as a parent.
  EXPECT_FALSE(b->isDerivedFrom(tail));
  for (KrRxClass* const cls : {tail, b, c, d}) EXPECT_EQ(deleteKrRxClass(cls), Korv::eOk);
}

// A chain far longer than the host's own is walked to its end, and a loop
// that starts deep in it still ends the walk.
TEST(RxClass, AKindTestWalksALongChainToItsEnd) {
  constexpr int kLength = 80;
  auto name = [](int i) { return L"TestLong" + std::to_wstring(i); };
  std::vector<KrRxClass*> chain;
  for (int i = 0; i < kLength; ++i) {
    // Class i names class i + 1, which is registered one turn later; only class 79 names the root.
    chain.push_back(newKrRxClass(name(i).c_str(), i + 1 < kLength ? name(i + 1).c_str() : L"KrRxObject"));
    ASSERT_NE(chain.back(), nullptr);
  }
  EXPECT_TRUE(chain.front()->isDerivedFrom(KrRxObject::desc()));
  EXPECT_TRUE(chain.front()->isDerivedFrom(chain.back()));
  EXPECT_FALSE(chain[kLength / 2]->isDerivedFrom(chain.front()));
  // A name can be registered only once, so class 79 must go before it can return with another
  // parent.
  EXPECT_EQ(deleteKrRxClass(chain.back()), Korv::eOk);
  chain.pop_back();
  // The last one now names its parent before it: a loop of ten, seventy deep.
  KrRxClass* const looped = newKrRxClass(name(kLength - 1).c_str(), name(kLength - 10).c_str());
  ASSERT_NE(looped, nullptr);
  chain.push_back(looped);
  // Class 78 finds the new class 79 by name. The walk then steps from 79 to 70, already seen, and
  // ends without reaching the root.
  EXPECT_TRUE(chain.front()->isDerivedFrom(looped));
  EXPECT_FALSE(chain.front()->isDerivedFrom(KrRxObject::desc()));
  for (KrRxClass* const cls : chain) EXPECT_EQ(deleteKrRxClass(cls), Korv::eOk);
}

TEST(RxClass, ModulesRegisterFindCreateAndDeleteTheirOwn) {
  auto constructor = []() -> KrRxObject* { return new Widget; };
  // The parent is registered after the child: the child finds it by name.
  KrRxClass* const widget =
      newKrRxClass(L"TestWidget", L"TestGadget", 33, 378, 0x401, constructor, L"TESTWIDGET", L"TEST_APP");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->myParent(), nullptr);
  // The refused registration must leave the first one as it was, which the version, flag and name
  // checks below rely on.
  EXPECT_EQ(newKrRxClass(L"TestWidget", L"KrRxObject"), nullptr) << "a name is registered once";
  KrRxClass* const gadget = newKrRxClass(L"TestGadget", L"KrRxObject");
  krrxBuildClassHierarchy();
  EXPECT_EQ(widget->myParent(), gadget);
  EXPECT_TRUE(widget->isDerivedFrom(KrRxObject::desc()));

  EXPECT_EQ(krrxFindKrRxClass(L"TestWidget"), widget);
  EXPECT_EQ(krrxFindKrRxClass(L"testwidget"), nullptr) << "class names are exact";
  EXPECT_EQ(widget->dwgVersion(), 33);
  EXPECT_EQ(widget->maintenanceVersion(), 378);
  EXPECT_EQ(widget->proxyFlags(), 0x401);
  EXPECT_STREQ(widget->dxfName(), L"TESTWIDGET");
  EXPECT_STREQ(widget->appName(), L"TEST_APP");
  std::unique_ptr<KrRxObject> const made(widget->create());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), widget);
  EXPECT_TRUE(made->isKindOf(gadget));

  // Deleted before its child on purpose, to show that the child's class object stays usable
  // without a parent.
  EXPECT_EQ(deleteKrRxClass(gadget), Korv::eOk);
  EXPECT_EQ(widget->myParent(), nullptr) << "the child lost its parent";
  EXPECT_EQ(deleteKrRxClass(widget), Korv::eOk);
  EXPECT_EQ(krrxFindKrRxClass(L"TestWidget"), nullptr);
  EXPECT_EQ(deleteKrRxClass(nullptr), Korv::eNullObjectPointer);
}

}  // namespace
