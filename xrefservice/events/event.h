#pragma once

// The event model of the system's event sources (Events::Document,
// Events::Editor, Events::RefEdit, Events::Coffraed, Events::AddIn and
// Events::ChangeMonitor): each event is a member of its source holding the
// handlers that clients hooked onto it.
//
// A handler is a callable together with the receiver it belongs to (any
// object address, or none). Clients hook a member function of a receiver,
//
//   source.commandEnded.Hook(this, &MyPanel::OnCommandEnded);
//
// or any callable, with or without a receiver:
//
//   auto const id = source.commandEnded.Hook([&](const wchar_t* name) { ... });
//
// Raising an event calls its handlers in the order they were hooked, each
// call finishing before the next starts; an exception thrown by a handler
// ends the raise and reaches the raiser. A raise with no handlers does
// nothing.
//
// Changing the list during a raise is safe: a handler may unhook itself or
// any other handler of the same event, or hook new ones. An unhooked
// handler that the raise has not reached yet is not called; a handler
// hooked during a raise is first called by the next raise. The source may
// even be destroyed by a handler: the raise in progress ends after that
// handler.
//
// Costs: hooking, unhooking by id and by ScopedHandler are constant time;
// unhooking by receiver and member function, and removing all handlers of a
// receiver, walk the event's handlers once; a raise is linear in the
// handlers. Not copyable. Main thread only: no locks are taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Events {

// Names one hooked handler of one event; 0 is never a handler's.
using HandlerId = std::uint64_t;

namespace Detail {

// What the events of all argument lists share: the per-event liveness that
// ScopedHandler checks before unhooking.
class HandlerListBase {
 public:
  virtual ~HandlerListBase() = default;
  virtual bool Unhook(HandlerId id) = 0;
};

// The key under which a member-function handler can be found again: the
// bytes of the member-function pointer.
struct MemberKey {
  std::array<unsigned char, 2 * sizeof(void*)> bytes{};
  std::size_t size = 0;

