#pragma once

// Marks what the host exports to modules, tests and korv. The host library is
// built with hidden visibility, so only what carries this mark is reachable
// from outside it, as with the real platform's import libraries.
#define KORV_HOST_API __attribute__((visibility("default")))
