/*
 * Takes frames one at a time from the frame reader through the layer decoders into synthesis.
 * DecodeFrame fixes the synthesis variant on a stream's first frame. It then compares the frame's
 * format with lastFormat_ to flag changes and to reset Layer III or synthesis state, decodes the
 * body into the shared block_, and synthesises into the caller's span. SeekToByte clears this
 * per-stream state, so the next frame picks the variant again from the current options and reports
 * no change.
 */
#include "codec/mpeg/mpeg_decoder.h"

#include <algorithm>

#include "codec/mpeg/layer12.h"

TMpegDecoder::TMpegDecoder(TMpegInput& input, TMpegDecoderOptions options)
    : reader_(input), options_(options) {
  // Unit gains, so enabling the equaliser before SetEqualiser leaves every band at 1.0.
  for (auto& ch : gains_) ch.fill(1.0);
}

void TMpegDecoder::SetEqualiser(const std::array<double, kEqualiserBands>& left,
                                const std::array<double, kEqualiserBands>& right) {
  gains_[0] = left;
  gains_[1] = right;
}

bool TMpegDecoder::SeekToByte(std::uint64_t position) {
  streamStarted_ = false;
  layer3_.Reset();
  synthesis_.Reset();
  lastFormat_ = TMpegFormat{};
  return reader_.Rewind(position);
}

TDecodedFrame TMpegDecoder::DecodeFrame(std::span<std::int16_t> out) {
  TDecodedFrame result;
  const TReadResult read = reader_.ReadFrame();
  if (read != TReadResult::Frame) {
    result.status = read == TReadResult::End ? TDecodeStatus::End : TDecodeStatus::NoSync;
    return result;
  }
  const TFrameHeader& h = reader_.Header();
  if (!streamStarted_) {
    // The synthesis variant is chosen once per stream.
    synthesis_.SetVariant(options_.halfRate ? TSynthesisVariant::HalfRate
                                            : TSynthesisVariant::Full);
    streamStarted_ = true;
  }
  TMpegFormat format;
  format.sampleRate = h.sampleRate;
  format.outputRate = synthesis_.Variant() == TSynthesisVariant::Full ? h.sampleRate
                                                                      : h.sampleRate / 2;
  format.channels = h.channels;
  format.layer = h.layer;
  format.version = h.version;
  format.bitrate = h.bitrate;
  // False on the first frame, where lastFormat_.sampleRate is still 0; a change of bitrate or
  // layer alone is not flagged.
  result.formatChanged = lastFormat_.sampleRate != 0 &&
                         (lastFormat_.sampleRate != format.sampleRate ||
                          lastFormat_.channels != format.channels);
  if (lastFormat_.layer != 0 && lastFormat_.layer != format.layer) layer3_.Reset();
  // A switch between one and two channels starts the filterbank history afresh,
  // as libmpg123 does: the second channel has none of its own to continue from,
  // and the single channel's would be carried into one side only.
  if (lastFormat_.channels != 0 && lastFormat_.channels != format.channels) synthesis_.Reset();
  lastFormat_ = format;
  result.format = format;
  result.status = TDecodeStatus::Frame;

  bool ok;
  if (h.layer == 3) {
    ok = layer3_.DecodeFrame(h, reader_.Body(), block_);
  } else {
    const int skip = h.crc ? 2 : 0;  // the CRC word is skipped, not checked
    // The clamp keeps a body shorter than the CRC word from turning into a huge size_t length.
    TBitReader bits(reader_.Body() + skip,
                    static_cast<std::size_t>(std::max(0, h.bodyLength - skip)));
    ok = h.layer == 1 ? DecodeLayer1(bits, h, block_) : DecodeLayer2(bits, h, block_);
  }
  result.damaged = !ok;

  const int perSlot = synthesis_.SamplesPerSlot();
  const int samples = block_.slots * perSlot;
  // Two interleaved channels need samples * 2 values. A short span yields no PCM, but the layer
  // decoders have already consumed this frame.
  if (out.size() < static_cast<std::size_t>(samples) * 2) {
    result.samples = 0;
    result.damaged = true;
    return result;
  }
  // Null gain pointers tell synthesis to apply no equaliser.
  synthesis_.Run(block_, equaliserOn_ ? gains_[0].data() : nullptr,
                 equaliserOn_ ? gains_[1].data() : nullptr, out.data());
  result.samples = samples;
  return result;
}
