/*
 * Turns six keys into moves of a selector over a 4 x 20 character screen and redraws that screen
 * on each drawMenu pass. On the main and chooser pages a key changes page, mode and position,
 * while on the settings page the open menu gets it. The same text buffer has to come back on the
 * next pass, because names are read out of what the last pass drew. After choose(), drawMain finds
 * the chooser name between the markers, and showScope stores it and signals the window. A click on
 * a tile works likewise: drawScopeMenus reads the tile name and builds its menu.
 */
#include "fpmenuscope.h"

#include <cstring>
#include <vector>

#include "controlgroup.h"
#include "fpscreens.h"
#include "settingsstore.h"

using orlivex::surfaces::panel::kLineWidth;
using orlivex::surfaces::panel::kTextSize;

namespace {

enum Key { KeyIncrement, KeyDecrement, KeyNext, KeyPrev, KeyClick, KeyBack };

char* at(char* text, int line, int column) { return text + line * kLineWidth + column; }

// Copies no terminator and cuts nothing, so column plus length has to stay within the line:
// "select scope" at column 2 ends at column 13.
void write(char* text, int line, int column, const char* s) {
  std::memcpy(at(text, line, column), s, std::strlen(s));
}

// Markers of the chooser pages by selector (column, row): line, "<" column, ">" column.
struct Markers {
  int line, open, close;
};
// Indexed [column][row]. The closing marker sits right behind the last letter, on top of the
// padding blank of a shorter name: "vector " starts at column 9 and gets ">" at 15, so "vector" is
// read back, while "waveRGB" fills 9 to 15 and needs 16.
const Markers kChooser1[2][3] = {{{1, 0, 8}, {2, 0, 8}, {3, 0, 8}}, {{1, 8, 15}, {2, 8, 16}, {3, 8, 15}}};
// The right column holds two names, so its third entry has line -1 and gets no markers. A click
// there reads back an empty name, which showScope ignores.
const Markers kChooser2[2][3] = {{{1, 1, 8}, {2, 1, 9}, {3, 1, 9}}, {{1, 9, 16}, {2, 9, 17}, {-1, 0, 0}}};

// Chooser names with the scope type and the signal that switches a tile to it.
struct ChooserScope {
  // Has to equal the text between the markers, so without the padding blank that the chooser page
  // writes behind shorter names.
  const char* name;
  int type;
  void (CFPMenuScope::*signal)(int, int);
};
const ChooserScope kChooserScopes[] = {
    {"picture", QControlGroup::Picture, &CFPMenuScope::showPicture},
    {"vector", QControlGroup::Vector, &CFPMenuScope::showVector},
    {"wavefrm", QControlGroup::Waveform, &CFPMenuScope::showWave},
    {"waveRGB", QControlGroup::WaveformRGB, &CFPMenuScope::showWaveRGB},
    {"hstogrm", QControlGroup::Histogram, &CFPMenuScope::showHistogram},
    {"chroma", QControlGroup::Chromaticity, &CFPMenuScope::showGamut},
    {"status", QControlGroup::Status, &CFPMenuScope::showStatus},
    {"au vec", QControlGroup::AudioVector, &CFPMenuScope::showAudVector},
    {"au phse", QControlGroup::AudioPhase, &CFPMenuScope::showAudPhase},
    {"au hist", QControlGroup::AudioHistogram, &CFPMenuScope::showAudHisto},
    {"au wave", QControlGroup::AudioWave, &CFPMenuScope::showAudWave},
};

// Tile names by the draw type of the tile.
struct TileName {
  // Compared after tileName has masked off the top eight bits of the draw word.
  uint32_t drawType;
  const char* name;
};
// Several draw types may share a name. "data", "timn" and "aspr" are shown on the main page but
// have no entry in kTileMenus.
const TileName kTileNames[] = {
    {1, "pict"},   {254, "pict"},  {2, "vect"},   {3, "wave"},     {5, "wave"},     {4, "wrgb"},
    {6, "hist"},   {7, "gamu"},    {8, "data"},   {12, "stat"},    {16, "timn"},    {17, "timn"},
    {128, "aspr"}, {130, "avec"},  {131, "apha"}, {132, "ahis"},   {0x20000, "awav"}, {0x40000, "awav"},
};

// Menus by tile name.
struct TileMenu {
  const char* name;
  void (CFPMenuScope::*build)();
};
// The names have to match those of kTileNames letter for letter, since the tile name read back
// from the screen is the lookup key.
const TileMenu kTileMenus[] = {
    {"pict", &CFPMenuScope::addPictureScope},      {"vect", &CFPMenuScope::addVectorScope},
    {"wave", &CFPMenuScope::addWaveformScope},     {"wrgb", &CFPMenuScope::addWaveformRGBScope},
    {"hist", &CFPMenuScope::addHistogramScope},    {"gamu", &CFPMenuScope::addChromaticityScope},
    {"stat", &CFPMenuScope::addStatusScope},       {"avec", &CFPMenuScope::addAudioVectorScope},
    {"apha", &CFPMenuScope::addAudioPhaseScope},   {"ahis", &CFPMenuScope::addAudioHistogramScope},
    {"awav", &CFPMenuScope::addAudioWaveScope},
};

// The order is the order of the count steps; stepCount has the length 4 written into its loop and
// its wrap-around.
const int kCounts[] = {1, 2, 4, 6};

// The three row helpers differ in the value handler they attach. In the menus below, labels are
// padded to ten characters and list entries to seven, which keeps the columns aligned.
CFPSettingItem boolRow(unsigned id, const char* name) { return CFPSettingItem(id, name, &gMenuValueBool); }
CFPSettingItem intRow(unsigned id, const char* name) { return CFPSettingItem(id, name, 0, &gMenuValueInt); }
CFPSettingItem listRow(unsigned id, const char* name, std::vector<std::string> entries) {
  return CFPSettingItem(id, name, std::move(entries), &gMenuValueInt);
}

}  // namespace

