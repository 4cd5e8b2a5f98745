#pragma once
// Named shared memory between two processes of the same user: POSIX shared
// memory objects (shm_open) with mode 0600. The creator chooses a unique
// identifier for a name and unlinks the object when it releases the block; the
// other process maps it by name and identifier and checks its size and owner.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class ESharedMemoryException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A mapped block. Releasing it unmaps it; the creator's release also removes
// the object, so nothing is left behind once it is gone.
class TSharedMemory {
public:
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::int32_t Id() const { return id_; }
  bool Owner() const { return owner_; }
  // The object's name below /dev/shm (with its leading slash).
  const std::string& ObjectName() const { return objectName_; }

private:
  friend std::unique_ptr<TSharedMemory> CreateUniqueSharedMemory(const std::string&, std::size_t);
  friend std::unique_ptr<TSharedMemory> AccessSharedMemory(const std::string&, std::int32_t, std::size_t);
  TSharedMemory() = default;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::int32_t id_ = -1;
  bool owner_ = false;
  std::string objectName_;
};

// The object name for a block name and identifier (per user).
std::string SharedMemoryObjectName(const std::string& name, std::int32_t id);

// Creates a zeroed block of `size` bytes under `name` with a fresh identifier
// (non-negative; Id() tells it). Throws ESharedMemoryException.
std::unique_ptr<TSharedMemory> CreateUniqueSharedMemory(const std::string& name, std::size_t size);
// Maps the block another process created. Refuses (ESharedMemoryException with
// the reason) a block that does not exist, has another size, or belongs to
// another user.
std::unique_ptr<TSharedMemory> AccessSharedMemory(const std::string& name, std::int32_t id, std::size_t size);
// Unmaps the block; the creator's also removes it.
inline void DestroySharedMemory(std::unique_ptr<TSharedMemory>& block) { block.reset(); }
