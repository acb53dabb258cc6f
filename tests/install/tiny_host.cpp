// Starts a headless host on the installed module folder, loads the service
// and the add-in through the host's dynamic linker, and asks the add-in.

#include <KorvHost.h>

#include <iostream>

int main() {
  Korv::App::SessionSettings settings;
  settings.modulePath = std::vector<std::wstring>{Korv::Platform::ToHostPath(KRX_MODULE_DIR).value_or(L""),
                                                  Korv::Platform::ToHostPath(TINY_ADDIN_DIR).value_or(L"")};
  Korv::App::Session session(settings);
  if (!krrxLoadModule(L"KrXrefService.krx", true)) {
    std::cerr << "tiny_host: the service did not load from " << KRX_MODULE_DIR << "\n";
    return 1;
  }
  if (!krrxLoadModule(L"TinyAddin.krx", true)) {
    std::cerr << "tiny_host: the add-in did not load\n";
    return 1;
  }
  auto* const check = reinterpret_cast<int (*)()>(
      session.linker().getSymbolAddress(L"TinyAddinService", L"TinyAddinCheck"));
  if (check == nullptr) {
    std::cerr << "tiny_host: the add-in exports no TinyAddinCheck\n";
    return 1;
  }
  int const result = check();
  if (result != 0) {
    std::cerr << "tiny_host: the add-in's check failed at step " << result << "\n";
    return 1;
  }
  std::cout << "tiny add-in: the service answered\n";
  return 0;
}
