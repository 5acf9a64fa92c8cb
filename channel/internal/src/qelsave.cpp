// Frame saving for record: takes the hardware's filled record buffers, appends their
// frames to the current media file, gives the buffers back, watches the record drive and
// keeps the recorded clip's entry in the clip space up to date.
#include <string.h>

#include <algorithm>

#include "qelcmc.h"
#include "qelint.h"
#include "qelutil.h"
#include "syncwait.h"
#include "timecode.h"

namespace {

// As an int this is negative, so m_qelThreadSaveAllFrames hands it on unchanged instead of turning
// it into 0.
constexpr int kSaveFailed = static_cast<int>(0x80000006u);
// Entry i covers audio bits 2i and 2i+1, so entry 2 is 0x30, bits 4 and 5.
constexpr uint32_t kPairs[8] = {0x3, 0xC, 0x30, 0xC0, 0x300, 0xC00, 0x3000, 0xC000};
// The line a failed write of each of the first six pairs logs; the last two log none.
constexpr const char* kAudioFailures[6] = {"Audio write failed A12", "Audio write failed A34",
                                           "Audio write failed A56", "Audio write failed A78",
                                           "Audio write failed A9A", "Audio write failed ABC"};
constexpr uint32_t kDiskCheckEvery = 150;
constexpr uint32_t kDiskStopFrames = 500;

// Reads the info in place inside the buffer, so the pointer is good only while the buffer is still
// held.
const FRAME_INFO* infoOf(const DFRAME* f) { return reinterpret_cast<const FRAME_INFO*>(f->info); }

}  // namespace

// Turns a video mask into an index of m_lastFrameSaved. A negative answer from findChannel falls
// back to slot 0, which such a mask then shares with the first channel.
uint32_t CMediaChannel::savedSlot(uint32_t videoBits) {
  const int k = findChannel(&videoBits, 0);
  return k < 0 ? 0 : static_cast<uint32_t>(k);
}

// The frame that every recorded video channel has reached: with channels 0 and 2 recorded and
// standing at 120 and 117 it gives 117. With no bit set in m_recVideoMask, slot 0 answers.
int64_t CMediaChannel::m_lastSavedAll() const {
  int64_t last = m_lastFrameSaved[0];
  bool any = false;
  for (uint32_t k = 0; k < 32; ++k) {
    if (!(m_recVideoMask & (1u << k))) continue;
    last = any ? std::min(last, m_lastFrameSaved[k]) : m_lastFrameSaved[k];
    any = true;
  }
  return last;
}

// The mark for "nothing saved" is -1, because 0 is a real frame number.
void CMediaChannel::m_clearLastSaved() {
  for (int64_t& w : m_lastFrameSaved) w = -1;
}

// A lone first channel takes all the audio in one step. Otherwise each video channel k gets its
// own step with audio pair k, so channel 1 goes with 0xC. The walk ends at the first clear bit, so
// channels must be set without gaps from bit 0.
int CMediaChannel::m_qelThreadSaveAllFrames() {
  if (m_videoMask == 1) return m_qelThreadSaveFrame(1, m_audioMask);
  int result = 0;
  for (uint32_t k = 0; k < 32 && (m_videoMask & (1u << k)); ++k) {
    // From channel 16 on no audio is asked for: the shift would reach 32 bits, past the width of
    // the mask.
    result = m_qelThreadSaveFrame(1u << k, k < 16 ? 3u << (2 * k) : 0);
  }
  // Only failures (negative) and 1, which means the record is complete, reach the caller; any
  // other value becomes 0.
  return (result < 0 || result == 1) ? result : 0;
}

