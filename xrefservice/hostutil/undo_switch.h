#pragma once

// Keeps work out of a database's undo record for a while: Off() switches
// undo recording off and Restore() puts back what it was. The guards of
// this folder use it for their "keep undo" flag. Not copyable. Main thread
// only.

class KrApDocument;

namespace KrxUtil::Detail {

class UndoSwitch {
 public:
  UndoSwitch() = default;
  UndoSwitch(UndoSwitch const&) = delete;
  UndoSwitch& operator=(UndoSwitch const&) = delete;

  // Switches recording off in the document's database (when it has an undo
  // controller), remembering the state it found. Once only: a second call
  // before Restore() changes nothing.
  void Off(KrApDocument const& document);
  // Puts the remembered state back, when Off() switched; the document must
  // still be open (callers check).
  void Restore(KrApDocument const& document);

 private:
  bool switched_ = false;
  bool wasRecording_ = false;
};

}  // namespace KrxUtil::Detail
