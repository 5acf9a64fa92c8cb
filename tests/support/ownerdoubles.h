// Stand-ins for the owners of the control windows, with exactly the slots by which the
// windows reach them: the layout editor as the owner of a control overlay, and the main
// window. Every slot call is noted as a line "name(arg,...)" (bools as true/false), so a
// test sees what arrived, in order; a connection to a slot that the real owner lacks
// fails as it would there.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace orlivex::test {

// The notes of one double.
class CallLog {
 public:
  // One list for all slots of the double, so the order between different slots can be checked too.
  // Nothing in the doubles empties it; a test that wants only later calls has to clear it or
  // remember its size.
  QStringList calls;
  // The calls of one slot name, in order.
  QStringList callsOf(const QString& name) const;

 protected:
  // Each argument must fit one text() overload below. A double or an unsigned value is ambiguous
  // between them and does not compile, and a string literal would pick the bool overload, because
  // a pointer converts to bool before it converts to QString.
  template <typename... Args>
  void note(const char* name, Args... args) {
    // A braced list is evaluated from left to right, so the parts keep the argument order. Without
    // arguments the list is empty and the note ends in "()".
    const QStringList parts{text(args)...};
    // Both markers are filled by one arg() call, so a "%2" inside a noted value stays as it is.
    // For example, note("toggleLines", 1, 0, true) appends "toggleLines(1,0,true)".
    calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(QLatin1Char(',')));
  }

 private:
  // Without this overload a bool would be promoted to int and noted as 1 or 0.
  static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
  static QString text(int value) { return QString::number(value); }
  // QString::number writes up to six significant digits, which hides the rounding error of the
  // widened float: 0.1f is noted as 0.1, and 2.0f as 2.
  static QString text(float value) { return QString::number(static_cast<double>(value)); }
  // Text goes in unquoted and unescaped, so a comma inside a value looks like the separator
  // between two arguments.
  static QString text(const QString& value) { return value; }
};

// What both owners of a control overlay answer: the type buttons they share and the
// three slider rows.
class OverlayOwnerDouble : public QWidget, public CallLog {
  Q_OBJECT
 public:
  // QWidget comes first among the bases because moc needs the QObject side there. With a parent
  // the double is deleted by that parent; without one its creator owns it.
  explicit OverlayOwnerDouble(QWidget* parent = nullptr) : QWidget(parent) {}

 public slots:
  // The type slots record the request and change nothing else. The string passed to note must stay
  // equal to the slot's name, since callsOf finds calls by that string alone.
  void showPicture() { note("showPicture"); }
  void showVector() { note("showVector"); }
  void showWave() { note("showWave"); }
  void showWaveRGB() { note("showWaveRGB"); }
  void showHistogram() { note("showHistogram"); }
  void showGamut() { note("showGamut"); }
  void showS2Timing() { note("showS2Timing"); }
  void showSafe() { note("showSafe"); }
  void showData() { note("showData"); }
  void showSetup() { note("showSetup"); }
  // The slider value is noted as it arrives, with no clamping, so a test sees an out-of-range
  // number unchanged: trackIntensity(40) is noted as "trackIntensity(40)".
  void trackIntensity(int value) { note("trackIntensity", value); }
  void trackQuality(int value) { note("trackQuality", value); }
  void trackGratBrightness(int value) { note("trackGratBrightness", value); }
};

// The layout editor as the owner of its control overlay: the type slots, the option
// slots and the two accessors through which the overlay reads the selected tile's
// stored values (answered from m_stored; with m_tileSelected false, as with no tile
// selected: true and 0).
class EditorDouble : public OverlayOwnerDouble {
  Q_OBJECT
 public:
  // A new editor double has a tile selected and nothing stored, so until the test fills m_stored
  // the bool query answers false and the int query 0.
  explicit EditorDouble(QWidget* parent = nullptr) : OverlayOwnerDouble(parent) {}

  // Filled by the test and only read here. The toggle slots do not write back to it, so after
  // toggleLines(true) a query still answers what the test stored.
  QMap<QString, QVariant> m_stored;
  // Clearing this makes the queries ignore m_stored altogether, even for keys it holds.
  bool m_tileSelected = true;

