// Record file names of a recording that spans several files, and the room left on the
// record drive.
#include <ctype.h>
#include <stdio.h>

#include "qelbase.h"

namespace {

void warning(const char* text) {
  ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vbcDir): %s\n\r", text);
}

void setOutputs(unsigned* megabytes, unsigned* remainder, unsigned value) {
  if (megabytes) *megabytes = value;
  if (remainder) *remainder = value;
}

// The free-space answer less the safety margin; 0 and all ones are handled by the caller
// (0) and here (all ones: the drive could not be measured).
uint64_t availableBytes(uint64_t answer) {
  if (answer <= CQELBase::kDriveSafetyBytes) {
    warning("Record drive out of space (less then safety)");
    return 0;
  }
  if (answer == ~0ull) {
    warning("Record drive free space check returned -1");
    return CQELBase::kUnmeasuredFreeBytes;
  }
  return answer - CQELBase::kDriveSafetyBytes;
}

uint64_t totalBytes(uint64_t answer) {
  if (answer == ~0ull) {
    warning("Record drive total space check returned -1");
    return CQELBase::kUnmeasuredTotalBytes;
  }
  return answer;
}

// The copy comes from YMAlloc and is null when memory runs out; m_clrRecFileName releases it with
// YMFree.
char* duplicate(const char* text) {
  size_t n = strlen(text) + 1;
  char* p = static_cast<char*>(YMAlloc(n));
  if (p) memcpy(p, text, n);
  return p;
}

}  // namespace

// Splits into whole units of 1048576 bytes and the bytes left over: 5242980 gives 5 and 100. When
// the first part is capped, the remainder still comes from the uncapped byte count.
void CQELBase::m_splitDriveBytes(uint64_t bytes, unsigned* megabytes, unsigned* remainder) {
  uint64_t mb = bytes >> 20;
  if (mb > kMaxDriveMegabytes) {
    warning("Record drive space overflow (> 2PB)");
    mb = kMaxDriveMegabytes;
  }
  if (megabytes) *megabytes = static_cast<unsigned>(mb);
  if (remainder) *remainder = static_cast<unsigned>(bytes & 0xFFFFF);
}

int CQELBase::m_getDriveFree(char drive, unsigned* megabytes, unsigned* remainder) {
  // A separator is no drive letter. The outputs stay untouched here, while a zero answer below
  // sets both to all ones.
  if (drive == '/' || drive == '\\') return -1;
  const char text[3] = {drive, '/', '\0'};
  uint64_t answer = qelGetDiskFreeSpace(text);
  // A zero answer counts as failure. A drive filled up to the safety margin returns 0 from this
  // method with both outputs 0, so the two cases stay apart.
  if (answer == 0) {
    setOutputs(megabytes, remainder, 0xFFFFFFFFu);
    return -1;
  }
  m_splitDriveBytes(availableBytes(answer), megabytes, remainder);
  return 0;
}

// Returns 0 for every input: anything but a letter up to Z skips the query and reports the fixed
// kUnmeasuredTotalBytes.
int CQELBase::m_getDriveTotal(char drive, unsigned* megabytes, unsigned* remainder) {
  uint64_t bytes = kUnmeasuredTotalBytes;
  if (isalpha(static_cast<unsigned char>(drive)) && toupper(static_cast<unsigned char>(drive)) <= 'Z') {
    const char text[3] = {drive, '/', '\0'};
    bytes = totalBytes(qelGetDiskTotalSpace(text));
  }
  m_splitDriveBytes(bytes, megabytes, remainder);
  return 0;
}

// Paths here have no drive letter: the record folder itself names the file system.
int CQELBase::m_getDriveFree(const char* path, unsigned* megabytes, unsigned* remainder) {
  uint64_t answer = path && *path ? qelGetDiskFreeSpace(path) : 0;
  if (answer == 0) {
    setOutputs(megabytes, remainder, 0xFFFFFFFFu);
    return -1;
  }
  m_splitDriveBytes(availableBytes(answer), megabytes, remainder);
  return 0;
}

int CQELBase::m_getDriveTotal(const char* path, unsigned* megabytes, unsigned* remainder) {
  uint64_t answer = path && *path ? qelGetDiskTotalSpace(path) : 0;
  if (answer == 0) {
    setOutputs(megabytes, remainder, 0xFFFFFFFFu);
    return -1;
  }
  m_splitDriveBytes(totalBytes(answer), megabytes, remainder);
  return 0;
}

// The first name is stored as given and the others get a four-digit number before the extension:
// "/rec/take.mov" with count 3 adds "/rec/take0001.mov" and "/rec/take0002.mov". Bad arguments
// leave the old list alone. The name must not point into that list, which is freed before the name
// is read.
int CQELBase::m_setRecFileName(char* name, unsigned count) {
  if (count > kMaxRecFiles || !name) return -1;
  m_clrRecFileName();

  char full[kPathRoom];
  if (!ymOSFullPath(full, name, sizeof full)) snprintf(full, sizeof full, "%s", name);
  char drive[YM_MAX_PATH], folder[YM_MAX_PATH], base[YM_MAX_PATH], ext[YM_MAX_PATH];
  ymOSSplitPath(full, drive, folder, base, ext);

  m_recFileNames[0] = duplicate(name);
  bool complete = m_recFileNames[0] != nullptr;
  for (unsigned n = 1; complete && n < count; ++n) {
    char numbered[YM_MAX_PATH + 8];
    char path[YM_MAX_PATH];
    const int length = snprintf(numbered, sizeof numbered, "%s%04u", base, n);
    complete = length > 0 && static_cast<size_t>(length) < sizeof numbered &&
               ymOSMakePath(path, drive, folder, numbered, ext) == 0 && (m_recFileNames[n] = duplicate(path));
  }
  if (!complete) {  // no memory, or a numbered name that does not fit a path
    m_clrRecFileName();
    return -1;
  }
  // Set last, so the count never covers a name that failed to build.
  m_recFileCount = count;
  return 0;
}

int CQELBase::m_clrRecFileName() {
  // Goes over the whole array, not just m_recFileCount entries, because a set that failed halfway
  // has stored names while the count is still 0.
  for (char*& entry : m_recFileNames) {
    if (entry) YMFree(entry);
    entry = nullptr;
  }
  m_recFileCount = 0;
  return 0;
}

// Rewrites the path in place and returns 0 even when nothing changed. The new path can be longer,
// so the buffer needs room for up to YM_MAX_PATH bytes.
int CQELBase::ChangeExt(char* path, const char* extension) {
  if (!path) return 0;
  char drive[YM_MAX_PATH], folder[YM_MAX_PATH], base[YM_MAX_PATH], ext[YM_MAX_PATH];
  ymOSSplitPath(path, drive, folder, base, ext);
  char out[YM_MAX_PATH];
  if (ymOSMakePath(out, drive, folder, base, extension) == 0) memcpy(path, out, strlen(out) + 1);
  return 0;
}
