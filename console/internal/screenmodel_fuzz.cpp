// Fuzz target: any bytes fed to the screen model, as the design's own bytes or as text from
// outside. Every byte must be accounted for by exactly one piece, in order, and the cursor must
// stay on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/internal/screenmodel.h"

namespace {

// Checks each piece as it is told: it follows the one before, holds at least one byte, and
// text from outside gives characters only.
class Accounted final : public ScreenModel::PieceSink {
 public:
  Accounted(std::string_view bytes, ScreenModel::Source source) : bytes_(bytes), source_(source) {}
  void take(const ScreenModel::Piece& piece) override {
    if (piece.bytes.data() != bytes_.data() + at_ || piece.bytes.empty() ||
        (piece.kind != ScreenModel::Piece::Kind::Characters &&
         source_ == ScreenModel::Source::Text)) {
      std::abort();
    }
    at_ += piece.bytes.size();
  }
  std::size_t at() const { return at_; }

 private:
  std::string_view bytes_;
  ScreenModel::Source source_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ScreenModel::Source source : {ScreenModel::Source::Design, ScreenModel::Source::Text}) {
    ScreenModel model;
    Accounted pieces(bytes, source);
    model.feed(bytes, source, &pieces);
    if (pieces.at() != size || model.cursor_col() < 1 ||
        model.cursor_col() > ScreenModel::kColumns || model.cursor_row() < 1 ||
        model.cursor_row() > ScreenModel::kRows) {
      std::abort();
    }
  }
  return 0;
}
