/*
 * Creates and opens per-user POSIX shared memory blocks, and wraps each mapping in a
 * TSharedMemory. CreateUniqueSharedMemory tries random identifiers until shm_open with O_EXCL
 * succeeds, then sizes the new object and maps it. The identifier must then reach the other
 * process, which passes it with the same name and size to AccessSharedMemory. Both sides build the
 * object name through SharedMemoryObjectName, so they only meet when they run under the same
 * effective user id. The block's destructor unmaps it and, for the creator, also unlinks it, so
 * dropping the unique_ptr cleans up even when a later step throws.
 */
#include "toolsapi/sharedmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/uniquefd.h"

namespace {

// Each attempt draws a fresh identifier; only a name collision (EEXIST) moves on to the next
// attempt, and any other error throws at once.
constexpr int kCreateAttempts = 64;

std::string ErrorText() { return std::strerror(errno); }

// Returns nullptr instead of MAP_FAILED so that callers and the destructor can test data_ against
// nullptr.
void* Map(int fd, std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

std::string SharedMemoryObjectName(const std::string& name, std::int32_t id) {
  std::string clean;
  // Every byte that std::isalnum rejects becomes '_', so the name stays one path component: name
  // "Tag Scan", euid 1000 and id 42 give "/melvox-Tag_Scan-1000-42".
  for (char c : name) clean += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  return "/melvox-" + clean + "-" + std::to_string(::geteuid()) + "-" + std::to_string(id);
}

TSharedMemory::~TSharedMemory() {
  // data_ stays nullptr when mapping failed, so a half-built block skips munmap, but a creator's
  // block still unlinks its object.
  if (data_ != nullptr) ::munmap(data_, size_);
  if (owner_) ::shm_unlink(objectName_.c_str());
}

std::unique_ptr<TSharedMemory> CreateUniqueSharedMemory(const std::string& name, std::size_t size) {
  if (size == 0) throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\": Größe 0");
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::int32_t> ids(1, 0x7FFFFFFF);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::int32_t id = ids(random);
    const std::string object = SharedMemoryObjectName(name, id);
    TUniqueFd fd(::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" kann nicht angelegt werden: " + ErrorText());
    }
    std::unique_ptr<TSharedMemory> block(new TSharedMemory());
    block->owner_ = true;  // from here on the object goes with the block
    block->objectName_ = object;
    block->id_ = id;
    // The umask may only have narrowed the mode; make it exactly owner-only.
    if (::fchmod(fd.Get(), 0600) != 0 || ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0)
      throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" kann nicht angelegt werden: " + ErrorText());
    // A MAP_SHARED mapping stays valid after its descriptor is closed, so only data_ and size_ are
    // kept.
    block->data_ = Map(fd.Get(), size);
    if (block->data_ == nullptr)
      throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" kann nicht eingeblendet werden: " + ErrorText());
    block->size_ = size;
    return block;
  }
  throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\": keine freie Kennung gefunden");
}

std::unique_ptr<TSharedMemory> AccessSharedMemory(const std::string& name, std::int32_t id, std::size_t size) {
  const std::string object = SharedMemoryObjectName(name, id);
  TUniqueFd fd(::shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0));
  if (fd.Get() < 0)
    throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" mit der Kennung " + std::to_string(id) +
                                 " kann nicht geöffnet werden: " + ErrorText());
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0)
    throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" kann nicht geprüft werden: " + ErrorText());
  // The owner must be the caller's effective user and every group and other permission bit must be
  // clear; an object created by another user or with wider permissions is refused before it is
  // mapped.
  if (st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
    throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" gehört einem anderen Benutzer oder ist nicht geschützt");
  // The size must match exactly: a 4096-byte object opened with size 8192 is refused rather than
  // mapped past its end.
  if (static_cast<std::uint64_t>(st.st_size) != size)
    throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" hat die Größe " + std::to_string(st.st_size) +
                                 " statt " + std::to_string(size) + " Bytes");
  // The block is built only after all checks pass, and owner_ stays false, so releasing it unmaps
  // the block without unlinking the creator's object.
  std::unique_ptr<TSharedMemory> block(new TSharedMemory());
  block->data_ = Map(fd.Get(), size);
  if (block->data_ == nullptr)
    throw ESharedMemoryException("Gemeinsamer Speicher \"" + name + "\" kann nicht eingeblendet werden: " + ErrorText());
  block->size_ = size;
  block->id_ = id;
  block->objectName_ = object;
  return block;
}
