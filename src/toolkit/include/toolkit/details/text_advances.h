// The advances of a UTF-8 text in one font, summed once: any piece's width is a difference of
// two sums, so wrapping a long text measures it once instead of shaping every candidate line.
// Kerning between letters that keep their shape is left out: a fraction of a pixel per line.
#pragma once

#include <QFont>
#include <string_view>
#include <vector>

namespace sunmere::toolkit {

class TextAdvances {
 public:
  TextAdvances(std::string_view text, const QFont& font);
  // The width of the text's bytes [from, from + length), both at character boundaries.
  double width(size_t from, size_t length) const { return sumAt(from + length) - sumAt(from); }

 private:
  static constexpr size_t kBlockBytes = 256;
  // The advance of the text's first i bytes.
  double sumAt(size_t i) const { return blockSums_[i / kBlockBytes] + withinBlock_[i]; }
  void appendSum(double sum) {
    if (withinBlock_.size() % kBlockBytes == 0) blockSums_.push_back(sum);
    withinBlock_.push_back(static_cast<float>(sum - blockSums_.back()));
  }

  // A float within a block holds every sum of font advances (in 1/64 px) exactly and halves
  // the memory of a long text, whose first touch is much of the cost.
  std::vector<double> blockSums_;
  std::vector<float> withinBlock_;
};

}  // namespace sunmere::toolkit