CFPMenuScope::CFPMenuScope(orlivex::surfaces::ScopeWindow* window) : m_window(window) {
  // A cross-cast: the window interface need not be a QObject. When it is not, no signal is
  // connected, but m_window still serves the reads and count steps.
  QObject* receiver = dynamic_cast<QObject*>(window);
  if (!receiver) return;
  // SIGNAL and SLOT compare signatures as text at run time, so a renamed or changed slot still
  // compiles and merely fails to connect.
  connect(this, SIGNAL(updateCount()), receiver, SLOT(updateCount()));
  connect(this, SIGNAL(showPicture(int, int)), receiver, SLOT(showPicture(int, int)));
  connect(this, SIGNAL(showVector(int, int)), receiver, SLOT(showVector(int, int)));
  connect(this, SIGNAL(showWave(int, int)), receiver, SLOT(showWave(int, int)));
  connect(this, SIGNAL(showWaveRGB(int, int)), receiver, SLOT(showWaveRGB(int, int)));
  connect(this, SIGNAL(showHistogram(int, int)), receiver, SLOT(showHistogram(int, int)));
  connect(this, SIGNAL(showGamut(int, int)), receiver, SLOT(showGamut(int, int)));
  connect(this, SIGNAL(showS2Timing(int, int)), receiver, SLOT(showS2Timing(int, int)));
  connect(this, SIGNAL(showSafe(int, int)), receiver, SLOT(showSafe(int, int)));
  connect(this, SIGNAL(showStatus(int, int)), receiver, SLOT(showStatus(int, int)));
  connect(this, SIGNAL(showAudVector(int, int)), receiver, SLOT(showAudVector(int, int)));
  connect(this, SIGNAL(showAudPhase(int, int)), receiver, SLOT(showAudPhase(int, int)));
  connect(this, SIGNAL(showAudHisto(int, int)), receiver, SLOT(showAudHisto(int, int)));
  connect(this, SIGNAL(showAudWave(int, int)), receiver, SLOT(showAudWave(int, int)));
}

