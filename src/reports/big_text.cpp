/*
 * Draws a word on the screen in block letters five rows high, building each screen row from the
 * matching slice of every letter's pattern.
 */
#include "reports/big_text.h"

#include <string>

#include "runtime/screen/screen.h"

namespace virivu::reports {

namespace {

// Each letter: five rows of four columns, '#' a block.
const char* glyph(char c) {
  // Capitals without a pattern, small letters and other characters come out blank but keep their
  // width.
  switch (c) {
    case 'A': return ".##.#..######..##..#";
    case 'C': return ".####...#...#....###";
    case 'D': return "###.#..##..##..####.";
    case 'E': return "#####...###.#...####";
    case 'I': return "####.##..##..##.####";
    case 'N': return "#..###.##.###..##..#";
    case 'O': return ".##.#..##..##..#.##.";
    case 'P': return "###.#..####.#...#...";
    case 'R': return "###.#..####.#.#.#..#";
    case 'S': return ".####....##....####.";
    case 'T': return "####.##..##..##..##.";
    case 'V': return "#..##..##..#.##..##.";
    case 'W': return "#..##..##..######..#";
    default: return "....................";
  }
}

}  // namespace

// Four columns and a gap for each letter, less the last gap: a word of three letters takes 14.
int bigTextWidth(std::string_view word) { return static_cast<int>(word.size()) * 5 - 1; }

void bigText(runtime::Session& s, int row, int col, std::string_view word) {
  for (int r = 0; r < 5; ++r) {
    std::string line;
    for (char c : word) {
      const char* g = glyph(c);
      // Row r of a letter starts at r * 4, so row 2 is characters 8 to 11.
      for (int k = 0; k < 4; ++k) line += g[r * 4 + k] == '#' ? '\xDB' : ' ';
      line += ' ';
    }
    s.screen().say(row + r, col, line);
  }
}

}  // namespace virivu::reports
