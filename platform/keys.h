// Key codes as the BIOS keyboard service returns them: scan code << 8 | character (Enter
// 1C0Dh, Esc 011Bh, F1 3B00h, Alt+X 2D00h). Keys without a character (function keys,
// cursor keys, Alt combinations) have character 0. The window kit's key reader also returns
// kMouseLeftRelease and kMouseRightRelease for released mouse buttons.
#pragma once

#include <cstdint>

namespace mv {

inline constexpr int kMouseLeftRelease = -2;
inline constexpr int kMouseRightRelease = -1;

inline constexpr int scan_code(int key) { return (key >> 8) & 0xFF; }
inline constexpr int char_code(int key) { return key & 0xFF; }
// The editor's one-number form of a key: the character when it is 01h..7Fh, scan + 128 for a
// key without a character, and kEditorHighChar + the character for a typed character of
// 80h..FFh (a national letter, a line character), so that none of these is taken for a key of
// the editor's table (a typed A0h is not Alt-D's 160).
inline constexpr int kEditorHighChar = 256;
inline constexpr int editor_code(int key) {
  const int ch = char_code(key);
  if (ch == 0) return scan_code(key) + 128;
  return ch < 0x80 ? ch : kEditorHighChar + ch;
}

// Scan codes of the letter keys (US layout), for "any X key" matches.
inline constexpr int kScanA = 0x1E, kScanB = 0x30, kScanC = 0x2E, kScanD = 0x20, kScanE = 0x12,
                     kScanF = 0x21, kScanG = 0x22, kScanH = 0x23, kScanI = 0x17, kScanJ = 0x24,
                     kScanK = 0x25, kScanL = 0x26, kScanM = 0x32, kScanN = 0x31, kScanO = 0x18,
                     kScanP = 0x19, kScanQ = 0x10, kScanR = 0x13, kScanS = 0x1F, kScanT = 0x14,
                     kScanU = 0x16, kScanV = 0x2F, kScanW = 0x11, kScanX = 0x2D, kScanY = 0x15,
                     kScanZ = 0x2C;

namespace key {
inline constexpr int Esc = 0x011B;
inline constexpr int Enter = 0x1C0D;
inline constexpr int CtrlEnter = 0x1C0A;
inline constexpr int Backspace = 0x0E08;
inline constexpr int CtrlBackspace = 0x0E7F;
inline constexpr int AltBackspace = 0x0E00;
inline constexpr int Tab = 0x0F09;
inline constexpr int ShiftTab = 0x0F00;
inline constexpr int Space = 0x3920;
inline constexpr int Slash = 0x352F;

inline constexpr int F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00,
                     F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400,
                     F11 = 0x8500, F12 = 0x8600;
inline constexpr int ShiftF1 = 0x5400;  // .. ShiftF10 = 0x5D00, ShiftF11 = 0x8700, ShiftF12 = 0x8800
inline constexpr int CtrlF1 = 0x5E00;   // .. CtrlF10 = 0x6700, CtrlF11 = 0x8900, CtrlF12 = 0x8A00
inline constexpr int AltF1 = 0x6800;    // .. AltF10 = 0x7100, AltF11 = 0x8B00, AltF12 = 0x8C00

inline constexpr int Home = 0x4700, Up = 0x4800, PgUp = 0x4900, Left = 0x4B00, Right = 0x4D00,
                     End = 0x4F00, Down = 0x5000, PgDn = 0x5100, Ins = 0x5200, Del = 0x5300;
inline constexpr int CtrlLeft = 0x7300, CtrlRight = 0x7400, CtrlEnd = 0x7500, CtrlPgDn = 0x7600,
                     CtrlHome = 0x7700, CtrlPgUp = 0x8400, CtrlUp = 0x8D00, CtrlDown = 0x9100,
                     CtrlIns = 0x9200, CtrlDel = 0x9300;
inline constexpr int AltHome = 0x9700, AltUp = 0x9800, AltPgUp = 0x9900, AltLeft = 0x9B00,
                     AltRight = 0x9D00, AltEnd = 0x9F00, AltDown = 0xA000, AltPgDn = 0xA100,
                     AltIns = 0xA200, AltDel = 0xA300;

// Alt + letter: scan code << 8.
inline constexpr int alt(int scan) { return scan << 8; }
inline constexpr int AltA = 0x1E00, AltC = 0x2E00, AltD = 0x2000, AltE = 0x1200, AltG = 0x2200,
                     AltH = 0x2300, AltI = 0x1700, AltL = 0x2600, AltO = 0x1800, AltP = 0x1900,
                     AltS = 0x1F00, AltV = 0x2F00, AltX = 0x2D00;
}  // namespace key

}  // namespace mv