CFPMenuScope::~CFPMenuScope() = default;

std::string CFPMenuScope::tileName(uint32_t drawWord) {
  // The low 24 bits carry the type: 0x01000003 gives 3 and so "wave". An unlisted type gives four
  // blanks, which keep the tile's cell at its width.
  const uint32_t type = drawWord & 0xFFFFFFu;
  for (const TileName& t : kTileNames)
    if (t.drawType == type) return t.name;
  return "    ";
}

// ---- Drawing

void CFPMenuScope::clearLCD(char* text) { std::memset(text, ' ', kTextSize); }

std::string CFPMenuScope::scopeSelected(const char* text) {
  // The choice moves from chosen to pending here, in the same call that reads the name, so that
  // drawMain applies it with the name just returned.
  if (m_chosen) {
    m_chosen = false;
    m_pending = true;
  }
  int open = 0;
  for (int i = 0; i < kTextSize; ++i) {
    if (text[i] == '<') open = i + 1;
    // The first ">" ends the scan. The "->" on the first chooser page has its ">" at 78, behind
    // each item's closing marker there (75 at the latest), so it does not disturb a selected item.
    if (text[i] == '>' && i != 1) return std::string(text + open, static_cast<size_t>(i > open ? i - open : 0));
  }
  return std::string();
}

void CFPMenuScope::readWindow() {
  int count = m_seenCount;
  // Starts from the known values and is copied back after a completed read, so the members never
  // hold a half-finished one.
  uint32_t words[6];
  std::memcpy(words, m_drawWords, sizeof words);
  // A read that never reached the GUI thread keeps what was seen last.
  const bool done = m_window && m_window->onGuiThread([&] {
    count = m_window->displayCount();
    for (int i = 0; i < 6; ++i) words[i] = m_window->drawWord(i);
  }) == orlivex::guicall::Outcome::Done;
  if (!done) return;
  std::memcpy(m_drawWords, words, sizeof words);
  // The shown count follows the window only when the window's count has changed. A count set by
  // stepCount therefore stays on the screen while the window still reports the old one.
  if (count != m_seenCount) {
    m_seenCount = count;
    m_tileCount = count;
  }
}

// On the main and menu pages, text is input as well as output: it has to hold the previous pass
// until the selection has been read from it.
void CFPMenuScope::drawMenu(char* text) {
  switch (m_page) {
    case StartPage:
      drawInit(text);
      break;
    case ClosedPage:
      drawQuit(text);
      break;
    case MainPage:
      drawMain(text);
      break;
    case MenuPage:
      drawScopeMenus(text);
      break;
    case ChooserPage1:
    case ChooserPage2:
      clearLCD(text);
      if (m_page == ChooserPage1) {
        write(text, 0, 2, "select scope");
        write(text, 1, 1, "picture");
        write(text, 1, 9, "vector ");
        write(text, 2, 1, "wavefrm");
        write(text, 2, 9, "waveRGB");
        write(text, 3, 1, "hstogrm");
        write(text, 3, 9, "chroma ");
        write(text, 3, 17, "->");
      } else {
        write(text, 0, 3, "select scope");
        write(text, 1, 2, "status ");
        write(text, 1, 10, "au vec ");
        write(text, 2, 2, "au phse");
        write(text, 2, 10, "au hist");
        write(text, 3, 2, "au wave");
      }
      drawSelectorScope(text);
      break;
    default:
      break;
  }
}

void CFPMenuScope::drawMain(char* text) {
  // Has to run before clearLCD, which wipes the markers and the name between them.
  m_mainSelection = scopeSelected(text);
  clearLCD(text);
  if (m_pending) {
    // The target is the saved tile, not m_column and m_row: those were used for the chooser and
    // have been reset to 0 by choose().
    showScope(m_mainSelection, static_cast<unsigned>(m_savedColumn), static_cast<unsigned>(m_savedRow));
    m_pending = false;
  }
  readWindow();
  const int count = m_tileCount;
  const std::string digits = std::to_string(count);
  *at(text, 0, 18) = digits[0];
  // The limit of 6 is the size of m_drawWords and holds whatever count the window reports.
  for (int i = 0; i < count && i < 6; ++i) changeScopes(text, tileName(m_drawWords[i]), i);
  drawSelectorMain(text);
}

