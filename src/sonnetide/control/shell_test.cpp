/*
 * Drives the shell with whole command lines against a real mixer that holds one voice, "tone", and
 * looks at the result code, the two output channels and the state of the voice. Each line goes
 * through Run, which gathers verbose text in out_ and standard error in err_. The verbose flag,
 * the sink and the context are global, so the fixture sets them up before a test and puts them
 * back or clears them afterwards. Splitting is tested without the fixture, as it needs no mixer.
 */
#include "sonnetide/control/shell.h"

#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "log/log.h"
#include "sonnetide/mixer.h"

namespace gq::sonnetide::control {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVerbose_ = settings::Verbose.load();
    settings::Verbose = true;
    settings::SampleRate = 48000;
    // The sink captures this fixture, so TearDown has to remove it before the object goes away.
    log::SetVerboseSink([this](std::string_view s) { out_ += s; });
    SetContext("");
    mixer_ = NewMixer();
    tone_ = mixer_->SetupVoice(0, 0, "tone", "WAVE=SQUARE:VOLUME=1.0");
  }
  void TearDown() override {
    log::SetVerboseSink(nullptr);
    settings::Verbose = savedVerbose_;
    SetContext("");
  }

  // Runs one line; returns its result, with standard error in err_ and the verbose output in out_.
  int Run(const std::string& line) {
    // Cleared for each line, so the checks that follow see the output of the latest command only.
    out_.clear();
    ::testing::internal::CaptureStderr();
    const int r = ShellProcess(*mixer_, line);
    err_ = ::testing::internal::GetCapturedStderr();
    return r;
  }

  // Looks for the text followed by the line ending, but not for a line start, so it also matches
  // the tail of a longer line. An expected "unrecognised type: " therefore matches only when the
  // kind is empty.
  bool Printed(const std::string& line) const {
    return out_.find(line + "\r\n") != std::string::npos;
  }

  std::unique_ptr<Mixer> mixer_;
  std::shared_ptr<Voice> tone_;
  std::string out_, err_;
  bool savedVerbose_ = false;
};

