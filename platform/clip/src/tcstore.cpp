/*
 * Keeps a timeline as numbered tracks, each a list of clips ordered by start, and answers commands
 * on it. Adding a clip copies it, clears its range on the track and then inserts the copy, so a
 * later clip overwrites an earlier one. Commands first turn their masks into track numbers, then
 * query, delete or blank those tracks. The add and delete callbacks run in the middle of these
 * edits, on the clips the space itself holds. Edits also stamp the time of the last change, which
 * a query can read back.
 */
#include "tcstore.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "edlio.h"
#include "reply.h"
#include "syncwait.h"

using Track = std::vector<std::unique_ptr<CClip>>;

// Owns its clips through the tracks, so a pointer handed out lasts only until that clip is erased
// or the space is closed. The ordered map also makes the written list run by ascending track
// number.
struct TCSSPACE_ {
  std::string file;
  std::map<uint32_t, Track> tracks;
  void* addContext = nullptr;
  TCSCALLBACK onAdd = nullptr;
  void* delContext = nullptr;
  TCSCALLBACK onDel = nullptr;
  uint32_t lastChangeMs = vsyncGetCurMs();
};

namespace {

// Summed in 64 bits, since start and length are both 32-bit values and their sum could wrap.
uint64_t endOf(const CClip& c) { return static_cast<uint64_t>(c.dwStart) + c.dwLength; }

void changed(TCSSPACE_* s) { s->lastChangeMs = vsyncGetCurMs(); }

// Places a clip (already a copy of the space's) in timeline order.
void insertSorted(TCSSPACE_* s, Track& t, std::unique_ptr<CClip> clip) {
  CClip* stored = clip.get();
  // Finds the first clip that starts later, so a clip with an equal start goes after those already
  // there.
  auto at = std::upper_bound(t.begin(), t.end(), stored->dwStart,
                             [](uint32_t start, const std::unique_ptr<CClip>& c) { return start < c->dwStart; });
  t.insert(at, std::move(clip));
  changed(s);
  // Runs once the clip is in the track, on the stored clip, so what the callback changes there is
  // kept.
  if (s->onAdd) s->onAdd(s->addContext, s, stored);
}

// Clears [a, b) of one track: clips inside go, clips across an edge are cut, a clip
// across the whole range is split in two.
void blankRange(TCSSPACE_* s, Track& t, uint64_t a, uint64_t b) {
  // An empty range clears nothing, so placing a clip of length 0 cuts no neighbour.
  if (a >= b) return;
  // Split-off ends wait here until the loop is done; inserting them at once would shift the
  // indexes it walks by.
  std::vector<std::unique_ptr<CClip>> tails;
  for (size_t i = 0; i < t.size();) {
    CClip& c = *t[i];
    uint64_t cs = c.dwStart, ce = endOf(c);
    // A clip of length 0 has no extent to compare, so it counts as inside when its start lies in
    // [a, b).
    bool inside = c.dwLength == 0 ? (cs >= a && cs < b) : (cs >= a && ce <= b);
    if (inside) {
      // The callback comes before the erase, while the clip still exists.
      if (s->onDel) s->onDel(s->delContext, s, &c);
      t.erase(t.begin() + static_cast<long>(i));
      changed(s);
      continue;
    }
    if (c.dwLength != 0 && cs < b && ce > a) {
      // Blanking [40, 60) of a clip at 0 with length 100 and in point 1000 gives a tail at 60 with
      // length 40 and in point 1060. It must be copied before the code below shortens the clip to
      // its head.
      if (cs < a && ce > b) {
        std::unique_ptr<CClip> tail(new (std::nothrow) CClip());
        if (tail) {
          tail->SetClip(&c);
          tail->dwInPoint = c.dwInPoint + static_cast<uint32_t>(b - cs);
          tail->dwStart = static_cast<uint32_t>(b);
          tail->dwLength = static_cast<uint32_t>(ce - b);
          tails.push_back(std::move(tail));
        }
      }
      if (cs < a) {  // keep the part before the range
        uint32_t cut = static_cast<uint32_t>(ce - a);
        c.dwLength = static_cast<uint32_t>(a - cs);
        // In the same example cut is 60, so an out point of 1100 becomes 1040. It stops at the in
        // point rather than wrap below it.
        c.dwOutPoint = c.dwOutPoint >= c.dwInPoint + cut ? c.dwOutPoint - cut : c.dwInPoint;
      } else {  // keep the part after the range
        // The in point and the start move on by the same amount, so each remaining position still
        // shows the same source frame.
        uint32_t cut = static_cast<uint32_t>(b - cs);
        c.dwInPoint += cut;
        c.dwStart = static_cast<uint32_t>(b);
        c.dwLength = static_cast<uint32_t>(ce - b);
      }
      changed(s);
    }
    ++i;
  }
  // A tail enters like a new clip, so the add callback hears of it too.
  for (auto& tail : tails) insertSorted(s, t, std::move(tail));
}

// The copy is made first, so a lack of memory leaves the track as it was. The range comes from the
// copy, because copying a clip can clamp its start and length.
int place(TCSSPACE_* s, const CClip& clip, uint32_t track) {
  std::unique_ptr<CClip> copy(new (std::nothrow) CClip(clip));
  if (!copy) return static_cast<int>(TCS_NO_MEMORY);
  copy->dwChannel = track;
  Track& t = s->tracks[track];
  blankRange(s, t, copy->dwStart, endOf(*copy));
  insertSorted(s, t, std::move(copy));
  return 0;
}

// The tracks a record names, video tracks first.
std::vector<uint32_t> tracksOf(const TCSSPACE_* s, const MEDIACMD* cmd) {
  std::vector<uint32_t> out;
  // A mask that is not given selects the existing tracks of its kind. A given mask is taken bit by
  // bit and may name tracks that do not exist, so callers check the result of trackOf.
  auto pick = [&](uint32_t mask, uint32_t base) {
    if (mask == MEDIACMD_NOT_GIVEN) {
      for (const auto& kv : s->tracks) {
        if (base == 0 ? kv.first < TCS_AUDIO_TRACK : kv.first >= TCS_AUDIO_TRACK) out.push_back(kv.first);
      }
      return;
    }
    for (uint32_t bit = 0; bit < 32; ++bit) {
      if (mask & (1u << bit)) out.push_back(base + bit);
    }
  };
  pick(cmd->videoMask, 0);
  pick(cmd->audioMask, TCS_AUDIO_TRACK);
  return out;
}

void rangeOf(const MEDIACMD* cmd, uint64_t* a, uint64_t* b) {
  *a = (cmd->flags & cmdflagStartAbs) ? cmd->start : 0;
  *b = (cmd->flags & cmdflagEndAbs) ? cmd->end : static_cast<uint64_t>(CLIP_TC_MAX) + 1;
}

// Uses find rather than the index operator, which would create an empty track for each number
// asked about.
Track* trackOf(TCSSPACE_* s, uint32_t n) {
  auto it = s->tracks.find(n);
  return it == s->tracks.end() ? nullptr : &it->second;
}

int getValue(TCSSPACE_* s, MEDIACMD* cmd) {
  switch (cmd->cmdalt) {
    // Looks for the clip under a timeline position and answers with the source frame there:
    // position 120 in a clip at 100 with in point 1000 gives 1020. Start and end are the clip's
    // timeline range. A miss leaves the record as it was.
    case 93: {
      uint32_t pos = cmd->position;
      if (pos == MEDIACMD_NOT_GIVEN) return -1;
      for (uint32_t n : tracksOf(s, cmd)) {
        Track* t = trackOf(s, n);
        if (!t) continue;
        for (const auto& c : *t) {
          if (pos >= c->dwStart && pos < endOf(*c)) {
            clipreply::writeClip(cmd, *c, c->dwInPoint + (pos - c->dwStart), c->dwStart,
                                 static_cast<uint32_t>(endOf(*c)));
            return 0;
          }
        }
      }
      return -1;
    }
    // Looks a clip up by id. Here the position is its timeline start, while start and end are its
    // in and out points.
    case 94: {
      char id[CLIP_ID_LEN + 1];
      clipreply::readId(cmd, id);
      if (!id[0]) return -1;
      for (uint32_t n : tracksOf(s, cmd)) {
        Track* t = trackOf(s, n);
        if (!t) continue;
        for (const auto& c : *t) {
          if (strcmpClip(c->pClipName, id) == 0) {
            clipreply::writeClip(cmd, *c, c->dwStart, c->dwInPoint, c->dwOutPoint);
            return 0;
          }
        }
      }
      return -1;
    }
    case 65540:
      cmd->position = s->lastChangeMs;
      return static_cast<int>(s->lastChangeMs);
    default:
      return -1;
  }
}

// Removes each clip with this id from the named tracks. The index stays put after an erase, as the
// next clip has moved into that place. Returns -1 when none matched.
int deleteId(TCSSPACE_* s, const MEDIACMD* cmd, const char* id) {
  bool any = false;
  for (uint32_t n : tracksOf(s, cmd)) {
    Track* t = trackOf(s, n);
    if (!t) continue;
    for (size_t i = 0; i < t->size();) {
      if (strcmpClip((*t)[i]->pClipName, id) == 0) {
        if (s->onDel) s->onDel(s->delContext, s, (*t)[i].get());
        t->erase(t->begin() + static_cast<long>(i));
        any = true;
      } else {
        ++i;
      }
    }
  }
  if (any) changed(s);
  return any ? 0 : -1;
}

}  // namespace

