#pragma once

#include <vector>

#include "host/db/object_id.h"

// A list of object ids, in the order the operation that fills it states.
using KrDbObjectIdArray = std::vector<KrDbObjectId>;
