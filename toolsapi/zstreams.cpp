/*
 * Wraps zlib's deflate and inflate as TStream objects. TCompressionStream passes every written
 * byte through deflate and writes the compressed output to the destination stream in chunks of up
 * to 64 KiB; Finish writes the remaining output and the end of the stream. TDecompressionStream
 * reads the source in 64 KiB chunks and inflates them into the caller's buffer. It counts the
 * uncompressed bytes it has delivered and records whether the data reached its end marker or ran
 * out before it. Forward seeks read and discard data; a seek to 0 starts over from the source
 * position saved at construction.
 */
#include "toolsapi/zstreams.h"

#include <algorithm>
#include <string>
#include <zlib.h>

namespace {

// Size of the deflate output chunk, the inflate input chunk and the discard buffer that
// TDecompressionStream::Seek uses.
constexpr std::size_t kZBufferSize = 64 * 1024;

// The return after the switch handles values that match no enumerator, for example an integer cast
// to the enum.
int ZlibLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clNone: return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest: return Z_BEST_SPEED;
    case TCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax: return Z_BEST_COMPRESSION;
  }
  return Z_DEFAULT_COMPRESSION;
}

// Uses zlib's own message when it sets one, and otherwise falls back to the numeric return code.
std::string ZMessage(const z_stream& z, int code) {
  if (z.msg) return z.msg;
  return "zlib-Fehler " + std::to_string(code);
}

}  // namespace

// Example: 2 gives clDefault through the default case, and so do -1 and 7.
TCompressionLevel CompressionLevelFromNumber(int number) {
  switch (number) {
    case 0: return TCompressionLevel::clNone;
    case 1: return TCompressionLevel::clFastest;
    case 3: return TCompressionLevel::clMax;
    default: return TCompressionLevel::clDefault;
  }
}

struct TCompressionStream::TState {
  z_stream z{};
};

// TState's z{} sets the allocator fields to null, so deflateInit uses zlib's default allocation.
TCompressionStream::TCompressionStream(TCompressionLevel level, TStream& dest)
    : dest_(dest), state_(std::make_unique<TState>()), out_(kZBufferSize) {
  const int rc = deflateInit(&state_->z, ZlibLevel(level));
  if (rc != Z_OK) throw ECompressionError("Die Komprimierung kann nicht beginnen (" + ZMessage(state_->z, rc) + ")");
}

// Finish has to run while the zlib state is still alive, so deflateEnd comes last; deflateEnd runs
// even when Finish threw.
TCompressionStream::~TCompressionStream() {
  if (!finished_) {
    try {
      Finish();
    } catch (...) {
      // Destructors do not throw; callers that need the result call Finish().
    }
  }
  deflateEnd(&state_->z);
}

// Each pass points zlib at the whole of out_ and writes whatever it produced to dest_. Example:
// finishing with 150 KiB pending gives passes of 64, 64 and 22 KiB, and the third leaves room,
// which ends the loop.
void TCompressionStream::Deflate(int flush) {
  z_stream& z = state_->z;
  int rc = Z_OK;
  // A full output buffer means deflate may hold more; an emptier one means it is done.
  do {
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    rc = deflate(&z, flush);
    // Only Z_STREAM_ERROR is fatal here. A pass that makes no progress leaves avail_out at full
    // size, which also ends the loop.
    if (rc == Z_STREAM_ERROR) throw ECompressionError("Komprimierungsfehler (" + ZMessage(z, rc) + ")");
    const std::size_t produced = out_.size() - z.avail_out;
    if (produced) dest_.WriteBuffer(out_.data(), produced);
  } while (z.avail_out == 0);
  // A finishing call must end with Z_STREAM_END; any other result means the stream is incomplete.
  if (flush == Z_FINISH && rc != Z_STREAM_END)
    throw ECompressionError("Komprimierungsfehler: Der Datenstrom konnte nicht abgeschlossen werden");
}

// Example: a 3 GiB write is fed as three 1 GiB pieces. Each Deflate call returns only when the
// output buffer has room, and by then zlib has consumed the whole piece.
std::size_t TCompressionStream::Write(const void* buffer, std::size_t count) {
  if (finished_) throw ECompressionError("Komprimierungsfehler: Der Datenstrom ist bereits abgeschlossen");
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // avail_in is 32-bit: feed large buffers in pieces.
    const std::size_t piece = std::min<std::size_t>(count - done, 1u << 30);
    state_->z.next_in = const_cast<Bytef*>(in + done);
    state_->z.avail_in = static_cast<uInt>(piece);
    Deflate(Z_NO_FLUSH);
    done += piece;
  }
  // totalIn_ counts uncompressed bytes; Size and Seek(0, soCurrent) report this value.
  totalIn_ += count;
  return count;
}

void TCompressionStream::Finish() {
  if (finished_) return;
  // The flag is set before deflating, so if the finish throws, the destructor does not retry it
  // and later Writes still fail.
  finished_ = true;
  // With no input given, Z_FINISH only flushes what zlib already holds and writes the end of the
  // stream.
  state_->z.next_in = nullptr;
  state_->z.avail_in = 0;
  Deflate(Z_FINISH);
}

