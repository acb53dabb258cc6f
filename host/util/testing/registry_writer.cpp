// A second process for the registry's tests: writes COUNT values named
// PREFIX0 .. PREFIX<COUNT-1> (each its own number as text) into KEY of the
// store STORE, one write at a time, as a host writing settings would.
//
//   registry_writer STORE KEY PREFIX COUNT
//
// Exit status 0 when every write went through, 1 at the first failure (its
// message on stderr), 2 for wrong arguments.

#include <cstdlib>
#include <iostream>
#include <string>

#include "host/platform/utf8.h"
#include "host/util/registry.h"
#include "host/util/registry_store.h"
#include "host/util/exceptions.h"

// Under AddressSanitizer every freed block waits in a quarantine of 256 MB
// by default; each write's connection frees its page cache, so two writers
// beside the test process would hold a gigabyte and a busy test run can
// run out of memory. A small quarantine keeps the checks and not the bulk.
// The rest is what every other executable of the tree starts with
// (cmake/sanitize/default_options.cpp).
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "quarantine_size_mb=16:intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: registry_writer STORE KEY PREFIX COUNT\n";
    return 2;
  }
  Util::RegistryStore::SetLocation(argv[1]);
  std::wstring const key = Util::MakeWideString(std::string_view(argv[2]));
  std::wstring const prefix = Util::MakeWideString(std::string_view(argv[3]));
  int const count = std::atoi(argv[4]);
  try {
    for (int i = 0; i < count; ++i) {
      Util::RegistryKeyPtr const opened(Util::Registry::CurrentUser().CreateSubKey(key));
      opened->SetValue(prefix + std::to_wstring(i), std::to_wstring(i));
    }
  } catch (Util::Exceptions::ApplicationException const& e) {
    std::cerr << "registry_writer: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
