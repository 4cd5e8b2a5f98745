// Forwarding header: the scripted message functions moved to the testing library
// (testing/scriptedmessages.h). Kept for one release; include the new path.
#pragma once
#include "testing/scriptedmessages.h"
