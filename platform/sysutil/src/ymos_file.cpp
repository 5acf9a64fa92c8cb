// Files, folder listings and path texts of the OS layer.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "ymos_internal.h"

namespace {

constexpr size_t kReadAhead = 4096;

// Behind each file handle. The descriptor's position is ahead of what the caller has read by len -
// pos bytes, and m guards that relation during reads and writes.
struct YMFile {
  std::mutex m;
  int fd = -1;
  bool canWrite = false;
  bool deleteOnClose = false;
  std::string path;  // absolute, for delete-on-close
  // Read-ahead of ymOSfgets; ymOSReadFile takes from it first and ymOSWriteFile gives
  // it back to the file position, so the calls can be mixed on one handle.
  std::vector<char> buf;
  size_t pos = 0;
  size_t len = 0;
};

// Created on first use and not destroyed, so the registry is still there while static objects are
// torn down at exit.
ymos::Registry<YMFile>& files() {
  static auto* r = new ymos::Registry<YMFile>;
  return *r;
}

// Sets the last error itself, so callers need only return their failure value.
YMFile* fileOf(YMHANDLE h) {
  YMFile* f = (h && h != YM_INVALID_HANDLE) ? files().find(h) : nullptr;
  if (!f) ymos::setLastError(YM_ERROR_INVALID_HANDLE);
  return f;
}

// When the working folder cannot be read, the path comes back relative, as it was given.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[YM_MAX_PATH];
  if (!getcwd(cwd, sizeof(cwd))) return path;
  std::string s = cwd;
  if (s.empty() || s.back() != '/') s += '/';
  return s + path;
}

// Hands unread read-ahead back to the file position. A file that cannot seek keeps it.
void dropReadAhead(YMFile* f) {
  if (f->pos < f->len) {
    // With 100 bytes buffered and 30 of them taken, the position goes back by 70.
    if (lseek(f->fd, -static_cast<off_t>(f->len - f->pos), SEEK_CUR) < 0) return;
  }
  f->pos = f->len = 0;
}

// Makes at least want bytes available in the read-ahead unless the file ends first.
// Answers the number available; -1 on a read error with nothing available.
long fillReadAhead(YMFile* f, size_t want) {
  // want must not exceed kReadAhead: with the buffer full, read would be asked for 0 bytes, and
  // its answer of 0 would pass for the end of the file.
  if (f->buf.empty()) f->buf.resize(kReadAhead);
  if (f->len - f->pos >= want) return static_cast<long>(f->len - f->pos);
  // Unread bytes move to the front so that the free space behind them is one piece. From here on
  // pos is 0 and len alone is the number available.
  if (f->pos > 0) {
    memmove(f->buf.data(), f->buf.data() + f->pos, f->len - f->pos);
    f->len -= f->pos;
    f->pos = 0;
  }
  while (f->len < want) {
    ssize_t n = read(f->fd, f->buf.data() + f->len, f->buf.size() - f->len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ymos::setLastErrno(errno);
      // Bytes already buffered come before the error, so the caller can still use them.
      return f->len ? static_cast<long>(f->len) : -1;
    }
    if (n == 0) break;
    f->len += static_cast<size_t>(n);
  }
  return static_cast<long>(f->len);
}

