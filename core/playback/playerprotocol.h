#pragma once
// The messages between the manager's player and the player program: window
// names, command codes (WM_USER, wParam = code, lParam = argument, result =
// answer), string commands (WM_COPYDATA, dwData = code) and the events the
// player program reports to the manager's feedback window (WM_USER + 1).

#include <cstdint>

#include "platform/winmsg/wire.h"

inline constexpr char kPlayerWndClass[] = "TSonodeckWnd";
// The caption under which the manager finds the player; before its first
// timer tick the player carries kPlayerInitCaption and is not found.
inline constexpr char kPlayerWndCaption[] = "Sonodeck";
inline constexpr char kPlayerInitCaption[] = "Sonodeck - Initialisiere...";
inline constexpr char kFeedbackWndClass[] = "EPSFeedBackWnd";
inline constexpr char kPlayerProgram[] = "Sonodeck";
// The argument that starts the player without a window (compared lower-cased).
inline constexpr char kNoVisibleArg[] = "/NoVisible";

inline constexpr std::uint32_t WM_PLAYERFEEDBACK = WM_USER + 1;

// WM_USER commands to the player program.
enum TPlayerCommand : std::int64_t {
  pmGetPosition = 1, pmSetPosition = 2, pmGetLength = 3, pmGetStatus = 4,
  pmCrossoverOpen = 8, pmCrossoverFadeTime = 10, pmCrossoverFadeOut = 12,
  pmFreeMain = 13, pmFreeCrossover = 14, pmPlay = 15, pmCrossoverPlay = 16,
  pmCrossoverCreate = 18, pmStop = 19, pmPause = 20, pmFeedbackWnd = 22,
  pmUseFMOD = 23, pmUseMCI = 24, pmUseOndix = 25, pmUseWinAmp = 26,
  pmCrossoverTime = 27, pmOutputType = 28, pmMixRate = 29, pmSoftChannels = 30, pmBufferSize = 31,
  pmOndixBufferCount = 34, pmOndixBufferSize = 35,
  pmSpectrum = 36  // lParam: the shared-memory identifier of the spectrum feed
};

// WM_COPYDATA commands to the player program (dwData).
enum TPlayerStringCommand : std::uint64_t {
  pscSetFileName = 6, pscSetCrossoverFile = 7, pscOpen = 17, pscCrossoverTo = 21,
  pscWinAmpClassName = 32, pscWinAmpFile = 33
};

// The feedback events are TFeedbackCode (playsoundlinks.h); besides them:
// the manager's crossover mode, asked with a send, and the playing file,
// carried as WM_COPYDATA.
inline constexpr std::int64_t kFeedbackAskCrossover = 12;
inline constexpr std::uint64_t kFeedbackFileName = 11;