int CMediaChannel::m_qelThreadSaveFrame(uint32_t video, uint32_t audio) {
  try {
    for (uint32_t i = 0; i < kBufferSlots; ++i) {
      if (!m_recordSlot[i]) m_recordSlotState[i] = 0;
    }
    if (!m_hCurrentFile) return -1;
    // Two empty masks stand for everything the channel has.
    if (!video && !audio) {
      video = m_videoMask;
      audio = m_audioMask;
    }
    MEDIACMD s = currentState();
    const bool endAbs = (s.flags & cmdflagEndAbs) != 0;
    const bool loops = (s.flags & cmdflagLoop) != 0;
    // Without an end point the limit is the highest 32-bit value, so the later "number < end"
    // tests need no special case.
    const uint32_t end = endAbs ? s.end : 0xFFFFFFFFu;
    const int64_t saved = m_lastFrameSaved[savedSlot(video)];
    const long last = static_cast<long>(saved);

    // A stop without an end point goes on past this test, so buffers still queued can be saved.
    if (s.command != ctRecord && s.command != ctStop && !endAbs) {
      ErrOut("==>Record complete:  Not in stop or record, no end point set (%ld last frame)", last);
      return 1;
    }
    if (end == 0) {
      ErrOut("==>Record complete:  End frame is equal to zero (%ld last frame)", last);
      return 1;
    }
    // The end is exclusive: with end 100 the record is complete once frame 99 is saved. The signed
    // 64-bit comparison keeps a last frame of -1 below every end.
    if (endAbs && saved >= static_cast<int64_t>(end) - 1 && !loops) {
      ErrOut("==>Record complete:  All frames recorded (%ld last frame)", last);
      if (s.command == ctRecord) {
        // With other commands waiting, the state is switched to stop directly; otherwise a stop
        // command is queued for this channel.
        if (m_commandsWaiting()) {
          s.command = ctStop;
          if (m_pSyncWait) m_pSyncWait->SetCurrentState(s);
        } else {
          MEDIACMD stop;
          mediaCmdInit(&stop, ctStop);
          stop.channel = m_channel;
          AddCmd(&stop);
        }
      }
      return 1;
    }

    // A state that names its own masks for a range already under way records those.
    if ((s.flags & 0x1000121u) == 0x1000121u && static_cast<int64_t>(s.start) < saved) {
      m_recVideoMask = s.videoMask;
      m_recAudioMask = s.audioMask;
      m_recInfoMask = s.infoMask;
    }
    const bool hasVideo = (video & m_recVideoMask) != 0;
    const bool hasAudio = (audio & m_recAudioMask) != 0;
    // Even when nothing here is to be recorded, the queues must keep moving, so the step still
    // takes buffers and gives them back.
    if (!hasVideo && !hasAudio) {
      m_saveSkip(video, audio);
      return 0;
    }
    YMHANDLE thread = m_hThread.load();
    if (thread) ymOSSetThreadPriority(thread, 2);
    int result;
    // Audio without video has its own path only while m_editRecord is set. Otherwise it shares the
    // video path, where the frame write then gets an empty video mask.
    if (hasVideo) result = m_saveVideoFrames(video, audio, hasAudio, end, loops);
    else if (m_editRecord) result = m_saveAudioOnly(video, audio, end, loops);
    else result = m_saveVideoFrames(video, audio, true, end, loops);
    if (thread) ymOSSetThreadPriority(thread, m_savedPriority.load());
    if (result != 0) {
      // The last frame is read again, since the save may have moved it after "last" was taken.
      ErrOut("Record save error %ld-0x%lX (%ld last frame)", static_cast<long>(result),
             static_cast<unsigned long>(static_cast<uint32_t>(result)), static_cast<long>(m_lastFrameSaved[savedSlot(video)]));
      ErrFmtOut(ERRLEVEL_ERROR, "ERROR(vISave): %s\n\r", "Error saving record frame to disk.");
    }
    return result;
  } catch (...) {
    return -1;
  }
}

