// Forwarding header: the byte cursor moved to platform/bytecursor.h, beside the
// byte writer, for every reader and writer of a file format. Kept for one release.
#pragma once
#include "platform/bytecursor.h"
