#include "console/internal/screenmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Source = ScreenModel::Source;

// What one piece of bytes leaves: a cell, and where the cursor stands.
struct Case {
  std::string bytes;
  Source source;
  int col;  // the cell looked at
  int row;
  Cell cell;
  int cursor_col;
  int cursor_row;
};

constexpr Pen kPlain{};
constexpr Pen kYellowOnBlue{Colour::Yellow, Colour::Blue, true};

TEST(ScreenModel, BytesDrawCellsAndMoveTheCursor) {
  const Case cases[] = {
      {"ab", Source::Design, 2, 1, {U'b', kPlain}, 3, 1},
      {"\x1b[5;39H\x1b[1;33;44mM", Source::Design, 39, 5, {U'M', kYellowOnBlue}, 40, 5},
      {"\x1b[0;0Hx", Source::Design, 1, 1, {U'x', kPlain}, 2, 1},        // 0 counts as 1
      {"\x1b[99;200H", Source::Design, 1, 1, {U' ', kPlain}, 80, 25},    // clamped to the screen
      {"\x1b[1;79Habc", Source::Design, 1, 2, {U'c', kPlain}, 2, 2},     // wraps after column 80
      {"\x1b[1;79Hab", Source::Design, 80, 1, {U'b', kPlain}, 80, 1},    // the wrap waits
      {"\x1b[25;1H\r\n", Source::Design, 1, 25, {U' ', kPlain}, 1, 25},  // no row past the last
      {"ab\bc", Source::Design, 2, 1, {U'c', kPlain}, 3, 1},
      {"\x1b[1;33;44m\x1b[2J", Source::Design, 80, 25, {U' ', kYellowOnBlue}, 1, 1},
      {"\x1b[1;31;47m\x1b[0mq", Source::Design, 1, 1, {U'q', kPlain}, 2, 1},
      {"\x1b[5Ax", Source::Design, 1, 1, {U'x', kPlain}, 2, 1},  // unknown: no effect
      {"\x81\xC9", Source::Design, 2, 1, {U'╔', kPlain}, 3, 1},  // code page 850
      {"\x1b[2J", Source::Text, 1, 1, {U'←', kPlain}, 5, 1},     // text obeys nothing
      {"\x01", Source::Text, 1, 1, {U'☺', kPlain}, 2, 1},
  };
  for (const Case& c : cases) {
    ScreenModel model;
    model.feed(c.bytes, c.source);
    EXPECT_EQ(model.at(c.col, c.row), c.cell) << testing::PrintToString(c.bytes);
    EXPECT_EQ(model.cursor_col(), c.cursor_col) << testing::PrintToString(c.bytes);
    EXPECT_EQ(model.cursor_row(), c.cursor_row) << testing::PrintToString(c.bytes);
  }
}

// A piece as the writer reads it: its kind, where it leaves or starts the cursor, its bytes.
std::string described(const ScreenModel::Piece& piece) {
  using Kind = ScreenModel::Piece::Kind;
  auto at = [&] { return std::to_string(piece.col) + "," + std::to_string(piece.row); };
  switch (piece.kind) {
    case Kind::Characters:
      return (piece.wrapped ? "txt wrapped@" : "txt @") + at() + " " + std::string(piece.bytes);
    case Kind::Move: return "mov @" + at() + " " + std::string(piece.bytes);
    case Kind::Colour:
      return std::string("clr ") + (piece.pen.bright ? "bold " : "") +
             std::to_string(static_cast<int>(piece.pen.fg)) + " " + std::string(piece.bytes);
    case Kind::Control: return "ctl " + std::string(piece.bytes);
  }
  return "?";
}

// Each piece as it is told, described.
struct Described final : ScreenModel::PieceSink {
  std::vector<std::string> pieces;
  void take(const ScreenModel::Piece& piece) override { pieces.push_back(described(piece)); }
};

TEST(ScreenModel, NamesEachPieceOnceInOrder) {
  struct Case {
    std::string bytes;
    Source source;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"ab\x1b[1;33;44m\r\x1b(\x81\x1b[2J\x1b[5",
       Source::Design,
       {"txt @1,1 ab", "clr bold 33 \x1b[1;33;44m", "mov @1,1 \r", "ctl \x1b", "txt @1,1 (\x81",
        "ctl \x1b[2J", "ctl \x1b[5"}},
      {"\x1b[0m\x1b[3;4Hx\n\b\x07",
       Source::Design,
       {"clr 39 \x1b[0m", "mov @4,3 \x1b[3;4H", "txt @4,3 x", "mov @1,4 \n", "mov @1,4 \b",
        "ctl \x07"}},
      // A run is cut where it wraps, also when the wrap waits from an earlier piece.
      {"\x1b[1;79Habcd\x1b[2;80Hx\x1b[1my",
       Source::Design,
       {"mov @79,1 \x1b[1;79H", "txt @79,1 ab", "txt wrapped@1,2 cd", "mov @80,2 \x1b[2;80H",
        "txt @80,2 x", "clr bold 39 \x1b[1m", "txt wrapped@1,3 y"}},
      {"a\x1b[2J\x01", Source::Text, {"txt @1,1 a\x1b[2J\x01"}},
      {"", Source::Design, {}},
  };
  for (const Case& c : cases) {
    ScreenModel model;
    Described seen;
    model.feed(c.bytes, c.source, &seen);
    EXPECT_EQ(seen.pieces, c.pieces) << testing::PrintToString(c.bytes);
  }
}

// A run fed whole takes the row at once; fed a byte at a time, every character goes through the
// cursor's own steps. Both must leave the same screen, wherever runs start, wrap and end.
TEST(ScreenModel, ARunFedWholeDrawsAsItsCharactersOneByOne) {
  const std::vector<std::string> tokens = {
      "abc",          "0123456789012345678901234567890123456789",
      "\xc9\xcd\xbb", "x",
      "\r",           "\n",
      "\b",           "\x1b[1;33;44m",
      "\x1b[0m",      "\x1b[3;78H",
      "\x1b[25;75H",  "\x1b[2J"};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16) & 0x7FFFU;
  };
  for (int round = 0; round < 200; ++round) {
    for (Source source : {Source::Design, Source::Text}) {
      ScreenModel whole;
      ScreenModel piecewise;
      std::string bytes;
      for (int t = 0; t < 40; ++t) {
        const std::string& token = tokens[next() % tokens.size()];
        bool sequence = token[0] == '\x1b';
        if (sequence && source == Source::Text) {
          continue;  // text from outside obeys no sequence
        }
        bytes += token;
        if (sequence) {
          piecewise.feed(token, source);
        } else {
          for (char c : token) {
            piecewise.feed(std::string_view(&c, 1), source);
          }
        }
      }
      whole.feed(bytes, source);
      for (int row = 1; row <= ScreenModel::kRows; ++row) {
        for (int col = 1; col <= ScreenModel::kColumns; ++col) {
          ASSERT_EQ(whole.at(col, row), piecewise.at(col, row))
              << col << "," << row << " " << bytes;
        }
      }
      ASSERT_EQ(whole.cursor_col(), piecewise.cursor_col()) << bytes;
      ASSERT_EQ(whole.cursor_row(), piecewise.cursor_row()) << bytes;
    }
  }
}

}  // namespace
