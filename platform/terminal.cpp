#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <linux/kd.h>
#endif

#include <curses.h>

#include "platform/cp437.h"
#include "platform/signals.h"

namespace mv {

namespace {

// What emergency_restore() writes: mouse reporting off, attributes reset, cursor visible, the
// normal screen back. Filled in open(), read from signal handlers.
char g_restore_seq[512];
std::size_t g_restore_len = 0;
struct termios g_saved_termios;
bool g_have_termios = false;
TerminalDevice* g_instance = nullptr;
int g_winch_fd = -1;
// The terminal's own descriptor: a copy of standard output as it was at open. Everything the
// program writes itself goes there, also while standard output points at the screen update
// being gathered (present), and from the signal handlers.
int g_tty_fd = STDOUT_FILENO;

// The input modes while the program runs: mouse reports (SGR form), and the keypad in
// application mode, so that its + - * keys come apart from the main keyboard's (Grey + ...).
const char kMouseOn[] = "\x1b[?1000h\x1b[?1006h\x1b=";
const char kMouseOff[] = "\x1b>\x1b[?1006l\x1b[?1000l";

// tigetstr() answers null or (char*)-1 for a capability it cannot give, and both are skipped. A
// sequence that does not fit is left out whole, so the terminal never receives half of one.
void append_restore(const char* s) {
  if (!s || s == reinterpret_cast<const char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (g_restore_len + n >= sizeof g_restore_seq) return;
  std::memcpy(g_restore_seq + g_restore_len, s, n);
  g_restore_len += n;
}

// Only leaves a byte for wait_event(), since curses must not be called from a signal handler.
void on_winch(int) {
  if (g_winch_fd >= 0) {
    char b = 1;
    ssize_t r = write(g_winch_fd, &b, 1);
    (void)r;
  }
}

std::uint64_t g_terminal_writes = 0;

void write_all(const char* s, std::size_t n) {
  while (n > 0) {
    ++g_terminal_writes;
    ssize_t w = write(g_tty_fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Code page 437 colour numbers to curses colours (blue and red, cyan and brown swap).
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Outside a UTF-8 locale the glyphs cannot be written as Unicode: line and block characters
// go through the terminal's alternate character set (double lines as single ones), a few
// symbols likewise, plain ASCII as it is, anything else as '?'.
chtype narrow_glyph(std::uint8_t ch) {
  // The ACS_ values below are filled in when curses starts, so this function is only of use after
  // open().
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case 0x00: case 0xFF: return ' ';
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return ACS_PLUS;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x04: case 0x0D: case 0x0E: return ACS_DIAMOND;  // 0Dh: the note mark
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xE3: return ACS_PI;
    case 0x9C: return ACS_STERLING;
    default: return '?';
  }
}

// Whatever path calls exit() leaves the terminal as it was found.
void restore_at_exit() {
  // Harmless after an earlier suspend(), which has already cleared active_.
  if (g_instance) g_instance->suspend();
}

}  // namespace

std::uint64_t TerminalDevice::terminal_writes() { return g_terminal_writes; }

const char* TerminalDevice::too_small_message() {
  return "Morvanda needs a terminal of at least 80 columns and 25 rows.";
}

std::unique_ptr<TerminalDevice> TerminalDevice::open(std::string* error) {
  if (!isatty(STDOUT_FILENO) || !isatty(STDIN_FILENO)) {
    if (error) *error = "morvanda: standard input and output must be a terminal";
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) g_have_termios = true;
  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
    if (error) *error = "morvanda: cannot use this terminal (is TERM set?)";
    return nullptr;
  }
  // A terminal that cannot place the cursor (TERM=dumb) would draw every row on one line.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(scr);
    if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    const char* name = std::getenv("TERM");
    if (error)
      *error = std::string("morvanda: cannot use this terminal") +
               (name && *name ? std::string(" (") + name + ")" : std::string()) +
               ": it cannot place the cursor (is TERM set?)";
    return nullptr;
  }
  std::unique_ptr<TerminalDevice> d(new TerminalDevice);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);
  leaveok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    d->colour_ = true;
    d->colours16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int bgs = 8, fgs = d->colours16_ ? 16 : 8;
    for (int bg = 0; bg < bgs; ++bg)
      for (int fg = 0; fg < fgs; ++fg) {
        int n = fg + fgs * bg;
        if (n == 7) continue;  // pair 0: white on black
        short cf = static_cast<short>(kCursesColour[fg & 7] + ((fg & 8) ? 8 : 0));
        init_pair(static_cast<short>(n == 0 ? 7 : n), cf, kCursesColour[bg]);
      }
  }
  screen().set_video_mode(d->colour_ ? kVideoColour : kVideoMono);
  const char* codeset = nl_langinfo(CODESET);
  d->utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  const char* bs = tigetstr(const_cast<char*>("kbs"));
  d->decoder_.set_backspace_is_ctrl_h(bs && bs != reinterpret_cast<const char*>(-1) &&
                                      std::strcmp(bs, "\b") == 0);

