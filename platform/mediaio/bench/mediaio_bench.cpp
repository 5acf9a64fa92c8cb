// Sequential decode through the frame reader and writing through the threaded writer,
// each measured against a plain tool on the same bytes: `ffmpeg -i F -f null -` for
// decoding, `dd` for writing. Prints the ratios.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "mediaio.h"
#include "testmedia.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double timeCommand(const std::string& cmd) {
  const auto t = Clock::now();
  if (system(cmd.c_str()) != 0) fprintf(stderr, "failed: %s\n", cmd.c_str());
  return seconds(t);
}

// Reads every picture of the file through the frame reader in its natural layout.
double readAll(const std::string& path, uint32_t* frames) {
  const auto t = Clock::now();
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0x80, 0);
  if (!f) return -1;
  QELVIDEO v{};
  mfGetFileInfo(&f, 1, nullptr, &v, nullptr, nullptr);
  MFTRHANDLE r = mftrOpen(f);
  const int64_t bytes = mftrReadFrameUnc(r, 0, 1, 1, 1, nullptr, nullptr, 0, 0);
  DFRAME* buf = nullptr;
  DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &buf);
  for (uint32_t n = 0; n < v.frameCount; ++n)
    if (mftrReadFrameUnc(r, n, 1, 1, 1, buf, nullptr, 0, 0) != MF_OK) fprintf(stderr, "frame %u failed\n", n);
  DFrameMem(DFRAME_RELEASE, 0, 0, &buf);
  mftrClose(r);
  mfClose(&f);
  *frames = v.frameCount;
  return seconds(t);
}

double writeMovie(const std::string& path, uint32_t frames, const std::vector<uint8_t>& pic) {
  const auto t = Clock::now();
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_ALWAYS, 0, 0);
  QELGENERAL g{1001, 30000, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biWidth = 1920;
  v.bmi.biHeight = 1080;
  v.bmi.biCompression = MF_FOURCC('v', '2', '1', '0');
  v.rate = 30000;
  v.scale = 1001;
  mfSetFileInfo(&f, 1, &g, &v, nullptr, nullptr);
  MFTWHANDLE w = mftwOpen(f, 0);
  alignas(DFRAME) static uint8_t storage[DFRAME_RECORD_SIZE];
  DFRAME* rec = reinterpret_cast<DFRAME*>(storage);
  rec->pData = const_cast<uint8_t*>(pic.data());
  rec->qwBytes = rec->qwCapacity = pic.size();
  for (uint32_t n = 0; n < frames; ++n) mftwWriteFrameUnc(w, 0xFFFFFFFF, 1, 1, 1, rec, nullptr, 0xFFFFFFFF);
  mftwClose(w, nullptr);
  mfClose(&f);
  sync();
  return seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const std::string v210 = dir + "/bench_v210.mov", comp = dir + "/bench_prores.mov", written = dir + "/bench_w.mov";
  const uint32_t kFrames = 300;
  std::vector<uint8_t> pic(size_t(1920 + 47) / 48 * 128 * 1080);
  for (size_t i = 0; i < pic.size(); i += 4) {
    const uint32_t w = uint32_t(i * 2654435761u) & 0x3FFFFFFFu;
    memcpy(&pic[i], &w, 4);
  }
  // Writing 300 1080p v210 pictures against dd of the same byte count.
  const double ours = writeMovie(written, kFrames, pic);
  struct stat st;
  stat(written.c_str(), &st);
  const double dd = timeCommand("dd if=/dev/zero of=" + dir + "/bench_dd bs=" + std::to_string(pic.size()) +
                                " count=" + std::to_string(kFrames) + " conv=fsync status=none");
  printf("write 300x1080p v210 .mov: %.2f s (%.0f MB/s); dd: %.2f s; speed ratio %.2fx dd\n", ours,
         double(st.st_size) / ours / 1e6, dd, dd / ours);

  uint32_t frames = 0;
  // Decode of the v210 movie just written.
  timeCommand("cat " + written + " > /dev/null");
  double reader = readAll(written, &frames);
  double ff = timeCommand("ffmpeg -v error -i " + written + " -f null - ");
  printf("decode %u x 1080p v210: frame reader %.2f s, ffmpeg %.2f s; speed ratio %.2fx ffmpeg\n", frames, reader, ff,
         ff / reader);

  testmedia::MovieSpec spec;
  spec.encoder = testmedia::haveEncoder("prores_ks") ? "prores_ks" : "mpeg2video";
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = 120;
  if (!testmedia::encodeMovie(comp, spec)) {
    fprintf(stderr, "could not make the compressed file\n");
    return 1;
  }
  reader = readAll(comp, &frames);
  ff = timeCommand("ffmpeg -v error -i " + comp + " -f null - ");
  printf("decode %u x 1080p %s: frame reader %.2f s, ffmpeg %.2f s; speed ratio %.2fx ffmpeg\n", frames,
         spec.encoder, reader, ff, ff / reader);
  unlink(v210.c_str());
  unlink(comp.c_str());
  unlink(written.c_str());
  unlink((dir + "/bench_dd").c_str());
  return 0;
}
