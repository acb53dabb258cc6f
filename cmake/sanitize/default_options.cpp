// Options every executable of the sanitized build starts with (the
// environment's ASAN_OPTIONS are read after these and win).
//
// intercept_tls_get_addr=0: with it on, the leak checker records each
// dynamically loaded library's thread-local block as it is first used, and
// for a block that happens to start 16 bytes into a page this compiler's
// runtime takes the bytes before it for a header it trusts, so the leak
// check at exit can scan a made-up range and crash (seen with the image
// engine, whose JPEG and picture libraries have thread-local data, in a
// deep enough working folder). Those blocks stay reachable from the
// thread's own table of them, which is scanned as heap, so no leak goes
// unseen for it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
