// Song files (gzip of one BSON document) and instrument files (JSON).

#include <nlohmann/json.hpp>

#include "filerecord/bson.h"
#include "files/internal_provider.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "log/log.h"
#include "patterndeck/tracker/song.h"
#include "utils/gzip.h"
#include "utils/json_bounded.h"

namespace gq::patterndeck::tracker {

namespace bson = filerecord::bson;

namespace {

// ---- Writing ----

std::string NoteDoc(const TNote& n) {
  // A field is written when it is set, not when it is nonzero: octave 0 gives "O": 0, an unset
  // octave gives no key. Keys are case-sensitive, so "C" and "c" are two fields.
  bson::Writer w;
  if (n.Note) w.String("N", *n.Note);
  if (n.Octave) w.Int("O", *n.Octave);
  if (n.Instrument) w.Int("I", *n.Instrument);
  if (n.Volume) w.Int("V", *n.Volume);
  if (n.Command) w.Int("C", *n.Command);
  if (n.CommandValue) w.Int("c", *n.CommandValue);
  return w.Finish();
}

// Builds the form BSON uses for an array: a document with the keys "0", "1" and so on. The
// callback must write one element per item, a null for an absent one, because EachOf finds an
// index by counting elements and not by reading keys.
template <class T, size_t N, class F>
std::string ArrayDoc(const std::array<T, N>& items, F&& each) {
  bson::Writer w;
  for (size_t i = 0; i < N; ++i) each(w, std::to_string(i), items[i]);
  return w.Finish();
}

std::string TrackDoc(const TTrack& t) {
  bson::Writer w;
  w.Array("N", ArrayDoc(t.Notes, [](bson::Writer& a, const std::string& k, const NotePtr& n) {
            if (n)
              a.Document(k, NoteDoc(*n));
            else
              a.Null(k);
          }));
  return w.Finish();
}

// Speed 0 leaves "S" out, and ReadPattern then keeps the Speed a new TPattern starts with.
std::string PatternDoc(const TPattern& p) {
  bson::Writer w;
  if (p.Speed) w.Int("S", p.Speed);
  w.Array("T", ArrayDoc(p.Tracks, [](bson::Writer& a, const std::string& k,
                                     const std::unique_ptr<TTrack>& t) {
            if (t)
              a.Document(k, TrackDoc(*t));
            else
              a.Null(k);
          }));
  return w.Finish();
}

// Zero and false fields are left out: {true, false, 31, false, 0, 0, 0, 13} becomes "UT", "NP" and
// "AM" alone. ReadVoice sets just the fields it finds, so the round trip relies on a new
// TVoiceConfig being zero in the others.
std::string VoiceDoc(const TVoiceConfig& v) {
  bson::Writer w;
  if (v.UseTone) w.Bool("UT", true);
  if (v.UseNoise) w.Bool("UN", true);
  if (v.NoisePeriod) w.Int("NP", v.NoisePeriod);
  if (v.UseEnv) w.Bool("UE", true);
  if (v.EnvCoarse) w.Int("EC", v.EnvCoarse);
  if (v.EnvFine) w.Int("EF", v.EnvFine);
  if (v.EnvShape) w.Int("ES", v.EnvShape);
  if (v.Amplitude) w.Int("AM", v.Amplitude);
  return w.Finish();
}

// A blank instrument becomes an empty document, which stays distinct from an absent one, written
// by SongBSON as null.
std::string InstrumentDoc(const TInstrument& i) {
  bson::Writer w;
  if (!i.Name.empty()) w.String("N", i.Name);
  if (!i.Voice.IsZero()) w.Document("O", VoiceDoc(i.Voice));
  return w.Finish();
}

// ---- Reading ----

// The elements of a well-formed document; an error when any byte is left over or missing.
Result<std::vector<bson::Element>> Elements(std::string_view doc) {
  // Four length bytes and a closing zero make the smallest document. This test also has to come
  // before the reads of doc[0] to doc[3].
  if (doc.size() < 5) return Fail("not a song file");
  auto els = bson::Read(doc);
  // Adds up the bytes the parsed elements account for: 5 for the frame, then per element a type
  // byte, the key with its ending zero, and the value. A lone "T" with a 32-bit number gives 5 + 2
  // + 1 + 4 = 12.
  size_t used = 5;
  for (const auto& e : els) used += 2 + e.Key.size() + e.Value.size();
  // The length is little-endian. The uint8_t casts prevent sign extension of bytes from 0x80 up,
  // and the top byte is widened before its shift so that it cannot overflow an int.
  const auto total =
      static_cast<uint32_t>(static_cast<uint8_t>(doc[0]) | static_cast<uint8_t>(doc[1]) << 8 |
                            static_cast<uint8_t>(doc[2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(doc[3])) << 24);
  // All three tests are needed: the bytes 05 00 00 00 01 have the right length and the right
  // count, but no closing zero.
  if (total != doc.size() || used != doc.size() || doc.back() != '\0') {
    return Fail("not a song file");
  }
  return els;
}

Result<int64_t> Int(const bson::Element& e) {
  if (auto v = e.AsInt()) return *v;
  return Fail("song file: \"" + std::string(e.Key) + "\" is not a number");
}

// Refuses instead of truncating: 300 is an error, where a plain cast would store 44.
Result<uint8_t> Byte(const bson::Element& e) {
  auto v = Int(e);
  if (!v) return std::unexpected(v.error());
  if (*v < 0 || *v > 255) return Fail("song file: \"" + std::string(e.Key) + "\" is out of range");
  return static_cast<uint8_t>(*v);
}

Result<int> Int32(const bson::Element& e) {
  auto v = Int(e);
  if (!v) return std::unexpected(v.error());
  if (*v < INT32_MIN || *v > INT32_MAX)
    return Fail("song file: \"" + std::string(e.Key) + "\" is out of range");
  return static_cast<int>(*v);
}

Result<bool> Bool(const bson::Element& e) {
  if (auto v = e.AsBool()) return *v;
  return Fail("song file: \"" + std::string(e.Key) + "\" is not a flag");
}

// Each element of an array document under its index; indices at or past n are left out.
Status EachOf(const bson::Element& e, size_t n,
              const std::function<Status(size_t, const bson::Element&)>& f) {
  if (e.Kind != bson::kArray)
    return Fail("song file: \"" + std::string(e.Key) + "\" is not a list");
  auto els = Elements(e.Value);
  if (!els) return std::unexpected(els.error());
  // Counts positions; the element's own key is not consulted.
  size_t i = 0;
  for (const auto& el : *els) {
    // Surplus entries are dropped before their type is looked at: of 1100 pattern list entries,
    // the first 1024 are read.
    if (i >= n) break;
    // A null is skipped but still counted, so its slot keeps the value it had and the next element
    // lands in its proper place.
    if (el.Kind != bson::kNull) {
      if (auto st = f(i, el); !st) return st;
    }
    ++i;
  }
  return {};
}

Result<std::vector<bson::Element>> Doc(const bson::Element& e) {
  // The kind is tested before the bytes are read as a document. Elements then checks the nested
  // frame, so each level is checked as it is entered.
  if (e.Kind != bson::kDocument)
    return Fail("song file: \"" + std::string(e.Key) + "\" is not a record");
  return Elements(e.Value);
}

// Returns a failed Status from the enclosing function or lambda. The do/while makes the macro a
// single statement, usable in an unbraced if/else.
#define GQ_TRY(expr)                         \
  do {                                       \
    if (auto st_ = (expr); !st_) return st_; \
  } while (0)

// Stores the value of a Result, or returns its error and leaves target untouched. The returned
// std::unexpected must convert to the enclosing return type, so a lambda that uses this macro has
// to spell out Status.
#define GQ_SET(target, expr)                     \
  do {                                           \
    auto v_ = (expr);                            \
    if (!v_) return std::unexpected(v_.error()); \
    target = *v_;                                \
  } while (0)

// Builds the note apart and moves it to out at the end, so an error leaves out unchanged; the
// track, pattern and instrument readers work the same way. Unknown keys are passed over, and a
// repeated key overwrites the earlier value.
Status ReadNote(const bson::Element& e, NotePtr& out) {
  auto els = Doc(e);
  if (!els) return std::unexpected(els.error());
  auto n = std::make_unique<TNote>();
  for (const auto& f : *els) {
    if (f.Key == "N") {
      auto s = f.AsString();
      if (!s) return Fail("song file: a note name is not text");
      n->Note = *s;
    } else if (f.Key == "O") {
      GQ_SET(n->Octave, Byte(f));
    } else if (f.Key == "I") {
      GQ_SET(n->Instrument, Byte(f));
    } else if (f.Key == "V") {
      GQ_SET(n->Volume, Byte(f));
    } else if (f.Key == "C") {
      GQ_SET(n->Command, Byte(f));
    } else if (f.Key == "c") {
      GQ_SET(n->CommandValue, Byte(f));
    }
  }
  out = std::move(n);
  return {};
}

// Rows missing from a short list stay as a new TTrack has them.
Status ReadTrack(const bson::Element& e, std::unique_ptr<TTrack>& out) {
  auto els = Doc(e);
  if (!els) return std::unexpected(els.error());
  auto t = std::make_unique<TTrack>();
  for (const auto& f : *els) {
    if (f.Key == "N") {
      GQ_TRY(EachOf(f, MaxTrackNotes,
                    [&](size_t i, const bson::Element& el) { return ReadNote(el, t->Notes[i]); }));
    }
  }
  out = std::move(t);
  return {};
}

Status ReadPattern(const bson::Element& e, std::unique_ptr<TPattern>& out) {
  auto els = Doc(e);
  if (!els) return std::unexpected(els.error());
  auto p = std::make_unique<TPattern>();
  for (const auto& f : *els) {
    if (f.Key == "S") {
      GQ_SET(p->Speed, Int32(f));
    } else if (f.Key == "T") {
      GQ_TRY(EachOf(f, MaxPatternTracks, [&](size_t i, const bson::Element& el) {
        return ReadTrack(el, p->Tracks[i]);
      }));
    }
  }
  out = std::move(p);
  return {};
}

// Writes straight into v, so an error can leave it half filled. ReadInstrument passes the voice of
// an instrument it has not handed out yet and drops it on error.
Status ReadVoice(const bson::Element& e, TVoiceConfig& v) {
  auto els = Doc(e);
  if (!els) return std::unexpected(els.error());
  for (const auto& f : *els) {
    if (f.Key == "UT")
      GQ_SET(v.UseTone, Bool(f));
    else if (f.Key == "UN")
      GQ_SET(v.UseNoise, Bool(f));
    else if (f.Key == "NP")
      GQ_SET(v.NoisePeriod, Int32(f));
    else if (f.Key == "UE")
      GQ_SET(v.UseEnv, Bool(f));
    else if (f.Key == "EC")
      GQ_SET(v.EnvCoarse, Int32(f));
    else if (f.Key == "EF")
      GQ_SET(v.EnvFine, Int32(f));
    else if (f.Key == "ES")
      GQ_SET(v.EnvShape, Int32(f));
    else if (f.Key == "AM")
      GQ_SET(v.Amplitude, Int32(f));
  }
  return {};
}

Status ReadInstrument(const bson::Element& e, std::unique_ptr<TInstrument>& out) {
  auto els = Doc(e);
  if (!els) return std::unexpected(els.error());
  auto inst = std::make_unique<TInstrument>();
  for (const auto& f : *els) {
    if (f.Key == "N") {
      auto s = f.AsString();
      if (!s) return Fail("song file: an instrument name is not text");
      inst->Name = *s;
    } else if (f.Key == "O") {
      GQ_TRY(ReadVoice(f, inst->Voice));
    }
  }
  out = std::move(inst);
  return {};
}

}  // namespace

// Takes no lock itself; TSong::Save holds m around the call. Lists are written at full length,
// while an empty name and zero numbers are left out.
std::string SongBSON(const SongData& s) {
  bson::Writer w;
  if (!s.Name.empty()) w.String("N", s.Name);
  if (s.Tempo) w.Int("T", s.Tempo);
  w.Array("P", ArrayDoc(s.Patterns, [](bson::Writer& a, const std::string& k,
                                       const std::unique_ptr<TPattern>& p) {
            if (p)
              a.Document(k, PatternDoc(*p));
            else
              a.Null(k);
          }));
  // Each entry is written, even 0 and -1, since 0 names the first pattern and -1 names none.
  w.Array("p", ArrayDoc(s.PatternList,
                        [](bson::Writer& a, const std::string& k, int v) { a.Int(k, v); }));
  w.Array("i", ArrayDoc(s.Instruments, [](bson::Writer& a, const std::string& k,
                                          const std::unique_ptr<TInstrument>& i) {
            if (i)
              a.Document(k, InstrumentDoc(*i));
            else
              a.Null(k);
          }));
  if (s.PatternListIndex) w.Int("l", s.PatternListIndex);
  if (s.PatternPos) w.Int("m", s.PatternPos);
  w.Array("D", ArrayDoc(s.TrackDisabled,
                        [](bson::Writer& a, const std::string& k, bool b) { a.Bool(k, b); }));
  return w.Finish();
}

std::string EncodeSong(const SongData& s) { return utils::GZIPBytes(SongBSON(s)); }

// Unpacks with MaxSongFileBytes as the limit, checks the outer document, then fills a new SongData
// by key, in whatever order the keys come. The caller gets a whole song or an error, and a song it
// already holds is not touched. Absent keys leave the defaults of SongData.
Result<std::unique_ptr<SongData>> DecodeSong(std::string_view bytes) {
  auto raw = utils::UnGZIPBytes(bytes, MaxSongFileBytes);
  if (!raw) return std::unexpected(raw.error());
  auto els = Elements(*raw);
  if (!els) return std::unexpected(els.error());
  auto s = std::make_unique<SongData>();
  // A lambda, because GQ_TRY returns a Status while DecodeSong returns a song or an error; the
  // error is converted after the call.
  auto read = [&]() -> Status {
    for (const auto& f : *els) {
      if (f.Key == "N") {
        auto v = f.AsString();
        if (!v) return Fail("song file: the name is not text");
        s->Name = *v;
      } else if (f.Key == "T") {
        GQ_SET(s->Tempo, Int32(f));
      } else if (f.Key == "P") {
        GQ_TRY(EachOf(f, MaxSongPatterns, [&](size_t i, const bson::Element& el) {
          return ReadPattern(el, s->Patterns[i]);
        }));
      } else if (f.Key == "p") {
        // Entries are checked to fit an int, not to name an existing pattern; looking up the
        // current pattern has to cope with bad numbers.
        GQ_TRY(EachOf(f, MaxSongPatternList, [&](size_t i, const bson::Element& el) -> Status {
          GQ_SET(s->PatternList[i], Int32(el));
          return {};
        }));
      } else if (f.Key == "i") {
        // The callback indexes Instruments unchecked, so this limit must not exceed the length of
        // that array.
        GQ_TRY(EachOf(f, 256, [&](size_t i, const bson::Element& el) {
          return ReadInstrument(el, s->Instruments[i]);
        }));
      } else if (f.Key == "l") {
        GQ_SET(s->PatternListIndex, Int32(f));
      } else if (f.Key == "m") {
        GQ_SET(s->PatternPos, Int32(f));
      } else if (f.Key == "D") {
        GQ_TRY(EachOf(f, MaxPatternTracks, [&](size_t i, const bson::Element& el) -> Status {
          GQ_SET(s->TrackDisabled[i], Bool(el));
          return {};
        }));
      }
    }
    return {};
  };
  if (auto st = read(); !st) return std::unexpected(st.error());
  return s;
}

// ---- Instruments ----

std::string InstrumentJSON(const TInstrument& inst) {
  // ordered_json keeps the order of insertion, where plain json would sort the keys, so the
  // assignments below fix the order in the file.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (!inst.Name.empty()) j["instrumentName"] = inst.Name;
  const TVoiceConfig& v = inst.Voice;
  if (!v.IsZero()) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    if (v.UseTone) o["useTone"] = true;
    if (v.UseNoise) o["useNoise"] = true;
    if (v.NoisePeriod) o["noiseFreq"] = v.NoisePeriod;
    if (v.UseEnv) o["useEnv"] = true;
    if (v.EnvCoarse) o["envCoarse"] = v.EnvCoarse;
    if (v.EnvFine) o["envFine"] = v.EnvFine;
    if (v.EnvShape) o["envShape"] = v.EnvShape;
    if (v.Amplitude) o["amp"] = v.Amplitude;
    j["Oscillators"] = o;
  }
  return j.dump();
}

Status DecodeInstrumentJSON(std::string_view text, TInstrument& inst) {
  nlohmann::json j = utils::ParseJsonBounded(text);
  // A parse failure arrives as a discarded value, not as an exception. An array or a bare number
  // is valid JSON but is refused as well.
  if (j.is_discarded() || !j.is_object()) return Fail("instrument file: not a JSON object");
  // at() and get() throw on a wrong type, such as text for "amp"; the catch turns that into a
  // Status.
  try {
    if (j.contains("instrumentName")) inst.Name = j.at("instrumentName").get<std::string>();
    if (j.contains("Oscillators")) {
      const auto& o = j.at("Oscillators");
      TVoiceConfig& v = inst.Voice;
      // An absent key leaves the field alone. A number too large for an int is held at the limit,
      // so 5000000000 becomes 2147483647, whereas the song reader refuses it.
      auto num = [&](const char* k, int& f) {
        if (o.contains(k))
          f = static_cast<int>(std::clamp<int64_t>(o.at(k).get<int64_t>(), INT32_MIN, INT32_MAX));
      };
      auto flag = [&](const char* k, bool& f) {
        if (o.contains(k)) f = o.at(k).get<bool>();
      };
      flag("useTone", v.UseTone);
      flag("useNoise", v.UseNoise);
      num("noiseFreq", v.NoisePeriod);
      flag("useEnv", v.UseEnv);
      num("envCoarse", v.EnvCoarse);
      num("envFine", v.EnvFine);
      num("envShape", v.EnvShape);
      num("amp", v.Amplitude);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("instrument file: ") + e.what());
  }
  return {};
}

Status TInstrument::Save(const std::string& filename) const {
  return files::WriteBytesViaProvider(files::GetPath(filename), files::GetFilename(filename),
                                      InstrumentJSON(*this));
}

Status TInstrument::Load(const std::string& filename) {
  auto file = files::ReadBytesViaProvider(files::GetPath(filename), files::GetFilename(filename));
  if (!file) return std::unexpected(file.error());
  // Decoding starts from a copy of the current instrument, so keys missing from the file keep
  // their present values.
  TInstrument decoded = *this;
  auto st = DecodeInstrumentJSON(file->Content, decoded);
  // Applies both when the file says 0 and when it gives no amplitude and the instrument had none.
  if (decoded.Voice.Amplitude == 0) decoded.Voice.Amplitude = 15;
  *this = std::move(decoded);
  return st;
}

// ---- Song files ----

void TSong::LoadDefaultInstruments() {
  const std::string folder = files::BootDir() + "/templates/instruments";
  auto names = files::EmbeddedAssets()->AssetDir(folder);
  if (!names) return;
  // The sorted position is the instrument number, and notes refer to instruments by number. A file
  // added in the middle would shift those after it.
  std::sort(names->begin(), names->end());
  for (size_t i = 0; i < names->size() && i < Instruments.size(); ++i) {
    // A failed load is ignored and the slot still receives this new instrument, so the later names
    // keep their numbers.
    auto inst = std::make_unique<TInstrument>();
    (void)inst->Load("/boot/templates/instruments/" + (*names)[i]);
    Instruments[i] = std::move(inst);
  }
}

Status TSong::Save(const std::string& filename) {
  std::string data;
  {
    // The lock covers the encoding alone; the write works on the finished bytes without holding m.
    std::lock_guard lock(m);
    data = EncodeSong(*this);
  }
  auto st =
      files::WriteBytesViaProvider(files::GetPath(filename), files::GetFilename(filename), data);
  log::Println("SAVE RESULT: " + filename + " -> " +
               (st ? std::string("<nil>") : st.error().Message));
  return st;
}

Status TSong::Load(const std::string& filename) {
  auto file = files::ReadBytesViaProvider(files::GetPath(filename), files::GetFilename(filename));
  if (!file) {
    // With nothing to read, no song data is replaced here; playback is stopped and started again
    // in its current mode.
    Stop();
    Start(PlayMode.load());
    return std::unexpected(file.error());
  }
  return LoadBuffer(file->Content, true);
}

}  // namespace gq::patterndeck::tracker