void CFPMenuScope::changeScopes(char* text, const std::string& name, int tile) {
  const int count = m_tileCount;
  int line = 0;
  int column = 1;
  if (count == 2) {
    column = 1 + 6 * tile;
  } else if (count > 2) {
    const int perLine = count / 2;
    column = 1 + 6 * (tile % perLine);
    line = tile < perLine ? 0 : 1;
  }
  std::memcpy(at(text, line, column), name.data(), std::min<size_t>(name.size(), 4));
}

// Blanks the marker positions of the tile cells. Each cell is six wide: marker, four letters,
// marker, so column 2 has its markers at 12 and 17.
void CFPMenuScope::clearSelector(char* text) {
  for (int line = 0; line < 2; ++line)
    for (int column : {0, 5, 6, 11, 12, 17}) *at(text, line, column) = ' ';
}

void CFPMenuScope::drawSelectorMain(char* text) {
  clearSelector(text);
  if (m_mode == CountMode) {
    *at(text, 0, 17) = '<';
    *at(text, 0, 19) = '>';
  } else if (m_row >= 0 && m_row < 2 && m_column >= 0 && m_column < 3) {
    *at(text, m_row, 6 * m_column) = '<';
    *at(text, m_row, 6 * m_column + 5) = '>';
  }
}

void CFPMenuScope::drawSelectorScope(char* text) {
  if (m_column < 0 || m_column > 1 || m_row < 0 || m_row > 2) return;
  // The arrow is not part of the marker tables: "->" stands at 17 and 18, and its markers go
  // around it at 16 and 19.
  if (m_page == ChooserPage1 && m_mode == ArrowMode) {
    *at(text, 3, 16) = '<';
    *at(text, 3, 19) = '>';
    return;
  }
  const Markers& m = (m_page == ChooserPage1 ? kChooser1 : kChooser2)[m_column][m_row];
  if (m.line < 0) return;
  *at(text, m.line, m.open) = '<';
  *at(text, m.line, m.close) = '>';
}

void CFPMenuScope::drawSelector(char* text) {
  if (m_page == MainPage)
    drawSelectorMain(text);
  else if (m_page == ChooserPage1 || m_page == ChooserPage2)
    drawSelectorScope(text);
}

void CFPMenuScope::drawScopeMenus(char* text) {
  m_menuSelection = scopeSelected(text);
  // Just after a click the buffer still shows the main page, say with "<wave>", and the four
  // letters select the menu. A selection of another length keeps the menu that is open.
  if (m_menuSelection.size() == 4) buildMenuFor(m_menuSelection);
  if (m_menu) m_menu->drawMenuItems(text);
}

void CFPMenuScope::drawInit(char* text) {
  // Copies exactly 80 characters without a terminator; the temporary string lives until the end of
  // this statement.
  std::memcpy(text, orlivex::surfaces::panel::startScreen().data(), kTextSize);
}

void CFPMenuScope::drawQuit(char* text) {
  std::memcpy(text, orlivex::surfaces::panel::closedScreen(4).data(), kTextSize);
}

// ---- Applying a chosen scope

void CFPMenuScope::showScope(const std::string& name, unsigned column, unsigned row) {
  for (const ChooserScope& s : kChooserScopes) {
    if (name != s.name) continue;
    // Stored before the signal goes out, so a slot that reads the stored type finds the new one.
    orlivex::surfaces::storeScopeType(s.type, static_cast<int>(column), static_cast<int>(row));
    // emit expands to nothing; this is a plain call through the member pointer of the matching
    // table entry.
    emit(this->*s.signal)(static_cast<int>(column), static_cast<int>(row));
    return;
  }
}

