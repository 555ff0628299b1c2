// The figures of this process and the upload stamp, as /metrics gives them.
#pragma once

#include "platform/station_pages.h"

namespace pk7 {

// From /proc (processor time, start time, resident memory, open descriptors) and the upload
// stamp of the tools; a figure that cannot be read is left out.
ProcessFigures readProcessFigures();

}  // namespace pk7
