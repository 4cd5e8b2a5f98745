#pragma once
// The MP3 encoder library's interface: a shared library "bladeenc.so" that the
// program loads at run time and whose functions it fetches by name. The calls
// and the configuration record keep the layout of the classic encoder-DLL
// interface, so that any caller written against it works unchanged:
//
//   beInitStream(config, &samplesPerChunk, &outputBufferSize, &stream)
//   beEncodeChunk(stream, sampleCount, samples, output, &outputBytes)   (repeat)
//   beDeinitStream(stream, output, &outputBytes)                       (last bytes)
//   beCloseStream(stream)
//
// Samples are interleaved signed 16-bit; a chunk holds at most samplesPerChunk
// samples (all channels counted). The output buffer must hold outputBufferSize
// bytes. Results are BE_ERR_* codes, BE_ERR_SUCCESSFUL (0) meaning success.
// Only the MP3 form of the record (dwConfig = BE_CONFIG_MP3) is accepted;
// byMode takes the published mode values below. The encoding itself is done by
// libmp3lame at its default quality, constant bit rate, without a VBR header.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BE_CONFIG_MP3 0

#define BE_ERR_SUCCESSFUL 0x00000000
#define BE_ERR_INVALID_FORMAT 0x00000001
#define BE_ERR_INVALID_FORMAT_PARAMETERS 0x00000002
#define BE_ERR_NO_MORE_HANDLES 0x00000003
#define BE_ERR_INVALID_HANDLE 0x00000004
#define BE_ERR_BUFFER_TOO_SMALL 0x00000005

#define BE_MP3_MODE_STEREO 0
#define BE_MP3_MODE_JSTEREO 1
#define BE_MP3_MODE_DUALCHANNEL 2
#define BE_MP3_MODE_MONO 3

typedef uint32_t BE_ERR;
typedef uint32_t HBE_STREAM;

#pragma pack(push, 1)
typedef struct {
  uint32_t dwConfig;  // BE_CONFIG_MP3
  union {
    struct {
      uint32_t dwSampleRate;  // 32000, 44100 or 48000 (MPEG-1); 16000, 22050, 24000 (MPEG-2)
      uint8_t byMode;         // BE_MP3_MODE_*
      uint16_t wBitrate;      // kbit/s
      int32_t bPrivate;
      int32_t bCRC;
      int32_t bCopyright;
      int32_t bOriginal;
    } mp3;
    uint8_t reserved[256];
  } format;
} BE_CONFIG;

typedef struct {
  uint8_t byDLLMajorVersion;
  uint8_t byDLLMinorVersion;
  uint8_t byMajorVersion;  // of the encoder engine
  uint8_t byMinorVersion;
  uint8_t byDay;           // release date of the library
  uint8_t byMonth;
  uint16_t wYear;
  char zHomepage[129];
} BE_VERSION;
#pragma pack(pop)

typedef BE_ERR (*BEINITSTREAM)(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream);
typedef BE_ERR (*BEENCODECHUNK)(HBE_STREAM stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                                uint32_t* outputBytes);
typedef BE_ERR (*BEDEINITSTREAM)(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
typedef BE_ERR (*BECLOSESTREAM)(HBE_STREAM stream);
typedef void (*BEVERSION)(BE_VERSION* version);

BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream);
BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t samples, const int16_t* pcm, uint8_t* output, uint32_t* outputBytes);
BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
BE_ERR beCloseStream(HBE_STREAM stream);
void beVersion(BE_VERSION* version);

#ifdef __cplusplus
}
#endif
