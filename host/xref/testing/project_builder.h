#pragma once

// Test support: a project of drawing files that attach each other, written
// to a fresh folder that goes with everything in it when the builder does.
// Header-only (it writes the drawing format of docs/drawing-format.md
// itself, so a test of the reader is not built on the reader).
//
//   Korv::Testing::ProjectBuilder project;
//   project.Drawing("plan.dwg").Attach("Site", "site\\site.dwg")
//                              .Attach("Grid", "grid.dwg", {.overlay = true});
//   project.Drawing("site/site.dwg").Attach("Grid", "..\\grid.dwg");
//   project.Drawing("grid.dwg");
//   project.Write();                        // every drawing, to disk
//   KrDbDatabase plan(false);
//   plan.readDwgFile(project.Host("plan.dwg").c_str());
//
// Relative names use '/' and are relative to the project folder; saved
// paths are given as a drawing would hold them (host paths, '\').
// Settings::Instance() (search path, depth) is put back when the builder
// goes.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/platform/scratch_folder.h"
#include "host/util/strings.h"
#include "host/xref/xref_settings.h"

namespace Korv::Testing {

struct AttachOptions {
  bool overlay = false;
  bool unloaded = false;
  // Block references that insert the reference in model space.
  int instances = 1;
  // Instances placed inside a block definition "<name>_holder" instead
  // (which model space inserts once unless holderErased).
  int heldInstances = 0;
  bool holderErased = false;
  // The reference's block itself is erased (a detached reference).
  bool erased = false;
};

class DrawingBuilder {
 public:
  DrawingBuilder& Attach(std::wstring const& block, std::wstring const& savedPath, AttachOptions options = {}) {
    attachments_.push_back({block, savedPath, options});
    return *this;
  }
  // A plain block definition (no reference), inserted `instances` times.
  DrawingBuilder& Block(std::wstring const& name, int instances = 1) {
    blocks_.push_back({name, instances});
    return *this;
  }

  // The document, as docs/drawing-format.md describes it.
  std::string Text() const {
    std::string model;
    std::string rest;
    auto reference = [](std::wstring const& block, bool erased = false) {
      return std::string("    {\"type\": \"blockReference\", \"block\": ") + Quote(block) +
             (erased ? ", \"erased\": true}" : "}");
    };
    auto add = [](std::string& list, std::string const& item) {
      if (!list.empty()) list += ",\n";
      list += item;
    };
    for (auto const& [name, instances] : blocks_) {
      for (int i = 0; i < instances; ++i) add(model, reference(name));
      add(rest, "  {\"name\": " + Quote(name) + ", \"entities\": []}");
    }
    for (Attachment const& a : attachments_) {
      for (int i = 0; i < a.options.instances; ++i) add(model, reference(a.block));
      std::string xref = "{\"path\": " + Quote(a.path);
      if (a.options.overlay) xref += ", \"overlay\": true";
      if (a.options.unloaded) xref += ", \"unloaded\": true";
      xref += "}";
      add(rest, "  {\"name\": " + Quote(a.block) + ", \"xref\": " + xref +
                    (a.options.erased ? ", \"erased\": true" : "") + ", \"entities\": []}");
      if (a.options.heldInstances > 0) {
        std::wstring const holder = a.block + L"_holder";
        std::string held;
        for (int i = 0; i < a.options.heldInstances; ++i) add(held, reference(a.block));
        add(rest, "  {\"name\": " + Quote(holder) + (a.options.holderErased ? ", \"erased\": true" : "") +
                      ", \"entities\": [\n" + held + "]}");
        if (!a.options.holderErased) add(model, reference(holder));
      }
    }
    std::string text = "{\n\"format\": \"korv-drawing\",\n\"version\": 1,\n\"layers\": [{\"name\": \"0\"}],\n";
    text += "\"blocks\": [\n  {\"name\": \"*Model_Space\", \"entities\": [\n" + model + "]},\n";
    text += "  {\"name\": \"*Paper_Space\", \"entities\": []}";
    if (!rest.empty()) text += ",\n" + rest;
    text += "\n]\n}\n";
    return text;
  }

  static std::string Quote(std::wstring const& text) {
    std::string out = "\"";
    for (char const c : Util::MakeNarrowString(text)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

 private:
  struct Attachment {
    std::wstring block;
    std::wstring path;
    AttachOptions options;
  };
  std::vector<Attachment> attachments_;
  std::vector<std::pair<std::wstring, int>> blocks_;
};

class ProjectBuilder {
 public:
  ProjectBuilder() : saved_(Xref::Settings::Instance()) {}
  ProjectBuilder(ProjectBuilder const&) = delete;
  ProjectBuilder& operator=(ProjectBuilder const&) = delete;
  ~ProjectBuilder() { Xref::Settings::Instance() = saved_; }

  // The drawing at `relative` (made on first use; written by Write()).
  DrawingBuilder& Drawing(std::string const& relative) { return drawings_[relative]; }

  // Writes every drawing; again after changes.
  void Write() const {
    for (auto const& [relative, drawing] : drawings_) WriteOne(relative);
  }
  void WriteOne(std::string const& relative) const { folder_.Write(relative, drawings_.at(relative).Text()); }
  // Writes a file of any content (a bad drawing, say).
  std::string WriteText(std::string const& relative, std::string const& content) const {
    return folder_.Write(relative, content);
  }
  std::string MakeFolder(std::string const& relative) const { return folder_.MakeFolder(relative); }
  void Remove(std::string const& relative) const { std::filesystem::remove_all(Native(relative)); }
  void Move(std::string const& from, std::string const& to) const {
    std::filesystem::create_directories(std::filesystem::path(Native(to)).parent_path());
    std::filesystem::rename(Native(from), Native(to));
  }
  // Moves the file's last write time forward, so that it counts as newer
  // than a copy loaded before (file times may not tick between writes).
  void Touch(std::string const& relative, int seconds = 5) const {
    auto const path = Native(relative);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
  }

  std::string Native(std::string const& relative = {}) const {
    return relative.empty() ? folder_.Native() : folder_.Native(relative);
  }
  // The host path ("Z:\tmp\korv-test-...\site\site.dwg").
  std::wstring Host(std::string const& relative = {}) const {
    std::wstring path = Util::MakeWideString(relative);
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    return folder_.Host(path);
  }

 private:
  Platform::Testing::ScratchFolder folder_;
  std::map<std::string, DrawingBuilder> drawings_;
  Xref::Settings saved_;
};

}  // namespace Korv::Testing
