#pragma once
// The two ways of melvox-cli play.

#include "cli/commands.h"

// Straight through the decoder plug-in (device, WAV file, limits).
int RunDirectPlay(const TArgs& args);
// Through the player: engine choice with fallback, timers, auto-stop.
int RunPlayerPlay(const TArgs& args, const char* usage);
// A playlist through the player, song after song.
int RunPlayListPlay(const TArgs& args, const char* usage);
