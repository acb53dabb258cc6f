/*
 * Keeps, for an attached PDF, DWF or DGN file and one item in it, the saved names, where the file
 * was found and whether it loaded. Searching and reading are separate steps: EnsureLocated
 * searches and parks the result in pendingRead_, and EnsureChecked later hands it to ReadFound,
 * which calls the class's ReadItems. An explicit load() does both at once. Both paths share the
 * mutable members, which the const queries fill in on demand. The setters clear checked_, so the
 * next query on a definition in a database starts over with a new search.
 */
#include "host/underlays/underlay_definition.h"

#include <algorithm>
#include <memory>

#include "host/app/dynamic_linker.h"
#include "host/app/system_registry.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dwg_filer.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/path_access_list.h"
#include "host/underlays/underlay_status.h"
#include "host/util/path.h"
#include "host/util/strings.h"

// The base class passes no constructor function, since it has pure virtual members and cannot be
// created; the three classes below pass theirs.
KORV_RX_DEFINE_MEMBERS(KrDbUnderlayDefinition, KrDbObject, 0, 0, nullptr, L"UNDERLAYDEFINITION")
KORV_RX_DEFINE_MEMBERS(KrDbPdfDefinition, KrDbUnderlayDefinition, 0, 0, &Korv::Rx::Construct<KrDbPdfDefinition>,
                       L"PDFDEFINITION")
KORV_RX_DEFINE_MEMBERS(KrDbDwfDefinition, KrDbUnderlayDefinition, 0, 0, &Korv::Rx::Construct<KrDbDwfDefinition>,
                       L"DWFDEFINITION")
KORV_RX_DEFINE_MEMBERS(KrDbDgnDefinition, KrDbUnderlayDefinition, 0, 0, &Korv::Rx::Construct<KrDbDgnDefinition>,
                       L"DGNDEFINITION")

using Korv::ErrorStatus;
using Korv::Underlays::UnderlayItems;

KrDbUnderlayDefinition::~KrDbUnderlayDefinition() = default;
KrDbPdfDefinition::~KrDbPdfDefinition() = default;
KrDbDwfDefinition::~KrDbDwfDefinition() = default;
KrDbDgnDefinition::~KrDbDgnDefinition() = default;

// Tests by derivation, so a class derived from one of the three shares its dictionary. The base
// class itself derives from none of them and gets the empty key, as null does.
KrString KrDbUnderlayDefinition::dictionaryKey(KrRxClass const* definitionClass) {
  if (definitionClass == nullptr) return {};
  if (definitionClass->isDerivedFrom(KrDbPdfDefinition::desc())) return L"KORV_PDFDEFINITIONS";
  if (definitionClass->isDerivedFrom(KrDbDwfDefinition::desc())) return L"KORV_DWFDEFINITIONS";
  if (definitionClass->isDerivedFrom(KrDbDgnDefinition::desc())) return L"KORV_DGNDEFINITIONS";
  return {};
}

ErrorStatus KrDbUnderlayDefinition::setSourceFileName(const wchar_t* file) {
  assertWriteEnabled();
  source_ = file != nullptr ? file : L"";
  // The file is looked for again when next asked about.
  checked_ = false;
  // keptUnloaded_ is left alone: a definition the user unloaded stays unloaded under its new name
  // until load() is called.
  loaded_ = false;
  active_.clear();
  activeNative_.clear();
  pendingRead_.reset();
  return Korv::eOk;
}

ErrorStatus KrDbUnderlayDefinition::getSourceFileName(KrString& file) const {
  assertReadEnabled();
  file = source_;
  return Korv::eOk;
}

// Searches if need be but does not read the file, so a file that is found and turns out to be
// damaged still answers eOk here.
ErrorStatus KrDbUnderlayDefinition::getActiveFileName(KrString& file) const {
  assertReadEnabled();
  EnsureLocated();
  file = active_;
  return active_.empty() ? Korv::Underlays::eFileNotFound : Korv::eOk;
}

std::string const& KrDbUnderlayDefinition::activeNativeFileName() const {
  assertReadEnabled();
  EnsureLocated();
  return activeNative_;
}

ErrorStatus KrDbUnderlayDefinition::setItemName(const wchar_t* item) {
  assertWriteEnabled();
  item_ = item != nullptr ? item : L"";
  // A new item needs a new check even in the same file. The pending read is dropped too; the
  // search that follows queues another.
  checked_ = false;
  loaded_ = false;
  pendingRead_.reset();
  return Korv::eOk;
}

ErrorStatus KrDbUnderlayDefinition::getItemName(KrString& item) const {
  assertReadEnabled();
  item = item_;
  return Korv::eOk;
}

const wchar_t* KrDbUnderlayDefinition::getItemName() const {
  assertReadEnabled();
  return item_.c_str();
}