// write may take only part of the data, so this goes on until everything is out. On failure done
// still tells how many bytes were written.
bool writeAll(int fd, const char* p, size_t count, size_t* done) {
  *done = 0;
  while (*done < count) {
    ssize_t n = write(fd, p + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error is reported as a full disk; trying again could
      // loop forever.
      ymos::setLastErrno(n < 0 ? errno : ENOSPC);
      return false;
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t attributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return YM_FILE_ATTRIBUTE_DIRECTORY;
  // Read-only means that no write bit is set for anyone; it does not tell whether this process may
  // write. Folders were answered before, so they are not reported as read-only.
  if ((st.st_mode & 0222) == 0) return YM_FILE_ATTRIBUTE_READONLY;
  return YM_FILE_ATTRIBUTE_NORMAL;
}

// Callers pass both POSIX bits (0777) and the same digits written in decimal (777).
unsigned folderMode(uint32_t mode) {
  // Only values above 0777, which is 511, are read as decimal digits: 755 gives 5 + 5*8 + 7*64 =
  // 493, that is 0755. With an 8 or 9 among the digits the value is kept, and its low nine bits
  // count.
  if (mode > 0777) {
    unsigned octal = 0, scale = 1;
    uint32_t v = mode;
    bool digits = true;
    while (v) {
      uint32_t d = v % 10;
      if (d > 7) digits = false;
      octal += d * scale;
      scale *= 8;
      v /= 10;
    }
    if (digits) mode = octal;
  }
  unsigned m = mode & 0777;
  // A folder that may be read or written but not entered is of no use.
  for (unsigned shift = 0; shift <= 6; shift += 3) {
    // 0640 becomes 0750: owner and group gain entry, while others, who had no access, gain none.
    if (m & (06u << shift)) m |= 01u << shift;
  }
  return m;
}

// State of one search. The position lies in the folder stream, and there is no mutex, so one
// search handle must not be used by two threads at once.
struct YMFind {
  DIR* dir = nullptr;
  std::string folder;  // with closing "/", or empty for the working folder
  std::string mask;
};

ymos::Registry<YMFind>& finds() {
  static auto* r = new ymos::Registry<YMFind>;
  return *r;
}

// Moves the stream on to the next name that fits the mask; data may be null when only the match
// matters. A leading dot gets no special treatment, so "*" also finds "." and "..", and a
// backslash in the mask is an ordinary character.
bool nextMatch(YMFind* f, YMFINDDATA* data) {
  while (dirent* e = readdir(f->dir)) {
    if (fnmatch(f->mask.c_str(), e->d_name, FNM_NOESCAPE) != 0) continue;
    if (data) {
      memset(data, 0, sizeof(*data));
      // A longer name is cut; the memset before has already put the closing zero behind it.
      size_t n = std::min(strlen(e->d_name), sizeof(data->cFileName) - 1);
      memcpy(data->cFileName, e->d_name, n);
      struct stat st;
      // The first call follows a link and describes its target. It fails for a dangling link,
      // which the second call then describes as itself.
      if (fstatat(dirfd(f->dir), e->d_name, &st, 0) == 0 ||
          fstatat(dirfd(f->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        data->dwFileAttributes = attributesOf(st);
        data->nFileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        data->lastWriteTime = st.st_mtim.tv_sec;
      } else {
        data->dwFileAttributes = YM_FILE_ATTRIBUTE_NORMAL;
      }
    }
    return true;
  }
  return false;
}

// A non-null out must have YM_MAX_PATH bytes; longer text is cut without an error.
void copyPart(char* out, const std::string& s) {
  if (!out) return;
  size_t n = std::min(s.size(), static_cast<size_t>(YM_MAX_PATH - 1));
  memcpy(out, s.data(), n);
  out[n] = 0;
}

}  // namespace

YMHANDLE ymOSCreateFile(const char* path, uint32_t access, uint32_t share, void* security, uint32_t disposition,
                        uint32_t attributes, YMHANDLE templateFile) {
  (void)share;
  (void)security;
  (void)templateFile;
  if (!path || !*path) {
    ymos::setLastError(YM_ERROR_PATH_NOT_FOUND);
    return YM_INVALID_HANDLE;
  }
  // With neither access bit set, the file is opened for reading.
  bool rd = access & YM_GENERIC_READ, wr = access & YM_GENERIC_WRITE;
  int flags = O_CLOEXEC | (wr ? (rd ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (disposition) {
    case YM_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case YM_CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case YM_OPEN_EXISTING: break;
    case YM_OPEN_ALWAYS: flags |= O_CREAT; break;
    case YM_TRUNCATE_EXISTING:
      // Truncation without write access is refused before the file is touched.
      if (!wr) {
        ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
        return YM_INVALID_HANDLE;
      }
      flags |= O_TRUNC;
      break;
    default: ymos::setLastError(YM_ERROR_INVALID_PARAMETER); return YM_INVALID_HANDLE;
  }
  // Refuse a folder before O_TRUNC or O_CREAT could act on anything.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    ymos::setLastError(YM_ERROR_ACCESS_DENIED);
    return YM_INVALID_HANDLE;
  }
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ymos::setLastErrno(errno);
    return YM_INVALID_HANDLE;
  }
  auto* f = new YMFile;
  f->fd = fd;
  f->canWrite = wr;
  f->deleteOnClose = attributes & YM_FILE_FLAG_DELETE_ON_CLOSE;
  // Made absolute now, because the working folder may change before the file is closed and
  // deleted.
  if (f->deleteOnClose) f->path = absolutePath(path);
  files().add(f);
  return f;
}

// Takes buffered bytes first, then reads until count is reached or the file ends: for 100 bytes
// with 30 buffered, 70 come from the descriptor. An answer of 1 with done below count, even 0,
// means the end of the file.
int ymOSReadFile(YMHANDLE file, void* buffer, uint32_t count, uint32_t* done, void* overlapped) {
  if (done) *done = 0;
  YMFile* f = fileOf(file);
  if (!f) return 0;
  if (overlapped || (!buffer && count)) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(f->m);
  char* out = static_cast<char*>(buffer);
  size_t got = 0;
  if (f->pos < f->len) {
    got = std::min<size_t>(count, f->len - f->pos);
    memcpy(out, f->buf.data() + f->pos, got);
    f->pos += got;
  }
  while (got < count) {
    ssize_t n = read(f->fd, out + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ymos::setLastErrno(errno);
      // Bytes delivered before the error are still reported, since the file position has moved
      // past them.
      if (done) *done = static_cast<uint32_t>(got);
      return 0;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (done) *done = static_cast<uint32_t>(got);
  return 1;
}

int ymOSWriteFile(YMHANDLE file, const void* buffer, uint32_t count, uint32_t* done, void* overlapped) {
  if (done) *done = 0;
  YMFile* f = fileOf(file);
  if (!f) return 0;
  if (overlapped || (!buffer && count)) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!f->canWrite) {
    ymos::setLastError(YM_ERROR_ACCESS_DENIED);
    return 0;
  }
  std::lock_guard<std::mutex> lock(f->m);
  // After ymOSfgets has taken a 10-byte line out of 4096 buffered bytes, the write has to start at
  // 10, not at 4096.
  dropReadAhead(f);
  size_t n = 0;
  bool ok = writeAll(f->fd, static_cast<const char*>(buffer), count, &n);
  if (done) *done = static_cast<uint32_t>(n);
  return ok ? 1 : 0;
}

// The object is deleted without taking its mutex, so no other call may still be using the handle.
// Even when closing reports an error, the handle is gone.
int ymOSCloseFile(YMHANDLE file) {
  YMFile* f = (file && file != YM_INVALID_HANDLE) ? files().take(file) : nullptr;
  if (!f) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  // Linux releases the descriptor even when close is interrupted. A second try could close a file
  // that another thread has just opened under the same number.
  int ok = close(f->fd) == 0 || errno == EINTR;
  if (!ok) ymos::setLastErrno(errno);
  if (f->deleteOnClose) unlink(f->path.c_str());
  delete f;
  return ok;
}

uint32_t ymOSGetFileSize(YMHANDLE file, uint32_t* high) {
  int64_t size;
  if (!ymOSGetFileSizeEx(file, &size)) {
    if (high) *high = 0;
    return YM_INVALID_FILE_SIZE;
  }
  // A file of 5368709120 bytes gives high 1 and the answer 1073741824.
  if (high) *high = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
  return static_cast<uint32_t>(size);
}

int ymOSGetFileSizeEx(YMHANDLE file, int64_t* size) {
  YMFile* f = fileOf(file);
  if (!f) return 0;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    ymos::setLastErrno(errno);
    return 0;
  }
  if (size) *size = st.st_size;
  return 1;
}

// ymOSWriteFile passes data straight to the descriptor, so there is no buffer of our own to empty
// before fsync.
int ymOSFlushFileBuffers(YMHANDLE file) {
  YMFile* f = fileOf(file);
  if (!f) return 0;
  if (fsync(f->fd) != 0) {
    ymos::setLastErrno(errno);
    return 0;
  }
  return 1;
}

// Unlike the C function it removes the line end: "ab\r\n" gives "ab", and an empty line gives an
// empty text. Null means an error, or the end of the file with nothing read. A line longer than
// size - 1 arrives in pieces over several calls.
char* ymOSfgets(char* buffer, int size, YMHANDLE file) {
  YMFile* f = fileOf(file);
  if (!f) return nullptr;
  if (!buffer || size < 2) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(f->m);
  size_t n = 0, room = static_cast<size_t>(size) - 1;
  bool any = false;
  while (n < room) {
    if (fillReadAhead(f, 1) <= 0) break;
    char c = f->buf[f->pos++];
    any = true;
    if (c == '\n') {
      if (n && buffer[n - 1] == '\r') n--;
      buffer[n] = 0;
      return buffer;
    }
    buffer[n++] = c;
  }
  if (!any) return nullptr;
  // A full buffer: when the line ends right here, take its terminator now, so that the
  // next call does not answer an empty line.
  if (n == room) {
    // With size 4 and the line "abc\r\n", the buffer is full after "abc". Two bytes are requested
    // because "\r\n" can be recognised only as a pair; a lone "\r" is left as data.
    long avail = fillReadAhead(f, 2);
    if (avail >= 1 && f->buf[f->pos] == '\n') {
      f->pos++;
      // Here the pair was split: its "\r" is the last character in the buffer and its "\n" was
      // still ahead.
      if (buffer[n - 1] == '\r') n--;
    } else if (avail >= 2 && f->buf[f->pos] == '\r' && f->buf[f->pos + 1] == '\n') {
      f->pos += 2;
    }
  }
  buffer[n] = 0;
  return buffer;
}

// Adds no line end. A write that stops partway answers -1, not the number of bytes that went out.
int ymOSfputs(const char* text, YMHANDLE file) {
  if (!text) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return -1;
  }
  uint32_t done = 0;
  size_t len = strlen(text);
  if (len > 0xFFFFFFFFu || !ymOSWriteFile(file, text, static_cast<uint32_t>(len), &done)) return -1;
  return static_cast<int>(done);
}

// Folders count as existing; a link whose target is missing does not.
int ymOSFileExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

int ymOSFileIsDir(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int ymOSDeleteFile(const char* path) {
  if (!path || !*path) {
    ymos::setLastError(YM_ERROR_PATH_NOT_FOUND);
    return -1;
  }
  struct stat st;
  // lstat looks at the link itself, so a link to a folder can be deleted while a folder is
  // refused.
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    ymos::setLastError(YM_ERROR_ACCESS_DENIED);
    return -1;
  }
  if (unlink(path) != 0) {
    ymos::setLastErrno(errno);
    return -1;
  }
  return 0;
}

// Answers 1 for success and 0 for failure, the reverse of ymOSDeleteFile, where 0 is success.
int ymOSCopyFile(const char* source, const char* target, int failIfExists) {
  if (!source || !target || !*source || !*target) {
    ymos::setLastError(YM_ERROR_PATH_NOT_FOUND);
    return 0;
  }
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    ymos::setLastErrno(errno);
    return 0;
  }
  struct stat src, dst;
  if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
    ymos::setLastError(YM_ERROR_ACCESS_DENIED);
    close(in);
    return 0;
  }
  bool existed = stat(target, &dst) == 0;
  // Equal device and inode numbers mean the same file under another name or link. Opening it with
  // O_TRUNC would empty the source before it was read.
  if (existed && (failIfExists || (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) || S_ISDIR(dst.st_mode))) {
    ymos::setLastError(failIfExists ? YM_ERROR_FILE_EXISTS : YM_ERROR_SHARING_VIOLATION);
    close(in);
    return 0;
  }
  // O_EXCL covers the time since the stat above: a target created in between makes the open fail
  // instead of being overwritten.
  int out = open(target, O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), src.st_mode & 0777);
  if (out < 0) {
    ymos::setLastErrno(errno);
    close(in);
    return 0;
  }
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ymos::setLastErrno(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    size_t done;
    if (!writeAll(out, chunk.data(), static_cast<size_t>(n), &done)) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some file systems report a failed write only at close. An error noted earlier is kept, as it
  // names the first cause.
  if (close(out) != 0 && ok) {
    ymos::setLastErrno(errno);
    ok = false;
  }
  // A target that existed before was already emptied by the open and cannot be restored, so only a
  // new one is removed.
  if (!ok && !existed) unlink(target);  // leave no half copy behind
  return ok ? 1 : 0;
}

