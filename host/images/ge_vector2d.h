#pragma once

// A two-dimensional vector: an image's size in pixels, a resolution per
// pixel.

struct KrGeVector2d {
  double x = 0;
  double y = 0;
  friend bool operator==(KrGeVector2d const&, KrGeVector2d const&) = default;
};
