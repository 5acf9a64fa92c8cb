// Operations of the base class whose clip-space, edit and media-file work is not in
// this library yet. Until it is, each either does what the base class does anyway
// (nothing, with its fixed answer) or declines with -1, so that no caller takes a
// refusal for work done.
#include "qelbase.h"

int CQELBase::m_cmdChanSelect(MEDIACMD*) {
  return -1;
}
int CQELBase::m_cmdGetState(MEDIACMD*) {
  return -1;
}
int CQELBase::m_cmdSetState(MEDIACMD*) {
  return 0;
}
int CQELBase::m_cmdInsert(MEDIACMD*) {
  return -1;
}
int CQELBase::m_cmdBlank(MEDIACMD*) {
  return -1;
}
int CQELBase::m_cmdDelete(MEDIACMD*) {
  return -1;
}
int CQELBase::m_cmdTrim(MEDIACMD*) {
  return 0;
}

int CQELBase::LoadFile(char*, unsigned) {
  return -1;
}
int CQELBase::ReLoadFile(unsigned) {
  return -1;
}
int CQELBase::SaveFile(char*, unsigned) {
  return -8;
}
int CQELBase::CloseFile(unsigned) {
  return 0;
}

int CQELBase::m_HwListCount(unsigned, unsigned*) {
  return -1;
}
int CQELBase::m_HwListSubClips(unsigned, char*) {
  return -1;
}
int CQELBase::StartHWList(unsigned) {
  return 0;
}
int CQELBase::AddHWListElem(void*, CMasterClip*) {
  return 0;
}
int CQELBase::DelHWListElem(void*, CMasterClip*) {
  return 0;
}

int CQELBase::m_LoadTCSpace(char*) {
  return -1;
}
int CQELBase::m_LoadHWTCSpace() {
  return -1;
}
int CQELBase::m_LoadClipSpace(char*) {
  return -1;
}
int CQELBase::m_LoadHWClipSpace() {
  return -1;
}

void CQELBase::m_qelPreviewThread() {}
