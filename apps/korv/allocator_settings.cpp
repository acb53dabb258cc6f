// The settings of korv's allocator (jemalloc, linked in the release build:
// apps/korv/CMakeLists.txt), which it reads from this variable at start-up.
//
// Pages freed go back to the system at once instead of after a delay. A
// large drawing is read into a compact form and then built into objects of
// other sizes: kept, the pages the first form freed stayed resident beside
// the objects, and a drawing of 240 MiB peaked at 3.9 times its size instead
// of 2.9 times. The projects of many small drawings open as fast either way.
//
// Without jemalloc (the sanitizer build) nothing reads it.

// Visible to the library (the build hides what it does not export).
extern "C" {
__attribute__((visibility("default"))) extern char const* malloc_conf;
__attribute__((visibility("default"))) char const* malloc_conf = "dirty_decay_ms:0,muzzy_decay_ms:0";
}
