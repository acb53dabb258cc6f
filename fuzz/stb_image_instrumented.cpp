// stb_image's decoders compiled into the image fuzz target itself, from the
// packaged header, so that the fuzzer's coverage and sanitizers see inside
// them (the packaged shared library is built without either).
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
