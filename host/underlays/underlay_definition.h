#pragma once

// Underlay definitions: one object per attached DWF, DGN or PDF file and
// item (sheet, model, page), kept in a dictionary per class that hangs in
// the drawing's named-objects dictionary under the class's dictionaryKey().
// The underlay references placed in the drawing (KrDbUnderlayReference,
// host/underlays/underlay_reference.h) name a definition and are its
// persistent reactors.
//
// A definition has a source file name (the name saved in the drawing), an
// active file name (where the host found the file), an item name and a
// load state. load() looks for the file as attached drawings are looked
// for and reads enough of it to know the item is there:
//   PDF   poppler opens the file and the page (item "1", "2", ...) exists;
//   DWF   a DWFx package's sheets are read and the sheet must be among them;
//         a plain DWF file must carry the DWF signature;
//   DGN   the host module KrDgnIO.zdx (loaded on demand from the module
//         path) checks the file's signature; without it DGN does not load.
// A failed load leaves the definition unloaded, answers a status of
// host/underlays/underlay_status.h and keeps loadError(), a message that
// names the file and the cause. unload() lets the file go and keeps the
// definition unloaded until the next load().
//
// A definition read from a drawing file is loaded when it is first asked
// about (isLoaded, getActiveFileName), unless it was saved unloaded, as the
// host loads underlays when it shows a drawing.
//
// The setters, load() and unload() need the definition open for write; the
// queries need it open (any mode). Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "host/db/object.h"
#include "host/underlays/attached_file.h"
#include "host/underlays/underlay_formats.h"
#include "host/util/kr_string.h"

class KrDbDictionary;

class KORV_HOST_API KrDbUnderlayDefinition : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbUnderlayDefinition);

 public:
  KrDbUnderlayDefinition() = default;
  ~KrDbUnderlayDefinition() override;

  // The key under which the named-objects dictionary holds the dictionary
  // of the class's definitions: "KORV_DWFDEFINITIONS",
  // "KORV_DGNDEFINITIONS", "KORV_PDFDEFINITIONS"; empty for any other class.
  static KrString dictionaryKey(KrRxClass const* definitionClass);

  Korv::ErrorStatus setSourceFileName(const wchar_t* file);
  Korv::ErrorStatus getSourceFileName(KrString& file) const;
  // Where the file was found when last loaded or looked for;
  // Korv::Underlays::eFileNotFound, with an empty text, when it was not.
  Korv::ErrorStatus getActiveFileName(KrString& file) const;
  // The native path of that file as the search found it; empty when it was
  // not found (or the active name came from elsewhere).
  std::string const& activeNativeFileName() const;
  Korv::ErrorStatus setItemName(const wchar_t* item);
  Korv::ErrorStatus getItemName(KrString& item) const;
  const wchar_t* getItemName() const;

  // The password is used for a protected PDF file; null for none.
  Korv::ErrorStatus load(const wchar_t* password);
  void unload();
  bool isLoaded() const;
  // Why the last load failed, naming the file; empty after a success.
  std::wstring const& loadError() const;
  // The items the file holds, as the last successful load read them
  // (empty for a format that does not list them).
  std::vector<std::wstring> const& fileItems() const;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 protected:
  // Reads the file's items, or why they cannot be read.
  virtual Korv::Underlays::UnderlayItems ReadItems(std::string const& native, std::string const& password) const = 0;
  // The word for an item in messages ("page", "sheet", "model").
  virtual const wchar_t* ItemWord() const = 0;

 private:
  // A definition that was never loaded nor looked for (read from a file)
  // is looked for here; unless saved unloaded, its file is then read when
  // something asks for more than its active name (whether it is loaded, its
  // items, its error), as a host demand-loads: listing a drawing's
  // references reads none of their files.
  void EnsureLocated() const;
  // Located, and the read that locating left pending done, so that its
  // whole state is real.
  void EnsureChecked() const;
  Korv::ErrorStatus Load(std::string const& password) const;
  Korv::ErrorStatus ReadFound(Korv::Underlays::FileLookup const& found, std::string const& password) const;

  std::wstring source_;
  std::wstring item_;
  // The user unloaded it: it stays unloaded until loaded again.
  bool keptUnloaded_ = false;
  // What the host found; not saved in drawing files.
  mutable bool checked_ = false;
  mutable bool loaded_ = false;
  mutable std::wstring active_;
  mutable std::string activeNative_;  // of active_, when a search found it
  mutable std::wstring error_;
  mutable std::vector<std::wstring> items_;
  // Located but not read yet (see EnsureLocated).
  mutable std::optional<Korv::Underlays::FileLookup> pendingRead_;
};

class KORV_HOST_API KrDbPdfDefinition : public KrDbUnderlayDefinition {
  KORV_RX_DECLARE_MEMBERS(KrDbPdfDefinition);

 public:
  KrDbPdfDefinition() = default;
  ~KrDbPdfDefinition() override;

 protected:
  Korv::Underlays::UnderlayItems ReadItems(std::string const& native, std::string const& password) const override;
  const wchar_t* ItemWord() const override { return L"page"; }
};

class KORV_HOST_API KrDbDwfDefinition : public KrDbUnderlayDefinition {
  KORV_RX_DECLARE_MEMBERS(KrDbDwfDefinition);

 public:
  KrDbDwfDefinition() = default;
  ~KrDbDwfDefinition() override;

 protected:
  Korv::Underlays::UnderlayItems ReadItems(std::string const& native, std::string const& password) const override;
  const wchar_t* ItemWord() const override { return L"sheet"; }
};

class KORV_HOST_API KrDbDgnDefinition : public KrDbUnderlayDefinition {
  KORV_RX_DECLARE_MEMBERS(KrDbDgnDefinition);

 public:
  // The module that reads DGN files, its service and its function.
  static constexpr const wchar_t* kModule = L"KrDgnIO.zdx";
  static constexpr const wchar_t* kService = L"KrDgnIO";

  KrDbDgnDefinition() = default;
  ~KrDbDgnDefinition() override;

  // Whether DGN files can be read here: the module is loaded, or loads now.
  static bool isSupported();

 protected:
  Korv::Underlays::UnderlayItems ReadItems(std::string const& native, std::string const& password) const override;
  const wchar_t* ItemWord() const override { return L"model"; }
};

namespace Korv::Underlays {

// The dictionary of `definitionClass`'s definitions in `database`: its id,
// null when there is none. With `create`, a missing one is made (the
// named-objects dictionary is opened for write; the change is recorded for
// undo as any change is).
KORV_HOST_API KrDbObjectId DefinitionDictionaryId(KrDbDatabase& database, KrRxClass const* definitionClass,
                                                  bool create);

}  // namespace Korv::Underlays
