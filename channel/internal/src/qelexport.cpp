// Export: target naming, unique names, the meld edit list and the progress report.
#include <string.h>
#include <strings.h>

#include <string>

#include "edlconv.h"
#include "qelcmc.h"
#include "qelint.h"
#include "timecode.h"

namespace {

bool isAvidFamily(uint32_t fcc) {
  if ((fcc & 0xFFFFFF00u) == MF_FOURCC('A', 'V', 'd', 0)) return true;
  static const uint32_t codes[] = {MF_FOURCC('A', 'V', '1', '0'), MF_FOURCC('A', 'V', 'd', 'n'),
                                   MF_FOURCC('A', 'V', 'd', 'h'), MF_FOURCC('A', 'V', 'd', 'v'),
                                   MF_FOURCC('A', 'V', 'm', 'p')};
  for (uint32_t c : codes)
    if (c == fcc) return true;
  return false;
}

bool exists(const std::string& path) { return ymOSFileExists(path.c_str()) != 0; }

}  // namespace

std::string CMediaChannel::exportTargetPath(const char* source, const char* exportDirectory, const char* exportName,
                                            uint32_t mark, uint32_t camera, uint32_t videoFourcc) {
  char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {}, ext[YM_MAX_PATH] = {};
  if (!source || strnlen(source, YM_MAX_PATH) >= YM_MAX_PATH ||
      ymOSSplitPath(source, nullptr, folder, name, ext) != 0)
    return {};
  if (exportDirectory && exportDirectory[0]) {
    if (strnlen(exportDirectory, YM_MAX_PATH) >= YM_MAX_PATH) return {};
    snprintf(folder, sizeof folder, "%s", exportDirectory);
  }
  std::string extension = ext;
  for (const char* own : {".rtindex", ".rtin", ".hdr", ".dhdr", ".dvhd", ".dnxhd"}) {
    if (strcasecmp(ext, own) == 0) {
      extension = isAvidFamily(videoFourcc) ? ".mxf-avid" : ".mov";
      break;
    }
  }
  std::string base;
  if (exportName && exportName[0]) {
    // An absolute name is the whole target.
    if (exportName[0] == '/') return exportName;
    char givenName[YM_MAX_PATH] = {};
    if (strnlen(exportName, YM_MAX_PATH) >= YM_MAX_PATH ||
        ymOSSplitPath(exportName, nullptr, nullptr, givenName, nullptr) != 0)
      return {};
    base = givenName;
  } else {
    char generated[64];
    snprintf(generated, sizeof generated, "Mark-%d-Camera-%d", static_cast<int>(mark), static_cast<int>(camera));
    base = generated;
  }
  char out[YM_MAX_PATH];
  if (ymOSMakePath(out, nullptr, folder, base.c_str(), extension.c_str()) != 0) return {};
  return out;
}

std::string CMediaChannel::uniqueExportPath(const std::string& path) {
  if (!exists(path)) return path;
  char folder[YM_MAX_PATH] = {}, name[YM_MAX_PATH] = {}, ext[YM_MAX_PATH] = {};
  if (path.size() >= YM_MAX_PATH || ymOSSplitPath(path.c_str(), nullptr, folder, name, ext) != 0) return {};
  std::string stem = name;
  // A generated meld name ends in "-meld", so its numbers follow that ("x-meld-1").
  for (long n = 1; n < 100000; ++n) {
    char numbered[YM_MAX_PATH];
    snprintf(numbered, sizeof numbered, "%s-%ld", stem.c_str(), n);
    char out[YM_MAX_PATH];
    if (ymOSMakePath(out, nullptr, folder, numbered, ext[0] ? ext : nullptr) != 0) return {};
    if (!exists(out)) return out;
  }
  return {};
}

int CMediaChannel::getExportProgress(uint32_t* done, uint32_t* frames, uint32_t* tag) {
  const uint32_t progress = m_exportProgress;
  if (done) {
    if (m_exportTargetLength != 0)
      *done = m_exportFrame;
    else if (m_exportLength == 0xFFFFFFFFu)
      *done = 0xFFFFFFFFu;
    else
      *done = static_cast<uint32_t>(static_cast<uint64_t>(progress) * m_exportLength / 1000);
  }
  if (frames) *frames = m_exportTargetLength != 0 ? m_exportTargetLength : m_exportLength;
  if (tag) *tag = m_exportStatus;
  return static_cast<int>(progress);
}
