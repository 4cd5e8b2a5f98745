/* The decoder plug-in interface: the 42 OX functions a host finds in a plug-in
 * (file extension ".OXP") with dlsym, and the types they use.
 *
 * Booleans are one byte (0 false, anything else true); integers are 32 bit;
 * strings are zero-terminated 8-bit (UTF-8) strings. Every function except the
 * info functions and OXGetVersion takes the player handle of OXInitModule.
 *
 * Player modes (OXGetPlayerMode): 0 closed, 1 opened, 2 ready, 3 finished
 * (reported once, then 1), 4 playing, 5 paused.
 * Error codes (OXLastError): 0 none, 2 not allowed in this mode, 3 stream
 * preparation or thread start failed, 5 input cannot be opened or read or holds
 * no valid frame, 6 output cannot be opened or written, 9 output mode 3
 * without callbacks.
 * Input modes: 0 file (OXSetInputName), 1 callbacks (OXSetInCB).
 * Output modes: 0 audio device, 1 WAV file (OXSetOutputName), 2 buffered
 * device with a memory queue, 3 the host's Data callback only. */
#ifndef MELVOX_ABI_OXAPI_H
#define MELVOX_ABI_OXAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(OX_BUILDING_PLUGIN)
#define OXAPI __attribute__((visibility("default")))
#else
#define OXAPI
#endif

/* The player record behind a handle: magic 0x14581458, the mode and four
 * flags, in this order. Hosts treat the handle as opaque. */
typedef struct TOxPlayerRecord* OXHANDLE;

#define OX_MAGIC 0x14581458u
#define OX_VERSION 120

enum {
  OX_MODE_CLOSED = 0,
  OX_MODE_OPENED = 1,
  OX_MODE_READY = 2,
  OX_MODE_FINISHED = 3,
  OX_MODE_PLAYING = 4,
  OX_MODE_PAUSED = 5
};

enum {
  OX_ERR_NONE = 0,
  OX_ERR_MODE = 2,
  OX_ERR_STREAM = 3,
  OX_ERR_INPUT = 5,
  OX_ERR_OUTPUT = 6,
  OX_ERR_NO_CALLBACKS = 9
};

/* Stream information of OXGetInfo1: 16 bytes. */
typedef struct OXStreamInfo {
  int32_t ChannelMode; /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
  int32_t Layer;       /* 1, 2 or 3 */
  int32_t BitRate;     /* bits per second */
  int32_t SampleRate;  /* Hz, of the stream */
} OXStreamInfo;

/* Input callbacks (input mode 1); `user` is the value given to OXSetInCB.
 * Seek origins: 0 from the start, 1 from the current position, 2 from the end;
 * origin 1 with position 0 answers the current position. */
typedef uint8_t (*OXInOpenCB)(void* user, void** handle, uint8_t* canSeek);
typedef void (*OXInCloseCB)(void* user, void* handle);
typedef uint8_t (*OXInSizeCB)(void* user, void* handle, int32_t* size);
typedef uint8_t (*OXInSeekCB)(void* user, void* handle, int64_t* position, int32_t origin);
typedef uint8_t (*OXInReadCB)(void* user, void* handle, void* buffer, int32_t count,
                              int32_t* done);

/* Output callbacks. Data receives 16-bit PCM blocks; Notify gets 1 when the
 * output opens and 0 when it closes. */
typedef uint8_t (*OXOutDataCB)(const void* buffer, int32_t bitsPerSample, int32_t channels,
                               int32_t samplesPerSec, int32_t byteCount, void* user);
typedef uint8_t (*OXOutNotifyCB)(int32_t code, void* user);

OXAPI uint8_t OXGetName(char* buffer, int32_t* size);
OXAPI uint8_t OXGetExts(char* buffer, int32_t* size);
OXAPI uint8_t OXGetAbout(char* buffer, int32_t* size);
OXAPI int32_t OXGetVersion(void);

OXAPI OXHANDLE OXInitModule(void);
OXAPI uint8_t OXDeInitModule(OXHANDLE player);
OXAPI int32_t OXLastError(OXHANDLE player);
OXAPI int32_t OXGetPlayerMode(OXHANDLE player);

OXAPI uint8_t OXSetInputName(OXHANDLE player, const char* name);
OXAPI uint8_t OXSetInputMode(OXHANDLE player, int32_t mode);
OXAPI uint8_t OXSetInCB(OXHANDLE player, OXInOpenCB open, OXInCloseCB close, OXInSizeCB size,
                        OXInSeekCB seek, OXInReadCB read, void* user);
OXAPI uint8_t OXSetOutputName(OXHANDLE player, const char* name);
OXAPI uint8_t OXSetOutputMode(OXHANDLE player, int32_t mode);
OXAPI uint8_t OXSetOutCB(OXHANDLE player, OXOutDataCB data, OXOutNotifyCB notify, void* user);
OXAPI uint8_t OXUseOutCB(OXHANDLE player, uint8_t on);
OXAPI uint8_t OXSetOutputDev(OXHANDLE player, int32_t device);
OXAPI uint8_t OXSetDevNum(OXHANDLE player, int32_t device);
OXAPI uint8_t OXSetWindow(OXHANDLE player, void* window);
OXAPI uint8_t OXSetBuffers(OXHANDLE player, int32_t count, int32_t size);
OXAPI uint8_t OXSetLimits(OXHANDLE player, int32_t startMs, int32_t endMs);
OXAPI uint8_t OXSetPriority(OXHANDLE player, int32_t priority);
OXAPI uint8_t OXSetExtras(OXHANDLE player, int32_t value);

OXAPI uint8_t OXOpen(OXHANDLE player);
OXAPI uint8_t OXInitStream(OXHANDLE player);
OXAPI uint8_t OXPlay(OXHANDLE player);
OXAPI uint8_t OXPause(OXHANDLE player);
OXAPI uint8_t OXResume(OXHANDLE player);
OXAPI uint8_t OXStop(OXHANDLE player);
OXAPI uint8_t OXClose(OXHANDLE player);

OXAPI int32_t OXGetSize(OXHANDLE player);
OXAPI int32_t OXGetPos(OXHANDLE player);
OXAPI uint8_t OXCanSetPos(OXHANDLE player);
OXAPI uint8_t OXSetPos(OXHANDLE player, int32_t ms);
OXAPI uint8_t OXCanPause(OXHANDLE player);

OXAPI uint8_t OXGetInfo1(OXHANDLE player, OXStreamInfo* info, int32_t* size);
/* The 128-byte ID3v1 block (title, artist, album and year zero-terminated at
 * offsets 3, 33, 63 and 93), or null when the input has no tag. */
OXAPI uint8_t OXGetInfo2(OXHANDLE player, const char** block);

/* Volume word: low 16 bits left, high 16 bits right, 0xFFFF loudest. */
OXAPI uint8_t OXSetVolume(OXHANDLE player, uint32_t volume);
OXAPI uint8_t OXGetVolume(OXHANDLE player, uint32_t* volume);
OXAPI uint8_t OXCanSetVolume(OXHANDLE player, uint8_t* separate);

/* Equaliser: 2 x 32 gain factors (channel 0, then channel 1) per subband,
 * written by the host into the table; used while the equaliser is on. */
OXAPI uint8_t OXHasEQ(OXHANDLE player, uint8_t* has);
OXAPI uint8_t OXEQ(OXHANDLE player, double** table, int32_t* channels, int32_t* bands);
OXAPI uint8_t OXUseEQ(OXHANDLE player, uint8_t on);

#ifdef __cplusplus
}
#endif

#endif
