/*
 * Keeps one graph per section name and moves data between those graphs, OGDL text and typed
 * values. The readers and writers reach their graph through Section, which adds a missing one,
 * while a load parses text and swaps the whole graph in. Vectors, colours and palettes are broken
 * down into indexed or named keys and passed to the plain number calls, so the path strings built
 * here fix how they are stored. String lists work on the nodes directly, because their entries are
 * node names.
 */
#include "presentation/presentation.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/settings/switches.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "encoding/ogdl/text.h"
#include "log/log.h"

namespace gq::presentation {

Presentation::Presentation(std::shared_ptr<Stage> stage) : stage_(std::move(stage)) {}

// The reference points into the map and stays valid while other sections are added; erasing the
// entry would end it.
ogdl::Graph& Presentation::Section(const std::string& name) {
  auto it = G.find(name);
  if (it == G.end()) it = G.emplace(name, ogdl::NewGraph("init")).first;
  return it->second;
}

Status Presentation::LoadString(const std::string& section, std::string_view text) {
  // Parsed into a local first, so the stored graph is touched only once the text has proved
  // readable.
  auto graph = ogdl::Parse(text);
  if (!graph) return std::unexpected(graph.error());
  G.insert_or_assign(section, std::move(*graph));
  return {};
}

Status Presentation::LoadBytes(const std::string& section, std::string_view bytes) {
  auto status = LoadString(section, bytes);
  if (status && section == "boot" && settings::Verbose.load()) {
    // The log shows the graph formatted again, not the incoming bytes, so it tells what the parser
    // understood.
    const std::string text = GetBytes(section);
    log::Printf("Loading: \n%s\n\n", text.c_str());
  }
  return status;
}

std::string Presentation::GetBytes(const std::string& section) {
  return ogdl::Format(Section(section));
}

// Not const, like the other reads: asking for an unknown section adds it to G, and the error then
// comes from looking up the path in the new graph.
Result<int64_t> Presentation::ReadInt(const std::string& section, const std::string& path) {
  return Section(section).ReadInt(path);
}

Result<double> Presentation::ReadFloat(const std::string& section, const std::string& path) {
  return Section(section).ReadFloat(path);
}

Result<std::string> Presentation::ReadString(const std::string& section, const std::string& path) {
  return Section(section).ReadString(path);
}

// Writes fail only for a malformed path, which callers here never form.
void Presentation::WriteInt(const std::string& section, const std::string& path, int64_t value) {
  (void)Section(section).WriteInt(path, value);
}

void Presentation::WriteFloat(const std::string& section, const std::string& path, double value) {
  (void)Section(section).WriteFloat(path, value);
}

void Presentation::WriteString(const std::string& section, const std::string& path,
                               const std::string& value) {
  (void)Section(section).WriteString(path, value);
}

std::pair<Vec3, Status> Presentation::ReadVec3(const std::string& section,
                                               const std::string& path) {
  Vec3 v{};
  Status last;
  for (size_t i = 0; i < v.size(); ++i) {
    auto value = ReadFloat(section, fmt::format("{}[{}]", path, i));
    if (value) {
      v[i] = *value;
      // Success clears an earlier error, so after the loop the component at index 2 alone decides:
      // x, y, 3 gives {0, 0, 3} and no error.
      last = {};
    } else {
      last = std::unexpected(value.error());
    }
  }
  return {v, last};
}

void Presentation::WriteVec3(const std::string& section, const std::string& path,
                             const Vec3& value) {
  for (size_t i = 0; i < value.size(); ++i) {
    WriteFloat(section, fmt::format("{}[{}]", path, i), value[i]);
  }
}

Status Presentation::ReadVideoColor(const std::string& section, const std::string& path,
                                    types::VideoColor& color) {
  // The array order is the stored order: rgba[0] is red and rgba[3] is alpha.
  types::ColorChannel<uint8_t>* rgba[] = {&color.Red, &color.Green, &color.Blue, &color.Alpha};
  for (size_t i = 0; i < 4; ++i) {
    // The cast keeps the low eight bits, so a stored 300 becomes 44.
    if (auto v = ReadInt(section, fmt::format("{}.rgba[{}]", path, i)))
      *rgba[i] = static_cast<uint8_t>(*v);
  }
  if (auto v = ReadInt(section, path + ".offset")) color.Offset = static_cast<int8_t>(*v);
  // Depth is read last, so the channels and the offset are already in color when a missing depth
  // is returned as the error.
  auto depth = ReadInt(section, path + ".depth");
  if (!depth) return std::unexpected(depth.error());
  color.Depth = static_cast<uint8_t>(*depth);
  return {};
}

void Presentation::WriteVideoColor(const std::string& section, const std::string& path,
                                   const types::VideoColor& color) {
  const int64_t rgba[] = {color.Red, color.Green, color.Blue, color.Alpha};
  for (size_t i = 0; i < 4; ++i) WriteInt(section, fmt::format("{}.rgba[{}]", path, i), rgba[i]);
  WriteInt(section, path + ".offset", color.Offset);
  WriteInt(section, path + ".depth", color.Depth);
}

// A palette longer than the stored size is not shortened: entries from n on keep their colours. A
// negative size counts as 0 and succeeds.
Status Presentation::ReadVideoPalette(const std::string& section, const std::string& path,
                                      types::VideoPalette& palette) {
  auto size = ReadInt(section, path + ".size");
  if (!size) return std::unexpected(size.error());
  // A stored size is a small count; a damaged one must not make millions of entries.
  const int n = static_cast<int>(std::clamp<int64_t>(*size, 0, 4096));
  while (palette.Size() < n) palette.Add(std::make_shared<types::VideoColor>());
  for (int i = 0; i < n; ++i) {
    // The status is dropped on purpose of the loop: a colour without a depth keeps its old one and
    // does not stop the colours after it.
    if (auto colour = palette.Get(i))
      (void)ReadVideoColor(section, fmt::format("{}.color{}", path, i), *colour);
  }
  return {};
}

void Presentation::WriteVideoPalette(const std::string& section, const std::string& path,
                                     const types::VideoPalette& palette) {
  const auto entries = palette.Entries();
  WriteInt(section, path + ".size", static_cast<int64_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // A null entry counts in the size but gets no keys, so the colours after it keep their index.
    if (entries[i]) WriteVideoColor(section, fmt::format("{}.color{}", path, i), *entries[i]);
  }
}

std::vector<std::string> Presentation::ReadStringlist(const std::string& section,
                                                      const std::string& path) {
  std::vector<std::string> list;
  const ogdl::Node* key = Section(section).Get(path);
  // A missing key and a key without entries both give an empty list.
  if (key == nullptr || key->Children.empty()) return list;
  // Written, the entries hang under an empty value; read back from text, that value is gone and
  // they hang under the key itself.
  const ogdl::Node* holder = key->Children.front().Name.empty() ? &key->Children.front() : key;
  for (const ogdl::Node& item : holder->Children) list.push_back(item.Name);
  return list;
}

void Presentation::WriteStringlist(const std::string& section, const std::string& path,
                                   const std::vector<std::string>& list) {
  auto key = Section(section).Create(path);
  if (!key) return;
  // The entries hang one level below the key, under a child with an empty name, which is the form
  // ReadStringlist looks for first.
  ogdl::Node& holder = (*key)->Children.empty() ? (*key)->Add("") : (*key)->Children.front();
  holder.Name.clear();
  holder.Children.clear();
  for (const std::string& item : list) holder.Add(item);
}

}  // namespace gq::presentation