// ---- Keys

void CFPMenuScope::move(int column, int row) {
  // Only a real change of position returns to ItemMode. A move to the present position leaves
  // CountMode or ArrowMode as it is, which mainKey relies on.
  if (column != m_column || row != m_row) m_mode = ItemMode;
  m_column = column;
  m_row = row;
}

// Steps from the count last read from the window, not from the one shown. A count outside kCounts,
// such as the initial 0, cannot be stepped.
void CFPMenuScope::stepCount(bool up) {
  int index = -1;
  for (int i = 0; i < 4; ++i)
    if (kCounts[i] == m_seenCount) index = i;
  if (index < 0) return;
  // Adding 3 modulo 4 is one step back without a negative index. From 4 (index 2), up gives index
  // 3, so 6, and down gives index 1, so 2; 6 steps up to 1.
  const int count = kCounts[(index + (up ? 1 : 3)) % 4];
  m_tileCount = count;
  if (m_window) m_window->onGuiThread([&] { m_window->setLayoutCount(count); });
}

void CFPMenuScope::mainKey(int key) {
  const int c = m_tileCount;
  // Two or four tiles have two columns, six have three. The 2 is also what a single tile gets, but
  // the c == 1 branches below come first.
  const int lastColumn = (c == 2 || c == 4) ? 1 : 2;
  switch (key) {
    case KeyIncrement:
      if (c == 1) {
        m_mode = CountMode;
      } else if (m_column < lastColumn) {
        move(m_column + 1, m_row);
      } else if (m_column == lastColumn && m_row == 0) {
        m_mode = CountMode;
      }
      break;
    case KeyDecrement:
      if (c == 1) {
        move(0, 0);
        // Needed besides move(), which keeps CountMode when the selector already is at 0, 0.
        m_mode = ItemMode;
      } else if (m_mode == CountMode) {
        // The count may have been stepped meanwhile: after going from 6 to 2, column 2 no longer
        // exists, and the selector has to land on column 1.
        m_column = lastColumn;
        m_mode = ItemMode;
      } else if (m_column > 0) {
        move(m_column - 1, m_row);
      }
      break;
    case KeyNext:
      // In CountMode with the selector on row 0 this move changes nothing, so the mode survives
      // and the step below still runs.
      if (c < 3)
        move(m_column, 0);
      else if (m_mode == ItemMode && m_row == 0)
        move(m_column, 1);
      if (m_mode == CountMode) stepCount(true);
      break;
    case KeyPrev:
      if (c < 3 || m_row == 1) move(m_column, 0);
      if (m_mode == CountMode) stepCount(false);
      break;
    case KeyClick:
      if (m_mode == ItemMode) m_page = MenuPage;
      break;
    case KeyBack:
      // Remembers which tile the chooser is opened for, before the position is reused for the
      // chooser's own items.
      m_savedColumn = m_column;
      m_savedRow = m_row;
      if (m_mode == ItemMode) {
        m_column = 0;
        m_row = 0;
        m_page = ChooserPage1;
      }
      break;
    default:
      break;
  }
}

// Only marks the choice. The name is not known here: the next drawMain reads it from the chooser
// page still in the buffer, then applies it.
void CFPMenuScope::choose() {
  m_chosen = true;
  m_column = 0;
  m_row = 0;
  m_mode = ItemMode;
  m_page = MainPage;
}

