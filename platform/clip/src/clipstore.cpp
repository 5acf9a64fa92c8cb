/*
 * Stores master clips in a vector of owned records and finds them by a linear search on the id.
 * Both ways of adding end in add and all removals end in removeAt; these two run the callbacks
 * and, like setValue, renew the change clock. clsSetMode checks a command record and then reads,
 * changes or removes clips through the same helpers. The place of the clsGetClip walk is kept in
 * the space itself, so two walks over one space at the same time disturb each other.
 */
#include "clipstore.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "edlio.h"
#include "reply.h"
#include "syncwait.h"

struct CLSSPACE_ {
  std::string file;
  std::vector<std::unique_ptr<CMasterClip>> clips;
  // Starting at -1 lets a walk on a new space begin at index 0 even when the caller passes first =
  // 0.
  long cursor = -1;  // index of the clip clsGetClip gave last
  void* addContext = nullptr;
  CLSCALLBACK onAdd = nullptr;
  void* delContext = nullptr;
  CLSCALLBACK onDel = nullptr;
  uint32_t lastChangeMs = vsyncGetCurMs();
};

namespace {

long indexOf(const CLSSPACE_* s, const char* id) {
  for (size_t i = 0; i < s->clips.size(); ++i) {
    if (strcmpClip(s->clips[i]->pClipName, id) == 0) return static_cast<long>(i);
  }
  return -1;
}

int add(CLSSPACE_* s, const CMasterClip& clip) {
  // The id is first brought to its unpadded form, so an id of blanks alone is refused as missing.
  char id[CLIP_ID_LEN + 1];
  strcpyClip(id, clip.pClipName);
  if (!id[0]) return static_cast<int>(CLS_NO_ID);
  if (indexOf(s, id) >= 0) return static_cast<int>(CLS_EXISTS);
  std::unique_ptr<CMasterClip> copy(new (std::nothrow) CMasterClip(clip));
  // The stored id is padded before the clip enters the vector, so running out of memory at this
  // point leaves the space unchanged. The caller's record keeps its own spelling of the id.
  if (!copy || copy->SetClipName(padClip(id, CLIP_ID_LEN)) != 0) return static_cast<int>(CLS_NO_MEMORY);
  // The vector holds pointers, so this address stays valid while the vector grows, until the clip
  // is removed.
  CMasterClip* stored = copy.get();
  s->clips.push_back(std::move(copy));
  s->lastChangeMs = vsyncGetCurMs();
  if (s->onAdd) s->onAdd(s->addContext, s, stored);
  return 0;
}

void removeAt(CLSSPACE_* s, long i) {
  // The callback runs while the record still exists. The index is used again afterwards, so the
  // callback must not remove clips from this space.
  if (s->onDel) s->onDel(s->delContext, s, s->clips[static_cast<size_t>(i)].get());
  s->clips.erase(s->clips.begin() + i);
  // Later clips have moved down by one, so the walk steps back with them. With the cursor at 3,
  // removing clip 1 or clip 3 makes it 2, and the next clsGetClip reads index 3, the clip that was
  // at 4.
  if (i <= s->cursor) --s->cursor;
  s->lastChangeMs = vsyncGetCurMs();
}

void reply(MEDIACMD* cmd, const CMasterClip& c) {
  clipreply::writeClip(cmd, c, c.dwStart, c.dwInPoint, c.dwOutPoint);
}

int getValue(CLSSPACE_* s, MEDIACMD* cmd) {
  char id[CLIP_ID_LEN + 1];
  clipreply::readId(cmd, id);
  long i = -1;
  switch (cmd->cmdalt) {
    case 90:
    case 92:
      if (!id[0]) {
        i = s->clips.empty() ? -1 : 0;
      } else {
        i = indexOf(s, id);
        // The last clip has no successor, so it gives the same empty reply as an unknown id.
        i = (i >= 0 && static_cast<size_t>(i) + 1 < s->clips.size()) ? i + 1 : -1;
      }
      break;
    case 91:
      i = s->clips.empty() ? -1 : 0;
      break;
    case 95:
      i = id[0] ? indexOf(s, id) : -1;
      break;
    case 65540:
      cmd->position = s->lastChangeMs;
      return static_cast<int>(s->lastChangeMs);
    default:
      return -1;
  }
  if (i < 0) {
    clipreply::writeNone(cmd);
    return -1;
  }
  reply(cmd, *s->clips[static_cast<size_t>(i)]);
  return 0;
}

int setValue(CLSSPACE_* s, MEDIACMD* cmd) {
  if (cmd->cmdalt != 95) return -1;
  char id[CLIP_ID_LEN + 1];
  clipreply::readId(cmd, id);
  long i = id[0] ? indexOf(s, id) : -1;
  if (i < 0) return -1;
  CMasterClip& c = *s->clips[static_cast<size_t>(i)];
  // Each field is taken only when its flag is set; the others keep their values. The id itself
  // cannot be changed here, and no callback runs.
  if (cmd->flags & cmdflagStartAbs) c.dwInPoint = cmd->start;
  if (cmd->flags & cmdflagEndAbs) c.dwOutPoint = cmd->end;
  if (cmd->flags & cmdflagPosAbs) c.dwStart = cmd->position;
  if (cmd->flags & cmdflagMasks) {
    c.dwVideoMask = cmd->videoMask;
    c.dwAudioMask = cmd->audioMask;
    c.dwInfoMask = cmd->infoMask;
  }
  if (cmd->flags & cmdflagStrings) {
    char file[4096];
    if (mediaCmdGetString(cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file) > 0) c.SetName(file);
  }
  s->lastChangeMs = vsyncGetCurMs();
  return 0;
}

}  // namespace

