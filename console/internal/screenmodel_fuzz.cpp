// Fuzz target: any bytes fed to the screen model, as the design's own bytes or as text from
// outside. Every byte must be accounted for by exactly one piece, in order, and the cursor must
// stay on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/internal/screenmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ScreenModel::Source source : {ScreenModel::Source::Design, ScreenModel::Source::Text}) {
    ScreenModel model;
    std::vector<ScreenModel::Piece> pieces;
    model.feed(bytes, source, &pieces);
    std::size_t at = 0;
    for (const ScreenModel::Piece& piece : pieces) {
      if (piece.bytes.data() != bytes.data() + at || piece.bytes.empty() ||
          (piece.kind != ScreenModel::Piece::Kind::Characters &&
           source == ScreenModel::Source::Text)) {
        std::abort();
      }
      at += piece.bytes.size();
    }
    if (at != size || model.cursor_col() < 1 || model.cursor_col() > ScreenModel::kColumns ||
        model.cursor_row() < 1 || model.cursor_row() > ScreenModel::kRows) {
      std::abort();
    }
  }
  return 0;
}