uint32_t ymOSGetFileAttributes(const char* path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0) {
    // For a null or empty path stat was not called and errno is stale, so ENOENT is given instead.
    ymos::setLastErrno(path && *path ? errno : ENOENT);
    return YM_INVALID_FILE_ATTRIBUTES;
  }
  return attributesOf(st);
}

int64_t ymOSFileTimeCreated(const char* path) {
  if (!path || !*path) return 0;
  struct statx stx;
  if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &stx) != 0) {
    ymos::setLastErrno(errno);
    return 0;
  }
  // Not every file system records a creation time. The mask tells whether one was delivered;
  // otherwise the modification time is answered.
  if (stx.stx_mask & STATX_BTIME) return stx.stx_btime.tv_sec;
  return stx.stx_mtime.tv_sec;
}

int ymOSMakeDir(const char* path, uint32_t mode) {
  if (!path || !*path) {
    ymos::setLastError(YM_ERROR_PATH_NOT_FOUND);
    return -1;
  }
  // The mode passes through folderMode first, so 0755 and decimal 755 create the same folders.
  return ymos::makeDirs(path, folderMode(mode)) ? 0 : -1;
}

YMHANDLE ymOSFindFirstFile(const char* pattern, YMFINDDATA* data) {
  if (!pattern || !*pattern) {
    ymos::setLastError(YM_ERROR_FILE_NOT_FOUND);
    return YM_INVALID_HANDLE;
  }
  std::string p = pattern;
  auto* f = new YMFind;
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    f->folder = p.substr(0, slash + 1);
    f->mask = p.substr(slash + 1);
  } else {
    f->mask = p;
  }
  if (f->mask.empty()) {
    delete f;
    ymos::setLastError(YM_ERROR_FILE_NOT_FOUND);
    return YM_INVALID_HANDLE;
  }
  // "*.*" stands for every name, but fnmatch would demand a dot and pass over "README".
  if (f->mask == "*.*") f->mask = "*";
  f->dir = opendir(f->folder.empty() ? "." : f->folder.c_str());
  if (!f->dir) {
    // A missing folder is passed on as ENOTDIR, whereas an existing folder without a match sets
    // YM_ERROR_FILE_NOT_FOUND below.
    ymos::setLastErrno(errno == ENOENT ? ENOTDIR : errno);
    delete f;
    return YM_INVALID_HANDLE;
  }
  if (!nextMatch(f, data)) {
    closedir(f->dir);
    delete f;
    ymos::setLastError(YM_ERROR_FILE_NOT_FOUND);
    return YM_INVALID_HANDLE;
  }
  finds().add(f);
  return f;
}

