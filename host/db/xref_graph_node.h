#pragma once

// A node of the host's reference graph: one drawing, either the host drawing
// itself (the graph's root) or a drawing attached to it, directly or through
// other attached drawings. The node says what the host knows of that
// drawing's load: its status, the substatus of a failed read, whether a newer
// file is available, and the marks that graph walks leave on it.
//
// A node has identity (the graph will link nodes to each other), so it is
// neither copyable nor movable.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "host/db/object_id.h"
#include "host/db/xref_status.h"
#include "host/export.h"
#include "host/rx/error_status.h"

class KrDbDatabase;

class KORV_HOST_API KrDbXrefGraphNode {
 public:
  // Mark flags the host sets.
  // The drawing is attached directly to the host drawing.
  static constexpr std::uint32_t kFirstLevel = 0x10;
  // The node lies in a tree below an unresolved drawing (left by the graph's
  // marking of unresolved trees).
  static constexpr std::uint32_t kInUnresolvedTree = 0x20;
  // The node lies on a cycle of references (left by krdbXrefBreakCycles
  // when asked to mark).
  static constexpr std::uint32_t kInCycle = 0x40;

  // Notification states.
  static constexpr int kNotifyNone = 0;
  // The file on disk is newer than the copy loaded.
  static constexpr int kNotifyNewerVersionAvailable = 4;

  // `database` is the loaded drawing, null while it is not loaded; the node
  // does not own it.
  KrDbXrefGraphNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                    KrDbDatabase* database = nullptr);
  KrDbXrefGraphNode(KrDbXrefGraphNode const&) = delete;
  KrDbXrefGraphNode& operator=(KrDbXrefGraphNode const&) = delete;
  ~KrDbXrefGraphNode();

  // The block name of the reference (the host drawing's own name at the root).
  std::wstring const& name() const noexcept { return name_; }
  void setName(std::wstring name) { name_ = std::move(name); }

  // The block table record that attaches the drawing; null at the root.
  KrDbObjectId btrId() const noexcept { return btrId_; }
  void setBtrId(KrDbObjectId id) noexcept { btrId_ = id; }

  KrDb::XrefStatus xrefStatus() const noexcept { return status_; }
  void setXrefStatus(KrDb::XrefStatus status) noexcept { status_ = status; }

  KrDbDatabase* database() const noexcept { return database_; }
  void setDatabase(KrDbDatabase* database) noexcept { database_ = database; }

  // Marks: a set of bits. isMarked is true when every bit of `mark` is set.
  std::uint32_t markFlags() const noexcept { return marks_; }
  bool isMarked(std::uint32_t mark) const noexcept { return (marks_ & mark) == mark; }
  void setMark(std::uint32_t mark) noexcept { marks_ |= mark; }
  void clearMark(std::uint32_t mark) noexcept { marks_ &= ~mark; }
  void setMarkFlags(std::uint32_t marks) noexcept { marks_ = marks; }

  bool isFirstLevel() const noexcept { return isMarked(kFirstLevel); }

  // Its index in its graph (KrDbXrefGraph::xrefNode(int)), for walks that
  // keep their own marks by node.
  int graphIndex() const noexcept { return static_cast<int>(place_); }

  // Edges. Outgoing: the drawings this one attaches, in attachment order.
  // Incoming: the drawings that attach this one, in the order the graph
  // found them. Nodes belong to their graph (KrDbXrefGraph); an edge
  // never outlives the nodes at its ends.
  int numOut() const noexcept { return static_cast<int>(out_.size()); }
  int numIn() const noexcept { return static_cast<int>(in_.size()); }
  // Null for an index out of range.
  KrDbXrefGraphNode* out(int index) const noexcept {
    return index < 0 || index >= numOut() ? nullptr : out_[static_cast<std::size_t>(index)];
  }
  KrDbXrefGraphNode* in(int index) const noexcept {
    return index < 0 || index >= numIn() ? nullptr : in_[static_cast<std::size_t>(index)];
  }
  std::span<KrDbXrefGraphNode* const> outgoing() const noexcept { return out_.view(); }
  std::span<KrDbXrefGraphNode* const> incoming() const noexcept { return in_.view(); }
  // Adds an edge from this node to `to` (once: an edge already there is
  // kept); false for null or an edge already there.
  bool addEdgeTo(KrDbXrefGraphNode* to);
  // The same for a node that no edge reaches from this one yet (a node the
  // builder has just made): no search of the edges there are.
  void addEdgeToNew(KrDbXrefGraphNode* to);
  // Removes the edge from this node to `to`, from both ends (or, with
  // bothEnds false, from this node's outgoing list only); false when there
  // is no such edge.
  bool removeEdgeTo(KrDbXrefGraphNode* to, bool bothEnds = true);

  int xrefNotificationStatus() const noexcept { return notification_; }
  void setXrefNotificationStatus(int status) noexcept { notification_ = status; }

  // Why the drawing could not be read, when its status is file-not-found or
  // unresolved: the host's error of the failed read; eOk otherwise.
  Korv::ErrorStatus xrefReadSubstatus() const noexcept { return readSubstatus_; }
  void setXrefReadSubstatus(Korv::ErrorStatus status) noexcept { readSubstatus_ = status; }

 private:
  // The graph numbers its nodes and copies them with their edges.
  friend class KrDbXrefGraph;

  // The nodes at one end of a node's edges, in order. Most drawings are
  // attached by one parent and attach a few: one edge is held in place,
  // more in an array that doubles. 16 bytes.
  class Edges {
   public:
    Edges() noexcept : one_(nullptr) {}
    Edges(Edges const&) = delete;
    Edges& operator=(Edges const&) = delete;
    ~Edges() {
      if (capacity_ > 1) delete[] many_;
    }
    std::span<KrDbXrefGraphNode* const> view() const noexcept { return {data(), size_}; }
    std::size_t size() const noexcept { return size_; }
    KrDbXrefGraphNode* operator[](std::size_t index) const noexcept { return data()[index]; }
    void push_back(KrDbXrefGraphNode* node);
    void reserve(std::size_t count);
    // Removes the first edge to `node`; false when there is none.
    bool erase(KrDbXrefGraphNode const* node) noexcept;

   private:
    KrDbXrefGraphNode* const* data() const noexcept { return capacity_ > 1 ? many_ : &one_; }
    KrDbXrefGraphNode** data() noexcept { return capacity_ > 1 ? many_ : &one_; }
    union {
      KrDbXrefGraphNode* one_;
      KrDbXrefGraphNode** many_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
  };

  // Laid out largest first: a project's graph has a node per drawing
  // (104 bytes each).
  std::wstring name_;
  KrDbObjectId btrId_;
  KrDbDatabase* database_;
  Edges out_;
  Edges in_;
  KrDb::XrefStatus status_;
  std::uint32_t marks_ = 0;
  int notification_ = kNotifyNone;
  Korv::ErrorStatus readSubstatus_ = Korv::eOk;
  std::uint32_t place_ = 0;  // its index in its graph
};
