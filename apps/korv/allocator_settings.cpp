// The settings of korv's allocator (jemalloc, linked in the release build:
// apps/korv/CMakeLists.txt), which it reads from this variable at start-up.
//
// Pages freed go back to the system after a tenth of a second instead of
// ten seconds. A large drawing is read into a compact form and then built
// into objects of other sizes: kept that long, the pages the first form
// freed stayed resident beside the objects, and a drawing of 240 MiB peaked
// at 3.9 times its size instead of 2.9 times. At once (0) would cost a
// system call for nearly every drawing freed when a project closes, a fifth
// of the time of opening 10,000 drawings.
//
// Without jemalloc (the sanitizer build) nothing reads it.

// Visible to the library (the build hides what it does not export).
extern "C" {
__attribute__((visibility("default"))) extern char const* malloc_conf;
__attribute__((visibility("default"))) char const* malloc_conf = "dirty_decay_ms:100,muzzy_decay_ms:0";
}