// Video frames of one step, then the audio drained beside them, then the slots given back.
int CMediaChannel::m_saveVideoFrames(uint32_t video, uint32_t audio, bool writeAudio, uint32_t end, bool loops) {
  const bool overlapped = m_overlapped;
  const bool withAudio = writeAudio && (audio & m_recAudioMask);
  // A reference, so assigning to it moves the channel's entry at once; m_saveAudioRound writes the
  // same entry.
  int64_t& saved = m_lastFrameSaved[savedSlot(video)];
  int result = 0;
  bool diskStop = false;
  uint32_t taken = 0;
  // At least one turn, and never more than the slot arrays hold, because n indexes them.
  const uint32_t perStep = std::min<uint32_t>(std::max<uint32_t>(m_maxWriteFrames, 1), kBufferSlots);
  for (uint32_t n = 0; n < perStep; ++n) {
    if (avBufsInRecQ(&m_hHardware, video, 0x80000001u) <= 0) break;
    if (!loops && saved >= static_cast<int64_t>(end)) break;
    DFRAME* f = nullptr;
    if (avGetRecFrame(&m_hHardware, video, 1, &f) != 0 || !f) continue;
    ++taken;
    // From here the slot owns the buffer. Every later "continue" may leave it there, since the
    // call at the end of this method gives all held slots back.
    m_recordSlot[n] = f;
    m_recordSlotBits[n] = video;
    m_recordSlotState[n] = 0;
    const FRAME_INFO* info = infoOf(f);
    const uint32_t number = info->frame;

    // After a disk stop the remaining buffers are still taken, so that they go back, but none is
    // written.
    bool write = !diskStop && number < end;
    if (write && m_frameDropMode != 0) {
      // With 0x10000 only even frame numbers are written. Otherwise the two low bits of ltcUb mark
      // the frames to keep, and 0x100 reverses that choice.
      if (m_frameDropMode & 0x10000) {
        write = (number & 1) == 0;
      } else {
        m_recordUserWord = info->ltcUb;
        ErrOut("\n[VariCamFrame %ld-LTC(%ld, 0x%08LX)] ", static_cast<long>(number), static_cast<long>(info->ltc),
               static_cast<unsigned long long>(info->ltcUb));
        bool marked = (info->ltcUb & 3) != 0;
        if (m_frameDropMode & 0x100) marked = !marked;
        write = marked;
      }
    }
    // Looks at the drive on frames 0, 150, 300 and so on, not on every frame.
    if (write && m_disableDiskSpaceCheck != 1 && number % kDiskCheckEvery == 0) {
      unsigned mb = 0, rest = 0;
      if (m_getDriveFree(m_recordDirectory, &mb, &rest) == 0 && mb <= 0x3FFFFFu) {
        // Kilobytes for one frame: the buffer size rounded up, plus 62. A buffer of 8294400 bytes
        // gives 8100 + 62 = 8162; with 3900 MB free, 3993600 / 8162 leaves 489 frames, which stops
        // the record, while 4000 MB leaves 501 and lets it go on.
        const uint64_t perFrameKB = (static_cast<uint64_t>(m_recordBufferSize) + 1023) / 1024 + 62;
        const uint64_t fit = static_cast<uint64_t>(mb) * 1024 / perFrameKB;
        if (fit <= kDiskStopFrames) {
          ErrOut("Record stopped, %d frames remain on disk", static_cast<int>(fit));
          MEDIACMD st = currentState();
          // As the end is exclusive, this frame is the first one left out, and later steps see the
          // record end before it.
          st.end = number;
          st.flags |= cmdflagEndAbs;
          if (m_pSyncWait) m_pSyncWait->SetCurrentState(st);
          result = -1;
          diskStop = true;
          write = false;
        }
      }
    }
    if (!write) continue;

    // Moved before the write, so a frame whose write fails is passed over and not tried again.
    saved = number;
    // Each slot has its own overlap record, because several writes may be under way at once and
    // each record is needed until its write has been waited for.
    MFOVERLAPPED* o = overlapped ? &m_recordOverlaps[n] : nullptr;
    if (o) memset(o, 0, sizeof *o);
    // Capped before the cast, so a larger 64-bit size cannot wrap round to a small one.
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(f->qwBytes, 0xFFFFFFFEu));
    const int64_t r = mfWriteFrameUnc(&m_hCurrentFile, 0xFFFFFFFFu, 1, video & m_recVideoMask, 1, f, o, bytes);
    // MF_PENDING kept here is what the waiting loop below looks for.
    m_recordSlotState[n] = static_cast<uint32_t>(r);
    if (r != 0 && !(o && r == MF_PENDING)) {
      const char* form = withAudio ? (o ? "Vid Overlap VAA SaveFail %d %d Frame %d Size %d" : "Vid VAA SaveFail %d %d Frame %d Size %d")
                                   : (o ? "VidOverlap V SaveFail %d %d Frame %d Size %d" : "Vid V SaveFail %d %d Frame %d Size %d");
      ErrOut(form, static_cast<int>(r), static_cast<int>(n), static_cast<int>(number), static_cast<int>(bytes));
      result = kSaveFailed;
      // A full disk or a failing drive: the record ends, what was written stays playable.
      if (r == MF_ERR_IO) m_recordWriteFailed = true;
    }
    m_updateRecordClip(number);
  }

  // The audio that arrived beside these frames; after a disk stop none of it is written.
  const MEDIACMD s = currentState();
  // One audio round for each video buffer taken: three buffers allow at most three rounds. While
  // loading frames the queue is drained further, up to the fixed cap.
  for (uint32_t round = 0; round < kBufferSlots * 4 && avBufsInRecQ(&m_hHardware, audio, 0x80000000u) > 0 &&
                           (round < taken || s.command == ctLoadFrames);
       ++round) {
    // With writing off, the round still takes the audio buffers and gives them back.
    if (!m_saveAudioRound(video, audio, end, writeAudio && !diskStop, false)) break;
  }

  // Overlapped writes are waited for here, so that a failed one is heard of like any other.
  for (uint32_t n = 0; n < kBufferSlots && overlapped; ++n) {
    if (!m_recordSlot[n] || m_recordSlotState[n] != static_cast<uint32_t>(MF_PENDING)) continue;
    uint64_t done = 0;
    mfGetOverlappedResult(&m_hCurrentFile, &m_recordOverlaps[n], &done, 1);
    // Success is judged by the status in the overlap record, not by what the call returns.
    const int32_t status = m_recordOverlaps[n].status;
    // Replacing the pending state keeps the final give-back from waiting for the same write again.
    m_recordSlotState[n] = static_cast<uint32_t>(status);
    if (status == 0) continue;
    ErrOut(withAudio ? "Vid Overlap VAA SaveFail %d %d Frame %d Size %d" : "VidOverlap V SaveFail %d %d Frame %d Size %d",
           static_cast<int>(status), static_cast<int>(n), static_cast<int>(infoOf(m_recordSlot[n])->frame),
           static_cast<int>(std::min<uint64_t>(m_recordSlot[n]->qwBytes, 0x7FFFFFFF)));
    result = kSaveFailed;
    if (status == MF_ERR_IO) m_recordWriteFailed = true;
  }
  // Every buffer taken goes back in this step.
  m_qelThreadSaveFrameOverlapComplete(0);
  return result;
}

