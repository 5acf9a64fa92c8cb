// Sustained write rate of 1920x1080 10-bit 4:2:2 ('v210') frames through the ymmw
// interface into a file, the file synced to disk before the clock stops.
//
//   ymmw_bench <file> [frames]
//
// Prints one line: "ymmw frames=N bytes=B seconds=S MBps=R fps=F".
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "mediawrite.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <file> [frames]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const unsigned long frames = argc > 2 ? strtoul(argv[2], nullptr, 10) : 300;
  unlink(path);

  // Two different pictures, so that no layer can get away with writing one; made before
  // the clock starts.
  const unsigned long frameBytes = (1920 + 47) / 48 * 48 * 8 / 3 * 1080;
  std::vector<unsigned char> pictures[2] = {std::vector<unsigned char>(frameBytes),
                                            std::vector<unsigned char>(frameBytes)};
  for (size_t i = 0; i < frameBytes; ++i) {
    pictures[0][i] = static_cast<unsigned char>(i * 7);
    pictures[1][i] = static_cast<unsigned char>(i * 11 + 3);
  }

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  CYMWriteX* w = ymmwOpen(path, 0, MF_TYPE_CONTAINER, MF_FOURCC('v', '2', '1', '0'), 1920, 1080, 30000, 1001,
                          0x3, 48000, 16, 0);
  if (ymmwSetWriteType(w, YMMW_WRITE_V210) != 0) {
    fprintf(stderr, "cannot set the write type\n");
    return 1;
  }
  unsigned long targetBytes = 0;
  ymmwTargetFrameSize(w, YMMW_WRITE_V210, &targetBytes);
  if (targetBytes != frameBytes) {
    fprintf(stderr, "unexpected frame size %lu\n", targetBytes);
    return 1;
  }
  for (unsigned long n = 0; n < frames; ++n) {
    long r = ymmwPutVideoFrame(w, pictures[n & 1].data(), frameBytes);
    if (r != 0) {
      fprintf(stderr, "frame %lu failed: %ld\n", n, r);
      return 1;
    }
  }
  long error = 0;
  if (ymmwClose(w, &error) != 0) {
    fprintf(stderr, "close failed: %ld\n", error);
    return 1;
  }
  int fd = open(path, O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) {
    fprintf(stderr, "cannot sync %s\n", path);
    return 1;
  }
  close(fd);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  delete w;

  struct stat st;
  stat(path, &st);
  printf("ymmw frames=%lu bytes=%lld seconds=%.3f MBps=%.1f fps=%.1f\n", frames,
         static_cast<long long>(st.st_size), seconds, st.st_size / seconds / 1e6, frames / seconds);
  return 0;
}
