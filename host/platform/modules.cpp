/*
 * Answers module and file lookups from the dynamic linker's list of loaded objects and from the
 * disk. GetModuleHandleW turns a name into a query, walks the loaded objects with a callback until
 * one matches, and returns the linker's link_map address as the handle. GetProcAddress first looks
 * for that address in the linker's list and only then hands it to dlsym. SearchPathW is separate
 * from both: it builds a list of candidate paths and reports the first that is a regular file,
 * loading nothing.
 */
#include "host/platform/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/platform/case_fold.h"
#include "host/platform/path_mapping.h"
#include "host/platform/shell_strings.h"
#include "host/platform/utf8.h"

namespace {

// With a null buffer realpath allocates the result with malloc, hence the deleter that calls free.
// A path that does not exist or cannot be resolved gives nullopt.
std::optional<std::string> RealPath(char const* path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

// What GetModuleHandleW looks for, and the path of the object it found.
struct ModuleQuery {
  std::wstring upperFileName;           // when looking by file name
  std::optional<std::string> realPath;  // when looking by path
  // A copy of the linker's spelling, since the callback's info is not to be relied on after the
  // walk.
  std::string found;
};

// A nonzero return stops dl_iterate_phdr and becomes its result, so 1 means found and 0 means go
// on to the next object. If realPath is set it decides alone and the file name is not compared.
int VisitLoadedObject(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto& query = *static_cast<ModuleQuery*>(data);
  const char* name = info->dlpi_name;
  if (name == nullptr || name[0] == '\0') {
    return 0;  // the main program, which only a null name asks for
  }
  if (query.realPath) {
    // Both sides are resolved, so an object loaded through a symbolic link still matches its real
    // file. An entry with no file behind it does not resolve and is passed over.
    const std::optional<std::string> resolved = RealPath(name);
    if (resolved && *resolved == *query.realPath) {
      query.found = name;
      return 1;
    }
    return 0;
  }
  const char* slash = std::strrchr(name, '/');
  const std::wstring fileName = Util::MakeWideString(std::string_view(slash != nullptr ? slash + 1 : name));
  if (Util::ToUpperInvariant(fileName) == query.upperFileName) {
    query.found = name;
    return 1;
  }
  return 0;
}

// The linker's record of an object that is loaded, without changing its
// reference count; null when it is not loaded.
HMODULE RecordOfLoaded(const char* path) {
  // RTLD_NOLOAD succeeds only for an object already in the process, but it still adds a reference.
  // The record read below belongs to the loaded object, not to this reference, so it can be
  // returned after dlclose.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    return nullptr;
  }
  link_map* map = nullptr;
  const int status = dlinfo(handle, RTLD_DI_LINKMAP, &map);
  dlclose(handle);  // gives back the reference that dlopen took
  return status == 0 ? reinterpret_cast<HMODULE>(map) : nullptr;
}

// Compares addresses only and never reads through `module`, so a stale or invented handle can be
// passed in.
bool IsLoaded(HMODULE module) {
  for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next) {
    if (reinterpret_cast<HMODULE>(const_cast<link_map*>(map)) == module) {
      return true;
    }
  }
  return false;
}

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// A name with a folder in it, or with a drive ("C:name" is rooted too).
bool HasFolder(std::wstring const& name) {
  return name.find_first_of(L"\\/") != std::wstring::npos ||
         (name.size() >= 2 && name[1] == L':' && IsAsciiLetter(name[0]));
}

// `name` (a plain file name) in `folder`.
std::wstring InFolder(std::wstring const& folder, std::wstring const& name) {
  // "C:\Lib" and "C:\Lib\" both give "C:\Lib\a.so" for "a.so".
  if (folder.empty()) return name;
  wchar_t const last = folder.back();
  return last == L'\\' || last == L'/' ? folder + name : folder + L'\\' + name;
}

