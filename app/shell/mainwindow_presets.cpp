// Scope presets: saving and loading the settings store (and optionally the channel's
// system configuration) as INI files, their dialogs and the fixed preset files.
#include <QFileInfo>
#include <QSettings>

#include <cstring>
#include <string>

#include "dialogs.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "presets.h"
#include "scopeconfig.h"
#include "settingsstore.h"
#include "sysutil.h"

namespace orlivex::presets {

// Pairs each INI key with the value id used in the command record. Saving and loading both walk
// this table, and loading skips keys the file lacks, so a renamed key silently drops that value
// from presets already saved.
const SystemValue kSystemConfig[14] = {
    {"SignalFormat", 900},       {"CompType", 901},           {"VidInSelect", 400},
    {"VidOutSelect", 600},       {"VidOutGenlock", 601},      {"VidOutGenlockSource", 602},
    {"VideoEncodeFormat", 727},  {"AudioEncodeFormat", 728},  {"AlphaChromaSource", 730},
    {"CompressionType", 731},    {"VideoStandard", 732},      {"VBlankEnable", 735},
    {"AudioBitSize", 738},       {"AudioFrequency", 739},
};

namespace {

const QString kSystemGroup = QStringLiteral("System Config");
// Stored at the top level, not inside the system group, so it must be read and written while no
// group is open.
const QString kIncludesSystem = QStringLiteral("ProfileIncludesSystem");

// The fixed preset folder ("Orlivex/" in Documents), made when missing; empty when the
// folder is unknown or cannot be made.
std::string fixedPresetPath(const char* name) {
  char folder[kPathRoom];
  if (ymOSGetDocumentsDir(folder, sizeof folder) != 0) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: no Documents folder for the preset \"%s\"\n", name);
    return {};
  }
  // No separator is put in between, so the Documents folder has to end with one.
  std::string path = std::string(folder) + "Orlivex/";
  // The 1 is for the terminating null: a folder of 40 characters and a name of 10 need room for
  // 51.
  if (path.size() + std::strlen(name) + 1 > static_cast<size_t>(kPathRoom)) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: preset path too long: \"%s%s\"\n", path.c_str(), name);
    return {};
  }
  if (ymOSMakeDir(path.c_str(), 0777) != 0) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: cannot make the preset folder \"%s\"\n", path.c_str());
    return {};
  }
  return path + name;
}

}  // namespace
}  // namespace orlivex::presets

// This merges: equal keys are overwritten, and keys found only in the destination stay. Keys are
// relative to an open group, so both callers copy before opening one.
void copySettings(QSettings& to, QSettings& from) {
  const QStringList keys = from.allKeys();
  for (const QString& key : keys) to.setValue(key, from.value(key));
}

int MainWindow::SaveScopePreset(const char* path) {
  using namespace orlivex::presets;
  const QString file = QString::fromUtf8(path ? path : "");
  if (file.isEmpty()) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: no path for the scope preset\n");
    return -1;
  }
  QSettingsOrlivex store;
  QSettings preset(file, QSettings::IniFormat);
  copySettings(preset, store);
  // Set after the copy on purpose. Loading a preset puts its flag into the store, and the next
  // save copies it back, so an earlier 0 could be overwritten by a 1. The system values are
  // written below all the same, but loading ignores them while the flag is 0.
  preset.setValue(kIncludesSystem, 0);
  preset.beginGroup(kSystemGroup);
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctGetValue;
  r.flags = 0;
  for (const SystemValue& v : kSystemConfig) {
    // One record serves all reads: only the value id changes, and SetMode leaves the answer in
    // position.
    r.cmdalt = v.valueId;
    SetMode(&r);
    preset.setValue(QString::fromLatin1(v.key), static_cast<int>(r.position));
  }
  preset.endGroup();
  // QSettings writes late; without sync() the status below would not yet show a failed write.
  preset.sync();
  if (preset.status() != QSettings::NoError) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: scope preset \"%s\" could not be written\n", path);
    return -1;
  }
  return 0;
}