 public slots:
  // A query leaves a note as well, so calls mixes reads with toggles. A test that counts only
  // changes should pick them out by name with callsOf.
  bool getInitialValueBool(QString key);
  // The note carries the name exactly as spelled here, so callsOf needs the same spelling to find
  // it.
  int getIntialValueInt(QString key);
  // This slot and the four audio ones below take no arguments only in this double;
  // MainWindowDouble has them only with column and row.
  void showStatus() { note("showStatus"); }
  void showAudVector() { note("showAudVector"); }
  void showAudPhase() { note("showAudPhase"); }
  void showAudHisto() { note("showAudHisto"); }
  void showAudWave() { note("showAudWave"); }
  // Option slots append a line for each call, even when the value repeats, so a control that fires
  // twice for one click shows up as two equal notes.
  void toggleActionSafe(bool enable) { note("toggleActionSafe", enable); }
  void toggleTitleSafe(bool enable) { note("toggleTitleSafe", enable); }
  // MainWindowDouble has no slot of this name; its nearest one by name is togglePictureSafe. A
  // connection made by name has to use the name that its receiver declares.
  void togglePictureFrame(bool enable) { note("togglePictureFrame", enable); }
  void toggleGraphicSafe(bool enable) { note("toggleGraphicSafe", enable); }
  void toggleActiveRegion(bool enable) { note("toggleActiveRegion", enable); }
  void toggle8BitProcessing(bool enable) { note("toggle8BitProcessing", enable); }
  void toggleGraticule(bool enable) { note("toggleGraticule", enable); }
  void toggleMarks100(bool enable) { note("toggleMarks100", enable); }
  void toggleMarks75(bool enable) { note("toggleMarks75", enable); }
  void toggleAngleMarker(bool enable) { note("toggleAngleMarker", enable); }
  void toggleSkinTone(bool enable) { note("toggleSkinTone", enable); }
  void toggleLumaStick(bool enable) { note("toggleLumaStick", enable); }
  void toggleLines(bool enable) { note("toggleLines", enable); }
  void toggleTri601(bool enable) { note("toggleTri601", enable); }
  void toggleTri709(bool enable) { note("toggleTri709", enable); }
  void toggleTri2020(bool enable) { note("toggleTri2020", enable); }
  void toggleTriP3(bool enable) { note("toggleTriP3", enable); }
  void toggleChromaticityInvert(bool enable) { note("toggleChromaticityInvert", enable); }
  void toggleChromaticityBlack(bool enable) { note("toggleChromaticityBlack", enable); }
  void toggleParade(bool enable) { note("toggleParade", enable); }
  void toggleScopeWhite(bool enable) { note("toggleScopeWhite", enable); }
  void toggleShowIllegal(bool enable) { note("toggleShowIllegal", enable); }
  void toggleOnlyLuma(bool enable) { note("toggleOnlyLuma", enable); }
  void toggleRgbHistogram(bool enable) { note("toggleRgbHistogram", enable); }
  void toggleHsv(bool enable) { note("toggleHsv", enable); }
  void toggleSpectra(bool enable) { note("toggleSpectra", enable); }
  void toggleOverlap(bool enable) { note("toggleOverlap", enable); }
  void toggleColor(bool enable) { note("toggleColor", enable); }
  void toggleLowpass(bool enable) { note("toggleLowpass", enable); }
  void toggleOverlay(bool enable) { note("toggleOverlay", enable); }
  void toggleFullScale(bool enable) { note("toggleFullScale", enable); }
  // Declared only in this double: MainWindowDouble has no toggleST2084, with or without tile
  // arguments.
  void toggleST2084(bool enable) { note("toggleST2084", enable); }
  void toggleLissajousxy(bool enable) { note("toggleLissajousxy", enable); }
  void toggleLissajous(bool enable) { note("toggleLissajous", enable); }
  void togglePolar(bool enable) { note("togglePolar", enable); }
  // Turning one of these on does not turn another off here. If a window releases the previous
  // choice, that arrives as a call of its own with false.
  void toggleAmpLinear(bool enable) { note("toggleAmpLinear", enable); }
  void toggleAmpLog(bool enable) { note("toggleAmpLog", enable); }
  void toggleScaleLinear(bool enable) { note("toggleScaleLinear", enable); }
  void toggleScaleSqrt(bool enable) { note("toggleScaleSqrt", enable); }
  void toggleScaleCbrt(bool enable) { note("toggleScaleCbrt", enable); }
  void toggleScaleLog(bool enable) { note("toggleScaleLog", enable); }
  void toggleScaleRLog(bool enable) { note("toggleScaleRLog", enable); }
  // The form with one bool belongs to the editor; the main window's slot of this name takes a
  // position first.
  void toggleUpdateHwBoard(bool enable) { note("toggleUpdateHwBoard", enable); }
  // From here the slots take a number instead of a switch, noted in decimal: toggleHistoType(2)
  // gives "toggleHistoType(2)".
  void toggleHistoType(int value) { note("toggleHistoType", value); }
  void toggleHistoTarget(int value) { note("toggleHistoTarget", value); }
  void toggleWaveMvScope(int value) { note("toggleWaveMvScope", value); }
  void toggleWaveNITSScope(int value) { note("toggleWaveNITSScope", value); }
  void toggleWaveHiLoX2(int value) { note("toggleWaveHiLoX2", value); }
  // The parameter has to stay float for connections made by signature, which compare type names
  // and would not match a double. A zoom of 1.5 is noted as "toggleZoom(1.5)".
  void toggleZoom(float value) { note("toggleZoom", value); }
};

