#include "mediaio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <new>

#include "mediafile.h"
#include "mediaio_testing.h"

using mediaio::ChunkRef;

namespace {

struct TypeEntry {
  uint32_t type;
  const char* extension;
  const char* shortDescription;
  const char* longDescription;
  uint32_t flags;
};

const TypeEntry kTypes[] = {
    {MF_TYPE_CONTAINER, ".oxm", "OXM", "Orlivex uncompressed media container",
     MF_TYPEFLAG_READ | MF_TYPEFLAG_WRITE},
};

const TypeEntry* findType(uint32_t type) {
  for (const auto& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

int typeFromExtension(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* dot = strrchr(slash ? slash + 1 : path, '.');
  if (!dot) return -1;
  for (const auto& t : kTypes)
    if (strcasecmp(dot, t.extension) == 0) return static_cast<int>(t.type);
  return -1;
}

void copyText(char* out, uint32_t room, const char* text) {
  if (!out || room == 0) return;
  snprintf(out, room, "%s", text);
}

// FourCCs the layer stores as they come: uncompressed pictures.
bool isUncompressed(uint32_t fourcc) {
  switch (fourcc) {
    case 0:
    case MF_FOURCC('2', 'v', 'u', 'y'):
    case MF_FOURCC('v', '2', '1', '0'):
    case MF_FOURCC('R', '1', '0', 'k'):
    case MF_FOURCC('B', 'G', '6', '4'):
    case MF_FOURCC('B', 'G', 'R', 'f'):
      return true;
    default:
      return false;
  }
}

MFFILE* fileOf(MFHANDLE* file) {
  return file ? *file : nullptr;
}

// Writes text at byte offset of the record, cut to what the record holds.
void putRecordText(MEDIACMD* cmd, uint32_t offset, const std::string& text) {
  uint32_t size = mediaCmdSize(cmd);
  if (size > sizeof(MEDIACMD)) size = sizeof(MEDIACMD);
  if (offset >= size) return;
  size_t n = text.size() < size - offset - 1 ? text.size() : size - offset - 1;
  char* p = reinterpret_cast<char*>(cmd) + offset;
  memcpy(p, text.data(), n);
  p[n] = 0;
}

int metadataValue(MFFILE* f, MEDIACMD* cmd) {
  std::lock_guard<std::mutex> lock(f->lock);
  switch (cmd->command) {
    case ctValueSupported:
      return MF_OK;
    case ctSetValue: {
      if (!f->writable) return MF_ERR_FAIL;
      static thread_local char text[4097];
      if (mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, text, sizeof(text)) < 0) text[0] = 0;
      f->meta[cmd->position] = mediaio::MetaItem{cmd->start, text};
      f->metaDirty = true;
      return MF_OK;
    }
    case ctGetValue: {
      if (cmd->position == MF_META_LOCATOR) {
        putRecordText(cmd, MEDIACMD_HEADER_SIZE, f->path);
        return MF_OK;
      }
      auto it = f->meta.find(cmd->position);
      if (it == f->meta.end()) return MF_ERR_FAIL;
      cmd->start = cmd->end = it->second.value;
      putRecordText(cmd, MEDIACMD_NAMES_OFFSET, it->second.text);
      return MF_OK;
    }
    default:
      return MF_ERR_FAIL;
  }
}

}  // namespace

MFHANDLE mfOpen(const char* path, uint32_t access, uint32_t, void*, uint32_t creation, uint32_t,
                uint32_t mode) {
  if (!path || !*path) return nullptr;
  auto* f = new (std::nothrow) MFFILE;
  if (!f) return nullptr;
  f->path = path;
  if (access & MF_ACCESS_WRITE) {
    int type = static_cast<int>(mode & MF_TYPE_MASK);
    if (type == 0) type = typeFromExtension(path);
    int flags = 0;
    switch (creation) {
      case MF_CREATE_NEW:
      case MF_OPEN_ALWAYS:  // writing into an existing file is not offered: only a new one
        flags = O_CREAT | O_EXCL;
        break;
      case MF_CREATE_ALWAYS:
        flags = O_CREAT | O_TRUNC;
        break;
      default:
        flags = -1;
    }
    if (type != static_cast<int>(MF_TYPE_CONTAINER) || flags < 0 ||
        (f->fd = open(path, O_RDWR | O_CLOEXEC | flags, 0666)) < 0) {
      delete f;
      return nullptr;
    }
    f->writable = true;
    f->fileType = MF_TYPE_CONTAINER;
    // A header from the start: a reader can walk the frames while the file grows.
    if (mediaio::finish(f) != MF_OK) {
      close(f->fd);
      unlink(path);
      delete f;
      return nullptr;
    }
    return f;
  }
  if (!(access & MF_ACCESS_READ) || (f->fd = open(path, O_RDONLY | O_CLOEXEC)) < 0 || !mediaio::load(f)) {
    if (f->fd >= 0) close(f->fd);
    delete f;
    return nullptr;
  }
  return f;
}

int mfClose(MFHANDLE* file) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  mediaio::closeWriterOf(f);
  int r = MF_OK;
  if (f->writable && (!f->finished || f->metaDirty)) r = mediaio::finish(f);
  close(f->fd);
  delete f;
  *file = nullptr;
  return r;
}

int mfGetFileInfo(MFHANDLE* file, uint32_t, QELGENERAL* general, QELVIDEO* video, QELAUDIO* audio,
                  QELTCINFO* tc) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  if (general) *general = f->general;
  if (video) {
    *video = f->storedVideo();
    video->frameCount = static_cast<uint32_t>(f->video.size());
    video->threadedCloseComplete = f->threadedCloseComplete ? 1 : 0;
  }
  if (audio) *audio = f->storedAudio();
  if (tc) *tc = f->tc;
  return MF_OK;
}

