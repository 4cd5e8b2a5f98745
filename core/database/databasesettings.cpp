// The database's settings in its settings key, and the encoder records.

#include "core/database/databasesettings.h"

#include <algorithm>

#include "core/database/musicdatabase.h"
#include "platform/byteorder.h"
#include "toolsapi/paths.h"
#include "toolsapi/rwreg.h"

namespace {

// The block is prefilled with the record's current encoding, and the record is replaced only if
// reg.R succeeds. A missing value therefore keeps the record as it is. N is deduced from the
// decoder's parameter.
template <typename TRecord, std::size_t N>
void ReadBlock(const TRWReg& reg, const char* name, TRecord& record, TRecord (*decode)(const std::array<std::uint8_t, N>&)) {
  std::array<std::uint8_t, N> block = EncodeSettings(record);
  if (reg.R(name, block.data(), block.size())) record = decode(block);
}

// The EncodeSettings overload for TRecord fixes the block size that is written.
template <typename TRecord>
void WriteBlock(TRWReg& reg, const char* name, const TRecord& record) {
  const auto block = EncodeSettings(record);
  reg.W(name, block.data(), block.size());
}

}  // namespace

// Three little-endian u32 at 0, 4 and 8. A negative value is stored as its two's-complement bits,
// and the decoder's cast restores it.
std::array<std::uint8_t, kWAVEncoderSettingsSize> EncodeSettings(const TWAVEncoderSettings& s) {
  std::array<std::uint8_t, kWAVEncoderSettingsSize> b{};
  StoreLE32(&b[0], static_cast<std::uint32_t>(s.SampleRate));
  StoreLE32(&b[4], static_cast<std::uint32_t>(s.BitsPerSample));
  StoreLE32(&b[8], static_cast<std::uint32_t>(s.Channels));
  return b;
}

std::array<std::uint8_t, kMP3EncoderSettingsSize> EncodeSettings(const TMP3EncoderSettings& s) {
  std::array<std::uint8_t, kMP3EncoderSettingsSize> b{};
  StoreLE32(&b[0], static_cast<std::uint32_t>(s.Bitrate));
  StoreLE32(&b[4], static_cast<std::uint32_t>(s.SampleRate));
  StoreLE32(&b[8], static_cast<std::uint32_t>(s.Channels));
  return b;
}

// The fields are single bytes at 0 and 4..8 plus a little-endian 16-bit bitrate at 2..3. Byte 1 is
// left zero. The 2-pass flag is stored as 1 or 0.
std::array<std::uint8_t, kWMAEncoderSettingsSize> EncodeSettings(const TWMAEncoderSettings& s) {
  std::array<std::uint8_t, kWMAEncoderSettingsSize> b{};
  b[0] = s.Codec;
  StoreLE16(&b[2], s.Bitrate);
  b[4] = s.Quality;
  b[5] = s.SampleRateKHz;
  b[6] = s.Channels;
  b[7] = s.BitDepth;
  b[8] = s.Use2Pass ? 1 : 0;
  return b;
}

TWAVEncoderSettings DecodeWAVEncoderSettings(const std::array<std::uint8_t, kWAVEncoderSettingsSize>& b) {
  return {static_cast<std::int32_t>(LoadLE32(&b[0])), static_cast<std::int32_t>(LoadLE32(&b[4])),
          static_cast<std::int32_t>(LoadLE32(&b[8]))};
}

TMP3EncoderSettings DecodeMP3EncoderSettings(const std::array<std::uint8_t, kMP3EncoderSettingsSize>& b) {
  return {static_cast<std::int32_t>(LoadLE32(&b[0])), static_cast<std::int32_t>(LoadLE32(&b[4])),
          static_cast<std::int32_t>(LoadLE32(&b[8]))};
}

