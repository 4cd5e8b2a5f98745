// Forwarding header: the MPEG fixture makers are shared by several suites and
// moved to tests/support/mpegfixtures.h. Kept for one release.
#pragma once
#include "support/mpegfixtures.h"