  // The cursor's shape, where the terminal can set it (DECSCUSR through its Ss capability).
  const char* ss = tigetstr(const_cast<char*>("Ss"));
  const char* se = tigetstr(const_cast<char*>("Se"));
  if (ss && ss != reinterpret_cast<const char*>(-1)) d->cursor_style_ = ss;
  if (se && se != reinterpret_cast<const char*>(-1)) d->cursor_reset_ = se;

  g_restore_len = 0;
  append_restore(kMouseOff);
  append_restore(d->cursor_reset_.c_str());
  append_restore("\x1b[0m");
  append_restore(tigetstr(const_cast<char*>("cnorm")));
  append_restore(tigetstr(const_cast<char*>("rmcup")));
  append_restore("\r\n");

  if (pipe(d->winch_pipe_) == 0) {
    for (int fd : d->winch_pipe_) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_winch_fd = d->winch_pipe_[1];
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
  }
  // A screen update is gathered in memory and sent in one write (present).
  g_tty_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_tty_fd < 0) g_tty_fd = STDOUT_FILENO;
#ifdef MFD_CLOEXEC
  if (g_tty_fd != STDOUT_FILENO) d->gather_fd_ = memfd_create("morvanda-screen", MFD_CLOEXEC);
#endif
  d->active_ = true;
  g_instance = d.get();
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(restore_at_exit);
    at_exit = true;
  }
  d->set_mouse(true);
  d->handle_resize();
  return d;
}

TerminalDevice::~TerminalDevice() {
  suspend();
  if (g_instance == this) g_instance = nullptr;
  g_winch_fd = -1;
  if (gather_fd_ >= 0) close(gather_fd_);
  if (g_tty_fd != STDOUT_FILENO) {
    close(g_tty_fd);
    g_tty_fd = STDOUT_FILENO;
  }
  signal(SIGWINCH, SIG_DFL);
  for (int fd : winch_pipe_)
    if (fd >= 0) close(fd);
  g_restore_len = 0;
}