CLSHANDLE clsOpen(uint32_t, uint32_t, const char* file) {
  auto* s = new (std::nothrow) CLSSPACE_();
  if (s && file) s->file = file;
  return s;
}

int clsClose(CLSHANDLE space) {
  if (!space) return -1;
  delete space;
  return 0;
}

int clsSetDelCallback(CLSHANDLE space, void* context, CLSCALLBACK callback) {
  if (!space) return -1;
  space->delContext = context;
  space->onDel = callback;
  return 0;
}

int clsSetAddCallback(CLSHANDLE space, void* context, CLSCALLBACK callback) {
  if (!space) return -1;
  space->addContext = context;
  space->onAdd = callback;
  return 0;
}

int _clsAddEdlLine(CLSHANDLE space, const EDLLINE* line, uint32_t) {
  if (!space || !line) return -1;
  CMasterClip clip;
  if (clip.SetClip(&line->clip) != 0) return static_cast<int>(CLS_NO_MEMORY);
  clip.dwStart = line->dwIn2;
  // The pair holds start and end, so in2 = 100 and out2 = 350 give a length of 250.
  clip.dwLength = line->dwOut2 - line->dwIn2;
  // A line without a track leaves the channel word at 0, as the new clip has it.
  if (line->dwTrack != EDL_TRACK_BY_MASKS) clip.dwChannel = line->dwTrack;
  return add(space, clip);
}

int clsGetClip(CLSHANDLE space, CMasterClip* master, int first, uint32_t) {
  if (!space || !master) return -1;
  long i = first ? 0 : space->cursor + 1;
  if (i < 0 || static_cast<size_t>(i) >= space->clips.size()) {
    // Parking the cursor at the clip count makes further calls with first = 0 keep answering
    // CLS_NOT_FOUND while no clip is added. master is left as it was.
    space->cursor = static_cast<long>(space->clips.size());
    return static_cast<int>(CLS_NOT_FOUND);
  }
  space->cursor = i;
  *master = *space->clips[static_cast<size_t>(i)];
  return 0;
}

int clsAddClip(CLSHANDLE space, CMasterClip* master) {
  if (!space || !master) return -1;
  return add(space, *master);
}

uint32_t clsFindClip(CLSHANDLE space, uint32_t, const char* id, CMasterClip* master) {
  if (!space || !id) return CLS_NOT_FOUND;
  long i = indexOf(space, id);
  if (i < 0 || !id[0]) return CLS_NOT_FOUND;
  if (master) *master = *space->clips[static_cast<size_t>(i)];
  return 0;
}

int clsDelClip(CLSHANDLE space, CMasterClip* master) {
  if (!space || !master) return -1;
  long i = master->pClipName ? indexOf(space, master->pClipName) : -1;
  if (i < 0) return static_cast<int>(CLS_NOT_FOUND);
  removeAt(space, i);
  return 0;
}

int clsSetMode(CLSHANDLE space, MEDIACMD* cmd) {
  if (!space || !mediaCmdValid(cmd)) return -1;
  switch (cmd->command) {
    case ctGetValue:
      return getValue(space, cmd);
    case ctSetValue:
      return setValue(space, cmd);
    case ctBlank:
    case ctDelete: {
      // Clips are taken from the back, so no others need to move; the delete callback sees the
      // last clip first.
      if (cmd->command == ctBlank && (cmd->flags & cmdflagAllIDs)) {
        while (!space->clips.empty()) removeAt(space, static_cast<long>(space->clips.size()) - 1);
        return 0;
      }
      char id[CLIP_ID_LEN + 1];
      clipreply::readId(cmd, id);
      long i = id[0] ? indexOf(space, id) : -1;
      if (i < 0) return -1;
      removeAt(space, i);
      return 0;
    }
    default:
      return -1;
  }
}

int clsWriteEdl(CLSHANDLE space, const char* path, uint32_t, EDLLIST* header) {
  if (!space) return -1;
  const char* target = path && *path ? path : space->file.c_str();
  // The lines borrow the space's records for the length of the write. The channel word goes out as
  // the track, where _clsAddEdlLine finds it again.
  std::vector<clipedl::Line> lines;
  lines.reserve(space->clips.size());
  for (const auto& c : space->clips) lines.push_back({c.get(), c->dwChannel});
  return clipedl::writeList(target, header, lines.data(), lines.size());
}
