/*
 * Defines the enabler interface's virtual destructor outside the header.
 */
#include "xrefservice/events/enabler.h"

namespace Service {

IEnabler::~IEnabler() = default;

}  // namespace Service