ErrorStatus KrDbUnderlayDefinition::load(const wchar_t* password) {
  assertWriteEnabled();
  // Cleared before the attempt, so a load that fails still ends the user's unload.
  keptUnloaded_ = false;
  return Load(password != nullptr ? Util::MakeNarrowString(std::wstring_view(password)) : std::string());
}

void KrDbUnderlayDefinition::unload() {
  assertWriteEnabled();
  // This must come before the flags change. It also uses up a pending read, which would otherwise
  // run at the next isLoaded() and set loaded_ to true again.
  EnsureChecked();  // the active name stays known
  keptUnloaded_ = true;
  loaded_ = false;
}

bool KrDbUnderlayDefinition::isLoaded() const {
  assertReadEnabled();
  EnsureChecked();
  return loaded_;
}

std::wstring const& KrDbUnderlayDefinition::loadError() const {
  assertReadEnabled();
  // Finishes a read already queued but starts no search of its own: before any search or load this
  // answers with what is stored.
  if (pendingRead_) EnsureChecked();
  return error_;
}

std::vector<std::wstring> const& KrDbUnderlayDefinition::fileItems() const {
  assertReadEnabled();
  if (pendingRead_) EnsureChecked();
  return items_;
}

void KrDbUnderlayDefinition::EnsureLocated() const {
  // Without a database there is no drawing folder to search from, so nothing is marked as checked
  // and a later call tries again.
  if (checked_ || database() == nullptr) return;
  Korv::Underlays::FileLookup found =
      Korv::Underlays::FindAttachedFile(source_, Util::Path::GetDirectoryName(database()->fileName()));
  // Set whether or not the file was found, so a missing file is not searched for at every query.
  checked_ = true;
  active_ = found.path;
  activeNative_ = found.native;
  // The active name is known by now; with no read queued, EnsureChecked has nothing to do and
  // loaded_ stays false.
  if (keptUnloaded_) return;
  // What a load does before it reads, done now, so that the read can wait.
  loaded_ = false;
  items_.clear();
  if (!found.path.empty()) KrPathAccessList::getCache()->forget(found.path.c_str());
  // Moved last, because the lines above still use the path. A failed lookup is queued as well:
  // ReadFound turns it into the error text.
  pendingRead_ = std::move(found);
}

void KrDbUnderlayDefinition::EnsureChecked() const {
  EnsureLocated();
  if (!pendingRead_) return;
  // Taken out of the member before the reset, which destroys the stored lookup while ReadFound
  // still needs it by reference.
  Korv::Underlays::FileLookup const found = std::move(*pendingRead_);
  pendingRead_.reset();
  ReadFound(found, {});
}

// Unlike EnsureLocated, this works without a database, with an empty folder for the search.
// Earlier results are dropped first, so a failure leaves no old items behind.
ErrorStatus KrDbUnderlayDefinition::Load(std::string const& password) const {
  checked_ = true;
  loaded_ = false;
  items_.clear();
  pendingRead_.reset();
  std::wstring const folder = database() != nullptr ? Util::Path::GetDirectoryName(database()->fileName()) : L"";
  Korv::Underlays::FileLookup const found = Korv::Underlays::FindAttachedFile(source_, folder);
  active_ = found.path;
  activeNative_ = found.native;
  if (!found.path.empty()) KrPathAccessList::getCache()->forget(found.path.c_str());
  return ReadFound(found, password);
}

// Callers must have cleared loaded_ and items_ beforehand: the failure paths here set just the
// error and the status.
ErrorStatus KrDbUnderlayDefinition::ReadFound(Korv::Underlays::FileLookup const& found,
                                              std::string const& password) const {
  if (found.status != Korv::eOk) {
    error_ = found.message;
    return found.status;
  }
  UnderlayItems read = ReadItems(found.native, password);
  if (read.status != Korv::eOk) {
    error_ = found.path + L": " + read.cause + L".";
    return read.status;
  }
  // An empty item name accepts the file as a whole, and a format that does not list its items
  // accepts any name. Otherwise the match is exact: item "4" against "1", "2", "3" gives "has no
  // page 4 (it has 3)".
  if (read.itemsKnown && !item_.empty() && std::find(read.items.begin(), read.items.end(), item_) == read.items.end()) {
    error_ = found.path + L": has no " + ItemWord() + L" " + item_ + L" (it has " + std::to_wstring(read.items.size()) +
             L").";
    return Korv::Underlays::eItemNotFound;
  }
  error_.clear();
  items_ = std::move(read.items);
  loaded_ = true;
  return Korv::eOk;
}