// The main window as the control windows see it: the slots of its own control overlay
// (no one-argument option slots, none for Status or the audio types), the slots the
// layout editor's signals reach (tile column and row first), and those the setup window
// and the tool bar reach.
class MainWindowDouble : public OverlayOwnerDouble {
  Q_OBJECT
 public:
  // This double holds no values and answers no queries; what a test can observe is the list of
  // notes it inherits.
  explicit MainWindowDouble(QWidget* parent = nullptr) : OverlayOwnerDouble(parent) {}
  // Overloads by tile stand beside the overlay's slots of the same names.
  using OverlayOwnerDouble::showGamut;
  using OverlayOwnerDouble::showHistogram;
  using OverlayOwnerDouble::showPicture;
  using OverlayOwnerDouble::showS2Timing;
  using OverlayOwnerDouble::showSafe;
  using OverlayOwnerDouble::showVector;
  using OverlayOwnerDouble::showWave;
  using OverlayOwnerDouble::showWaveRGB;
  using OverlayOwnerDouble::trackGratBrightness;
  using OverlayOwnerDouble::trackIntensity;
  using OverlayOwnerDouble::trackQuality;

 public slots:
  // These slots carry no data, so a note such as "updateCount()" shows only that the call came and
  // where it stands among the others.
  void updateCount() { note("updateCount"); }
  void onScopeTypeChanged() { note("onScopeTypeChanged"); }
  void setAudioScale() { note("setAudioScale"); }
  void resetFreezeAndLineSel() { note("resetFreezeAndLineSel"); }
  void onIpSetup() { note("onIpSetup"); }
  void onShowShaders() { note("onShowShaders"); }
  void onARoute() { note("onARoute"); }
  void onEvents() { note("onEvents"); }
  void loadEvents() { note("loadEvents"); }
  // A declaration in a derived class hides the base's functions of that name, so without the using
  // lines above a direct call of showPicture() would not compile. callsOf("showPicture") returns
  // both forms: "showPicture()" from the overlay and "showPicture(1,0)" for column 1, row 0.
  void showPicture(int x, int y) { note("showPicture", x, y); }
  void showVector(int x, int y) { note("showVector", x, y); }
  void showWave(int x, int y) { note("showWave", x, y); }
  void showWaveRGB(int x, int y) { note("showWaveRGB", x, y); }
  void showHistogram(int x, int y) { note("showHistogram", x, y); }
  void showGamut(int x, int y) { note("showGamut", x, y); }
  void showS2Timing(int x, int y) { note("showS2Timing", x, y); }
  void showSafe(int x, int y) { note("showSafe", x, y); }
  // No using line is needed for this slot and the audio ones below, because the shared base has
  // none of these names.
  void showStatus(int x, int y) { note("showStatus", x, y); }
  void showAudVector(int x, int y) { note("showAudVector", x, y); }
  void showAudPhase(int x, int y) { note("showAudPhase", x, y); }
  void showAudHisto(int x, int y) { note("showAudHisto", x, y); }
  void showAudWave(int x, int y) { note("showAudWave", x, y); }
  // Column and row come before the value, so switching the option on for column 1, row 0 is noted
  // as "toggleGraticule(1,0,true)". Swapped coordinates show up as "toggleGraticule(0,1,true)".
  void toggleGraticule(int x, int y, bool value) { note("toggleGraticule", x, y, value); }
  void toggleLines(int x, int y, bool value) { note("toggleLines", x, y, value); }
  void toggleMarks100(int x, int y, bool value) { note("toggleMarks100", x, y, value); }
  void toggleMarks75(int x, int y, bool value) { note("toggleMarks75", x, y, value); }
  void toggleAngleMarker(int x, int y, bool value) { note("toggleAngleMarker", x, y, value); }
  void toggleSkinTone(int x, int y, bool value) { note("toggleSkinTone", x, y, value); }
  void toggleLumaStick(int x, int y, bool value) { note("toggleLumaStick", x, y, value); }
  void toggleTri601(int x, int y, bool value) { note("toggleTri601", x, y, value); }
  void toggleTri709(int x, int y, bool value) { note("toggleTri709", x, y, value); }
  void toggleTri2020(int x, int y, bool value) { note("toggleTri2020", x, y, value); }
  void toggleTriP3(int x, int y, bool value) { note("toggleTriP3", x, y, value); }
  void toggleChromaticityInvert(int x, int y, bool value) { note("toggleChromaticityInvert", x, y, value); }
  void toggleChromaticityBlack(int x, int y, bool value) { note("toggleChromaticityBlack", x, y, value); }
  void toggleParade(int x, int y, bool value) { note("toggleParade", x, y, value); }
  void toggleScopeWhite(int x, int y, bool value) { note("toggleScopeWhite", x, y, value); }
  void toggleShowIllegal(int x, int y, bool value) { note("toggleShowIllegal", x, y, value); }
  void toggleOnlyLuma(int x, int y, bool value) { note("toggleOnlyLuma", x, y, value); }
  void toggleRgbHistogram(int x, int y, bool value) { note("toggleRgbHistogram", x, y, value); }
  void toggleHsv(int x, int y, bool value) { note("toggleHsv", x, y, value); }
  void toggleSpectra(int x, int y, bool value) { note("toggleSpectra", x, y, value); }
  void toggleOverlap(int x, int y, bool value) { note("toggleOverlap", x, y, value); }
  void toggleColor(int x, int y, bool value) { note("toggleColor", x, y, value); }
  void toggleFullScale(int x, int y, bool value) { note("toggleFullScale", x, y, value); }
  void toggleLowpass(int x, int y, bool value) { note("toggleLowpass", x, y, value); }
  void toggleOverlay(int x, int y, bool value) { note("toggleOverlay", x, y, value); }
  void toggle8BitProcessing(int x, int y, bool value) { note("toggle8BitProcessing", x, y, value); }
  void toggleLissajousxy(int x, int y, bool value) { note("toggleLissajousxy", x, y, value); }
  void toggleLissajous(int x, int y, bool value) { note("toggleLissajous", x, y, value); }
  void togglePolar(int x, int y, bool value) { note("togglePolar", x, y, value); }
  void toggleAmpLinear(int x, int y, bool value) { note("toggleAmpLinear", x, y, value); }
  void toggleAmpLog(int x, int y, bool value) { note("toggleAmpLog", x, y, value); }
  void toggleScaleLinear(int x, int y, bool value) { note("toggleScaleLinear", x, y, value); }
  void toggleScaleSqrt(int x, int y, bool value) { note("toggleScaleSqrt", x, y, value); }
  void toggleScaleCbrt(int x, int y, bool value) { note("toggleScaleCbrt", x, y, value); }
  void toggleScaleLog(int x, int y, bool value) { note("toggleScaleLog", x, y, value); }
  void toggleScaleRLog(int x, int y, bool value) { note("toggleScaleRLog", x, y, value); }
  void toggleActionSafe(int x, int y, bool value) { note("toggleActionSafe", x, y, value); }
  void toggleTitleSafe(int x, int y, bool value) { note("toggleTitleSafe", x, y, value); }
  void togglePictureSafe(int x, int y, bool value) { note("togglePictureSafe", x, y, value); }
  void toggleGraphicSafe(int x, int y, bool value) { note("toggleGraphicSafe", x, y, value); }
  void toggleActiveRegion(int x, int y, bool value) { note("toggleActiveRegion", x, y, value); }
  // The number of arguments tells the sources apart: the overlay's slider gives
  // "trackIntensity(40)", the form by tile "trackIntensity(0,1,40)".
  void trackIntensity(int x, int y, int value) { note("trackIntensity", x, y, value); }
  void trackQuality(int x, int y, int value) { note("trackQuality", x, y, value); }
  void trackGratBrightness(int x, int y, int value) { note("trackGratBrightness", x, y, value); }
  // Unlike the three slider slots above, these have no one-argument form in this double, so the
  // editor's signature with a single int finds no match here.
  void toggleHistoTarget(int x, int y, int value) { note("toggleHistoTarget", x, y, value); }
  void toggleWaveMvScope(int x, int y, int value) { note("toggleWaveMvScope", x, y, value); }
  void toggleWaveNITSScope(int x, int y, int value) { note("toggleWaveNITSScope", x, y, value); }
  void toggleWaveHiLoX2(int x, int y, int value) { note("toggleWaveHiLoX2", x, y, value); }
  void toggleHistoType(int x, int y, int value) { note("toggleHistoType", x, y, value); }
  // One position stands in place of column and row, so the note has two arguments, for example
  // "toggleUpdateHwBoard(3,true)".
  void toggleUpdateHwBoard(int pos, bool enabled) { note("toggleUpdateHwBoard", pos, enabled); }
  // Each argument is formatted by its own type: column 0, row 1 and zoom 2.5 give
  // "toggleZoom(0,1,2.5)".
  void toggleZoom(int x, int y, float value) { note("toggleZoom", x, y, value); }
  // note has no overload for a list, so the entries are joined with spaces into one argument: A
  // and B give "onNewNdiStrings(A B)". An empty list gives "onNewNdiStrings()", and an entry that
  // contains a space cannot be told from two entries.
  void onNewNdiStrings(QStringList const& list) { note("onNewNdiStrings", list.join(QLatin1Char(' '))); }
};

}  // namespace orlivex::test
