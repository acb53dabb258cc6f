#pragma once

// A parsed file path of the host utility library: the path split into its
// root, its folders and its file name, so that callers ask for the parent
// folder or the extension without slicing text themselves. Paths follow the
// platform's rules (host/util/path.h): both separators, drive roots, network
// shares. Nothing here touches the disk.

#include <string>
#include <vector>

#include "host/export.h"

class KORV_HOST_API CTwUiPathname {
 public:
  // Parse results.
  enum ParseStatus : int {
    kParseOk = 0,
    kParseEmpty = 1,         // nothing, or blanks only
    kParseBadCharacter = 2,  // a character no path can hold (a control
                             // character, < > " |, and ? * unless allowed)
    kParseTooLong = 3,       // longer than the platform allows
  };

  CTwUiPathname() = default;

  // Replaces what the object holds. "." components are dropped and ".."
  // removes the component before it (one that would climb above the root
  // is dropped). On failure the object holds nothing.
  ParseStatus Parse(const wchar_t* path, bool wildcardsAllowed);

  bool IsValid() const noexcept { return valid_; }

  // The root: "C:\", "\\server\share\", "\" or empty for a relative path.
  std::wstring const& Root() const noexcept { return root_; }
  // The components below the root, the file name last.
  std::vector<std::wstring> const& Components() const noexcept { return components_; }

  // The folder that holds what this names: false (and `parent` left as it
  // was) when this is a root alone or holds nothing.
  bool GetParent(CTwUiPathname& parent) const;
  // The path with backslashes, the root's form kept: "C:\a\b.dwg". A root
  // alone keeps its separator ("C:\"); empty when nothing is held.
  void GetFullPath(std::wstring& path) const;
  // The extension of the file name without the dot ("dwg", "sv$"); empty
  // when it has none.
  std::wstring GetExtension() const;

 private:
  bool valid_ = false;
  std::wstring root_;
  std::vector<std::wstring> components_;
};
