// Sequential reads through the frame reader and writing through the threaded writer,
// each measured against a plain tool on the same bytes: `ffmpeg -i F -f null -` for
// reading (1080p59.94 v210, 2vuy and ProRes 422 HQ; the best of three turns each, taken in
// turn), `dd` for writing. Prints the figures, their ratios and the load average.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "loadaverage.h"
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

// Best of three of reading the file through the layer and through ffmpeg, in turn.
void compareReads(const char* name, const std::string& path) {
  double ours = 1e9, ff = 1e9;
  uint32_t frames = 0;
  for (int turn = 0; turn < 3; ++turn) {
    const double r = readAll(path, &frames);
    if (r < 0) {
      printf("%s: the layer could not read %s\n", name, path.c_str());
      return;
    }
    ours = std::min(ours, r);
    ff = std::min(ff, timeCommand("ffmpeg -v error -i " + path + " -f null -"));
  }
  printf(
      "read %u x %s: frame reader %.2f s (%.0f frames/s), ffmpeg -f null %.2f s (%.0f frames/s); "
      "ratio %.2fx ffmpeg; load average %.2f\n",
      frames, name, ours, frames / ours, ff, frames / ff, ff / ours, benchsupport::loadAverage());
}

double writeMovie(const std::string& path, uint32_t frames, const std::vector<uint8_t>& pic,
                  uint32_t fourcc = MF_FOURCC('v', '2', '1', '0'), uint32_t rate = 30000,
                  uint32_t scale = 1001) {
  const auto t = Clock::now();
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_ALWAYS, 0, 0);
  if (!f) return -1;
  QELGENERAL g{scale, rate, 0, 0, 0};
  QELVIDEO v{};
  v.bmi.biWidth = 1920;
  v.bmi.biHeight = 1080;
  v.bmi.biCompression = fourcc;
  v.rate = rate;
  v.scale = scale;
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
  const std::string v210 = dir + "/bench_v210.mov", uyvy = dir + "/bench_2vuy.mov",
                    comp = dir + "/bench_prores.mov", written = dir + "/bench_w.mov";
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

  // Reads of 1080p59.94 movies: v210 and 2vuy written by the layer, ProRes 422 HQ by the
  // ffmpeg program.
  for (const uint32_t fourcc : {MF_FOURCC('v', '2', '1', '0'), MF_FOURCC('2', 'v', 'u', 'y')}) {
    const bool is210 = fourcc == MF_FOURCC('v', '2', '1', '0');
    const std::string path = is210 ? v210 : uyvy;
    unlink(path.c_str());
    std::vector<uint8_t> p = is210 ? pic : std::vector<uint8_t>(size_t(1920) * 2 * 1080, 0x80);
    if (writeMovie(path, kFrames, p, fourcc, 60000, 1001) < 0) {
      fprintf(stderr, "could not write %s\n", path.c_str());
      return 1;
    }
    compareReads(is210 ? "1080p59.94 v210" : "1080p59.94 2vuy", path);
  }
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=60000/1001 -t " +
                           std::to_string(kFrames * 1001.0 / 60000) +
                           " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le " + comp;
  printf("ProRes made with: %s\n", make.c_str());
  if (timeCommand(make) < 0 || access(comp.c_str(), R_OK) != 0) {
    fprintf(stderr, "could not make the ProRes file (is the ffmpeg program installed?)\n");
    return 1;
  }
  compareReads("1080p59.94 ProRes 422 HQ", comp);
  unlink(v210.c_str());
  unlink(uyvy.c_str());
  unlink(comp.c_str());
  unlink(written.c_str());
  unlink((dir + "/bench_dd").c_str());
  return 0;
}
