// Tavrun: runs the channel engine without a user interface on channel 0 until the key
// "Q", an interrupt or a hang-up; the quit signal ends it at once.
//
// Signal handlers only set flags; the key loop does the work (quitting the engine,
// restoring the terminal), so nothing unsafe runs inside a handler.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "qel.h"
#include "sysutil.h"

static volatile sig_atomic_t fKeepLooping = 0;
static volatile sig_atomic_t s_quitSignal = 0;

static struct termios term;
static struct termios termold;
static unsigned char initialized = 0;

static SCREEN* s_screen = nullptr;

static void handler(int) {
  fKeepLooping = 1;
}

static void quitproc(int) {
  s_quitSignal = 1;
}

// Single key presses without echo: ncurses on the terminal when it has one, plain
// non-canonical reads of standard input otherwise.
static void openKeyboard() {
  if (!isatty(STDIN_FILENO)) return;
  filter();  // keep the screen: the runner prints lines, it draws nothing
  s_screen = newterm(nullptr, stdout, stdin);
  if (!s_screen) return;
  set_term(s_screen);
  cbreak();
  noecho();
  nodelay(stdscr, TRUE);
}

static int readKey() {
  if (s_screen) return wgetch(stdscr);
  pollfd p{STDIN_FILENO, POLLIN, 0};
  unsigned char c;
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && read(STDIN_FILENO, &c, 1) == 1) return c;
  return ERR;
}

static void restoreTerminal() {
  if (s_screen) {
    endwin();
    delscreen(s_screen);
    s_screen = nullptr;
  }
  if (initialized) tcsetattr(STDIN_FILENO, TCSANOW, &termold);
}

// The quit signal skips the end of the loop.
[[noreturn]] static void quitNow() {
  qelQuit();
  restoreTerminal();
  fflush(stdout);
  exit(0);
}

int main() {
  printf("\nTavrun Version: %d.%d.%d.%d\n", 7, 0, 0, 674);
  fflush(stdout);
  ErrOut("\nTavrun Version: %d.%d.%d.%d\n", 7, 0, 0, 674);

  if (!initialized && tcgetattr(STDIN_FILENO, &term) == 0) {
    termold = term;
    term.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &term);
    initialized = 1;
  }

  signal(SIGINT, handler);
  signal(SIGHUP, handler);
  signal(SIGQUIT, quitproc);

  qelInit();
  qelStart();
  qelChannelToHandle(0);
  qelOpen(0);

  char home[4096];
  if (ymOSGetHomeDir(home, sizeof home) == 0) ymOSChangeDir(home);

  openKeyboard();
  while (!fKeepLooping) {
    if (s_quitSignal) quitNow();
    int key = readKey();
    if (key != ERR) {
      if (key == 'Q') {
        printf("'Q' pressed, exiting.\n\r");
        fflush(stdout);
        fKeepLooping = 1;
        break;
      }
      printf("%c\n\r", key);
      fflush(stdout);
    }
    usleep(100000);  // a signal cuts it short
  }
  if (s_quitSignal) quitNow();

  signal(SIGINT, SIG_DFL);
  qelQuit();
  restoreTerminal();
  return 0;
}
