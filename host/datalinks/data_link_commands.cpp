/*
 * Runs the data-link commands as prompts on the current drawing, from the first question to the
 * printed outcome. The two command bodies pick an option and hand over to a function that asks for
 * the rest, changes the link, and answers an editor code, kEdNormal or another. Linking and
 * extracting share one path: resolve the source, read it for its size, fit and link the target,
 * record the target on the link, then update. Objects are passed between steps by id and opened
 * just for the step at hand, because an update needs its targets closed.
 */
#include "host/datalinks/data_link_commands.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "host/app/command_answers.h"
#include "host/app/command_set.h"
#include "host/app/command_stack.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/datalinks/data_link.h"
#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/spreadsheet.h"
#include "host/datalinks/table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/util/order.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {
namespace {

using Korv::App::Commands::Ask;
using Korv::App::Commands::Print;

// AddExtractionData finds or makes its folder under this key. With another text, a drawing that
// already has the folder would get a second one.
constexpr const wchar_t* kExtractionDictionary = L"KORV_DATAEXTRACTION";

// Looked up on each call instead of kept, so a command follows whichever document is current.
// There must be a current document when this runs.
KrDbDatabase& Drawing() { return *krDocManagerPtr()->curDocument()->database(); }
KrDbDataLinkManager& Manager() { return *Drawing().getDataLinkManager(); }

// Gives the bare number of a status, for messages where no better reason is at hand.
std::wstring Status(Korv::ErrorStatus status) { return L"status " + std::to_wstring(static_cast<int>(status)); }

// An answer with its blanks taken off.
int AskText(const wchar_t* prompt, std::wstring& answer) {
  int const result = Ask(prompt, answer);
  // Trimming lets a blank answer count as empty, which callers read as a default or as missing.
  // After any other result the answer is not to be used, and callers pass that result straight up.
  if (result == kEdNormal) answer = Util::Trim(answer);
  return result;
}

// One of `options`, by a prefix of it (case ignored); kEdError, printed,
// for anything else.
int AskOption(const wchar_t* prompt, std::vector<std::wstring> const& options, std::wstring& option) {
  std::wstring answer;
  if (int const result = AskText(prompt, answer); result != kEdNormal) return result;
  // The first candidate that starts with the answer wins, so the order of the list settles ties.
  // With Repath before Remove, "r" or "re" gives Repath, and "rem" is the shortest answer that
  // gives Remove. The caller gets the candidate's full spelling and can compare it exactly.
  for (std::wstring const& candidate : options) {
    if (!answer.empty() && answer.size() <= candidate.size() &&
        Util::Order(candidate.substr(0, answer.size()), answer, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) {
      option = candidate;
      return kEdNormal;
    }
  }
  Print(L"Unknown option \"" + answer + L"\".");
  return kEdError;
}

// The link of that name; kEdError, printed, when there is none.
int AskLink(const wchar_t* prompt, KrDbObjectId& id) {
  std::wstring name;
  if (int const result = AskText(prompt, name); result != kEdNormal) return result;
  if (Manager().getDataLink(name.c_str(), id) != Korv::eOk) {
    Print(L"No data link named " + name + L".");
    return kEdError;
  }
  return kEdNormal;
}

// The four answers that describe a new link. An empty sheet or range is kept empty, which the link
// takes as the first sheet or the used cells.
struct SourceAnswers {
  std::wstring name, file, sheet, range;
};

// Asks in the order the commands document, which scripts rely on. The file is checked after the
// last question, so a missing one does not cut the questions short. An empty name is not refused
// here but left to the later steps.
int AskSource(SourceAnswers& source) {
  for (auto [prompt, answer] : {std::pair{L"Enter data link name: ", &source.name},
                                std::pair{L"Enter spreadsheet file: ", &source.file},
                                std::pair{L"Enter sheet <first>: ", &source.sheet},
                                std::pair{L"Enter cell range <used cells>: ", &source.range}}) {
    if (int const result = AskText(prompt, *answer); result != kEdNormal) return result;
  }
  if (source.file.empty()) {
    Print(L"A file name is needed.");
    return kEdError;
  }
  return kEdNormal;
}

// Opens a link for write, runs `work` on it, closes it; answers `work`'s
// status (or the open's).
template <typename Work>
Korv::ErrorStatus WithLink(KrDbObjectId id, Work&& work) {
  // The pointer is good only while `work` runs. `work` must not close the link or keep the
  // reference; what is needed later has to be copied out, as UpdateOne does with the error text.
  KrDbDataLink* link = nullptr;
  if (Korv::ErrorStatus const status = krdbOpenObject(link, id, KrDb::kForWrite); status != Korv::eOk) return status;
  Korv::ErrorStatus const status = work(*link);
  link->close();
  return status;
}

// Opens the link itself, so call it while the link is closed. A link that cannot be opened gives
// "?", which keeps the messages printable.
std::wstring NameOf(KrDbObjectId id) {
  KrDbDataLink* link = nullptr;
  if (krdbOpenObject(link, id, KrDb::kForRead) != Korv::eOk) return L"?";
  std::wstring name = link->name();
  link->close();
  return name;
}

// Updates the link in one direction; prints the outcome.
int UpdateOne(KrDbObjectId id, KrDb::UpdateDirection direction) {
  // Stays empty when the link could not be opened or gave no text; the message then falls back on
  // the status number.
  std::wstring why;
  Korv::ErrorStatus const status = WithLink(id, [&](KrDbDataLink& link) {
    Korv::ErrorStatus const updated = link.update(direction, KrDb::kUpdateOptionNone);
    why = link.lastUpdateError();
    return updated;
  });
  std::wstring const name = NameOf(id);
  if (status != Korv::eOk) {
    Print(L"Cannot " + std::wstring(direction == KrDb::kUpdateDirectionSourceToData ? L"update " : L"write ") + name +
          L": " + (why.empty() ? Status(status) : why) + L".");
    return kEdError;
  }
  Print(name + (direction == KrDb::kUpdateDirectionSourceToData ? L": updated." : L": written to its source."));
  return kEdNormal;
}

// Turns the manager's statuses into messages. eInvalidKey stands for two cases, an empty name and
// one with a control character, so the name is looked at again to tell them apart.
int Create(SourceAnswers const& source, KrDbObjectId& id) {
  Korv::ErrorStatus const status =
      Manager().createDataLink(nullptr, source.name.c_str(), L"", source.file.c_str(), source.sheet.c_str(),
                               source.range.c_str(), id);
  switch (status) {
    case Korv::eOk:
      return kEdNormal;
    case Korv::eDuplicateKey:
      Print(L"A data link named " + source.name + L" exists already.");
      return kEdError;
    case Korv::eInvalidKey:
      Print(source.name.empty() ? std::wstring(L"A data link needs a name.")
                                : L"\"" + source.name + L"\" cannot name a data link: it holds a control character.");
      return kEdError;
    case Korv::eInvalidInput:
      Print(L"\"" + source.range + L"\" is no cell range.");
      return kEdError;
    default:
      Print(L"Cannot make data link " + source.name + L" (" + Status(status) + L").");
      return kEdError;
  }
}

// Adds a new object of the data (a table, or linked table data) where it
// belongs, and answers its id.
KrDbObjectId AddTable(std::int32_t rows, std::int32_t columns) {
  // The id stays null when model space cannot be opened; LinkWhole then reports the failure when
  // it tries to open the target.
  KrDbBlockTableRecord* space = nullptr;
  KrDbObjectId id;
  if (krdbOpenObject(space, Drawing().modelSpaceId(), KrDb::kForWrite) != Korv::eOk) return id;
  auto table = std::make_unique<KrDbTable>();
  table->setSize(rows, columns);
  // The drawing owns the table once the append succeeds, so the pointer is released and the table
  // closed. After a failed append the unique_ptr still owns it and deletes it.
  if (space->appendKrDbEntity(id, table.get()) == Korv::eOk) table.release()->close();
  space->close();
  return id;
}

KrDbObjectId AddExtractionData(std::wstring const& name, std::int32_t rows, std::int32_t columns) {
  KrDbDictionary* named = nullptr;
  KrDbObjectId id;
  if (Drawing().getNamedObjectsDictionary(named, KrDb::kForWrite) != Korv::eOk) return id;
  KrDbObjectId folderId;
  // The folder is made the first time a drawing needs it. As with the table, ownership passes to
  // the dictionary only when setAt succeeds.
  if (named->getAt(kExtractionDictionary, folderId) != Korv::eOk) {
    auto folder = std::make_unique<KrDbDictionary>();
    if (named->setAt(kExtractionDictionary, folder.get(), folderId) == Korv::eOk) folder.release()->close();
  }
  named->close();
  KrDbDictionary* folder = nullptr;
  if (krdbOpenObject(folder, folderId, KrDb::kForWrite) != Korv::eOk) return id;
  std::wstring key = name.empty() ? L"*E" : name;
  // Looks for a free key by counting up from the bare name. If "Doors" and "Doors1" are taken, the
  // data goes under "Doors2"; without a name the keys run "*E", "*E1", "*E2". Existing entries are
  // therefore not replaced.
  for (int n = 1; folder->has(key.c_str()); ++n) key = (name.empty() ? L"*E" : name) + std::to_wstring(n);
  auto data = std::make_unique<KrDbLinkedTableData>();
  data->setSize(rows, columns);
  if (folder->setAt(key.c_str(), data.get(), id) == Korv::eOk) data.release()->close();
  folder->close();
  return id;
}

// Sizes the target to the link's source data, links all of it, fills it.
int LinkWhole(KrDbObjectId link, KrDbObjectId target, bool made) {
  // The link is opened just long enough to copy out what the read needs, and is closed again
  // before the file is touched.
  std::vector<std::wstring> files;
  std::wstring sheet, range, name;
  Korv::ErrorStatus status = WithLink(link, [&](KrDbDataLink& opened) {
    name = opened.name();
    sheet = opened.sheetName();
    range = opened.rangeText();
    return opened.getSourceFiles(KrDb::kDataLinkSourceFile, files);
  });
  if (status != Korv::eOk) {
    // An empty list means that the path could not be resolved; a listed file means that the path
    // was resolved but no file is there.
    Print(L"Cannot read the source of " + name + L": " +
          (files.empty() ? std::wstring(L"no local file stands for it") : files.front() + L": no such file") + L".");
    return kEdError;
  }
  // This read serves to learn the size and to catch an unreadable source before the target is
  // touched. The cells are filled by the update at the end, which reads the source again.
  ReadResult const read = ReadSpreadsheet(files.front(), sheet, range);
  if (read.status != Korv::eOk) {
    Print(L"Cannot read the source of " + name + L": " + read.message + L".");
    return kEdError;
  }
  std::int32_t const rows = read.data.range.rows();
  std::int32_t const columns = read.data.range.columns();
  // A new table is made only now, when its size is known. Otherwise `target` already names an
  // existing object.
  if (made) target = AddTable(rows, columns);
  KrDbObject* object = nullptr;
  if ((status = krdbOpenObject(object, target, KrDb::kForWrite)) != Korv::eOk) {
    Print(L"Cannot link the table (" + Status(status) + L").");
    return kEdError;
  }
  // Both kinds of target end up as linked table data: such an object is used directly, a table
  // through its content. The content belongs to the table, so it is `object` that gets closed.
  KrDbLinkedTableData* data = KrDbLinkedTableData::cast(object);
  if (KrDbTable* const table = KrDbTable::cast(object)) data = table->content();
  if (data == nullptr) {
    object->close();
    Print(L"The object is no table.");
    return kEdError;
  }
  // The whole table shows the link: ranges of other links go.
  data->removeDataLink();
  // The size comes first so that the linked range fits. Range corners count from zero and are
  // inclusive: a source of 3 rows and 2 columns gives {0, 0, 2, 1}.
  status = data->setSize(rows, columns);
  if (status == Korv::eOk) status = data->setDataLink(KrCellRange{0, 0, rows - 1, columns - 1}, link);
  object->close();
  // The connection is kept on both sides: the target's range names the link, and the link lists
  // the target. The target is closed first, as the update that follows requires. Linking the same
  // table again does not list it twice.
  if (status == Korv::eOk) status = WithLink(link, [&](KrDbDataLink& opened) { return opened.addTarget(target); });
  if (status != Korv::eOk) {
    Print(L"Cannot link the table (" + Status(status) + L").");
    return kEdError;
  }
  return UpdateOne(link, KrDb::kUpdateDirectionSourceToData);
}

int CmdCreate() {
  SourceAnswers source;
  if (int const result = AskSource(source); result != kEdNormal) return result;
  KrDbObjectId id;
  if (int const result = Create(source, id); result != kEdNormal) return result;
  Print(L"Made data link " + source.name + L" (" + source.file + L").");
  return kEdNormal;
}

int CmdLink() {
  std::wstring which;
  if (int const result = AskText(L"Enter table id or [New] <New>: ", which); result != kEdNormal) return result;
  KrDbObjectId link;
  if (int const result = AskLink(L"Enter data link name: ", link); result != kEdNormal) return result;
  // An empty answer takes the default, a new table. "New" has to be written in full here, in any
  // case, since anything else is read as an id.
  bool const made = which.empty() || Util::Order(which, L"New", Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
  KrDbObjectId target;
  if (!made) {
    wchar_t* end = nullptr;
    // The whole answer must be hexadecimal: "2F" gives 47, while "2G" stops at the G and gives 0,
    // which is reported as no table.
    unsigned long long const value = std::wcstoull(which.c_str(), &end, 16);
    target = KrDbObjectId::fromValue(end != nullptr && *end == L'\0' ? value : 0);
    KrDbTable* table = nullptr;
    // The id must belong to this drawing and open as a table. The open is only a test, and the
    // table is closed again before LinkWhole opens it for write.
    bool const isTable = target.database() == &Drawing() && krdbOpenObject(table, target, KrDb::kForRead) == Korv::eOk;
    if (table != nullptr) table->close();
    if (!isTable) {
      Print(L"No table with the id " + which + L".");
      return kEdError;
    }
  }
  return LinkWhole(link, target, made);
}

int CmdExtract() {
  SourceAnswers source;
  if (int const result = AskSource(source); result != kEdNormal) return result;
  auto link = std::make_unique<KrDbDataLink>();
  link->setDataAdapterId(KrDbDataLink::kDataExtractionAdapterId);
  link->setOption(KrDb::kDataLinkOptionAnonymous);
  link->setName(source.name.c_str());
  link->setSourcePath(source.file.c_str());
  link->setSheetName(source.sheet.c_str());
  // Of the setters, this one can refuse what the user typed, so its status gets a message of its
  // own. The link is still owned here and goes away on return.
  if (link->setRange(source.range.c_str()) != Korv::eOk) {
    Print(L"\"" + source.range + L"\" is no cell range.");
    return kEdError;
  }
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = Manager().addDataLink(link.get(), id); status != Korv::eOk) {
    Print(L"Cannot make data link " + source.name + L" (" + Status(status) + L").");
    return kEdError;
  }
  // The manager has accepted the link, so it must no longer be deleted here. From now on it is
  // reached through its id.
  link.release();
  // The data is sized to the source once read; it starts empty.
  KrDbObjectId const data = AddExtractionData(source.name, 0, 0);
  if (data.isNull()) {
    Print(L"Cannot keep the extracted data.");
    return kEdError;
  }
  // The target exists already, hence false: LinkWhole resizes it from 0 by 0 to the size of the
  // source.
  if (int const result = LinkWhole(id, data, false); result != kEdNormal) return result;
  Print(L"Extracted " + source.file + L" as " + source.name + L".");
  return kEdNormal;
}

int CmdRepath() {
  KrDbObjectId link;
  if (int const result = AskLink(L"Enter data link name: ", link); result != kEdNormal) return result;
  std::wstring file;
  if (int const result = AskText(L"Enter new source file: ", file); result != kEdNormal) return result;
  // An empty file name is refused by repathSourceFiles itself, and the message below names that
  // case. No update is run here, so the tables keep their cells until one is asked for.
  Korv::ErrorStatus const status =
      WithLink(link, [&](KrDbDataLink& opened) { return opened.repathSourceFiles(file.c_str(), KrDb::kPathRelative); });
  if (status != Korv::eOk) {
    Print(file.empty() ? std::wstring(L"A file name is needed.") : L"Cannot repath (" + Status(status) + L").");
    return kEdError;
  }
  Print(NameOf(link) + L": " + file + L".");
  return kEdNormal;
}

int CmdRemove() {
  KrDbObjectId link;
  if (int const result = AskLink(L"Enter data link name: ", link); result != kEdNormal) return result;
  // Read before the link is erased, because the closing messages still need it.
  std::wstring const name = NameOf(link);
  KrDbObjectIdArray targets;
  // The targets are copied out so that the link is closed while they are opened and changed.
  WithLink(link, [&](KrDbDataLink& opened) {
    opened.getTargets(targets);
    return Korv::eOk;
  });
  for (KrDbObjectId const id : targets) {
    KrDbObject* object = nullptr;
    // A target that cannot be opened is passed over, so it does not keep the link from being
    // removed.
    if (krdbOpenObject(object, id, KrDb::kForWrite) != Korv::eOk) continue;
    KrDbLinkedTableData* data = KrDbLinkedTableData::cast(object);
    if (KrDbTable* const table = KrDbTable::cast(object)) data = table->content();
    if (data != nullptr) {
      // Works on a copy, because removing a range changes the list being walked. Ranges that show
      // other links are left alone, so a table fed by two links keeps the other one.
      std::vector<KrDbLinkedTableData::LinkedRange> const ranges = data->linkedRanges();
      for (KrDbLinkedTableData::LinkedRange const& range : ranges) {
        if (range.dataLink == link) data->removeDataLink(range.range);
      }
    }
    object->close();
  }
  // The link leaves the manager's list before it is erased. If the first step fails, the erase is
  // not tried.
  Korv::ErrorStatus status = Manager().removeDataLink(link);
  if (status == Korv::eOk) status = WithLink(link, [](KrDbDataLink& opened) { return opened.erase(); });
  if (status != Korv::eOk) {
    Print(L"Cannot remove " + name + L" (" + Status(status) + L").");
    return kEdError;
  }
  Print(L"Removed data link " + name + L".");
  return kEdNormal;
}

int CmdDataLink() {
  std::wstring option;
  if (int const result = AskOption(L"Enter an option [Create/Link/Extract/Repath/Remove]: ",
                                   {L"Create", L"Link", L"Extract", L"Repath", L"Remove"}, option);
      result != kEdNormal) {
    return result;
  }
  if (option == L"Create") return CmdCreate();
  if (option == L"Link") return CmdLink();
  if (option == L"Extract") return CmdExtract();
  if (option == L"Repath") return CmdRepath();
  // Remove is what remains, since AskOption answers nothing outside its list.
  return CmdRemove();
}

int CmdUpdate() {
  std::wstring option;
  if (int const result = AskOption(L"Enter an option [Update/Write] <Update>: ", {L"Update", L"Write"}, option);
      result != kEdNormal) {
    return result;
  }
  std::wstring list;
  if (int const result = AskText(L"Enter data link name(s) or *: ", list); result != kEdNormal) return result;
  // Every name is looked up before any link is updated.
  KrDbObjectIdArray links;
  if (list == L"*") {
    links = Manager().getDataLinks();
  } else {
    std::size_t at = 0;
    while (at <= list.size()) {
      // Without a further comma, find gives npos and min turns it into the end of the list. "A,
      // B,,C" yields A, B and C: the blank is trimmed and the empty piece skipped. After the last
      // piece `at` is one past the size, which ends the loop before substr could throw.
      std::size_t const comma = std::min(list.find(L',', at), list.size());
      std::wstring const name = Util::Trim(list.substr(at, comma - at));
      at = comma + 1;
      if (name.empty()) continue;
      KrDbObjectId id;
      if (Manager().getDataLink(name.c_str(), id) != Korv::eOk) {
        Print(L"No data link named " + name + L".");
        return kEdError;
      }
      links.push_back(id);
    }
  }
  if (links.empty()) {
    Print(L"No data link to update.");
    return kEdError;
  }
  auto const direction =
      option == L"Write" ? KrDb::kUpdateDirectionDataToSource : KrDb::kUpdateDirectionSourceToData;
  for (KrDbObjectId const id : links) {
    // Links are updated in the order given, and the first failure ends the command with its code,
    // leaving the later ones untried. A name listed twice is updated twice.
    if (int const result = UpdateOne(id, direction); result != kEdNormal) return result;
  }
  return kEdNormal;
}

}  // namespace

void AddDataLinkCommands(KrEdCommandStack& stack) {
  // Both names run the same body, so DATALINK asks its questions at the prompt just as -DATALINK
  // does.
  stack.addCommand(L"KORV", L"-DATALINK", L"-DATALINK", 0, KrEdCommand::Body(&CmdDataLink));
  stack.addCommand(L"KORV", L"DATALINK", L"DATALINK", 0, KrEdCommand::Body(&CmdDataLink));
  stack.addCommand(L"KORV", L"DATALINKUPDATE", L"DATALINKUPDATE", 0, KrEdCommand::Body(&CmdUpdate));
}

namespace {
// Constructed during static initialization, this hands over the function above, so nothing in this
// code has to call it.
App::CommandSetRegistration const registration{&AddDataLinkCommands};
}  // namespace

}  // namespace Korv::DataLinks
