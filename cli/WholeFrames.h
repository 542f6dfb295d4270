#pragma once
// The command line reads as the window does: acquire/WholeFrames.h.

#include "acquire/WholeFrames.h"

namespace cli {
using acquire::endsWithWholeFrame;
} // namespace cli