// One round over the requested audio pairs: a buffer of each taken, written when asked
// (its number becomes the last frame saved) and given back. false when none was queued.
bool CMediaChannel::m_saveAudioRound(uint32_t video, uint32_t audio, uint32_t end, bool write, bool audioOnly) {
  bool any = false;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t pair = kPairs[i];
    if (!(pair & audio)) continue;
    DFRAME* f = nullptr;
    // A pair with no buffer is passed over; the other pairs still get their turn.
    if (avGetRecFrame(&m_hHardware, pair, 0, &f) != 0 || !f) continue;
    any = true;
    if (write) {
      const uint32_t number = infoOf(f)->frame;
      // Set before the end is tested, so a number at or past the end still counts; the loop in
      // m_saveAudioOnly relies on this to stop.
      m_lastFrameSaved[savedSlot(video)] = number;
      if (number < end && (pair & m_recAudioMask)) {
        const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(f->qwBytes, 0xFFFFFFFEu));
        // No overlap record is passed here, and the buffer goes back right after the call.
        const int64_t r = mfWriteFrameUnc(&m_hCurrentFile, 0xFFFFFFFFu, 1, pair, 0, f, nullptr, bytes);
        if (r != 0) {
          if (audioOnly) ErrFmtOut(ERRLEVEL_WARNING, "WARNING(vISave): %s\n\r", "AudAASaveFail ");
          else if (i < 6)
            ErrFmtOut(ERRLEVEL_ERROR, "ERROR(vISave): %s\n\r", kAudioFailures[i]);
          if (r == MF_ERR_IO) m_recordWriteFailed = true;
        }
      }
    }
    avPutRecFrame(&m_hHardware, pair, 0, &f);
  }
  return any;
}