int ymOSFindNextFile(YMHANDLE find, YMFINDDATA* data) {
  YMFind* f = finds().find(find);
  if (!f) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!nextMatch(f, data)) {
    ymos::setLastError(YM_ERROR_NO_MORE_FILES);
    return 0;
  }
  return 1;
}

int ymOSFindClose(YMHANDLE find) {
  YMFind* f = finds().take(find);
  if (!f) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  closedir(f->dir);
  delete f;
  return 1;
}

// "/rec/cam.01.avi" gives the folder "/rec/", the name "cam.01" and the extension ".avi"; the
// drive is always empty. Slash and dot stay with their parts, so joining them restores a path that
// was not cut. A null path empties the outputs and answers -1.
int ymOSSplitPath(const char* path, char* drive, char* folder, char* name, char* ext) {
  std::string p = path ? path : "";
  copyPart(drive, "");
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string rest = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = rest.rfind('.');
  // A leading dot (".profile") or a name of dots only ("..") has no extension.
  if (dot == std::string::npos || dot == 0 || rest.find_first_not_of('.') == std::string::npos) dot = rest.size();
  copyPart(folder, dir);
  copyPart(name, rest.substr(0, dot));
  copyPart(ext, rest.substr(dot));
  return path ? 0 : -1;
}

// Slash and dot are added only where they are missing: "/rec", "cam" and "avi" give
// "/rec/cam.avi", and so do the parts that ymOSSplitPath delivers.
int ymOSMakePath(char* out, const char* drive, const char* folder, const char* name, const char* ext) {
  if (!out) return -1;
  std::string s = drive ? drive : "";
  if (folder && *folder) {
    s += folder;
    if (s.back() != '/') s += '/';
  }
  if (name) s += name;
  if (ext && *ext) {
    if (*ext != '.') s += '.';
    s += ext;
  }
  return ymos::copyOut(out, YM_MAX_PATH, s);
}

