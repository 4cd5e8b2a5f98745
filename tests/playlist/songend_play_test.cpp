// A playlist through the player and the decoder plug-in on the null device,
// whose log records every block heard: each song reaches the device whole
// (the decoder's sample count, within a frame) and before the next song's
// first sample, whatever its length estimate says; songs under a second too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/audionull.h"
#include "platform/loopruntime.h"
#include "codec/mpeg/mpeg_decoder.h"
#include "plugin/engine/vbr_header.h"
#include "support/audiofiles.h"
#include "support/plugindir.h"
#include "toolsapi/oxplayerman.h"
#include "testing/scriptedmessages.h"

namespace {

// The samples per channel the plug-in plays of a file: the decoder's output
// without a leading VBR header frame.
std::uint64_t PlayedSamples(const std::string& file) {
  // The whole file is read once so that the first frame's bytes can be handed to ReadVbrHeader by
  // offset, apart from the decoder's own reads.
  const testsupport::Bytes bytes = testsupport::ReadAll(file);
  TMpegFileInput input(file);
  TMpegDecoder decoder(input);
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  std::uint64_t samples = 0;
  // `first` is true only on the first pass, so only the first decoded frame is ever checked as a
  // VBR header. The loop ends at the first status other than Frame.
  for (bool first = true;; first = false) {
    const TDecodedFrame f = decoder.DecodeFrame(pcm);
    if (f.status != TDecodeStatus::Frame) break;
    if (first) {
      const std::size_t at = decoder.FramePosition();
      // The span is the 4 header bytes plus the body length, clamped to the bytes left after the
      // frame position, so a short file never makes the span run past the buffer.
      const std::size_t n = std::min<std::size_t>(4 + decoder.Header().bodyLength, bytes.size() - at);
      // A first frame that reads as a VBR header is skipped and its samples are not counted. This
      // matches what the plug-in plays.
      if (ReadVbrHeader(std::span(bytes.data() + at, n), decoder.Header(), static_cast<std::int64_t>(bytes.size())))
        continue;
    }
    samples += static_cast<std::uint64_t>(f.samples);
  }
  return samples;
}

// One record per device id: the start of its first block, the latest end seen, the summed frames,
// and whether any of its blocks was marked cut.
struct TDeviceLog {
  std::string id;
  std::int64_t firstStart = 0, lastEnd = 0;
  std::uint64_t frames = 0;
  bool cut = false;
};

// The null device's log, devices in the order they first played.
std::vector<TDeviceLog> ReadLog(const std::string& path) {
  std::vector<TDeviceLog> devices;
  std::map<std::string, std::size_t> index;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, kind;
    std::int64_t start = 0, end = 0;
    std::uint64_t frames = 0;
    unsigned rate = 0;
    fields >> id >> start >> end >> frames >> rate >> kind;
    // emplace inserts only for an id not seen before, so each device keeps the position of its
    // first line and later lines add to that same record.
    auto [it, added] = index.emplace(id, devices.size());
    // firstStart comes from the device's first line alone; later lines never change it.
    if (added) devices.push_back({id, start, end, 0, false});
    TDeviceLog& d = devices[it->second];
    // The maximum, not the last value, so a line logged out of order cannot move the end back.
    d.lastEnd = std::max(d.lastEnd, end);
    d.frames += frames;
    // Once any block of a device is cut, the device stays marked.
    d.cut = d.cut || kind == "cut";
  }
  return devices;
}

TEST(SongEndPlay, EverySongReachesTheDeviceWholeBeforeTheNext) {
  if (!testsupport::HaveProgram("lame") || !testsupport::HaveProgram("sox")) GTEST_SKIP() << "lame oder sox fehlt";
  testsupport::TempDir dir;
  const auto encode = [&](const std::string& name, const std::string& args, int rate, int channels, double s) {
    return testsupport::EncodeMp3(dir, name, args, rate, channels, s);
  };
  // Without a VBR header: an estimate too short and one too long.
  const std::string highFirst = testsupport::EncodeNoiseThenSilence(dir, "highfirst.mp3", 0.8, 0.7);
  // The lame option -t leaves out its VBR header frame, so this file's length can only be
  // estimated from its size.
  testsupport::WriteBehindPaddedTag(encode("t.mp3", "-t -b 128", 44100, 2, 1.0), dir.File("lowfirst.mp3"), 100000);
  const std::vector<std::string> songs = {
      encode("cbr.mp3", "-b 128", 44100, 2, 1.2),         encode("vbr.mp3", "-V4", 44100, 2, 1.5),
      highFirst,                                            dir.File("lowfirst.mp3"),
      encode("mpeg2.mp3", "-m m -b 32", 22050, 1, 1.0),    encode("short.mp3", "-b 128", 44100, 2, 0.4),
      encode("short2.mp3", "-b 128", 44100, 2, 0.3)};
  std::string list = "#EXTM3U\n";
  for (const std::string& s : songs) list += s + "\n";
  testsupport::WriteText(dir.File("l.m3u"), list);

  // The null device writes its block log to this path, which is handed over through
  // kNullAudioLogVariable for the lifetime of the block below.
  const std::string log = dir.File("speaker.log");
  {
    const TScopedEnv logTo(kNullAudioLogVariable, log);
    const testsupport::TPlugInDir plugInDir;
    TLoopRuntime runtime;
    TScriptedMessages messages;
    TPlaySound player(nullptr, runtime, messages);
    TPlayList playList(nullptr, messages);
    player.SetUseFMOD(false);
    playList.SetPlaySound(&player);
    playList.SetPlayListFileName(dir.File("l.m3u"));
    // Quitting the loop once all files have played is what lets RunFor return true before its
    // 60000 limit. A playlist that stalls makes it return false.
    playList.OnAllFilesPlayed = [&](TComponent*, bool&) { runtime.Quit(); };
    int started = 0;
    player.OnPlayingStarted = [&](TComponent*) { ++started; };
    ASSERT_TRUE(playList.PlayNext(false, false, false, true));
    EXPECT_TRUE(runtime.RunFor(60000)) << "the playlist stands still";
    EXPECT_EQ(started, static_cast<int>(songs.size()));
    playList.SetPlaySound(nullptr);
  }

  const std::vector<TDeviceLog> devices = ReadLog(log);
  // Each song plays on its own device id, in order, so devices[i] belongs to songs[i]. A missing
  // or extra device fails here, before any indexing.
  ASSERT_EQ(devices.size(), songs.size());
  std::int64_t widestGap = 0;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::uint64_t expected = PlayedSamples(songs[i]);
    EXPECT_FALSE(devices[i].cut) << songs[i];
    // The tolerance of 1152 samples is one MPEG-1 Layer III frame.
    EXPECT_NEAR(static_cast<double>(devices[i].frames), static_cast<double>(expected), 1152.0) << songs[i];
    if (i + 1 < songs.size()) {
      // A song's last block must end no later than the first block of the next song's device, so
      // two songs never sound at once.
      EXPECT_LE(devices[i].lastEnd, devices[i + 1].firstStart) << songs[i] << " still played when the next began";
      widestGap = std::max(widestGap, devices[i + 1].firstStart - devices[i].lastEnd);
    }
  }
  // The gap is divided by 1e6 and printed as milliseconds, so the log's times count in
  // nanoseconds.
  std::printf("[ Messung ] größte Lücke zwischen zwei Liedern: %.0f ms\n", static_cast<double>(widestGap) / 1e6);
}

}  // namespace
