#pragma once

// The tree of a drawing's attached drawings as the module sees them (built
// by korv's client module, apps/korv/client/dependency_tree_builder.h): the
// host's reference graph of the document's drawing, walked from the root in
// attachment order, each reference with the path the module resolves for it
// (ZdxUtil::GetXrefPath) and the status the module gives it
// (Attachment::GetFileDataStatus of the graph node, after the graph's
// unresolved trees are marked).
//
// A drawing that several parents attach, or one parent under several block
// names (a shared drawing: one file), is listed in full where it first
// appears; later places list it once more, marked kShared, without its
// children. An edge back to a drawing on the current
// chain (a circular reference) is listed once, marked kCycle, and not
// followed; one back to the top drawing is shown by the attaching block's
// own name, path and status. So the walk visits each edge of the graph once
// and always ends. Under each drawing listed in full, after its attached
// drawings, come its images, underlays, point clouds, models and data links.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/db/xref_status.h"
#include "host/rx/error_status.h"
#include "host/xref/native_path.h"
#include "xrefservice/records/file_data_status.h"
#include "xrefservice/records/file_type.h"

namespace Korv::Cli {

// A text kept once for everyone who holds it: the host keeps a loaded
// drawing's path once for all the references that found it, and a tree of
// a large project lists it as often. Empty when none is held.
template <typename Text>
class SharedText {
 public:
  SharedText() = default;
  SharedText(Text text)  // NOLINT(google-explicit-constructor): assigned as the text it holds
      : text_(text.empty() ? nullptr : std::make_shared<Text const>(std::move(text))) {}
  SharedText(std::shared_ptr<Text const> text) noexcept  // NOLINT(google-explicit-constructor)
      : text_(std::move(text)) {}

  Text const& operator*() const noexcept { return text_ != nullptr ? *text_ : Empty(); }
  Text const* operator->() const noexcept { return &**this; }
  bool empty() const noexcept { return text_ == nullptr || text_->empty(); }

 private:
  static Text const& Empty() noexcept {
    static Text const none;
    return none;
  }
  std::shared_ptr<Text const> text_;
};

// The places the host looked for a drawing not found, held apart from the
// entry: most entries have none, and a project's tree holds a row per
// reference until it is written. Copies copy the places.
class SearchedPlaceList {
 public:
  SearchedPlaceList() = default;
  SearchedPlaceList(std::vector<std::wstring> places)  // NOLINT(google-explicit-constructor): assigned as the list
      : places_(places.empty() ? nullptr : std::make_unique<std::vector<std::wstring>>(std::move(places))) {}
  SearchedPlaceList(SearchedPlaceList const& other)
      : places_(other.places_ != nullptr ? std::make_unique<std::vector<std::wstring>>(*other.places_) : nullptr) {}
  SearchedPlaceList(SearchedPlaceList&&) noexcept = default;
  SearchedPlaceList& operator=(SearchedPlaceList const& other) {
    if (&other != this) *this = SearchedPlaceList(other);
    return *this;
  }
  SearchedPlaceList& operator=(SearchedPlaceList&&) noexcept = default;
  ~SearchedPlaceList() = default;

  bool empty() const noexcept { return places_ == nullptr; }
  std::size_t size() const noexcept { return places_ != nullptr ? places_->size() : 0; }
  std::wstring const* begin() const noexcept { return places_ != nullptr ? places_->data() : nullptr; }
  std::wstring const* end() const noexcept { return places_ != nullptr ? places_->data() + places_->size() : nullptr; }

 private:
  std::unique_ptr<std::vector<std::wstring>> places_;
};

// The members are laid out largest first: a project's tree holds one entry
// per reference until it is written (88 bytes each).
struct TreeEntry {
  enum class Repeat : std::uint8_t { kNone, kShared, kCycle };

  // The block name of the reference; the file name for the drawing itself;
  // for another kind, the definition's name. UTF-8, as it is shown: a short
  // name is held in the entry itself.
  std::string name;
  // A host path: the resolved path of a reference, the drawing's own path.
  SharedText<std::wstring> path;
  // Its native path where the host found the file under that path already
  // (shown without converting the path again), the host's own; empty
  // otherwise.
  Korv::Xref::NativePath native;
  // For a drawing not found: where the host looked, in its order (host
  // paths). The path above is the module's answer, which for a nested
  // reference is taken against the top drawing's folder.
  SearchedPlaceList searched;
  // 0 for the drawing itself, 1 for what it attaches, and so on.
  int depth = 0;
  // Xref for an attached drawing (and the drawing itself); another kind for
  // what a drawing refers to besides (listed after its attached drawings,
  // never with children).
  Attachment::FileType::Enum kind = Attachment::FileType::Xref;
  Coffra::FileDataStatus::Value status = Coffra::FileDataStatus::None;
  KrDb::XrefStatus hostStatus = KrDb::kNotAnXref;
  // Why the file could not be read (eOk when it was, or was not tried).
  Korv::ErrorStatus readSubstatus = Korv::eOk;
  // Whether it is the last of its parent's entries (for drawing tree lines).
  bool last = true;
  bool overlay = false;
  Repeat repeat = Repeat::kNone;
};

struct DependencyTree {
  // Entries in the order they are listed: depth first, the drawing first.
  std::vector<TreeEntry> entries;
  // Distinct attached files (a drawing attached under two block names is
  // one), the drawing itself not counted.
  std::size_t drawings = 0;
  // Entries of the other kinds.
  std::size_t others = 0;
};

// Short words for a status, as korv shows them ("loaded", "not found").
char const* StatusWord(Coffra::FileDataStatus::Value status);
// The enumerator's name ("Loaded", "NotFound"), for --json.
char const* StatusName(Coffra::FileDataStatus::Value status);
// The host's reference status ("resolved", "fileNotFound"), for --json.
char const* HostStatusName(KrDb::XrefStatus status);
// Why a read failed, in words ("not a drawing"); empty for eOk and
// substatuses korv does not know.
char const* ReadSubstatusWords(Korv::ErrorStatus substatus);

}  // namespace Korv::Cli
