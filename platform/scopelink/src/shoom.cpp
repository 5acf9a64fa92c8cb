#include "shoom.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shoom {

Shm::Shm(std::string name, unsigned long size) : m_path("/" + name), m_size(size) {}

Shm::~Shm() {
  Unmap();
  shm_unlink(m_path.c_str());
}

void Shm::Unmap() {
  // munmap(nullptr, size) would take away whatever the process has mapped in the low
  // addresses, so only a real mapping is released.
  if (m_data) munmap(m_data, m_size);
  m_data = nullptr;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

int Shm::CreateOrOpen(bool create) {
  Unmap();
  if (create) {
    if (shm_unlink(m_path.c_str()) != 0 && errno != ENOENT) return kErrorCreationFailed;
    // Exclusive: the name was just removed, so anything found now was slipped in by
    // someone else and is not ours to write into.
    m_fd = shm_open(m_path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0755);
    if (m_fd < 0) return kErrorCreationFailed;
    if (ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) return kErrorCreationFailed;
  } else {
    m_fd = shm_open(m_path.c_str(), O_RDONLY, 0);
    if (m_fd < 0) return kErrorOpeningFailed;
    // Reading past the end of a shorter object would fault, so it is not mapped at all.
    struct stat st;
    if (fstat(m_fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < m_size) return kErrorMappingFailed;
  }
  void* p = mmap(nullptr, m_size, create ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_fd, 0);
  if (p == MAP_FAILED || p == nullptr) return kErrorMappingFailed;
  m_data = static_cast<uint8_t*>(p);
  if (create) std::memset(m_data, 0, m_size);
  return kOK;
}

}  // namespace shoom