TWMAEncoderSettings DecodeWMAEncoderSettings(const std::array<std::uint8_t, kWMAEncoderSettingsSize>& b) {
  TWMAEncoderSettings s;
  s.Codec = b[0];
  s.Bitrate = LoadLE16(&b[2]);
  s.Quality = b[4];
  s.SampleRateKHz = b[5];
  s.Channels = b[6];
  s.BitDepth = b[7];
  // Any nonzero byte reads as true.
  s.Use2Pass = b[8] != 0;
  return s;
}

// The slot indexes optionsClients_. A null client is skipped by the read and write loops.
void TMusicDatabase::SetOptionsClient(TOptionsSlot slot, TOptionsClient* client) {
  optionsClients_[static_cast<int>(slot)] = client;
}

void TMusicDatabase::ReadOptionsFromReg(const std::string& key) {
  TRWReg reg(key);
  ReadOptionsFromReg(reg);
}

void TMusicDatabase::WriteOptionsToReg(const std::string& key) {
  TRWReg reg(key);
  // A settings file that cannot be written is told to the user; the database goes on.
  try {
    WriteOptionsToReg(reg);
  } catch (const ERWRegException& e) {
    messages_.ErrMessage(e.what());
  }
}

// Reads in this order: the database's own values, then each registered client, then the numbered
// lists. A value missing from the key keeps the current setting.
void TMusicDatabase::ReadOptionsFromReg(TRWReg& reg) {
  using namespace dbsettings;
  // A missing value selects kAutoSaveWhenMissing, not the current setting.
  SetAutoSave(reg.R2(kAutoSave, std::int32_t{kAutoSaveWhenMissing}));
  const std::int32_t compression = reg.R2(kCompression, static_cast<std::int32_t>(compression_));
  // Values outside 0..3 keep the current level.
  if (compression >= 0 && compression <= 3) compression_ = static_cast<TCompressionLevel>(compression);
  asynchronous_ = reg.R2(kAsynchronous, asynchronous_);
  autoDelBannedFiles_ = reg.R2(kAutoDelBannedFiles, autoDelBannedFiles_);
  // Sorting values out of range (a hand-edited file) keep the current ones.
  const std::int32_t sortType = reg.R2(kSortType, static_cast<std::int32_t>(sortType_));
  if (sortType >= 0 && sortType < kSortTypeCount) SetSortType(static_cast<TSortType>(sortType));
  const std::int32_t subSort = reg.R2(kSubSortType, static_cast<std::int32_t>(subSortType_));
  if (subSort >= 0 && subSort < kSubSortTypeCount) SetSubSortType(static_cast<TSubSortType>(subSort));
  SetSortBackwards(reg.R2(kSortBackwards, sortBackwards_));
  moveAfterGenreChange_ = reg.R2(kMoveMP3sAfterGenreChange, moveAfterGenreChange_);
  SetMP3MoveRootDir(reg.R2(kMP3MoveRootDir, BSA(moveRootDir_)));
  namePattern_ = reg.R2(kMP3NamePattern, namePattern_);
  useWinAmpForLenCheck_ = reg.R2(kUseWinAmpForLenCheck, useWinAmpForLenCheck_);
  SetFollowFocus(reg.R2(kFollowFocus, followFocus_));
  ReadBlock(reg, kWAVEncoderSettings, WAVEncoderSettings, &DecodeWAVEncoderSettings);
  ReadBlock(reg, kMP3EncoderSettings, MP3EncoderSettings, &DecodeMP3EncoderSettings);
  ReadBlock(reg, kWMAEncoderSettings, WMAEncoderSettings, &DecodeWMAEncoderSettings);
  renameAndMove_ = reg.R2(kRenameAndMoveMP3s, renameAndMove_);
  // Truncated to 8 bits. For example, 300 becomes 44.
  LastMusicFormat = static_cast<std::uint8_t>(reg.R2(kLastMusicFormat, std::int32_t{LastMusicFormat}));

  for (TOptionsClient* client : optionsClients_)
    if (client != nullptr) client->ReadOptionsFromReg(reg);

  // Numbered values are read from 0 up to the first missing one, at most kMaxNumberedValues. A gap
  // ends the list, and an empty list selects the defaults.
  std::vector<std::string> dirs;
  for (int n = 0; n < kMaxNumberedValues; ++n) {
    std::string line;
    if (!reg.R(kMP3MoveSubDirsPrefix + std::to_string(n), line)) break;
    dirs.push_back(line);
  }
  SetMP3MoveSubDirs(dirs.empty() ? DefaultMP3MoveSubDirs() : dirs);

  // Each CD name is paired with its serial number, default 0, as the list object. The list then
  // replaces cdNames_ as a whole.
  TDbStringList names(TListOrder::loCollated);
  for (int n = 0; n < kMaxNumberedValues; ++n) {
    std::string name;
    if (!reg.R(kCDNamePrefix + std::to_string(n), name)) break;
    names.Add(name, reg.R2(kCDSerialNrPrefix + std::to_string(n), std::uint32_t{0}));
  }
  cdNames_ = names;
}

