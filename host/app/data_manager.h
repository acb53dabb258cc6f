#pragma once

// Per-document data: one T for each document, made on first use (default
// constructed) and destroyed when the host reports the document about to be
// destroyed. The manager is a document-manager reactor; it attaches itself
// to the session's document manager when made, and again on first use in a
// later session (its data of an ended session's documents is dropped then,
// since those documents are gone). Not copyable. Main thread only.
//
// A module that must keep data past documentToBeDestroyed (say until
// documentDestroyed) overrides these notifications and works on data().

#include <cstdint>
#include <map>
#include <stdexcept>

#include "host/app/document_manager.h"

template <typename T>
class KrApDataManager : public KrApDocManagerReactor {
 public:
  KrApDataManager() { Attach(); }
  KrApDataManager(KrApDataManager const&) = delete;
  KrApDataManager& operator=(KrApDataManager const&) = delete;
  ~KrApDataManager() override {
    KrApDocManager* const manager = krDocManagerPtr();
    if (manager != nullptr && manager->generation() == generation_) manager->removeReactor(this);
  }

  // The data of `document` (the current document when null), made on first
  // use. A null document with no current document is a programming error:
  // it throws std::logic_error.
  T& docData(KrApDocument* document = nullptr) {
    Attach();
    if (document == nullptr) {
      KrApDocManager* const manager = krDocManagerPtr();
      document = manager != nullptr ? manager->curDocument() : nullptr;
      if (document == nullptr) throw std::logic_error("KrApDataManager::docData: no document");
    }
    return data_[document];
  }
  T& docData(KrApDocument const& document) { return docData(const_cast<KrApDocument*>(&document)); }

  bool hasData(KrApDocument const* document) const { return data_.count(const_cast<KrApDocument*>(document)) != 0; }

  void documentToBeDestroyed(KrApDocument* document) override { data_.erase(document); }

 protected:
  std::map<KrApDocument*, T>& data() noexcept { return data_; }

 private:
  void Attach() {
    KrApDocManager* const manager = krDocManagerPtr();
    if (manager == nullptr || manager->generation() == generation_) return;
    data_.clear();
    generation_ = manager->generation();
    manager->addReactor(this);
  }

  std::map<KrApDocument*, T> data_;
  std::uint64_t generation_ = 0;
};