// Audio only (a recording into "::Edit"): the video queues are emptied unwritten.
int CMediaChannel::m_saveAudioOnly(uint32_t video, uint32_t audio, uint32_t end, bool loops) {
  const uint32_t perStep = std::min<uint32_t>(std::max<uint32_t>(m_maxWriteFrames, 1), kBufferSlots);
  for (uint32_t round = 0; round < perStep && avBufsInRecQ(&m_hHardware, audio, 0x80000000u) > 0 &&
                           (loops || m_lastFrameSaved[savedSlot(video)] < static_cast<int64_t>(end));
       ++round) {
    if (!m_saveAudioRound(video, audio, end, true, true)) break;
  }
  for (uint32_t channel : {1u, 2u, 4u, 8u}) {
    // The guard bounds the loop should a queue keep filling as fast as it is emptied.
    for (int guard = 0; guard < 256 && avBufsInRecQ(&m_hHardware, channel, 1) > 0; ++guard) {
      DFRAME* f = nullptr;
      if (avGetRecFrame(&m_hHardware, channel, 1, &f) != 0 || !f) break;
      avPutRecFrame(&m_hHardware, channel, 1, &f);
    }
  }
  m_qelThreadSaveFrameOverlapComplete(0);
  return 0;
}

// Nothing of the record's channels: the queues are kept level without writing.
void CMediaChannel::m_saveSkip(uint32_t video, uint32_t audio) {
  if (avBufsInRecQ(&m_hHardware, video, 0x80000001u) <= 0) return;
  DFRAME* f = nullptr;
  if (avGetRecFrame(&m_hHardware, video, 1, &f) != 0 || !f) return;
  const uint32_t number = infoOf(f)->frame;
  // Skipped frames count as saved too, so the end test in m_qelThreadSaveFrame still comes true
  // for this channel.
  m_lastFrameSaved[savedSlot(video)] = number;
  avPutRecFrame(&m_hHardware, video, 1, &f);
  for (uint32_t pair : kPairs) {
    if (!(pair & audio)) continue;
    for (int guard = 0; guard < 256; ++guard) {
      // Audio is dropped only while its queue is longer than the video queue.
      if (avBufsInRecQ(&m_hHardware, pair, 0x80000000u) <= avBufsInRecQ(&m_hHardware, video, 0x80000001u)) break;
      DFRAME* a = nullptr;
      if (avGetRecFrame(&m_hHardware, pair, 0, &a) != 0 || !a) break;
      // Audio older than the video frame just taken is freed and the next one looked at. With
      // video at 50 and audio 48, 49 and 50 queued, 48 and 49 are freed, then 50 is put back and
      // ends the loop.
      if (infoOf(a)->frame < number) {
        avFreeFrame(&m_hHardware, pair, 0, &a);
        continue;
      }
      avPutRecFrame(&m_hHardware, pair, 0, &a);
      break;
    }
  }
}

