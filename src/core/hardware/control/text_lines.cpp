#include "core/hardware/control/text_lines.h"

#include <algorithm>
#include <utility>

#include "core/errors/error.h"

namespace gq::control {

using runestring::RuneString;

TextLines::TextLines(const std::vector<RuneString>& lines) {
  for (std::size_t at = 0; at < lines.size(); at += kChunkMax) {
    const auto end = std::min(lines.size(), at + kChunkMax);
    chunks_.push_back(
        std::make_shared<const Chunk>(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                      lines.begin() + static_cast<std::ptrdiff_t>(end)));
    starts_.push_back(at);
  }
  count_ = lines.size();
}

std::pair<std::size_t, std::size_t> TextLines::Locate(std::size_t i) const {
  if (i >= count_) throw Abort("line index out of range");
  auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
  const auto chunk = static_cast<std::size_t>(it - starts_.begin()) - 1;
  return {chunk, i - starts_[chunk]};
}

const RuneString& TextLines::operator[](std::size_t i) const {
  auto [chunk, at] = Locate(i);
  return (*chunks_[chunk])[at];
}

TextLines::Chunk& TextLines::Own(std::size_t chunk) {
  // Another document (a snapshot) may share the chunk: change a copy.
  auto copy = std::make_shared<Chunk>(*chunks_[chunk]);
  Chunk& ref = *copy;
  chunks_[chunk] = std::move(copy);
  return ref;
}

void TextLines::Restart(std::size_t from) {
  starts_.resize(chunks_.size());
  std::size_t at = from == 0 ? 0 : starts_[from - 1] + chunks_[from - 1]->size();
  for (std::size_t c = from; c < chunks_.size(); ++c) {
    starts_[c] = at;
    at += chunks_[c]->size();
  }
}

void TextLines::Set(std::size_t i, RuneString line) {
  auto [chunk, at] = Locate(i);
  Own(chunk)[at] = std::move(line);
}

void TextLines::Insert(std::size_t i, RuneString line) {
  if (i > count_) throw Abort("line index out of range");
  if (chunks_.empty()) {
    chunks_.push_back(std::make_shared<const Chunk>(Chunk{std::move(line)}));
    starts_.push_back(0);
    count_ = 1;
    return;
  }
  std::size_t chunk = 0;
  std::size_t at = 0;
  if (i == count_) {
    chunk = chunks_.size() - 1;
    at = chunks_[chunk]->size();
  } else {
    std::tie(chunk, at) = Locate(i);
  }
  Chunk& lines = Own(chunk);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  if (lines.size() > kChunkMax) {
    const auto half = lines.size() / 2;
    auto tail = std::make_shared<const Chunk>(lines.begin() + static_cast<std::ptrdiff_t>(half),
                                              lines.end());
    lines.resize(half);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk + 1), std::move(tail));
  }
  ++count_;
  Restart(chunk);
}

void TextLines::Erase(std::size_t i) {
  auto [chunk, at] = Locate(i);
  if (chunks_[chunk]->size() == 1) {
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
  } else {
    Chunk& lines = Own(chunk);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
  }
  --count_;
  Restart(std::min(chunk, chunks_.size()));
}

void TextLines::clear() {
  chunks_.clear();
  starts_.clear();
  count_ = 0;
}

std::vector<RuneString> TextLines::ToVector() const {
  std::vector<RuneString> out;
  out.reserve(count_);
  for (const auto& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
  return out;
}

}  // namespace gq::control