// Drawing files keep the names and whether the user unloaded the
// definition; undo and copies keep what the host found as well, so that
// taking a change back does not read the file again.
ErrorStatus KrDbUnderlayDefinition::dwgInFields(KrDbDwgFiler* filer) {
  if (ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  filer->readWideString(&source_);
  filer->readWideString(&item_);
  filer->readBool(&keptUnloaded_);
  // A read queued for the old names must not run against the ones just read in.
  pendingRead_.reset();
  // The fields from here on must match dwgOutFields in order and in the filer type tested, or
  // later values are read from the wrong place.
  if (filer->filerType() == KrDb::kFileFiler) {
    checked_ = false;
    loaded_ = false;
    active_.clear();
    activeNative_.clear();
    error_.clear();
    items_.clear();
  } else {
    filer->readBool(&checked_);
    filer->readBool(&loaded_);
    filer->readWideString(&active_);
    activeNative_.clear();  // not kept: shown as the path converts
    filer->readWideString(&error_);
    std::int32_t count = 0;
    filer->readInt32(&count);
    items_.clear();
    // Testing the filer's status on each pass ends the loop at the first failed read, whatever
    // count says.
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Korv::eOk; ++i) {
      std::wstring item;
      filer->readWideString(&item);
      items_.push_back(std::move(item));
    }
  }
  return filer->filerStatus();
}

ErrorStatus KrDbUnderlayDefinition::dwgOutFields(KrDbDwgFiler* filer) const {
  if (ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeWideString(source_);
  filer->writeWideString(item_);
  filer->writeBool(keptUnloaded_);
  if (filer->filerType() != KrDb::kFileFiler) {
    // A copy holds what was found in full: the read a lookup left pending
    // is done first.
    if (pendingRead_) EnsureChecked();
    filer->writeBool(checked_);
    filer->writeBool(loaded_);
    filer->writeWideString(active_);
    filer->writeWideString(error_);
    filer->writeInt32(static_cast<std::int32_t>(items_.size()));
    for (std::wstring const& item : items_) filer->writeWideString(item);
  }
  return filer->filerStatus();
}

UnderlayItems KrDbPdfDefinition::ReadItems(std::string const& native, std::string const& password) const {
  return Korv::Underlays::ReadPdfPages(native, password);
}

UnderlayItems KrDbDwfDefinition::ReadItems(std::string const& native, std::string const& /*password*/) const {
  return Korv::Underlays::ReadDwfSheets(native);
}

namespace {
using DgnCheck = int (*)(const char*);

// Looks the function up anew at each call and keeps no pointer, so the answer follows the modules
// loaded at that moment. The module is loaded on demand if its service is not registered; null
// means that DGN files cannot be checked.
DgnCheck DgnChecker() {
  if (!krrxServiceIsRegistered(KrDbDgnDefinition::kService)) krrxLoadModule(KrDbDgnDefinition::kModule, false);
  KrRxDynamicLinker* const linker = krrxDynamicLinker();
  if (linker == nullptr) return nullptr;
  return reinterpret_cast<DgnCheck>(linker->getSymbolAddress(KrDbDgnDefinition::kService, L"krDgnCheckFile"));
}
}  // namespace

bool KrDbDgnDefinition::isSupported() { return DgnChecker() != nullptr; }

UnderlayItems KrDbDgnDefinition::ReadItems(std::string const& native, std::string const& /*password*/) const {
  UnderlayItems result;
  DgnCheck const check = DgnChecker();
  if (check == nullptr) {
    result.status = Korv::Underlays::eFormatNotSupported;
    // Causes are phrased to follow the file's path and a colon, and ReadFound adds the full stop.
    result.cause = std::wstring(L"DGN files cannot be read here (the host module ") + kModule + L" is not loaded)";
    return result;
  }
  // The module's int is taken as an ErrorStatus unchanged, so its function has to answer with the
  // host's own status values.
  result.status = static_cast<ErrorStatus>(check(native.c_str()));
  if (result.status == Korv::Underlays::eFileUnreadable) result.cause = L"cannot be read";
  else if (result.status != Korv::eOk) result.cause = L"is not a DGN file";
  return result;
}

namespace Korv::Underlays {

KrDbObjectId DefinitionDictionaryId(KrDbDatabase& database, KrRxClass const* definitionClass, bool create) {
  KrString const key = KrDbUnderlayDefinition::dictionaryKey(definitionClass);
  if (key.isEmpty()) return {};
  KrDbDictionary* named = nullptr;
  if (database.getNamedObjectsDictionary(named, KrDb::kForRead) != eOk) return {};
  KrDbObjectId id;
  // The named-objects dictionary is opened for read first and upgraded just when an entry has to
  // be added, so a plain lookup never asks for write access.
  if (named->getAt(key.kwszPtr(), id) == eOk || !create) {
    named->close();
    return id;
  }
  if (named->upgradeOpen() == eOk) {
    auto dictionary = std::make_unique<KrDbDictionary>();
    // Ownership passes on success: release() keeps the unique_ptr from deleting an object the
    // database now holds, and close() ends its open state. If setAt fails, the unique_ptr deletes
    // the new dictionary.
    if (named->setAt(key.kwszPtr(), dictionary.get(), id) == eOk) dictionary.release()->close();
  }
  named->close();
  return id;
}

}  // namespace Korv::Underlays
