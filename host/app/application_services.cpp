/*
 * Answers the host's registry root, its image file filter and its verdict on symbol names; the two
 * service objects are single instances for the process, built on first use and never destroyed.
 */
#include "host/app/application_services.h"
#include "host/platform/never_destroyed.h"

#include <cwchar>
#include <string_view>

const wchar_t* KrUiRootKey() { return L"Software\\Korvan\\KORV\\R25.0\\KORV-0001:409"; }

const wchar_t* KrTwHostImageAppServices::fileFilterText(int /*flags*/) const {
  return L"All image files|*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.gif|"
         L"Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png|"
         L"TIFF (*.tif;*.tiff)|*.tif;*.tiff|GIF (*.gif)|*.gif||";
}

KrTwHostImageAppServices* getTwHostImageAppServices() {
  static Korv::Platform::NeverDestroyed<KrTwHostImageAppServices> services;  // for a late teardown too
  return &*services;
}

Korv::ErrorStatus KrDbSymbolUtilities::validateSymbolName(const wchar_t* name, bool allowVerticalBar) const {
  if (name == nullptr) return Korv::eInvalidKey;
  std::wstring_view const text(name);
  // The empty test comes first because front() and back() need a character.
  if (text.empty() || text.size() > 255 || text.front() == L' ' || text.back() == L' ') return Korv::eInvalidKey;
  for (wchar_t const c : text) {
    if (c < 0x20 || c == 0x7f) return Korv::eInvalidKey;
    // '|' depends on the flag alone: "A|B" passes with `allowVerticalBar` and fails without it,
    // while "A=B" fails either way.
    if (c == L'|' ? !allowVerticalBar : std::wstring_view(L"<>/\\\":;?*,=`").find(c) != std::wstring_view::npos) {
      return Korv::eInvalidKey;
    }
  }
  return Korv::eOk;
}

KrDbSymbolUtilities const* KrDbSymbolUtilities::servicesPtr() {
  static Korv::Platform::NeverDestroyed<KrDbSymbolUtilities const> utilities;
  return &*utilities;
}
