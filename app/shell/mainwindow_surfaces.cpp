// The main window's side of the control surfaces: the HTTP server binding behind its
// seam, the two hooks the server calls, the keyboard command map and what the surfaces
// drive in the window.
#include <QKeyEvent>

#include "guicall.h"
#include "httpbinding.h"
#include "httpcommands.h"
#include "mainwindow.h"
#include "orlivexwidgets.h"
#include "previewhook.h"
#include "previewshots.h"
#include "scopearea.h"
#include "scopeconfig.h"

namespace orlivex {

namespace {

// Links the HTTP server library and the keyboard to the main window. The binding class forwards
// each call to one orliv_http function, so its users need only the HttpBinding interface. The two
// free functions at the end load the global window pointer, answer -1 if it or their required
// argument is null, and otherwise call the member of the same name, which hands over to the
// surfaces code. Key events end in the key map.
class LibraryHttpBinding : public HttpBinding {
 public:
  int init() override { return orliv_httpInit(); }
  int setMediaCmdCallback(unsigned channel, QELHTTPD_MEDIACMD_HOOK hook) override {
    return orliv_httpSetMediaCmdCallback(channel, hook);
  }
  int setHTTPCallback(QELHTTPD_REQUEST_HOOK hook) override { return orliv_httpSetHTTPCallback(hook); }
  int start() override { return orliv_httpStart(); }
  int quit() override { return orliv_httpQuit(); }
};

}  // namespace

// Each call allocates a new binding, which the caller has to delete.
HttpBinding* createHttpBinding() { return new LibraryHttpBinding; }

}  // namespace orlivex

unsigned MainWindow::httpCallback(char* request, char*& body) {
  return static_cast<unsigned>(orlivex::surfaces::httpCommand(*this, request, &body));
}

unsigned MainWindow::mcmdhttpSetMode(void*, MEDIACMD* record) {
  return orlivex::surfaces::serveRecord(*this, record);
}

bool MainWindow::ymKeyCommand(QKeyEvent* event, QWidget* widget) {
  return ymKeyCommand(event->key(), event->modifiers(), widget);
}

// The answer is true whether or not the map knows the key, and the widget plays no part in the
// lookup.
bool MainWindow::ymKeyCommand(int key, Qt::KeyboardModifiers modifiers, QWidget*) {
  m_keyMap.command(*this, key, modifiers);
  return true;
}

orlivex::guicall::Outcome MainWindow::onGuiThread(const std::function<void()>& fn) {
  return orlivex::guicall::call(fn, orlivex::guicall::kRequestWaitMs);
}

bool MainWindow::hasScopeView() const { return g_pScopeView.load() != nullptr; }

void MainWindow::setLayoutCount(int count) {
  m_scopeConfig->setTileCount(count);
  emit updateDisplayCount();
}

uint32_t MainWindow::drawWord(int tile) const { return tile >= 0 && tile < 6 ? m_drawType[tile] : 0; }

// The leading :: is needed: without it the member would call itself without end.
int MainWindow::openDim() { return ::openDim() ? 1 : 0; }

void MainWindow::dimnessChanged() {
  updateDimness();
  update();
}

void MainWindow::cmdPressFreeze() {
  if (m_audioMeters) m_audioMeters->cmdPressFreeze();
}

int mcmdhttpSetMode(unsigned int, MEDIACMD* record) {
  // The pointer is loaded once, so the null check and the call use the same value.
  MainWindow* w = g_pMainWindow.load();
  if (!w || !record) return -1;
  return static_cast<int>(w->mcmdhttpSetMode(nullptr, record));
}

int httpCallback(char* request, char** body) {
  MainWindow* w = g_pMainWindow.load();
  if (!w || !body) return -1;
  return static_cast<int>(w->httpCallback(request, *body));
}
