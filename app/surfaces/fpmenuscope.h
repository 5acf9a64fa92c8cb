// The front panel's menu controller: the page the panel is on, the selector on it and
// the open settings menu. It draws the page into the 4 x 20 text the panel thread sends
// and carries out the six keys. It lives on the panel thread: tile switches reach the
// window as queued signals, reads of the window and count steps are handed to the GUI
// thread, and what is selected is read back from the markers "<" and ">" it drew on
// the pass before.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "fpmenuitems.h"
#include "scopewindow.h"

class CFPMenuScope : public QObject {
  Q_OBJECT
 public:
  enum Page { StartPage = 0, ClosedPage = 1, MainPage = 2, MenuPage = 3, ChooserPage1 = 4, ChooserPage2 = 5 };
  enum Mode { ItemMode = 0, ArrowMode = 2, CountMode = 3 };

  // Connects the signals to the window's slots of the same signatures when the window
  // is an object.
  explicit CFPMenuScope(orlivex::surfaces::ScopeWindow* window);
  ~CFPMenuScope() override;

  // Draws the current page into the 80 characters of text.
  void drawMenu(char* text);

  // The six keys.
  void incrementItem();
  void decrementItem();
  void nextItem();
  void prevItem();
  void clickItem();
  void previousMenu();

  // The text between the markers of the text (empty without a closing marker); turns a
  // chosen scope into a pending one.
  std::string scopeSelected(const char* text);
  // Stores the scope type of a chooser name for the quadrant and switches the tile.
  // Any other name changes nothing.
  void showScope(const std::string& name, unsigned column, unsigned row);
  void clearLCD(char* text);

  // Parts of drawMenu, and screens nothing shows.
  void drawMain(char* text);
  void drawScopeMenus(char* text);
  void drawSelector(char* text);
  void clearSelector(char* text);
  void drawSelectorMain(char* text);
  void drawSelectorScope(char* text);
  void changeScopes(char* text, const std::string& name, int tile);
  void drawInit(char* text);
  void drawQuit(char* text);

  // The eleven settings menus, for the selector's quadrant.
  void addPictureScope();
  void addVectorScope();
  void addWaveformScope();
  void addWaveformRGBScope();
  void addHistogramScope();
  void addChromaticityScope();
  void addStatusScope();
  void addAudioVectorScope();
  void addAudioPhaseScope();
  void addAudioHistogramScope();
  void addAudioWaveScope();

  int page() const { return m_page; }
  int column() const { return m_column; }
  int row() const { return m_row; }
  int mode() const { return m_mode; }
  int tileCount() const { return m_tileCount; }
  const CFPMenuItemArray* menu() const { return m_menu.get(); }

  // The four-letter name of a tile on the main page by its draw word; blanks for none.
  static std::string tileName(uint32_t drawWord);

 signals:
  void updateCount();
  void showPicture(int column, int row);
  void showVector(int column, int row);
  void showWave(int column, int row);
  void showWaveRGB(int column, int row);
  void showHistogram(int column, int row);
  void showGamut(int column, int row);
  void showS2Timing(int column, int row);
  void showSafe(int column, int row);
  void showStatus(int column, int row);
  void showAudVector(int column, int row);
  void showAudPhase(int column, int row);
  void showAudHisto(int column, int row);
  void showAudWave(int column, int row);

 private:
  CFPMenuItemArray* newMenu(const char* title);
  // Builds the menu of a four-letter tile name; false for a name without one.
  bool buildMenuFor(const std::string& tileName);
  void readWindow();
  void stepCount(bool up);
  void move(int column, int row);
  void mainKey(int key);
  void chooserKey(int key);
  void choose();

  std::unique_ptr<CFPMenuItemArray> m_menu;
  orlivex::surfaces::ScopeWindow* m_window;
  int m_tileCount = 0;
  int m_seenCount = 0;
  uint32_t m_drawWords[6] = {};
  int m_column = 0;
  int m_row = 0;
  int m_savedColumn = 0;
  int m_savedRow = 0;
  int m_mode = ItemMode;
  std::string m_mainSelection;
  std::string m_menuSelection;
  bool m_pending = false;
  bool m_chosen = false;
  int m_page = MainPage;
};