int mfSetFileInfo(MFHANDLE* file, uint32_t mask, const QELGENERAL* general, const QELVIDEO* video,
                  const QELAUDIO* audio, const QELTCINFO* tc) {
  MFFILE* f = fileOf(file);
  if (!f || !f->writable) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  if (general) f->general = *general;
  if (video) f->fileVideo = *video;
  if (audio) {
    f->fileAudio = *audio;
    f->audioMask = mask;
  }
  if (tc) f->tc = *tc;
  if (video && !isUncompressed(video->bmi.biCompression)) return MF_ERR_CODEC;
  return MF_OK;
}

int mfSetSysInfo(MFHANDLE* file, uint32_t, const QELGENERAL*, const QELVIDEO* video, const QELAUDIO* audio,
                 const QELTCINFO*) {
  MFFILE* f = fileOf(file);
  if (!f || !f->writable) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  if (video) {
    f->sysVideo = *video;
    f->haveSysVideo = true;
  }
  if (audio) {
    f->sysAudio = *audio;
    f->haveSysAudio = true;
  }
  return MF_OK;
}

int mfSetMode(MFHANDLE* file, MEDIACMD* cmd) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  if (!mediaCmdValid(cmd)) return MF_ERR_ARGUMENT;
  if (cmd->cmdalt == MF_VALUE_METADATA) return metadataValue(f, cmd);
  return MF_ERR_FAIL;
}

int mfSetCodecOption(MFHANDLE* file, uint32_t, uint32_t fourcc, uint32_t option, uint32_t value,
                     MFCODECANSWER* answer) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  std::lock_guard<std::mutex> lock(f->lock);
  const auto key = std::make_pair(fourcc, option);
  if (value == 0xFFFFFFFFu) {
    auto it = f->codecOptions.find(key);
    if (it == f->codecOptions.end()) return MF_ERR_FAIL;
    value = it->second;
  } else {
    f->codecOptions[key] = value;
  }
  if (answer) {
    answer->value = value;
    snprintf(answer->text, sizeof(answer->text), "%u", value);
  }
  return MF_OK;
}

int64_t mfReadFrameUnc(MFHANDLE* file, uint32_t frame, uint32_t count, uint32_t channels, uint32_t video,
                       DFRAME* buffer, void*, uint32_t size) {
  MFFILE* f = fileOf(file);
  if (!f) return MF_ERR_FAIL;
  if (count != 1) return MF_ERR_ARGUMENT;
  std::lock_guard<std::mutex> lock(f->lock);
  const ChunkRef* c = mediaio::findChunk(f, frame, channels, video != 0);
  if (!buffer) return c ? static_cast<int64_t>(c->dataBytes) : 0;
  if (!c) return MF_ERR_FAIL;
  uint64_t room = buffer->qwCapacity;
  if (size && size < room) room = size;
  if (c->dataBytes > room) return MF_ERR_SMALL;
  if (c->dataBytes && !buffer->pData) return MF_ERR_ARGUMENT;
  uint8_t head[mediaio::kChunkHeaderSize];
  auto readAt = [&](void* p, size_t n, uint64_t off) {
    size_t done = 0;
    while (done < n) {
      ssize_t r = pread(f->fd, static_cast<uint8_t*>(p) + done, n - done, static_cast<off_t>(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  };
  uint64_t dataBytes = 0;
  if (!readAt(head, sizeof(head), c->offset)) return MF_ERR_IO;
  memcpy(&dataBytes, head + 24, 8);
  // The file may have changed under the index: the chunk must still be the one indexed.
  if (memcmp(head, "OXCK", 4) != 0 || dataBytes != c->dataBytes) return MF_ERR_IO;
  if (c->infoBytes) {
    if (!readAt(buffer->info, DFRAME_INFO_SIZE, c->offset + mediaio::kChunkHeaderSize)) return MF_ERR_IO;
  } else {
    memset(buffer->info, 0, DFRAME_INFO_SIZE);
  }
  if (!readAt(buffer->pData, c->dataBytes, c->offset + mediaio::kChunkHeaderSize + c->infoBytes))
    return MF_ERR_IO;
  buffer->qwBytes = c->dataBytes;
  buffer->dwKind = video ? DFRAME_KIND_VIDEO : DFRAME_KIND_AUDIO;
  return MF_OK;
}

int mfGuessFileType(const char* path, uint32_t) {
  if (!path || !*path) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char magic[8] = {};
    bool ours =
        pread(fd, magic, sizeof(magic), 0) == ssize_t(sizeof(magic)) && memcmp(magic, "OXMEDIA1", 8) == 0;
    close(fd);
    if (ours) return static_cast<int>(MF_TYPE_CONTAINER);
  }
  return typeFromExtension(path);
}

int mfGetFileTypeInfo(uint32_t type, char* extension, uint32_t extensionRoom, char* shortDescription,
                      uint32_t shortRoom, char* longDescription, uint32_t longRoom, uint32_t* flags) {
  const TypeEntry* t = findType(type);
  if (!t) return -1;
  copyText(extension, extensionRoom, t->extension);
  copyText(shortDescription, shortRoom, t->shortDescription);
  copyText(longDescription, longRoom, t->longDescription);
  if (flags) *flags = t->flags;
  return 0;
}

void mfTestFailWriteAfter(int writes) {
  mediaio::setScriptedWriteFailure(writes);
}