// Works on the text alone: "/a/./b/../c/" becomes "/a/c/". The path need not exist, and links are
// not resolved, so ".." removes the name before it even when that is a link to elsewhere.
char* ymOSFullPath(char* out, const char* path, uint32_t room) {
  if (!out || !path || !*path || room == 0) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string p = path;
  if (p[0] != '/') {
    char cwd[YM_MAX_PATH];
    if (!getcwd(cwd, sizeof(cwd))) {
      ymos::setLastErrno(errno);
      return nullptr;
    }
    p = std::string(cwd) + "/" + p;
  }
  bool folder = p.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c == "..") {
      // At the root there is nothing left to remove, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string r;
  for (const std::string& c : parts) r += "/" + c;
  // A closing slash in the input is kept. One test covers this and the bare root, which would
  // otherwise get two slashes.
  if (r.empty() || folder) r += "/";
  if (r.size() + 1 > room) {
    ymos::setLastError(YM_ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  memcpy(out, r.c_str(), r.size() + 1);
  return out;
}

int ymOSIsNetworkStream(const char* locator) {
  if (!locator || !isalpha(static_cast<unsigned char>(locator[0]))) return 0;
  size_t n = 1;
  while (isalnum(static_cast<unsigned char>(locator[n])) || locator[n] == '+' || locator[n] == '-' ||
         locator[n] == '.') {
    n++;
  }
  // One letter before ":" is a drive, not a scheme.
  if (locator[n] != ':' || n < 2) return 0;
  // The length check limits this to "file" itself; a longer scheme that begins the same way passes
  // on.
  if (n == 4 && strncasecmp(locator, "file", 4) == 0) return 0;
  // A colon is allowed in local file names, so a file really called "take:1" is not a stream.
  return !ymOSFileExists(locator);
}

int ymOSIsNetworkFile(const char* path) {
  if (!path || !*path) return 0;
  // Names of the form "//server" or with two leading backslashes count as network paths without
  // asking the file system.
  if ((path[0] == '/' && path[1] == '/' && path[2] && path[2] != '/') || (path[0] == '\\' && path[1] == '\\')) {
    return 1;
  }
  // A file that does not exist yet lies on the file system of its nearest folder.
  std::string p = path;
  struct statfs fs;
  // Shortens the path until a part of it exists: for "/rec/new/a.avi" with only "/rec" present, it
  // tries the whole, then "/rec/new", then "/rec".
  while (statfs(p.c_str(), &fs) != 0) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
      // A relative name with no slash left lies in the working folder, so that folder decides.
      if (statfs(".", &fs) != 0) return 0;
      break;
    }
    // If even the root cannot be queried, the search must stop; the next line would keep "/" and
    // the loop would not end.
    if (p == "/") return 0;
    // A slash in first place is kept, so "/new" shortens to "/" and not to an empty path.
    p.resize(slash == 0 ? 1 : slash);
  }
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:       // NFS
    case 0x517B:       // SMB
    case 0xFF534D42:   // CIFS
    case 0xFE534D42:   // SMB2
    case 0x5346414F:   // AFS
    case 0x6B414653:   // kAFS
    case 0x00C36400:   // Ceph
    case 0x01021997:   // 9P
      return 1;
    default: return 0;
  }
}
