#pragma once
// The sound library: the FSOUND/FMUSIC calls of the 3.x interface that the
// player and the spectrum display use, with their published meanings.
//
// One process-wide sound system: FSOUND_Init opens the output and starts one
// mixer thread that mixes every playing channel (streams and modules) into it;
// FSOUND_Close stops everything. Streams decode MPEG audio with our decoder
// core, PCM WAV files through the RIFF reader and everything else with FFmpeg,
// chosen by the file's content. Modules (MOD, S3M, XM, IT) play through
// libopenmpt.
//
// Threading: every call may come from any thread; the calls are short (they
// never wait for the mixer to mix or the output to play). DSP callbacks run on
// the mixer thread. Booleans are signed char as in the C interface (0 false).

#include <cstdint>

struct FSOUND_STREAM;
struct FMUSIC_MODULE;
struct FSOUND_DSPUNIT;

inline constexpr float FMOD_VERSION = 3.70f;

enum FSOUND_OUTPUTTYPES {
  FSOUND_OUTPUT_NOSOUND,  // the null device: silence in real time
  FSOUND_OUTPUT_WINMM,    // mapped to the system's default device
  FSOUND_OUTPUT_DSOUND,   // mapped to the system's default device
  FSOUND_OUTPUT_A3D,
  FSOUND_OUTPUT_OSS,
  FSOUND_OUTPUT_ESD,
  FSOUND_OUTPUT_ALSA,
  FSOUND_OUTPUT_XBOX,
};

enum FSOUND_MIXERTYPES {
  FSOUND_MIXER_AUTODETECT,
  FSOUND_MIXER_BLENDMODE,
  FSOUND_MIXER_MMXP5,
  FSOUND_MIXER_MMXP6,
  FSOUND_MIXER_QUALITY_AUTODETECT,
  FSOUND_MIXER_QUALITY_FPU,
  FSOUND_MIXER_QUALITY_MMXP5,
  FSOUND_MIXER_QUALITY_MMXP6,
  FSOUND_MIXER_MONO,
  FSOUND_MIXER_QUALITY_MONO,
  FSOUND_MIXER_MAX
};

enum FMOD_ERRORS {
  FMOD_ERR_NONE,
  FMOD_ERR_BUSY,
  FMOD_ERR_UNINITIALIZED,
  FMOD_ERR_INIT,
  FMOD_ERR_ALLOCATED,
  FMOD_ERR_PLAY,
  FMOD_ERR_OUTPUT_FORMAT,
  FMOD_ERR_COOPERATIVELEVEL,
  FMOD_ERR_CREATEBUFFER,
  FMOD_ERR_FILE_NOTFOUND,
  FMOD_ERR_FILE_FORMAT,
  FMOD_ERR_FILE_BAD,
  FMOD_ERR_MEMORY,
  FMOD_ERR_VERSION,
  FMOD_ERR_INVALID_PARAM,
  FMOD_ERR_NO_EAX,
  FMOD_ERR_CHANNEL_ALLOC,
  FMOD_ERR_RECORD,
  FMOD_ERR_MEDIAPLAYER,
};

enum FMUSIC_TYPES {
  FMUSIC_TYPE_NONE,
  FMUSIC_TYPE_MOD,
  FMUSIC_TYPE_S3M,
  FMUSIC_TYPE_XM,
  FMUSIC_TYPE_IT,
  FMUSIC_TYPE_MIDI,
  FMUSIC_TYPE_FSB,
};

// Mode bits of FSOUND_Stream_OpenFile.
inline constexpr unsigned FSOUND_LOOP_OFF = 0x00000001;
inline constexpr unsigned FSOUND_LOOP_NORMAL = 0x00000002;
inline constexpr unsigned FSOUND_8BITS = 0x00000008;
inline constexpr unsigned FSOUND_16BITS = 0x00000010;
inline constexpr unsigned FSOUND_MONO = 0x00000020;
inline constexpr unsigned FSOUND_STEREO = 0x00000040;
// Scan a whole MPEG stream for its exact length and a seek table.
inline constexpr unsigned FSOUND_MPEGACCURATE = 0x00020000;

