#pragma once

// The host's drawable interface, as far as a headless host has one: the
// questions the display asks of an object before it draws it. Every database
// object is a drawable; objects without graphics answer "nothing to draw".

#include <cstdint>

#include "host/export.h"

class KrGiDrawableTraits;
class KrGiWorldDraw;

class KORV_HOST_API KrGiDrawable {
 public:
  KrGiDrawable() = default;
  KrGiDrawable(KrGiDrawable const&) = default;
  KrGiDrawable& operator=(KrGiDrawable const&) = default;
  virtual ~KrGiDrawable();

  // Sets the traits the display draws the object with; answers attribute
  // flags (0: none).
  virtual std::uint32_t setAttributes(KrGiDrawableTraits* traits) = 0;
  // Draws the object; true when it is drawn completely.
  virtual bool worldDraw(KrGiWorldDraw* draw) = 0;
  // Whether the drawable is kept in a database (and may be cached by id).
  virtual bool isPersistent() const = 0;
  // The id the display caches the drawable by (0: none).
  virtual std::uint64_t drawableId() const = 0;
};
