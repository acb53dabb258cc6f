#include "xrefservice/events/event.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using Log = std::vector<std::string>;

struct Receiver {
  Receiver(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnText(const wchar_t*) { log_.push_back(name_ + ".text"); }
  void OnNumber(int value) { log_.push_back(name_ + ".number " + std::to_string(value)); }
  void OnOther(int) { log_.push_back(name_ + ".other"); }
  Log& log_;
  std::string name_;
};

TEST(Event, RaisesEveryHandlerInHookOrderWithTheArguments) {
  Log log;
  Receiver a(log, "a");
  Receiver b(log, "b");
  Events::Event<int> event;
  event.Raise(1);  // nothing hooked: nothing happens
  event.Hook(&a, &Receiver::OnNumber);
  event.Hook([&](int value) { log.push_back("lambda " + std::to_string(value)); });
  event.Hook(&b, &Receiver::OnNumber);
  event.Hook(&a, &Receiver::OnNumber);  // hooked twice: called twice
  event(7);
  EXPECT_THAT(log, ElementsAre("a.number 7", "lambda 7", "b.number 7", "a.number 7"));
  EXPECT_EQ(event.HandlerCount(), 4u);
}

TEST(Event, UnhooksByIdByMemberAndByReceiver) {
  Log log;
  Receiver a(log, "a");
  Receiver b(log, "b");
  Events::Event<int> event;
  Events::HandlerId const lambda = event.Hook(&a, [&](int) { log.push_back("a.lambda"); });
  event.Hook(&a, &Receiver::OnNumber);
  event.Hook(&b, &Receiver::OnNumber);
  event.Hook(&a, &Receiver::OnOther);
  event.Hook(&b, &Receiver::OnOther);

  EXPECT_TRUE(event.Unhook(&b, &Receiver::OnNumber));
  EXPECT_FALSE(event.Unhook(&b, &Receiver::OnNumber));  // hooked once only
  event.Raise(1);
  EXPECT_THAT(log, ElementsAre("a.lambda", "a.number 1", "a.other", "b.other"));

  log.clear();
  EXPECT_EQ(event.RemoveReceiver(&a), 3u);  // its callable and its members
  EXPECT_FALSE(event.Unhook(lambda));       // gone with its receiver
  EXPECT_EQ(event.RemoveReceiver(nullptr), 0u);
  event.Raise(2);
  EXPECT_THAT(log, ElementsAre("b.other"));
  EXPECT_EQ(event.HandlerCount(), 1u);
}

TEST(Event, HandlersMayChangeTheListWhileItIsRaised) {
  Log log;
  Events::Event<> event;
  Events::HandlerId second = 0;
  Events::HandlerId first = 0;
  first = event.Hook([&] {
    log.push_back("first");
    event.Unhook(first);   // itself
    event.Unhook(second);  // one the raise has not reached
    event.Hook([&] { log.push_back("late"); });
  });
  second = event.Hook([&] { log.push_back("second"); });
  event.Hook([&] { log.push_back("third"); });

  event.Raise();
  EXPECT_THAT(log, ElementsAre("first", "third"));  // "late" waits for the next raise
  log.clear();
  event.Raise();
  EXPECT_THAT(log, ElementsAre("third", "late"));
  EXPECT_EQ(event.HandlerCount(), 2u);
}

TEST(Event, AHandlerThatThrowsEndsTheRaiseAndLeavesTheListSound) {
  Log log;
  Events::Event<> event;
  Events::HandlerId thrower = 0;
  event.Hook([&] { log.push_back("before"); });
  thrower = event.Hook([&] {
    event.Unhook(thrower);
    throw std::runtime_error("handler failed");
  });
  event.Hook([&] { log.push_back("after"); });
  EXPECT_THROW(event.Raise(), std::runtime_error);
  EXPECT_THAT(log, ElementsAre("before"));
  log.clear();
  event.Raise();  // the unhooked thrower is gone, the others are intact
  EXPECT_THAT(log, ElementsAre("before", "after"));
}

TEST(Event, AnEventDestroyedByItsOwnHandlerEndsTheRaiseSafely) {
  Log log;
  auto event = std::make_unique<Events::Event<>>();
  event->Hook([&] {
    log.push_back("destroying");
    event.reset();
  });
  event->Hook([&] { log.push_back("never"); });
  Events::Event<>* const raw = event.get();
  raw->Raise();
  // Nothing was called or touched after the event was gone (the
  // sanitizers watch the touching).
  EXPECT_THAT(log, ElementsAre("destroying"));
  EXPECT_EQ(event, nullptr);
}

TEST(Event, AScopedHandlerUnhooksOnceAndOutlivesItsEvent) {
  Log log;
  auto event = std::make_unique<Events::Event<>>();
  {
    Events::ScopedHandler const hook(*event, event->Hook([&] { log.push_back("scoped"); }));
    event->Raise();
  }
  event->Raise();
  EXPECT_THAT(log, ElementsAre("scoped"));

  Events::ScopedHandler survivor(*event, event->Hook([] {}));
  event.reset();
  EXPECT_FALSE(survivor.Reset());  // the event and its handlers are gone
}

// Raising an event with N handlers, and hooking and unhooking them one by
// one, cost time linear in N: ten times the handlers take about ten times as
// long (quadratic work would take a hundred times).
double SecondsFor(int handlers, int rounds) {
  auto const start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    Events::Event<int> event;
    std::vector<Events::HandlerId> ids;
    ids.reserve(static_cast<std::size_t>(handlers));
    int sum = 0;
    for (int i = 0; i < handlers; ++i) ids.push_back(event.Hook([&sum](int v) { sum += v; }));
    for (int i = 0; i < 10; ++i) event.Raise(1);
    for (Events::HandlerId const id : ids) event.Unhook(id);
    if (sum != 10 * handlers) ADD_FAILURE() << "lost calls";
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Event, HookRaiseAndUnhookAreLinearInTheHandlers) {
  SecondsFor(100, 20);  // warm up
  // The best of several runs of each size, so that a busy machine's pauses
  // do not count.
  double small = SecondsFor(100, 200);
  double large = SecondsFor(1000, 200);
  for (int run = 0; run < 4; ++run) {
    small = std::min(small, SecondsFor(100, 200));
    large = std::min(large, SecondsFor(1000, 200));
  }
  double const ratio = large / small;
  std::printf("[ figures  ] 100 handlers: %.1f us per hook+10 raises+unhook round; 1000: %.1f us; ratio %.1f\n",
              small / 200 * 1e6, large / 200 * 1e6, ratio);
  EXPECT_LT(ratio, 40.0);
}

}  // namespace
