#pragma once
// The record a player handle points to: magic, mode and the four flags in this
// order, shared by the export side and the decode thread (hence atomic; the
// atomics have the size of the plain fields). The engine pointer follows.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "abi/oxapi.h"

class TOxEngine;

struct TOxPlayerRecord {
  std::uint32_t Magic = OX_MAGIC;
  std::atomic<std::int32_t> Mode{OX_MODE_CLOSED};
  std::atomic<std::uint8_t> PauseRequest{0};
  std::atomic<std::uint8_t> PauseAcknowledged{0};
  std::atomic<std::uint8_t> StopRequest{0};
  std::atomic<std::uint8_t> EndedByItself{0};
  TOxEngine* Engine = nullptr;
};

static_assert(sizeof(std::atomic<std::int32_t>) == 4 && sizeof(std::atomic<std::uint8_t>) == 1);
static_assert(offsetof(TOxPlayerRecord, Mode) == 4);
static_assert(offsetof(TOxPlayerRecord, PauseRequest) == 8);
static_assert(offsetof(TOxPlayerRecord, EndedByItself) == 11);