// A file a module could be loaded from: there, and a file (links followed).
bool IsModuleFile(std::wstring const& hostPath) {
  const std::optional<std::string> native = Korv::Platform::ToNativePath(hostPath);
  struct stat info {};
  return native && ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) {
    return RecordOfLoaded(nullptr);
  }
  std::wstring name(moduleName);
  ModuleQuery query;
  if (HasFolder(name)) {
    const std::optional<std::string> native = Korv::Platform::ToNativePath(name);
    // A path that cannot be mapped or resolved ends the call here, before the walk: no loaded
    // object could equal it.
    query.realPath = native ? RealPath(native->c_str()) : std::nullopt;
    if (!query.realPath) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  } else {
    // The dot is tested first, so "libkorvhost." becomes "libkorvhost" and gets no ".so", while
    // "libkorvhost.so." becomes "libkorvhost.so".
    if (!name.empty() && name.back() == L'.') {
      name.pop_back();
    } else if (*PathFindExtensionW(name.c_str()) == L'\0') {
      name += L".so";
    }
    query.upperFileName = Util::ToUpperInvariant(name);
  }
  HMODULE module = nullptr;
  // A lone "." has been cut to an empty name, which skips the walk and is reported as not found.
  if (!name.empty() && dl_iterate_phdr(&VisitLoadedObject, &query) != 0) {
    // Uses the linker's spelling and not the caller's, because the match ignored case and dlopen
    // does not.
    module = RecordOfLoaded(query.found.c_str());
  }
  if (module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
  }
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (module == nullptr || !IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // On the platform a value below 0x10000 in this place is an ordinal, not a pointer, so it must
  // be turned away before dlsym reads it as a string.
  if (procName == nullptr || reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not supported
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(reinterpret_cast<void*>(module), procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
  // function pointer; the assertion above keeps the sizes equal.
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD bufferLength, LPWSTR buffer,
                  LPWSTR* filePart) {
  // A null buffer is accepted with a length of zero, which asks for the size needed.
  if (fileName == nullptr || fileName[0] == L'\0' || (buffer == nullptr && bufferLength != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring name(fileName);
  // Done before the folder test, so a name that holds a folder gets the extension too.
  if (extension != nullptr && *PathFindExtensionW(name.c_str()) == L'\0') {
    name += extension;
  }

  std::vector<std::wstring> candidates;
  if (HasFolder(name)) {
    candidates.push_back(name);
  } else if (path != nullptr) {
    const std::wstring_view folders(path);
    std::size_t start = 0;
    // For "A;;B" the pieces start at 0, 2 and 3: "A" is taken, the empty piece at 2 is skipped,
    // and "B" moves start to 5, past the length of 4, which ends the loop.
    while (start <= folders.size()) {
      std::size_t end = folders.find(L';', start);
      if (end == std::wstring_view::npos) {
        end = folders.size();
      }
      if (end > start) {
        candidates.push_back(InFolder(std::wstring(folders.substr(start, end - start)), name));
      }
      start = end + 1;
    }
  } else {
    for (std::wstring const& folder : Korv::Platform::DefaultSearchPath()) {
      candidates.push_back(InFolder(folder, name));
    }
  }

  for (std::wstring const& candidate : candidates) {
    const std::optional<std::wstring> full = Korv::Platform::FullHostPath(candidate);
    // A candidate that fails is passed over without setting an error; only a search with no match
    // at all reports one.
    if (!full || !IsModuleFile(*full)) {
      continue;
    }
    const DWORD length = static_cast<DWORD>(full->size());
    // The length excludes the NUL: a path of 20 characters returns 21 for a buffer of 20 and is
    // copied into one of 21. This also returns before the copy when the buffer is null, as its
    // length is then zero.
    if (bufferLength <= length) {
      return length + 1;
    }
    std::wmemcpy(buffer, full->c_str(), full->size() + 1);
    if (filePart != nullptr) {
      *filePart = buffer + (full->find_last_of(L"\\/") + 1);
    }
    return length;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

namespace Korv::Platform {

std::vector<std::wstring> DefaultSearchPath() {
  std::vector<std::wstring> folders;
  if (const char* setting = std::getenv("KORV_MODULE_PATH")) {
    const std::string_view list(setting);
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string_view::npos) {
        end = list.size();
      }
      if (const std::optional<std::wstring> folder = ToHostPath(list.substr(start, end - start))) {
        folders.push_back(*folder);
      }
      start = end + 1;
    }
  }
  // Added last, so a file in a module folder wins over one of the same name in the current folder.
  if (std::wstring current = CurrentHostFolder(); !current.empty()) {
    folders.push_back(std::move(current));
  }
  return folders;
}

}  // namespace Korv::Platform