void TMusicDatabase::WriteOptionsToReg(TRWReg& reg) {
  using namespace dbsettings;
  // EndUpdate is reached on success and, before the rethrow, on any exception.
  reg.BeginUpdate();
  try {
    reg.W(kAutoSave, std::int32_t{autoSave_});
    reg.W(kCompression, static_cast<std::int32_t>(compression_));
    reg.W(kAsynchronous, asynchronous_);
    reg.W(kAutoDelBannedFiles, autoDelBannedFiles_);
    reg.W(kSortType, static_cast<std::int32_t>(sortType_));
    reg.W(kSubSortType, static_cast<std::int32_t>(subSortType_));
    reg.W(kSortBackwards, sortBackwards_);
    reg.W(kMoveMP3sAfterGenreChange, moveAfterGenreChange_);
    reg.W(kMP3MoveRootDir, BSA(moveRootDir_));
    reg.W(kMP3NamePattern, namePattern_);
    reg.W(kUseWinAmpForLenCheck, useWinAmpForLenCheck_);
    reg.W(kFollowFocus, followFocus_);
    WriteBlock(reg, kWAVEncoderSettings, WAVEncoderSettings);
    WriteBlock(reg, kMP3EncoderSettings, MP3EncoderSettings);
    WriteBlock(reg, kWMAEncoderSettings, WMAEncoderSettings);
    reg.W(kRenameAndMoveMP3s, renameAndMove_);
    reg.W(kLastMusicFormat, std::int32_t{LastMusicFormat});

    for (TOptionsClient* client : optionsClients_)
      if (client != nullptr) client->WriteOptionsToReg(reg);

    // Deletes the numbered values from `from` upward while they exist, along with the partner
    // value of the same number. For example, writing 5 sub-folders over 8 stored ones deletes
    // numbers 5, 6 and 7, then stops at the missing 8.
    const auto dropStale = [&](const std::string& prefix, int from, const char* partner) {
      for (int n = from; n < kMaxNumberedValues && reg.ValueExists(prefix + std::to_string(n)); ++n) {
        reg.DeleteValue(prefix + std::to_string(n));
        if (partner != nullptr) reg.DeleteValue(partner + std::to_string(n));
      }
    };
    for (std::size_t i = 0; i < moveSubDirs_.size(); ++i)
      reg.W(kMP3MoveSubDirsPrefix + std::to_string(i), moveSubDirs_[i]);
    dropStale(kMP3MoveSubDirsPrefix, static_cast<int>(moveSubDirs_.size()), nullptr);
    for (int i = 0; i < cdNames_.Count(); ++i) {
      reg.W(kCDNamePrefix + std::to_string(i), cdNames_.Strings(i));
      reg.W(kCDSerialNrPrefix + std::to_string(i), static_cast<std::uint32_t>(cdNames_.Objects(i)));
    }
    // Each stale CD name goes together with its serial-number value.
    dropStale(kCDNamePrefix, cdNames_.Count(), kCDSerialNrPrefix);
  } catch (...) {
    reg.EndUpdate();
    throw;
  }
  reg.EndUpdate();
}
