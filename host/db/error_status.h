#pragma once

// The host's status codes moved to the run-time layer, below the database
// (host/rx/error_status.h); this name is kept for code written before.
#include "host/rx/error_status.h"