// On the first page the arrow acts as an extra stop behind the right column; up and down are
// ignored while it is selected. The second page has no arrow, and both sideways keys switch
// columns there.
void CFPMenuScope::chooserKey(int key) {
  const bool first = m_page == ChooserPage1;
  const bool item = m_mode == ItemMode;
  switch (key) {
    case KeyIncrement:
    case KeyDecrement:
      // Leaving the arrow lands on the bottom row, beside it: forward wraps to the left column,
      // back goes to the right one.
      if (first && m_mode == ArrowMode) {
        m_column = key == KeyIncrement ? 0 : 1;
        m_row = 2;
        m_mode = ItemMode;
      } else if (first && item) {
        // Forward from the left column stays in its row, while forward from the right column goes
        // to the arrow from whichever row. Backward reaches the arrow just from the bottom left
        // item; from the other left items it wraps to the right column.
        if (key == KeyIncrement && m_column == 0) {
          move(1, m_row);
        } else if (key == KeyIncrement) {
          m_row = 2;
          m_mode = ArrowMode;
        } else if (m_column == 0 && m_row == 2) {
          m_mode = ArrowMode;
        } else {
          move(m_column == 0 ? 1 : 0, m_row);
        }
      } else if (item) {
        if (m_column == 1)
          move(0, m_row);
        else if (m_row != 2)
          move(1, m_row);
      }
      break;
    case KeyNext:
      if (item) move(m_column, m_row == 2 ? 0 : m_row + 1);
      break;
    case KeyPrev:
      if (item) move(m_column, m_row == 0 ? 2 : m_row - 1);
      break;
    case KeyClick:
      if (first && m_mode == ArrowMode) {
        m_column = 0;
        m_row = 0;
        m_mode = ItemMode;
        m_page = ChooserPage2;
      } else {
        choose();
      }
      break;
    case KeyBack:
      // Leaves without setting m_chosen, so the next drawMain switches no tile.
      if (first) {
        m_column = 0;
        m_row = 0;
        m_mode = ItemMode;
        m_page = MainPage;
      } else {
        m_page = ChooserPage1;
      }
      break;
    default:
      break;
  }
}

// The key is routed by page; the start and closed pages ignore it, as does the menu page while no
// menu has been built.
void CFPMenuScope::incrementItem() {
  if (m_page == MainPage) mainKey(KeyIncrement);
  else if (m_page == MenuPage && m_menu) m_menu->incrementItem();
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyIncrement);
}

void CFPMenuScope::decrementItem() {
  if (m_page == MainPage) mainKey(KeyDecrement);
  else if (m_page == MenuPage && m_menu) m_menu->decrementItem();
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyDecrement);
}

void CFPMenuScope::nextItem() {
  if (m_page == MainPage) mainKey(KeyNext);
  else if (m_page == MenuPage && m_menu) m_menu->nextItem();
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyNext);
}

void CFPMenuScope::prevItem() {
  if (m_page == MainPage) mainKey(KeyPrev);
  else if (m_page == MenuPage && m_menu) m_menu->prevItem();
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyPrev);
}

// The settings menu has no use for a click, so on the menu page the key does nothing.
void CFPMenuScope::clickItem() {
  if (m_page == MainPage) mainKey(KeyClick);
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyClick);
}

// Going back from the menu keeps column and row, so the main page shows the selector on the tile
// whose menu was open.
void CFPMenuScope::previousMenu() {
  if (m_page == MainPage) mainKey(KeyBack);
  else if (m_page == MenuPage && m_mode == ItemMode) m_page = MainPage;
  else if (m_page == ChooserPage1 || m_page == ChooserPage2) chooserKey(KeyBack);
}

// ---- Settings menus

CFPMenuItemArray* CFPMenuScope::newMenu(const char* title) {
  // The old menu is destroyed before the new one is built; assigning alone would reverse that
  // order. m_menu keeps ownership, and the returned pointer is good until the next call. The
  // selector's column and row tie the menu to its tile.
  m_menu.reset();
  m_menu = std::make_unique<CFPMenuItemArray>(title, m_column, m_row);
  return m_menu.get();
}

bool CFPMenuScope::buildMenuFor(const std::string& name) {
  for (const TileMenu& t : kTileMenus) {
    if (name != t.name) continue;
    (this->*t.build)();
    return true;
  }
  return false;
}

