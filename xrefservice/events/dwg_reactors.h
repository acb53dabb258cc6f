#pragma once

// The four database-level reactors that the change monitor attaches to one
// watched database, kept together (shared) in the change monitor's map of
// watched databases. Freeing the record frees its reactors: it must be
// detached from its database first (ChangeMonitor::StopDwgReactors).

#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/events/database_reactors.h"
#include "xrefservice/events/image_reactors.h"
#include "xrefservice/export.h"

namespace Events {

struct KRX_API DwgReactors {
  explicit DwgReactors(ImageEditorReactor* imageEditor) : image(imageEditor) {}
  DwgReactors(DwgReactors const&) = delete;
  DwgReactors& operator=(DwgReactors const&) = delete;

  // Carries its own attached flag.
  ImageDependencyReactor image;
  XrefInstanceReactor instances;
  DbDependencyReactor dependencies;
  DataLinkManagerReactor dataLinks;
};

}  // namespace Events