int MainWindow::LoadScopePreset(const char* path) {
  using namespace orlivex::presets;
  const QString file = QString::fromUtf8(path ? path : "");
  const QFileInfo info(file);
  // QSettings treats a missing file as empty and reports no error, so the file is checked first;
  // otherwise a wrong path would count as a successful load.
  if (file.isEmpty() || !info.isFile() || !info.isReadable()) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: scope preset \"%s\" cannot be read\n", path ? path : "");
    return -1;
  }
  QSettings preset(file, QSettings::IniFormat);
  if (preset.status() != QSettings::NoError) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR: scope preset \"%s\" cannot be read\n", path);
    return -1;
  }
  const int count = preset.value(QStringLiteral("quadrants/count_quad"), 0).toInt();
  // Taken before the store and the window are set up again, so it is the count in use when loading
  // began.
  const int before = m_displayCount;
  {
    // The inner block ends the store object, which writes its pending changes before init(1) runs.
    QSettingsOrlivex store;
    copySettings(store, preset);
  }

  // The system values come from the preset itself, and only those it holds.
  if (preset.value(kIncludesSystem, 0).toInt() == 1) {
    MEDIACMD r = g_defaultMediaCmd;
    r.command = ctSetValue;
    r.flags = 0;
    preset.beginGroup(kSystemGroup);
    for (const SystemValue& v : kSystemConfig) {
      const QString key = QString::fromLatin1(v.key);
      if (!preset.contains(key)) continue;
      r.cmdalt = v.valueId;
      // Undoes the signed cast made when saving: 4294967295 is stored as -1 and becomes 4294967295
      // again.
      r.position = static_cast<uint32_t>(preset.value(key).toInt());
      SetMode(&r);
    }
    preset.endGroup();
    r.command = ctGetValue;
    r.cmdalt = 733;
    r.position = 1;
    SetMode(&r);
  }

  init(1);
  // Without the configuration window the preset is in the store already, so this is still a
  // success; only the layout step is left out.
  if (!m_scopeConfig) return 0;
  m_scopeConfig->setTileCount(before);
  // A count other than 1, 2, 4 or 6, including the 0 of a preset without the key, calls none of
  // these and keeps the tile count set above.
  switch (count) {
    case 1: m_scopeConfig->onDisplay1(); break;
    case 2: m_scopeConfig->onDisplay2(); break;
    case 4: m_scopeConfig->onDisplay4(); break;
    case 6: m_scopeConfig->onDisplay6(); break;
    default: break;
  }
  // The layout check passes over an unchanged count: force one pass so that the
  // preset's tiles are shown also then.
  if (m_scopeConfig->tileCount() == m_displayCount) m_displayCount = 0;
  emit updateDisplayCount();
  return 0;
}

namespace {

// The preset dialog; a rejected one answers no file.
orlivex::dialogs::FileAnswer askPreset(MainWindow* window, bool save) {
  orlivex::dialogs::FileRequest request;
  request.mode = save ? orlivex::dialogs::FileMode::Save : orlivex::dialogs::FileMode::Open;
  request.parent = window;
  request.caption = save ? MainWindow::tr("Save Preset") : MainWindow::tr("Load Preset");
  request.directory = QSettingsOrlivex().value(QStringLiteral("PresetsPath")).toString();
  request.filter = QStringLiteral("*.ini");
  orlivex::dialogs::FileAnswer answer = orlivex::dialogs::askFile(request);
  // Clearing the list lets callers test for an empty answer alone, without looking at accepted.
  if (!answer.accepted) answer.files.clear();
  return answer;
}

// Stores the folder under the key askPreset reads, so the next dialog opens there. Callers reach
// it only after an accepted answer.
void rememberPresetFolder(const orlivex::dialogs::FileAnswer& answer) {
  QSettingsOrlivex().setValue(QStringLiteral("PresetsPath"), QFileInfo(answer.directory).absoluteFilePath());
}

}  // namespace

void MainWindow::savePreset() {
  const orlivex::dialogs::FileAnswer answer = askPreset(this, true);
  if (answer.files.isEmpty()) return;
  SaveScopePreset(answer.file().toUtf8().constData());
  // The save result is not consulted: the chosen folder is remembered even if writing failed.
  rememberPresetFolder(answer);
}

void MainWindow::loadPreset() {
  const orlivex::dialogs::FileAnswer answer = askPreset(this, false);
  if (answer.files.isEmpty()) return;
  LoadScopePreset(answer.file().toUtf8().constData());
  // Must follow the load. A preset is a copy of a whole store and can bring its own PresetsPath,
  // which would replace the folder just chosen.
  rememberPresetFolder(answer);
}

void MainWindow::loadDefaultPreset(const char* name) {
  // A null name becomes empty, which yields the folder itself; LoadScopePreset then refuses it as
  // not being a file.
  const std::string path = orlivex::presets::fixedPresetPath(name ? name : "");
  if (!path.empty()) LoadScopePreset(path.c_str());
}

void MainWindow::saveDefaultPreset(const char* name) {
  const std::string path = orlivex::presets::fixedPresetPath(name ? name : "");
  // An empty path means fixedPresetPath has already logged the reason, so nothing more is reported
  // here.
  if (!path.empty()) SaveScopePreset(path.c_str());
}