void CFPMenuScope::addPictureScope() {
  CFPMenuItemArray* m = newMenu("pict ");
  m->addMenuItem(boolRow(101, "Action    "));
  m->addMenuItem(boolRow(104, "Graphic   "));
  m->addMenuItem(boolRow(103, "Pict Frame"));
  m->addMenuItem(boolRow(105, "Active Rgn"));
  m->addMenuItem(boolRow(102, "Title Safe"));
}

// An id means the same setting label wherever it recurs: 201 is the graticule, 3 the intensity and
// 5 the brightness in the other menus too. Keep id and label paired when copying rows.
void CFPMenuScope::addVectorScope() {
  CFPMenuItemArray* m = newMenu("vect ");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(boolRow(203, "100% Marks"));
  m->addMenuItem(boolRow(204, "75% Marks "));
  m->addMenuItem(boolRow(205, "AngleMarkr"));
  m->addMenuItem(boolRow(206, "Skin Tone "));
  m->addMenuItem(boolRow(505, "Color     "));
  m->addMenuItem(intRow(3, "Intensity "));
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addWaveformScope() {
  CFPMenuItemArray* m = newMenu("wave ");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(boolRow(302, "Show Prade"));
  m->addMenuItem(boolRow(305, "Only Luma "));
  m->addMenuItem(boolRow(303, "Scp White "));
  // In the order of the scale values: 0 digital, 1 IRE, 2 mV.
  m->addMenuItem(listRow(301, "Scale Type", {"DIGITAL", "    IRE", "     MV"}));
  m->addMenuItem(intRow(3, "Intensity "));
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addWaveformRGBScope() {
  CFPMenuItemArray* m = newMenu("wrgb ");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(boolRow(302, "Show Prade"));
  m->addMenuItem(boolRow(7, "Full Scale"));
  m->addMenuItem(boolRow(303, "Scp White "));
  m->addMenuItem(intRow(3, "Intensity "));
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addHistogramScope() {
  CFPMenuItemArray* m = newMenu("histo");
  m->addMenuItem(boolRow(201, "Graticule "));
  // The histogram's own type setting; the waveform scale would set stray option bits.
  m->addMenuItem(listRow(501, "Scale Type", {"  YCbCr", "    RGB", "    HSV", "   Luma", "H/S Scp"}));
}

void CFPMenuScope::addChromaticityScope() {
  CFPMenuItemArray* m = newMenu("gamut");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(boolRow(601, "Trngl 601 "));
  m->addMenuItem(boolRow(602, "Trngl 709 "));
  m->addMenuItem(boolRow(603, "Trngl 2020"));
  m->addMenuItem(boolRow(604, "Trngl P3  "));
  m->addMenuItem(boolRow(605, "Invert    "));
  m->addMenuItem(boolRow(606, "Black     "));
}

void CFPMenuScope::addStatusScope() {
  CFPMenuItemArray* m = newMenu("stat ");
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addAudioVectorScope() {
  CFPMenuItemArray* m = newMenu("avect");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(listRow(1001, "AVVec Type", {"LsaJsxy", "Lsajous", "  Polar"}));
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addAudioPhaseScope() {
  CFPMenuItemArray* m = newMenu("aphas");
  m->addMenuItem(boolRow(201, "Graticule "));
}

void CFPMenuScope::addAudioHistogramScope() {
  CFPMenuItemArray* m = newMenu("ahist");
  m->addMenuItem(boolRow(201, "Graticule "));
  // Two separate lists with their own ids: 1002 for the amplitude, 1003 for the scale.
  m->addMenuItem(listRow(1002, "AHist Log ", {"Amp Lin", "Amp Log"}));
  m->addMenuItem(listRow(1003, "AHist Scle", {"Scl Lin", "Scl Sqr", "Scl Cbr", "Scl Log", "SclRlog"}));
  m->addMenuItem(intRow(5, "Brightness"));
}

void CFPMenuScope::addAudioWaveScope() {
  CFPMenuItemArray* m = newMenu("awave");
  m->addMenuItem(boolRow(201, "Graticule "));
  m->addMenuItem(intRow(5, "Brightness"));
}