TEST(SmartSplit, QuotesAndEscapes) {
  struct Case {
    const char* line;
    std::string first;
    std::vector<std::string> rest;
  };
  // The raw backslash cases show its reach: it joins "a" and "b" across the space right behind it,
  // and in a\bc d it still protects the space two letters later.
  const std::vector<Case> cases = {
      {"set instrument \"WAVE=PULSE:VOLUME=1.0:ADSR=0,0,100,0\"",
       "set",
       {"instrument", "WAVE=PULSE:VOLUME=1.0:ADSR=0,0,100,0"}},
      {"set a\\ b c", "set", {"a b", "c"}},
      {"set a\\bc d", "set", {"abc d"}},
      {"get  \"\"  x", "get", {"x"}},
      {"a\"b c\"d", "a", {"b c", "d"}},
      {"x\ty z", "x\ty", {"z"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    auto [first, rest] = smartSplit(c.line);
    EXPECT_EQ(first, c.first) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
  }
}

TEST_F(ShellTest, CommandErrorsGoToStandardError) {
  struct Case {
    const char* line;
    int result;
    const char* err;
  };
  // "set a\bc d" counts as one argument because the escaped space joins the words, hence the
  // complaint about too few. FROB comes back in lower case since the name is folded before the
  // lookup.
  for (const Case& c :
       {Case{"get", -1, "get expects at least 1 arguments\n"},
        Case{"show x", -1, "show expects at most 0 arguments\n"},
        Case{"set a b c", -1, "set expects at most 2 arguments\n"},
        Case{"set a\\bc d", -1, "set expects at least 2 arguments\n"},
        Case{"frobnicate", -1, "Unrecognized command: frobnicate\n"},
        Case{"FROB", -1, "Unrecognized command: frob\n"}, Case{"   ", 0, ""}, Case{"", 0, ""},
        Case{"quit", 999, ""}, Case{"help frob", 0, "No help available for frob"}}) {
    EXPECT_EQ(Run(c.line), c.result) << c.line;
    EXPECT_EQ(err_, c.err) << c.line;
  }
  // Errors reach standard error even when not verbose; other output does not appear.
  settings::Verbose = false;
  EXPECT_EQ(Run("get"), -1);
  EXPECT_EQ(err_, "get expects at least 1 arguments\n");
  EXPECT_EQ(Run("get mixer.volume"), 0);
  EXPECT_EQ(out_, "");
}

TEST_F(ShellTest, UseGetSetAndAdjust) {
  EXPECT_EQ(Run("use mixer.voices.tone"), 0);
  EXPECT_EQ(GetContext(), "mixer.voices.tone");
  EXPECT_EQ(Run("SET volume 0.5"), 0);
  EXPECT_EQ(tone_->GetVolume(), 0.5);
  Run("get volume");
  EXPECT_TRUE(Printed("Type: float64, Content: 0.5")) << out_;
  Run("adjust volume 0.25");
  // 0.5, 0.25 and 0.75 are exact in binary, so comparing for equality is sound here.
  EXPECT_EQ(tone_->GetVolume(), 0.75);
  Run("adjust volume x");
  EXPECT_TRUE(Printed("\"x\" not a valid float64"));
  Run("adjust instrument 1");
  EXPECT_TRUE(Printed("unrecognised type: string"));
  // "1" would convert to a bool; the refusal comes from the attribute's kind.
  Run("adjust enabled 1");
  EXPECT_TRUE(Printed("unrecognised type: bool"));

  // Command names ignore case but path names do not, so Volume is not found. All three messages
  // appear for the one command, and the volume keeps its 0.75.
  Run("set Volume 0.9");
  EXPECT_TRUE(Printed("Attribute mixer.voices.tone.Volume not found"));
  EXPECT_TRUE(Printed("Type: , Content: <nil>"));
  EXPECT_TRUE(Printed("unrecognised type: "));
  EXPECT_EQ(tone_->GetVolume(), 0.75);

  Run("set enabled yes");
  EXPECT_TRUE(Printed("\"yes\" not a valid bool"));
  EXPECT_TRUE(tone_->GetOSC(0)->Enabled);
  Run("set enabled F");
  EXPECT_FALSE(tone_->GetOSC(0)->Enabled);
  // A word that names no waveform here is not reported as invalid; the oscillator ends up as SINE.
  // "Noise" shows that the case of a known name does not matter.
  Run("set oscillators.osc1.waveform triangle");
  EXPECT_EQ(tone_->GetOSC(1)->GetWaveform(), SINE);
  Run("set oscillators.osc1.waveform Noise");
  EXPECT_EQ(tone_->GetOSC(1)->GetWaveform(), NOISE);
  // The quotes keep the definition together as one argument; set takes exactly two.
  Run("set instrument \"WAVE=PULSE:VOLUME=1.0:ADSR=0,0,100,0\"");
  EXPECT_EQ(tone_->GetOSC(0)->GetWaveform(), PULSE);
  EXPECT_EQ(tone_->GetOSC(0)->envelope->Sustain, 100);
  Run("set lfo.ratio 0.2");
  // An assertion and not an expectation, because the next line dereferences the pointer.
  ASSERT_NE(tone_->GetLFO(), nullptr);
  EXPECT_EQ(tone_->GetLFO()->MaxDeviation, 0.2);
  Run("set frequency 523.25");
  EXPECT_EQ(tone_->GetOSC(1)->Frequency, 523.25);

  Run("use");
  EXPECT_EQ(GetContext(), "");
  // Without a context the bare name is looked up from the root, where the first part has to be
  // mixer.
  Run("get volume");
  EXPECT_TRUE(Printed("Object volume not found"));
  EXPECT_TRUE(Printed("Type: , Content: <nil>"));
  Run("set mixer.volume 0.25");
  EXPECT_EQ(mixer_->Volume, 0.25f);
  Run("get mixer.voices.tone");
  EXPECT_TRUE(Printed("Type: Voice, Content: tone"));
}

TEST_F(ShellTest, UseKeepsAPathThatDidNotResolve) {
  Run("use mixer.voices.nosuchvoice");
  EXPECT_TRUE(Printed("Object mixer.voices.nosuchvoice not found"));
  EXPECT_EQ(GetContext(), "mixer.voices.nosuchvoice");
  Run("get volume");
  EXPECT_TRUE(Printed("Object mixer.voices.nosuchvoice.volume not found"));
  // mixer.volume exists, but use wants an object, so an attribute is reported as not found and
  // stored all the same.
  Run("use mixer.volume");
  EXPECT_TRUE(Printed("Object mixer.volume not found"));
  EXPECT_EQ(GetContext(), "mixer.volume");
}

TEST_F(ShellTest, IntConversions) {
  // An int attribute: the ADSR generator's attack, hung on the mixer's record for the test.
  EnvelopeGenerator env(48000, 0, 0, 0, 0);
  auto* e = &env;
  struct Case {
    const char* text;
    int64_t want;
  };
  env.Attack = 0;
  // Both callbacks keep a pointer to the local env, so this attribute may be used only until the
  // test body ends.
  mixer_->Info().AddAttribute(
      "attack", "int", false, [e](int64_t) { return RValue{e->Attack}; },
      [e](int64_t, const RValue& v) { e->Attack = AsInt(v); });
  for (const Case& c :
       {Case{"0x10", 16}, Case{"010", 8}, Case{"-5", -5}, Case{"+7", 7}, Case{"0X1f", 31}}) {
    Run(std::string("set mixer.attack ") + c.text);
    EXPECT_EQ(env.Attack, c.want) << c.text;
  }
  // The refused "08" leaves the 31 from the last case in place, so adding 0x10 gives 31 + 16 = 47.
  Run("set mixer.attack 08");
  EXPECT_TRUE(Printed("\"08\" not a valid int"));
  Run("adjust mixer.attack 0x10");
  EXPECT_EQ(env.Attack, 47);
}

TEST_F(ShellTest, ShowListsTheTreeAndSkipsEmptyEntries) {
  mixer_->SetupVoice(0, 3, "beep", "WAVE=SQUARE");  // entries 1 and 2 stay empty
  Run("show");
  for (const char* key : {"mixer.created", "mixer.deleted", "mixer.volume", "mixer.voices",
                          "mixer.voices.tone.frequency", "mixer.voices.beep.volume",
                          "mixer.voices.tone.oscillators.osc0.phase",
                          "mixer.voices.tone.lfo.binding", "mixer.voices.tone.lfo"}) {
    EXPECT_TRUE(Printed(key)) << key;
  }
  EXPECT_LT(out_.find("mixer.created\r\n"), out_.find("mixer.deleted\r\n"));
  // beep sits in entry 3 and tone in entry 0, yet beep is listed first: voices are ordered by name
  // and not by entry.
  EXPECT_LT(out_.find("mixer.voices.beep."), out_.find("mixer.voices.tone."));
}

TEST_F(ShellTest, ResolveFieldRules) {
  ResolvedField r = ResolveField("mixer.voices", &mixer_->Info());
  // A container such as voices does not resolve by itself, while a named member of it does, with
  // its type name as the kind and no attribute.
  EXPECT_FALSE(r.ok);
  r = ResolveField("mixer.voices.tone", &mixer_->Info());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.kind, "Voice");
  EXPECT_EQ(r.attribute, nullptr);
  EXPECT_EQ(r.object, &tone_->Info());
  r = ResolveField("mixer.voices.tone.oscillators.osc1", &mixer_->Info());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.kind, "Oscillator");
  EXPECT_FALSE(ResolveField("mixer.voices.tone.lfo", &mixer_->Info()).ok);  // a single object
  EXPECT_TRUE(ResolveField("mixer.voices.tone.lfo.ratio", &mixer_->Info()).ok);
  EXPECT_FALSE(ResolveField("other.volume", &mixer_->Info()).ok);
  mixer_->SetupVoice(0, 5, "far", "");
  EXPECT_TRUE(ResolveField("mixer.voices.far.volume", &mixer_->Info()).ok);  // past empty entries
  Run("get mixer.voices.tone.oscillators.osc0.frequency");
  // These trace lines end in a bare newline, so Printed, which expects a carriage return as well,
  // would not match them.
  EXPECT_NE(out_.find("subobject ok: voices.tone\n"), std::string::npos);
  EXPECT_NE(out_.find("attr ok: frequency\n"), std::string::npos);
}

