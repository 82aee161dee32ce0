// Line blocks: marking, moving, copying and deleting them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "editor/paragraph.h"
#include "platform/device.h"

namespace mv::ed {

void edbell(EDITSTATE& s) {
  if (s.bell) {
    s.bell();
    return;
  }
  device().bell();
}

void edsetfirst(EDITSTATE& s, int line) {
  s.block_first = line;
  if (s.block_first > s.block_last) s.block_last = s.L;
}

void edsetlast(EDITSTATE& s, int line) {
  s.block_last = line;
  if (s.block_last < s.block_first || s.block_first == 0) s.block_first = 1;
}

void edmarkbegin(EDITSTATE& s) {
  edsetfirst(s, edline(s) + 1);
  edpaintall(s);
}

void edmarkend(EDITSTATE& s) {
  edsetlast(s, edline(s) + 1);
  edpaintall(s);
}

bool edhasblock(const EDITSTATE& s) {
  return s.block_first >= 1 && s.block_last >= s.block_first && s.block_last <= s.L;
}

void edblockput(EDITSTATE& s, bool move) {
  if (!edhasblock(s)) {
    edbell(s);
    return;
  }
  const int W = s.W;
  const int line = edline(s) + 1;
  if (line >= s.block_first && line <= s.block_last) {
    if (s.error) s.error(kBlockIntoItself);
    return;
  }
  const int n = s.block_last - s.block_first + 1;
  const int size = n * W;
  const int bstart = (s.block_first - 1) * W;
  const int bend = s.block_last * W;
  int h = edlinestart(s);
  if (move) {
    // The block's lines change places with the lines between them and the cursor line: one
    // rotation of that stretch, which never pushes anything out of the area.
    if (bstart < h) {
      h -= size;
    }
    if (h < 0 || h + size > s.end) {
      if (s.error) s.error(kEndOfBuffer);
      return;
    }
    if (bstart < edlinestart(s)) {
      std::rotate(s.area + bstart, s.area + bend, s.area + edlinestart(s));
    } else {
      std::rotate(s.area + h, s.area + bstart, s.area + bend);
    }
    ++s.buffer_moves;
  } else if (h + size <= s.end) {
    // The copy pushes the area's last n lines out: they must be blank.
    for (int l = s.L - n; l < s.L; ++l) {
      if (!edlineblank(s, l)) {
        if (s.error) s.error(kEndOfBuffer);
        return;
      }
    }
    std::vector<std::uint8_t> saved;
    try {
      saved.assign(s.area + bstart, s.area + bend);
    } catch (const std::bad_alloc&) {
      return;  // no scratch memory: nothing happens, the marks stay
    }
    edmove(s, h + size, h, s.end - h - size);
    std::memcpy(s.area + h, saved.data(), size);
  }  // else: the block does not fit below the cursor line; nothing is inserted
  s.block_first = 0;
  s.block_last = 0;
  edpaintall(s);
  edfixend(s);
}

void eddelblock(EDITSTATE& s) {
  if (!edhasblock(s)) {
    edbell(s);
    return;
  }
  const int from = (s.block_first - 1) * s.W;
  const int next = s.block_last * s.W;
  edmove(s, from, next, s.end - next);
  edblank(s, s.end - (next - from), next - from);
  s.block_first = 0;
  s.block_last = 0;
  edpaintall(s);
  edfixend(s);
}

}  // namespace mv::ed