// Every n-th frame the recorded clip enters the clip space, then grows with the file.
void CMediaChannel::m_updateRecordClip(uint32_t frame) {
  const int interval = getFileUpdateFrames();
  // An interval of zero or less turns the updates off, and also keeps the remainder from dividing
  // by zero.
  if (interval <= 0 || frame == 0 || frame % static_cast<uint32_t>(interval) != 0) return;
  const uint32_t n = static_cast<uint32_t>(interval);
  const MEDIACMD s = currentState();
  // With an interval of 25, frame 25 inserts the clip, and frames 50, 75 and so on extend it.
  if (frame == n) {
    // Built in place in m_outCmd, so that member still holds the insert command afterwards.
    MEDIACMD& r = m_outCmd;
    mediaCmdInit(&r, ctInsert, 0x2540);
    r.position = s.position;
    r.start = s.start;
    r.end = tc2Maximum(64);
    mediaCmdSetClipId(&r, m_recordClip);
    mediaCmdPutStringCut(&r, MEDIACMD_NAMES_OFFSET, m_recordFileName);
    ErrOut("Add Record %s %s %d", m_recordClip, m_recordFileName, static_cast<int>(r.end));
    mfSetMode(&m_hCurrentFile, &r);
    return;
  }
  // This command goes out twice, first as a query and then as a set. Fields not changed in between
  // stay as the query left them, so the order of the two calls matters.
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, 0x12000, 95);
  mediaCmdSetClipId(&q, m_recordClip);
  mediaCmdPutStringCut(&q, MEDIACMD_NAMES_OFFSET, m_recordFileName);
  mfSetMode(&m_hCurrentFile, &q);

  MEDIACMD picon;
  mediaCmdInit(&picon, ctSetValue, 0x42140, 1000000);
  picon.channel = m_channel;
  // Points one interval back, at frame 50 when frame 75 is being handled. It cannot drop below
  // zero, as the frame is at least twice the interval here.
  picon.position = frame - n;
  picon.start = 0xFFFFFFFFu;
  mediaCmdSetClipId(&picon, m_recordClip);
  mediaCmdPutStringCut(&picon, MEDIACMD_NAMES_OFFSET, m_recordFileName);
  AddCmd(&picon);

  q.command = ctSetValue;
  q.cmdalt = 95;
  q.flags = 0x2560;
  // The clip's end moves up to the frame just handled.
  q.end = frame;
  mediaCmdSetClipId(&q, m_recordClip);
  mfSetMode(&m_hCurrentFile, &q);
}

// Empties every slot, written or not, and is the last step of both the video and the audio-only
// path. The argument is not used.
int CMediaChannel::m_qelThreadSaveFrameOverlapComplete(int) {
  for (uint32_t n = 0; n < kBufferSlots; ++n) {
    if (!m_recordSlot[n]) {
      m_recordSlotState[n] = 0;
      continue;
    }
    // The buffer must not return to the hardware while a write may still be reading from it, so a
    // pending write is waited for first.
    if (m_recordSlotState[n] == MF_PENDING && m_hCurrentFile) {
      uint64_t done = 0;
      mfGetOverlappedResult(&m_hCurrentFile, &m_recordOverlaps[n], &done, 1);
    }
    // A held buffer always goes back, whatever its write state: the record queue lives on it.
    if (m_hHardware) avPutRecFrame(&m_hHardware, m_recordSlotBits[n] ? m_recordSlotBits[n] : m_videoMask, 1, &m_recordSlot[n]);
    // Cleared so that the next call cannot give the same buffer back twice.
    m_recordSlot[n] = nullptr;
    m_recordSlotState[n] = 0;
  }
  return 0;
}