std::size_t TCompressionStream::Read(void*, std::size_t) {
  throw ECompressionError("Ein Komprimierungsstrom kann nicht gelesen werden");
}

std::int64_t TCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Asking for the current position is the only seek allowed; every other combination throws.
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return static_cast<std::int64_t>(totalIn_);
  throw ECompressionError("Ein Komprimierungsstrom kann nicht positioniert werden");
}

struct TDecompressionStream::TState {
  z_stream z{};
};

// sourceStart_ is the point Restart returns to, so it must be read before any data is consumed.
TDecompressionStream::TDecompressionStream(TStream& source)
    : source_(source), sourceStart_(source.Position()), state_(std::make_unique<TState>()), in_(kZBufferSize) {
  const int rc = inflateInit(&state_->z);
  if (rc != Z_OK) throw EDecompressionError("Die Dekomprimierung kann nicht beginnen (" + ZMessage(state_->z, rc) + ")");
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(&state_->z); }

// Refills in_ when zlib has used it up and inflates into the caller's remaining space in pieces of
// at most 1 GiB. The loop stops when count is filled, at the end marker, or when the source is
// exhausted.
std::size_t TDecompressionStream::Read(void* buffer, std::size_t count) {
  z_stream& z = state_->z;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count && !ended_ && !truncated_) {
    if (z.avail_in == 0) {
      const std::size_t n = source_.Read(in_.data(), in_.size());
      // Once ended_ or truncated_ is set, later Reads return 0 until Restart clears the flag.
      if (n == 0) {
        truncated_ = true;  // the source ended before the stream's end marker
        break;
      }
      z.next_in = in_.data();
      z.avail_in = static_cast<uInt>(n);
    }
    const std::size_t piece = std::min<std::size_t>(count - done, 1u << 30);
    z.next_out = out + done;
    z.avail_out = static_cast<uInt>(piece);
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Only the bytes zlib actually wrote count, that is, the piece minus the output room it left.
    done += piece - z.avail_out;
    switch (rc) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        ended_ = true;
        // Leave the source just behind the compressed data.
        if (z.avail_in > 0) {
          try {
            source_.Seek(-static_cast<std::int64_t>(z.avail_in), TSeekOrigin::soCurrent);
          } catch (const EStreamError&) {
          }
          // Drops the leftover input so that zlib does not see it again.
          z.avail_in = 0;
        }
        break;
      case Z_BUF_ERROR:
        // No progress with input left: only possible with no output room, which
        // the loop condition rules out; with no input, the source is read next.
        if (z.avail_in != 0) throw EDecompressionError("Die komprimierten Daten sind beschädigt");
        break;
      case Z_NEED_DICT:
        throw EDecompressionError("Die komprimierten Daten sind beschädigt (Wörterbuch verlangt)");
      case Z_MEM_ERROR:
        throw EDecompressionError("Zu wenig Speicher zum Dekomprimieren");
      default:
        throw EDecompressionError("Die komprimierten Daten sind beschädigt (" + ZMessage(z, rc) + ")");
    }
  }
  // position_ counts uncompressed bytes delivered, which is what Seek measures against.
  position_ += done;
  return done;
}

// Any buffered input belongs to the old source position, so it is discarded along with the zlib
// state and both end flags.
void TDecompressionStream::Restart() {
  source_.Seek(sourceStart_, TSeekOrigin::soBeginning);
  inflateReset(&state_->z);
  state_->z.avail_in = 0;
  state_->z.next_in = nullptr;
  position_ = 0;
  ended_ = false;
  truncated_ = false;
}

// soEnd leaves target at -1 and throws. Example: at position 500, Seek(0, soBeginning) restarts
// and returns 0; Seek(100, soCurrent) reads and discards 100 bytes to reach 600. Seek(0) at
// position 0 does nothing.
std::int64_t TDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target = -1;
  if (origin == TSeekOrigin::soBeginning) target = offset;
  if (origin == TSeekOrigin::soCurrent) target = static_cast<std::int64_t>(position_) + offset;
  if (target == 0 && position_ != 0) {
    Restart();
  } else if (target < 0 || static_cast<std::uint64_t>(target) < position_) {
    throw EDecompressionError("Ein Dekomprimierungsstrom kann nur vorwärts positioniert werden");
  }
  std::vector<std::uint8_t> skip;
  while (position_ < static_cast<std::uint64_t>(target)) {
    // The discard buffer is allocated only when there is something to skip.
    if (skip.empty()) skip.resize(kZBufferSize);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(skip.size(), target - position_));
    // Read returns 0 only at the end or on truncation, so the target lies beyond the data.
    if (Read(skip.data(), want) == 0)
      throw EReadError("Lesefehler: Das Ende der komprimierten Daten wurde vorzeitig erreicht");
  }
  return static_cast<std::int64_t>(position_);
}

std::size_t TDecompressionStream::Write(const void*, std::size_t) {
  throw EDecompressionError("Ein Dekomprimierungsstrom kann nicht beschrieben werden");
}

std::int64_t TDecompressionStream::Size() {
  throw EDecompressionError("Die Größe eines Dekomprimierungsstroms ist unbekannt");
}