// FSOUND_Init flags.
inline constexpr unsigned FSOUND_INIT_GLOBALFOCUS = 0x0002;

inline constexpr int FSOUND_FREE = -1;     // PlayEx: any free channel
inline constexpr int FSOUND_STEREOPAN = -1;  // SetPan: a stereo source at full volume on both sides
inline constexpr int FSOUND_ALL = -3;       // SetPaused/SetVolume: every channel

// Spectrum bins of the FFT unit (0 to half the mix rate).
inline constexpr int FSOUND_SPECTRUM_BINS = 512;

// Receives the mixed block (16-bit stereo frames) and returns the buffer to
// pass on: `newbuffer` itself, or a buffer of the unit's own.
using FSOUND_DSPCALLBACK = void* (*)(void* originalbuffer, void* newbuffer, int length, void* userdata);

// ---- System
float FSOUND_GetVersion();
signed char FSOUND_SetOutput(int outputtype);
signed char FSOUND_SetDriver(int driver);
signed char FSOUND_SetMixer(int mixer);
signed char FSOUND_SetBufferSize(int lenms);
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
void FSOUND_Close();
int FSOUND_GetError();
int FSOUND_GetOutput();
int FSOUND_GetMixer();
int FSOUND_GetOutputRate();
int FSOUND_GetMaxChannels();
int FSOUND_GetChannelsPlaying();

// ---- Channels (handles from FSOUND_Stream_PlayEx)
signed char FSOUND_SetPan(int channel, int pan);
signed char FSOUND_SetVolume(int channel, int vol);
signed char FSOUND_SetPaused(int channel, signed char paused);
signed char FSOUND_GetPaused(int channel);
signed char FSOUND_IsPlaying(int channel);
int FSOUND_GetVolume(int channel);
int FSOUND_GetPan(int channel);

// ---- Streams
FSOUND_STREAM* FSOUND_Stream_OpenFile(const char* filename, unsigned int mode, int memlength);
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream);
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp, signed char startpaused);
signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream);
int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);

// ---- Music (tracker modules)
FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
signed char FMUSIC_FreeSong(FMUSIC_MODULE* mod);
signed char FMUSIC_PlaySong(FMUSIC_MODULE* mod);
signed char FMUSIC_StopSong(FMUSIC_MODULE* mod);
signed char FMUSIC_SetPaused(FMUSIC_MODULE* mod, signed char pause);
signed char FMUSIC_GetPaused(FMUSIC_MODULE* mod);
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* mod);
signed char FMUSIC_SetMasterVolume(FMUSIC_MODULE* mod, int volume);
int FMUSIC_GetMasterVolume(FMUSIC_MODULE* mod);
signed char FMUSIC_SetPanSeperation(FMUSIC_MODULE* mod, float pansep);
int FMUSIC_GetType(FMUSIC_MODULE* mod);
int FMUSIC_GetOrder(FMUSIC_MODULE* mod);
int FMUSIC_GetRow(FMUSIC_MODULE* mod);
int FMUSIC_GetNumOrders(FMUSIC_MODULE* mod);
// Rows of the pattern that order `orderno` plays.
int FMUSIC_GetPatternLength(FMUSIC_MODULE* mod, int orderno);
signed char FMUSIC_SetOrder(FMUSIC_MODULE* mod, int order);

// ---- DSP
FSOUND_DSPUNIT* FSOUND_DSP_Create(FSOUND_DSPCALLBACK callback, int priority, void* userdata);
void FSOUND_DSP_Free(FSOUND_DSPUNIT* unit);
signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, signed char active);
signed char FSOUND_DSP_GetActive(FSOUND_DSPUNIT* unit);
// The unit that computes the spectrum; inactive until switched on.
FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit();
// 512 magnitudes (0..1) of the last mixed block; zeros while the FFT unit is off.
float* FSOUND_DSP_GetSpectrum();
// Frames of one mix block, and of all blocks the output buffers.
int FSOUND_DSP_GetBufferLength();
int FSOUND_DSP_GetBufferLengthTotal();

// The published error text of an FMOD error code, "Unknown error" for others.
const char* FMOD_ErrorString(int errcode);