// Runs inside signal handlers, so it keeps to write() and tcsetattr() and leaves curses and the
// device's own state alone.
void TerminalDevice::emergency_restore() {
  if (g_restore_len == 0) return;
  write_all(g_restore_seq, g_restore_len);
  if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

void TerminalDevice::set_mouse(bool on) {
  if (on) {
    write_all(kMouseOn, sizeof kMouseOn - 1);
  } else {
    write_all(kMouseOff, sizeof kMouseOff - 1);
  }
}

bool TerminalDevice::big_enough() const {
  return rows_ >= kScreenRows && cols_ >= kScreenCols;
}

void TerminalDevice::handle_resize() {
  struct winsize ws {};
  if (ioctl(g_tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    resize_term(rows_, cols_);
  } else {
    rows_ = LINES;
    cols_ = COLS;
  }
  force_ = true;
}

void TerminalDevice::draw_too_small() {
  erase();
  attrset(A_NORMAL);
  const char* msg[3] = {too_small_message(), nullptr, nullptr};
  char now[80];
  std::snprintf(now, sizeof now, "This one has %d columns and %d rows.", cols_, rows_);
  msg[1] = now;
  msg[2] = "Please make it larger.";
  for (int i = 0; i < 3; ++i) {
    int len = static_cast<int>(std::strlen(msg[i]));
    // Three lines around the middle: with 20 rows they fall on rows 9, 10 and 11. A line wider
    // than the window starts at column 0 and is cut at the right edge.
    int row = rows_ / 2 - 1 + i;
    if (row < 0 || row >= rows_) continue;
    int col = cols_ > len ? (cols_ - len) / 2 : 0;
    mvaddnstr(row, col, msg[i], cols_ - col);
  }
  curs_set(0);
  refresh();
}

void TerminalDevice::present(const Screen& s) {
  if (!active_) return;
  if (!force_ && s.version() == shown_version_) return;
  // ncurses writes its update in many small pieces: they are gathered in memory, with standard
  // output pointing there while it draws, and reach the terminal in one write.
  Gather gather(gather_fd_);
  draw(s);
}

TerminalDevice::Gather::Gather(int fd) : fd_(fd) {
  if (fd_ < 0) return;
  std::fflush(stdout);
  if (lseek(fd_, 0, SEEK_SET) != 0 || ftruncate(fd_, 0) != 0 || dup2(fd_, STDOUT_FILENO) < 0)
    fd_ = -1;
}

TerminalDevice::Gather::~Gather() {
  if (fd_ < 0) return;
  std::fflush(stdout);
  dup2(g_tty_fd, STDOUT_FILENO);
  const off_t n = lseek(fd_, 0, SEEK_CUR);
  if (n <= 0) return;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  const ssize_t got = pread(fd_, bytes.data(), bytes.size(), 0);
  if (got > 0) write_all(bytes.data(), static_cast<std::size_t>(got));
}

void TerminalDevice::draw(const Screen& s) {
  if (!big_enough()) {
    if (force_) draw_too_small();
    force_ = false;
    shown_version_ = s.version();
    return;
  }
  if (force_) {
    clearok(curscr, TRUE);
    erase();
  }
  bool mono = s.video_mode() == kVideoMono || !colour_;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      Cell cell = s.at(r, c);
      int fg = cell.attr & 0x0F;
      int bg = (cell.attr >> 4) & 0x07;
      attr_t a = A_NORMAL;
      short pair = 0;
      if (cell.attr & 0x80) a |= A_BLINK;
      if (mono) {
        // Light backgrounds (grey, or any behind black letters) show reversed.
        if (bg == 7 || (bg != 0 && (fg & 7) == 0)) a |= A_REVERSE;
        if (fg & 8) a |= A_BOLD;
      } else {
        int fgs = colours16_ ? 16 : 8;
        int f = colours16_ ? fg : (fg & 7);
        if (!colours16_ && (fg & 8)) a |= A_BOLD;
        int n = f + fgs * bg;
        pair = static_cast<short>(n == 7 ? 0 : n == 0 ? 7 : n);
      }
      if (utf8_) {
        wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(r, c, &cc);
      } else {
        mvaddch(r, c, narrow_glyph(cell.ch) | a | COLOR_PAIR(pair));
      }
    }
  }
  if (s.cursor_visible()) {
    curs_set(s.cursor_shape() == kCursorUnderline ? 1 : 2);
  } else {
    curs_set(0);
  }
  move(s.cursor_row(), s.cursor_col());
  refresh();
  // A cursor whose first scan line is in the upper half of the cell is a block, else a line
  // (blinking, as on the PC: DECSCUSR 1 and 3).
  int style = ((s.cursor_shape() >> 8) & 0x1F) < 4 ? 1 : 3;
  if (!cursor_style_.empty() && style != shown_style_) {
    const char* seq = tiparm(cursor_style_.c_str(), style);
    if (seq) putp(seq);
    std::fflush(stdout);
    shown_style_ = style;
  }
  force_ = false;
  shown_version_ = s.version();
}

