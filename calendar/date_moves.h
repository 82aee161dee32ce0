// The date movements of the main loop's keys.
#pragma once

#include "calendar/dates.h"

namespace mv::cal {

// The date a movement key leads to from d (Home needs today). Keys that move nothing give d.
// PgUp / PgDn: month -+ 1, day lowered to the new month's length; Tab / Shift+Tab: year +- 1,
// day lowered likewise; Ctrl+Home: 1 January, Ctrl+End: 31 December of d's year; Left /
// Right: day -+ 1, Up / Down: day -+ 7; crossing a month boundary with these four lands on the
// 1st of the new month in both directions.
Date move_date(const Date& d, int key, const Date& today);

// True when key is one of the movement keys above (Home included).
bool is_movement_key(int key);

// Whether the movement from `from` to `to` needs a full redraw (the month changed, or the key
// always redraws) or only moving the highlight.
bool needs_full_redraw(int key, const Date& from, const Date& to);

}  // namespace mv::cal