// The file name is only remembered as the default target for writing; nothing is read from it
// here.
TCSHANDLE tcsOpen(uint32_t, uint32_t, const char* file) {
  auto* s = new (std::nothrow) TCSSPACE_();
  if (s && file) s->file = file;
  return s;
}

// The remaining clips go with the space, without calls to the delete callback.
int tcsClose(TCSHANDLE space) {
  if (!space) return -1;
  delete space;
  return 0;
}

int tcsSetDelCallback(TCSHANDLE space, void* context, TCSCALLBACK callback) {
  if (!space) return -1;
  space->delContext = context;
  space->onDel = callback;
  return 0;
}

int tcsSetAddCallback(TCSHANDLE space, void* context, TCSCALLBACK callback) {
  if (!space) return -1;
  space->addContext = context;
  space->onAdd = callback;
  return 0;
}

int _tcsAddEdlLine(TCSHANDLE space, const EDLLINE* line, uint32_t) {
  if (!space || !line) return -1;
  CClip clip;
  if (clip.SetClip(&line->clip) != 0) return static_cast<int>(TCS_NO_MEMORY);
  clip.dwStart = line->dwIn2;
  // An end at or before the start gives length 0 instead of a wrapped difference.
  clip.dwLength = line->dwOut2 > line->dwIn2 ? line->dwOut2 - line->dwIn2 : 0;
  if (line->dwTrack != EDL_TRACK_BY_MASKS) return place(space, clip, line->dwTrack);
  int result = 0;
  const uint32_t video = line->clip.dwVideoMask, audio = line->clip.dwAudioMask;
  // Each mask bit becomes a clip of its own that carries just that bit. Video mask 0x5 and audio
  // mask 0x2 fill tracks 0, 2 and TCS_AUDIO_TRACK + 1.
  for (uint32_t bit = 0; bit < 32; ++bit) {
    for (int kind = 0; kind < 2; ++kind) {
      uint32_t mask = kind == 0 ? video : audio;
      if (!(mask & (1u << bit))) continue;
      clip.dwVideoMask = kind == 0 ? 1u << bit : 0;
      clip.dwAudioMask = kind == 1 ? 1u << bit : 0;
      clip.dwInfoMask = 0;
      int r = place(space, clip, kind == 0 ? bit : TCS_AUDIO_TRACK + bit);
      // The first failure is what the caller gets, but the remaining channels are still placed.
      if (r && !result) result = r;
    }
  }
  return result;
}

