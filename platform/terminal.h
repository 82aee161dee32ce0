// The terminal device: shows the screen's cell array through ncursesw and decodes the
// terminal's input into BIOS key codes and mouse events.
//
// Each character cell is drawn with its code page 437 glyph as Unicode (outside a UTF-8 locale:
// line and block characters from the terminal's alternate set) and its attribute as a
// colour pair (16 foreground colours where the terminal has them, else 8 with bold for the
// bright ones; bit 7 blinks). A terminal without colours is video mode 7: a light grey
// background, or any background behind black letters, shows reversed; bright foregrounds bold. The
// 80x25 screen sits at the top left of a larger terminal, the rest blank; a smaller terminal shows
// a message instead until it is large enough again, and the screen reappears as it was (keys and
// clicks are dropped meanwhile, a break is not). A resize redraws.
//
// A screen update reaches the terminal in one write: what ncurses writes while it draws is
// gathered in memory (standard output points there meanwhile) and sent at once.
//
// Input is read from the terminal directly (not through the terminal description, so that
// every common variant of a key is known: key_decoder.h), with mouse reporting on (xterm
// button events, SGR coordinates). Waiting blocks in poll() on the terminal, the resize
// notification and the termination signals: it never spins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/key_decoder.h"

namespace mv {

class TerminalDevice : public Device {
 public:
  // Takes over the terminal on standard input and output. Returns null with *error set when
  // they are not a terminal, the terminal cannot be set up (TERM unknown) or cannot place the
  // cursor (TERM=dumb). setlocale() must have been called (wide glyphs need the user's locale).
  static std::unique_ptr<TerminalDevice> open(std::string* error);
  ~TerminalDevice() override;

  void present(const Screen& s) override;
  std::optional<InputEvent> wait_event(int timeout_ms) override;
  void suspend() override;
  void resume() override;
  bool scroll_lock() const override;
  void bell() override;

  // Puts the terminal back as it was found, from a signal handler: async-signal-safe.
  static void emergency_restore();

  // The message shown while the terminal is smaller than 80x25.
  static const char* too_small_message();

  // The writes made to the terminal so far (for tests: one screen update is one write).
  static std::uint64_t terminal_writes();

 private:
  TerminalDevice() = default;
  // While it lives, standard output writes into fd (a memory file); at its end what was
  // written goes to the terminal in one write. Nothing when fd is -1.
  class Gather {
   public:
    explicit Gather(int fd);
    ~Gather();
    Gather(const Gather&) = delete;
    Gather& operator=(const Gather&) = delete;

   private:
    int fd_;
  };
  void draw(const Screen& s);
  void handle_resize();
  void draw_too_small();
  bool big_enough() const;
  void set_mouse(bool on);
  KeyDecoder decoder_;
  bool active_ = false;
  bool force_ = true;        // redraw everything on the next present
  std::uint64_t shown_version_ = 0;
  int rows_ = 0;
  int cols_ = 0;
  int winch_pipe_[2] = {-1, -1};
  bool colours16_ = false;
  bool colour_ = false;
  bool utf8_ = true;          // the locale writes Unicode; else line characters go by ACS
  std::string cursor_style_;  // the terminal's Ss capability, or empty
  std::string cursor_reset_;  // its Se capability
  int shown_style_ = 0;       // the DECSCUSR style last set, 0 none
  int gather_fd_ = -1;        // the memory file a screen update is gathered in, -1 none
};

}  // namespace mv
