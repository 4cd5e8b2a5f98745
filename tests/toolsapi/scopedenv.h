// Forwarding header: TScopedEnv is shared by several suites and moved to
// tests/support/scopedenv.h. Kept for one release.
#pragma once
#include "support/scopedenv.h"