  template <typename M>
  static MemberKey Of(M member) {
    static_assert(sizeof(M) <= sizeof(bytes), "member-function pointer too large");
    MemberKey key;
    std::memcpy(key.bytes.data(), &member, sizeof(M));
    key.size = sizeof(M);
    return key;
  }
  bool operator==(MemberKey const& other) const noexcept { return size == other.size && bytes == other.bytes; }
};

}  // namespace Detail

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : list_(std::make_shared<List>()) {}
  Event(Event const&) = delete;
  Event& operator=(Event const&) = delete;
  // A raise in progress ends after the handler that destroys the event.
  ~Event() { list_->destroyed = true; }

  // Hooks `member` of `receiver`, called as (receiver->*member)(args...).
  // The receiver must outlive the hook (unhook it before it goes, e.g. with
  // __RemoveAllEventHandlers of the source). Hooking the same pair twice
  // calls it twice.
  template <typename R, typename M>
    requires std::is_member_function_pointer_v<M>
  HandlerId Hook(R* receiver, M member) {
    Handler call = [receiver, member](Args... args) { (receiver->*member)(std::forward<Args>(args)...); };
    return list_->Add(static_cast<void const*>(receiver), Detail::MemberKey::Of(member), std::move(call));
  }

  // Hooks a callable that belongs to `receiver` (found again by
  // RemoveReceiver and the source's __RemoveAllEventHandlers).
  template <typename F>
    requires std::is_invocable_v<F&, Args...>
  HandlerId Hook(void const* receiver, F&& callable) {
    return list_->Add(receiver, {}, Handler(std::forward<F>(callable)));
  }

  // Hooks a callable that belongs to no receiver; unhook it by its id.
  template <typename F>
    requires std::is_invocable_v<F&, Args...>
  HandlerId Hook(F&& callable) {
    return list_->Add(nullptr, {}, Handler(std::forward<F>(callable)));
  }

  // Unhooks the handler; false when it is not hooked (any more).
  bool Unhook(HandlerId id) { return list_->Unhook(id); }

  // Unhooks the first (oldest) handler hooked with this receiver and
  // member; false when there is none.
  template <typename R, typename M>
    requires std::is_member_function_pointer_v<M>
  bool Unhook(R* receiver, M member) {
    return list_->UnhookMember(static_cast<void const*>(receiver), Detail::MemberKey::Of(member));
  }

  // Unhooks every handler of `receiver`, keeping the others in their order;
  // answers how many went. A null receiver removes nothing.
  std::size_t RemoveReceiver(void const* receiver) { return list_->RemoveReceiver(receiver); }

  // Calls every handler, oldest first (see the top of this file).
  void Raise(Args... args) const {
    // Held for the whole raise: a handler may destroy the event itself.
    std::shared_ptr<List> const list = list_;
    list->Raise(args...);
  }
  void operator()(Args... args) const { Raise(std::forward<Args>(args)...); }

  // Hooked handlers (those unhooked during a raise no longer count).
  std::size_t HandlerCount() const noexcept { return list_->live.size(); }
  bool Empty() const noexcept { return list_->live.empty(); }

  // For ScopedHandler.
  std::weak_ptr<Detail::HandlerListBase> Liveness() const { return list_; }

 private:
  struct Entry {
    HandlerId id;
    void const* receiver;
    Detail::MemberKey member;
    Handler call;
    bool hooked;
  };

  class List final : public Detail::HandlerListBase {
   public:
    using Iterator = typename std::list<Entry>::iterator;

    HandlerId Add(void const* receiver, Detail::MemberKey member, Handler call) {
      HandlerId const id = ++lastId;
      entries.push_back(Entry{id, receiver, member, std::move(call), true});
      live.emplace(id, std::prev(entries.end()));
      return id;
    }

    bool Unhook(HandlerId id) override {
      auto const found = live.find(id);
      if (found == live.end()) return false;
      Drop(found->second);
      live.erase(found);
      return true;
    }

    bool UnhookMember(void const* receiver, Detail::MemberKey const& member) {
      if (member.size == 0) return false;
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->hooked && it->receiver == receiver && it->member == member) return Unhook(it->id);
      }
      return false;
    }

    std::size_t RemoveReceiver(void const* receiver) {
      if (receiver == nullptr) return 0;
      std::size_t removed = 0;
      for (auto it = entries.begin(); it != entries.end();) {
        auto const next = std::next(it);
        if (it->hooked && it->receiver == receiver) {
          live.erase(it->id);
          Drop(it);
          ++removed;
        }
        it = next;
      }
      return removed;
    }

    void Raise(Args&... args) {
      // Handlers hooked from here on have larger ids: this raise stops
      // before them.
      HandlerId const newest = lastId;
      RaiseScope const scope(*this);
      for (auto it = entries.begin(); it != entries.end() && it->id <= newest && !destroyed; ++it) {
        if (it->hooked) it->call(args...);
      }
    }

    std::list<Entry> entries;
    std::unordered_map<HandlerId, Iterator> live;
    HandlerId lastId = 0;
    int raising = 0;
    bool swept = true;
    bool destroyed = false;

   private:
    // While a raise walks the list its entries stay in place; unhooked ones
    // are only marked and taken out when the outermost raise ends.
    void Drop(Iterator it) {
      if (raising > 0) {
        it->hooked = false;
        swept = false;
      } else {
        entries.erase(it);
      }
    }

    class RaiseScope {
     public:
      explicit RaiseScope(List& list) : list_(list) { ++list_.raising; }
      RaiseScope(RaiseScope const&) = delete;
      RaiseScope& operator=(RaiseScope const&) = delete;
      ~RaiseScope() {
        if (--list_.raising > 0 || list_.swept) return;
        list_.entries.remove_if([](Entry const& entry) { return !entry.hooked; });
        list_.swept = true;
      }

     private:
      List& list_;
    };
  };

  std::shared_ptr<List> list_;
};

// Unhooks one handler when it goes, unless the event is gone already (a
// destroyed source takes its handlers with it). Movable, not copyable.
//
//   Events::ScopedHandler const hook(source.commandEnded, source.commandEnded.Hook(...));
class ScopedHandler {
 public:
  ScopedHandler() = default;
  template <typename... Args>
  ScopedHandler(Event<Args...> const& event, HandlerId id) : list_(event.Liveness()), id_(id) {}
  ScopedHandler(ScopedHandler&& other) noexcept : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}
  ScopedHandler& operator=(ScopedHandler&& other) noexcept {
    if (this != &other) {
      Reset();
      list_ = std::move(other.list_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ScopedHandler(ScopedHandler const&) = delete;
  ScopedHandler& operator=(ScopedHandler const&) = delete;
  ~ScopedHandler() { Reset(); }

  // Unhooks now; false when there was nothing to unhook.
  bool Reset() {
    HandlerId const id = std::exchange(id_, 0);
    if (id == 0) return false;
    std::shared_ptr<Detail::HandlerListBase> const list = list_.lock();
    list_.reset();
    return list != nullptr && list->Unhook(id);
  }
  HandlerId id() const noexcept { return id_; }

 private:
  std::weak_ptr<Detail::HandlerListBase> list_;
  HandlerId id_ = 0;
};

}  // namespace Events