// Returns nothing when the time is up or poll() fails; a negative timeout waits without limit.
// Each pass first delivers what is already there and only then waits, so bytes fed at the bottom
// come out as events at the top.
std::optional<InputEvent> TerminalDevice::wait_event(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  for (;;) {
    if (int sig = 0; take_termination_request(&sig)) {
      InputEvent e;
      e.kind = InputEvent::brk;
      e.code = sig;
      return e;
    }
    while (decoder_.has_event()) {
      InputEvent e = decoder_.next_event();
      // While the message about the size shows, keys and clicks would act on a calendar the
      // user cannot see: only a break gets through.
      if (big_enough() || e.kind == InputEvent::brk) return e;
    }
    int left = -1;
    if (timeout_ms >= 0) {
      auto used = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
      // Counted from the start of the call, so resizes and incomplete sequences do not prolong it:
      // of 100 ms with 30 used, 70 are left.
      left = timeout_ms - static_cast<int>(used.count());
      if (left < 0) left = 0;
    }
    // A lone ESC (or a cut sequence) is complete when nothing follows within 25 ms.
    bool partial = decoder_.pending();
    int wait = left;
    // With 70 ms left an incomplete sequence waits 25 ms; with 10 ms left it waits 10.
    if (partial && (wait < 0 || wait > 25)) wait = 25;
    // The signal pipe needs no handling after poll(), because the top of the loop asks for the
    // request. poll() skips a negative descriptor, so a pipe that could not be made does no harm
    // here.
    struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                            {signal_wakeup_fd(), POLLIN, 0},
                            {winch_pipe_[0], POLLIN, 0}};
    int n = poll(fds, 3, wait);
    if (n < 0) {
      // A signal broke off the wait; going round again picks up a termination request.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) {
      if (partial) {
        // The silence settles it: the held bytes are released, and the next pass looks for the
        // events before it checks the time.
        decoder_.flush();
        continue;
      }
      if (left == 0 || wait == left) return std::nullopt;
      continue;
    }
    if (fds[2].revents & POLLIN) {
      char buf[64];
      // Empties the pipe, so several size changes in a row cause one redraw.
      while (read(winch_pipe_[0], buf, sizeof buf) > 0) {
      }
      handle_resize();
      present(screen());
    }
    // Hang-up and error also lead to read(), whose result tells whether the terminal is gone.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
      if (r > 0) {
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(r)));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: end as a hang-up does.
        InputEvent e;
        e.kind = InputEvent::brk;
        e.code = SIGHUP;
        return e;
      }
    }
  }
}

void TerminalDevice::suspend() {
  // Makes repeated calls harmless: the destructor and the exit routine may both come after an
  // explicit suspend().
  if (!active_) return;
  set_mouse(false);
  if (!cursor_reset_.empty()) putp(cursor_reset_.c_str());
  // Matches neither style, so present() sends the cursor's shape again after resume().
  shown_style_ = 0;
  curs_set(1);
  endwin();
  active_ = false;
}

void TerminalDevice::resume() {
  if (active_) return;
  reset_prog_mode();
  refresh();
  // Must be set before present(), which does nothing on an inactive device.
  active_ = true;
  set_mouse(true);
  // The window may have changed size in the meantime. This also forces the full repaint that is
  // needed after another program has written to the terminal.
  handle_resize();
  present(screen());
}

void TerminalDevice::bell() {
  if (!active_) return;
  beep();
}

bool TerminalDevice::scroll_lock() const {
#ifdef __linux__
  char leds = 0;
  // The request is answered by a Linux virtual console; where it fails, as in a terminal emulator,
  // Scroll Lock counts as off.
  if (ioctl(STDIN_FILENO, KDGETLED, &leds) == 0) return (leds & LED_SCR) != 0;
#endif
  return false;
}

}  // namespace mv
