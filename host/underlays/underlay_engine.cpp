#include "host/underlays/underlay_engine.h"

#include "host/underlays/underlay_status.h"

// The readers of underlay_formats.h as the host library offers them: each
// call goes to the engine library, opened on the first.
namespace Korv::Underlays {
namespace {

Util::EngineLoad<UnderlayEngine> const& Engine() {
  return Util::LoadEngine<UnderlayEngine>(kUnderlayEngineFile, kUnderlayEngineEntry);
}

UnderlayItems WithoutEngine() {
  UnderlayItems result;
  result.status = eFormatNotSupported;
  result.cause = Engine().CannotBeReadHere();
  return result;
}

}  // namespace

UnderlayItems ReadPdfPages(std::string const& native, std::string const& password) {
  if (Engine().engine == nullptr) return WithoutEngine();
  return Engine().engine->readPdfPages(native, password);
}

UnderlayItems ReadDwfSheets(std::string const& native) {
  if (Engine().engine == nullptr) return WithoutEngine();
  return Engine().engine->readDwfSheets(native);
}

}  // namespace Korv::Underlays