TEST_F(ShellTest, HelpAndTheCreatedAttribute) {
  Run("help");
  const char* order[] = {"adjust", "get", "help", "quit", "set", "show", "use"};
  size_t at = 0;
  for (const char* name : order) {
    // Each search starts where the previous name was found, so the names must appear in
    // alphabetical order.
    const size_t p = out_.find(std::string(name), at);
    ASSERT_NE(p, std::string::npos) << name;
    at = p;
  }
  EXPECT_NE(out_.find("set        Set field value\n"), std::string::npos);
  Run("help SET");
  EXPECT_NE(out_.find("set\n\nSet a field value\n"), std::string::npos);

  // created and deleted act when written: setting one makes the named voice, setting the other
  // removes it.
  Run("set mixer.created drum");
  EXPECT_NE(mixer_->FindVoice(0, "drum"), nullptr);
  Run("set mixer.voices.tone.colour drum");
  EXPECT_EQ(tone_->GetColour(), mixer_->FindVoice(0, "drum"));
  // A name that matches no voice clears the colour instead of keeping the old one.
  Run("set mixer.voices.tone.colour nobody");
  EXPECT_EQ(tone_->GetColour(), nullptr);
  Run("set mixer.deleted drum");
  EXPECT_EQ(mixer_->FindVoice(0, "drum"), nullptr);
}

}  // namespace
}  // namespace gq::sonnetide::control
