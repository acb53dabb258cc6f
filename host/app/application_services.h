#pragma once

// Smaller host services that modules reach by name: the host's registry
// root, its imaging services, and its symbol-name rules.

#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

// The host's registry root for the running product and language, relative
// to the current user's hive. Modules append their own keys below it.
KORV_HOST_API const wchar_t* KrUiRootKey();

// The host's imaging services: what raster image files it reads.
class KORV_HOST_API KrTwHostImageAppServices {
 public:
  // The file filter text of the image formats the host reads, in the
  // platform's filter form ("Description|*.ext;*.ext|..."). `flags` is
  // kept for the platform's form; 0 asks for all formats.
  const wchar_t* fileFilterText(int flags) const;
};

// Never null.
KORV_HOST_API KrTwHostImageAppServices* getTwHostImageAppServices();

// The host's rules for names of symbol table records (blocks, layers, ...).
class KORV_HOST_API KrDbSymbolUtilities {
 public:
  // eOk for a valid name; eInvalidKey for an empty name, one longer than
  // 255 characters, one with a character names cannot hold
  // (< > / \ " : ; ? * | , = `), or a control character, or (with
  // `allowVerticalBar` false) a '|', which the host keeps for the names of
  // references' records; leading or trailing blanks are refused too.
  Korv::ErrorStatus validateSymbolName(const wchar_t* name, bool allowVerticalBar) const;

  // The process's symbol utilities; never null.
  static KrDbSymbolUtilities const* servicesPtr();
};
