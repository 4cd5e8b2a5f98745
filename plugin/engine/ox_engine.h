#pragma once
// TOxEngine: one player of the plug-in — its record, settings, input, decoder,
// decode thread and output. Every public member is an export's behaviour: it
// checks the player mode, sets the error code and answers as the export does.
//
// States (record Mode): 0 closed → Open → 1 opened → InitStream → 2 ready →
// Play → 4 playing ⇄ 5 paused (Pause/Resume); the decode thread leaves 4/5 for
// 1 (stopped by request) or 3 (ended by itself; reported once, then 1).
// Stop and Close return to 1 and 0.
//
// Threading: the public members run on the host's thread. While the decode
// thread runs it owns the input, the decoder and the output; the host side
// reaches them only through the record's flags, the seek events, the atomics
// below and the output's thread-safe volume calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codec/mpeg/mpeg_decoder.h"
#include "plugin/engine/auto_reset_event.h"
#include "plugin/engine/engine_settings.h"
#include "plugin/engine/ox_input.h"
#include "plugin/engine/ox_output.h"
#include "plugin/engine/player_record.h"
#include "plugin/engine/vbr_header.h"

class TOxEngine {
public:
  TOxEngine();
  ~TOxEngine();
  TOxEngine(const TOxEngine&) = delete;
  TOxEngine& operator=(const TOxEngine&) = delete;

  TOxPlayerRecord& Record() { return record_; }

  std::int32_t TakeLastError() { return lastError_.exchange(OX_ERR_NONE); }
  std::int32_t PlayerMode();

  bool SetInputName(const char* name);
  bool SetInputMode(std::int32_t mode);
  bool SetInCB(const TOxInputCallbacks& callbacks);
  bool SetOutputName(const char* name);
  bool SetOutputMode(std::int32_t mode);
  bool SetOutCB(OXOutDataCB data, OXOutNotifyCB notify, void* user);
  bool UseOutCB(bool on);
  bool SetOutputDev(std::int32_t device);
  bool SetDevNum(std::int32_t device);
  bool SetWindow(void* window);
  bool SetBuffers(std::int32_t count, std::int32_t size);
  bool SetLimits(std::int32_t startMs, std::int32_t endMs);
  bool SetPriority(std::int32_t priority);

  bool Open();
  bool InitStream();
  bool Play();
  bool Pause();
  bool Resume();
  bool Stop();
  bool Close();

  std::int32_t GetSize();
  std::int32_t GetPos();
  bool CanSetPos();
  bool SetPos(std::int32_t ms);

  bool GetInfo1(OXStreamInfo* info, std::int32_t* size);
  bool GetInfo2(const char** block);

  bool SetVolume(std::uint32_t volume);
  bool GetVolume(std::uint32_t* volume);
  bool CanSetVolume(std::uint8_t* separate);

  double* EqTable() { return eq_.data(); }
  void UseEQ(bool on) { eqOn_.store(on); }

private:
  // What InitStream learnt from the first frame.
  struct TStreamInfo {
    TFrameHeader First;
    std::uint64_t FirstFramePos = 0;  // of the first audio frame (after a VBR header frame)
    double FrameMs = 0.0;
    double FrameBytes = 0.0;          // for seek offsets: the average with a VBR header
    std::uint32_t OutputRate = 44100;
  };
  // What the decode thread works with, fixed when it starts.
  struct TThreadPlan {
    TOxSettings Settings;
    std::int64_t StartFrame = 0;
    std::int64_t EndFrame = -1;  // -1: no end
  };

  bool Fail(std::int32_t error);
  bool ModeIn(std::initializer_list<std::int32_t> modes, std::int32_t& mode) const;
  bool CheckMode(std::initializer_list<std::int32_t> modes);
  TOxSettings SettingsCopy() const;
  void JoinThread();
  void StopThread();
  std::unique_ptr<TOxOutput> MakeOutput(const TOxSettings& settings, TOxDataTap& tap);
  TAudioFormat OutputFormat(const TOxSettings& settings, std::uint32_t rate) const;
  bool SeekToFrame(std::int64_t frame);
  // The Xing or VBRI header of the frame at `position`, if any; moves the input.
  std::optional<TVbrHeader> ReadVbrHeaderAt(std::uint64_t position, const TFrameHeader& header);
  std::int64_t TotalFrames() const { return totalFrames_.load(); }
  // The heard position: where the output's first sample lies in the stream,
  // plus what the output has played. The decode thread moves the origin
  // whenever the output starts afresh (opening, seek, new rate).
  void SetHeardOrigin(double frame);   // positionMutex_ held
  void FoldPlayedIntoOrigin();         // positionMutex_ held; before the output goes
  double PlayedStreamFrames();         // positionMutex_ held
  std::int32_t HeardMs();
  // A brief device for the volume calls of output mode 0 when none is open.
  template <typename F>
  bool WithBriefDevice(F&& f);

  // decode_thread.cpp
  void ThreadMain(TThreadPlan plan);
  void RunLoop(const TThreadPlan& plan, TOxDataTap& tap);
  bool ApplyPriority(std::int32_t priority) const;

  TOxPlayerRecord record_;
  std::atomic<std::int32_t> lastError_{OX_ERR_NONE};

  mutable std::mutex settingsMutex_;
  TOxSettings settings_;
  std::atomic<bool> tapOn_{false};
  std::atomic<bool> eqOn_{false};
  std::array<double, kEqChannels * kEqBands> eq_{};
  std::optional<std::uint32_t> volume_;       // wave-out volume set while no device was open
  std::atomic<std::int32_t> attenuation_{0};  // output mode 2

  std::unique_ptr<TOxInput> input_;
  std::unique_ptr<TMpegDecoder> decoder_;
  std::optional<TStreamInfo> stream_;
  std::atomic<std::int64_t> frameCounter_{0};
  // Frames of the stream: the VBR header's count, else the size estimate,
  // raised while decoding passes it and set to the frames read at the end.
  std::atomic<std::int64_t> totalFrames_{0};
  std::mutex positionMutex_;          // origin and output together, against GetPos
  double heardOriginFrame_ = 0.0;
  std::atomic<int> outputSamplesPerFrame_{0};
  std::atomic<bool> variableBitRate_{false};

  std::thread thread_;
  std::atomic<int> threadId_{0};  // kernel thread id while the decode thread runs
  TAutoResetEvent started_;
  std::atomic<bool> startedOk_{false};
  TAutoResetEvent seekRequest_;
  TAutoResetEvent seekAnswer_;
  std::atomic<std::int32_t> seekPosition_{0};
  std::atomic<bool> seekResult_{false};
  std::mutex seekCallMutex_;  // one seek at a time

  std::mutex outputMutex_;  // guards the pointer against the host's volume calls
  std::unique_ptr<TOxOutput> output_;
};