int tcsAddClip(TCSHANDLE space, CClip* clip, uint32_t track) {
  if (!space || !clip) return -1;
  return place(space, *clip, track);
}

uint32_t tcsFindClip(TCSHANDLE space, uint32_t, uint32_t n, CClip** clip, uint32_t track) {
  if (!space || !clip) return TCS_NOT_FOUND;
  Track* t = trackOf(space, track);
  if (!t || n >= t->size()) {
    *clip = nullptr;
    return TCS_NOT_FOUND;
  }
  *clip = (*t)[n].get();
  // The result is the index to ask for next, so a walk starts at 0 and passes each result back in.
  return n + 1;
}

int tcsSetMode(TCSHANDLE space, MEDIACMD* cmd) {
  if (!space || !mediaCmdValid(cmd)) return -1;
  switch (cmd->command) {
    case ctGetValue:
      return getValue(space, cmd);
    // A delete with a clip id removes by id. Without the flag, or with a blank id, it falls
    // through and clears the range as a blank does.
    case ctDelete:
      if (cmd->flags & cmdflagStrings) {
        char id[CLIP_ID_LEN + 1];
        clipreply::readId(cmd, id);
        if (id[0]) return deleteId(space, cmd, id);
      }
      [[fallthrough]];
    case ctBlank: {
      uint64_t a, b;
      rangeOf(cmd, &a, &b);
      for (uint32_t n : tracksOf(space, cmd)) {
        if (Track* t = trackOf(space, n)) blankRange(space, *t, a, b);
      }
      return 0;
    }
    default:
      return -1;
  }
}

int tcsWriteEdl(TCSHANDLE space, const char* path, uint32_t, EDLLIST* header) {
  if (!space) return -1;
  const char* target = path && *path ? path : space->file.c_str();
  std::vector<clipedl::Line> lines;
  // The lines only borrow the space's clips, which must stay unchanged until the list is written.
  for (const auto& kv : space->tracks) {
    for (const auto& c : kv.second) lines.push_back({c.get(), kv.first});
  }
  return clipedl::writeList(target, header, lines.data(), lines.size());
}
