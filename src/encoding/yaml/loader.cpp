#include "encoding/yaml/loader.h"

#include <yaml-cpp/yaml.h>
#include <yaml.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace gq::yaml {

namespace {

// Owns the parser and the event it last gave.
class EventReader {
 public:
  explicit EventReader(std::string_view text) : text_(text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
    }
  }
  ~EventReader() {
    Drop();
    if (ok_) yaml_parser_delete(&parser_);
  }
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // The next event, or nothing when the text is not valid YAML (see Error).
  const yaml_event_t* Next() {
    Drop();
    if (!ok_ || !yaml_parser_parse(&parser_, &event_)) return nullptr;
    held_ = true;
    return &event_;
  }

  std::string Error() const {
    if (!ok_) return "line 1, column 1: out of memory";
    yaml_mark_t mark = parser_.problem_mark;
    // Reader errors (bad encodings) give a byte offset instead of a mark.
    if (parser_.error == YAML_READER_ERROR) mark = MarkAt(parser_.problem_offset);
    const char* problem = parser_.problem ? parser_.problem : "out of memory";
    return At(mark, problem);
  }

  std::string At(const yaml_mark_t& mark, const char* problem) const {
    std::string out = "line ";
    out += std::to_string(mark.line + 1);
    out += ", column ";
    out += std::to_string(mark.column + 1);
    out += ": ";
    out += problem;
    return out;
  }

 private:
  void Drop() {
    if (held_) yaml_event_delete(&event_);
    held_ = false;
  }

  // The line and column (in characters) of a byte offset of the text.
  yaml_mark_t MarkAt(size_t offset) const {
    yaml_mark_t mark{};
    offset = std::min(offset, text_.size());
    for (size_t i = 0; i < offset; ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++mark.line;
        mark.column = 0;
      } else if ((c & 0xC0) != 0x80) {
        ++mark.column;
      }
    }
    mark.index = offset;
    return mark;
  }

  std::string_view text_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false;
  bool held_ = false;
};

std::string_view Text(const yaml_char_t* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool IsNullText(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// An open collection: a sequence, or a mapping with the key read before its value.
struct Open {
  YAML::Node Node;
  bool IsMap = false;
  std::optional<YAML::Node> Key;
};

// Builds the tree from the events of one document. YAML::Node's assignment rebinds the node it
// names, so nodes are only ever copied into place, never assigned over.
//
// Every node made by YAML::Node's constructor brings a node store of its own, which the parent
// then merges into the tree's store. Scalars, most of a tree, are made in the tree's store
// instead, as new items of a scratch sequence that is part of no tree (an index one past the end
// adds an item); each is given its value before the next is made, as that needs.
class Builder {
 public:
  // Places a complete node, or an opened collection's node, in its parent.
  void Place(const YAML::Node& node) {
    if (open_.empty()) {
      root_.emplace(node);
      return;
    }
    Open& top = open_.back();
    if (!top.IsMap) {
      top.Node.push_back(node);
    } else if (!top.Key) {
      top.Key.emplace(node);
    } else {
      top.Node.force_insert(*top.Key, node);
      top.Key.reset();
    }
  }

  void Anchor(const yaml_char_t* anchor, const YAML::Node& node) {
    if (!anchor) return;
    const std::string name(Text(anchor));
    // A later anchor of the same name hides the earlier one from later aliases.
    auto it = anchors_.find(name);
    if (it == anchors_.end()) {
      anchors_.emplace(name, anchored_.size());
    } else {
      it->second = anchored_.size();
    }
    anchored_.push_back(node);
  }

  const YAML::Node* Alias(const yaml_char_t* anchor) const {
    auto it = anchors_.find(std::string(Text(anchor)));
    return it == anchors_.end() ? nullptr : &anchored_[it->second];
  }

  void Scalar(const yaml_event_t& e) {
    const auto& s = e.data.scalar;
    const std::string_view value(reinterpret_cast<const char*>(s.value), s.length);
    const bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
    YAML::Node node = scratch_[scratch_.size()];
    if (plain && !s.tag && IsNullText(value)) {
      // Any change of style marks a new node defined, and a defined node of no kind is Null.
      node.SetStyle(YAML::EmitterStyle::Default);
    } else {
      node = std::string(value);
      node.SetTag(s.tag ? std::string(Text(s.tag)) : std::string(plain ? "?" : "!"));
    }
    Anchor(s.anchor, node);
    Place(node);
  }

  void Start(bool isMap, const yaml_char_t* anchor, const yaml_char_t* tag, bool flow) {
    YAML::Node node(isMap ? YAML::NodeType::Map : YAML::NodeType::Sequence);
    node.SetTag(tag ? std::string(Text(tag)) : std::string("?"));
    node.SetStyle(flow ? YAML::EmitterStyle::Flow : YAML::EmitterStyle::Block);
    // Anchored before its items, which may refer to it.
    Anchor(anchor, node);
    Place(node);
    open_.push_back(Open{node, isMap, std::nullopt});
  }

  void End() { open_.pop_back(); }

  YAML::Node Root() const { return root_ ? *root_ : YAML::Node(); }

 private:
  YAML::Node scratch_{YAML::NodeType::Sequence};
  std::vector<Open> open_;
  std::optional<YAML::Node> root_;
  std::unordered_map<std::string, size_t> anchors_;
  std::vector<YAML::Node> anchored_;
};

}  // namespace

Result<YAML::Node> Parse(std::string_view text) {
  EventReader reader(text);
  Builder builder;
  for (;;) {
    const yaml_event_t* e = reader.Next();
    if (!e) return Fail(reader.Error());
    switch (e->type) {
      case YAML_DOCUMENT_END_EVENT:
        return builder.Root();  // later documents are not read
      case YAML_STREAM_END_EVENT:
        return builder.Root();
      case YAML_SCALAR_EVENT:
        builder.Scalar(*e);
        break;
      case YAML_ALIAS_EVENT: {
        const YAML::Node* node = builder.Alias(e->data.alias.anchor);
        if (!node) return Fail(reader.At(e->start_mark, "found undefined alias"));
        builder.Place(*node);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
        builder.Start(false, e->data.sequence_start.anchor, e->data.sequence_start.tag,
                      e->data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
        break;
      case YAML_MAPPING_START_EVENT:
        builder.Start(true, e->data.mapping_start.anchor, e->data.mapping_start.tag,
                      e->data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.End();
        break;
      default:
        break;
    }
  }
}

}  // namespace gq::yaml
