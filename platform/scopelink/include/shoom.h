// Named POSIX shared-memory segment, created by a writer or opened read-only.
#pragma once

#include <cstdint>
#include <string>

namespace shoom {

enum : int {
  kOK = 0,
  kErrorCreationFailed = 100,
  kErrorMappingFailed = 110,
  kErrorOpeningFailed = 120,
};

class Shm {
 public:
  // Only records the name and size; no system object is touched here.
  Shm(std::string name, unsigned long size);
  // Unmaps, closes and removes the name, whether this object created it or only opened it.
  ~Shm();

  Shm(const Shm&) = delete;
  Shm& operator=(const Shm&) = delete;

  // create: remove any object of the name, make a fresh zero-filled one, map it read-write.
  // !create: open the existing object and map it read-only.
  // Returns kOK, kErrorCreationFailed, kErrorMappingFailed or kErrorOpeningFailed.
  int CreateOrOpen(bool create);

  uint8_t* Data() const { return m_data; }
  uint64_t Size() const { return m_size; }
  const std::string& Path() const { return m_path; }

 private:
  void Unmap();

  std::string m_path;
  uint8_t* m_data = nullptr;
  uint64_t m_size = 0;
  int m_fd = -1;
};

}  // namespace shoom
