/*
 * Checks how command-line arguments turn into settings, exit statuses and printed text. Most cases
 * go through Process, which parses the arguments, runs them against fake services and returns what
 * was printed, recorded and extracted as an Outcome. Options are written to process-wide settings,
 * so such a case first builds an OptionSettingsKeeper, whose destructor puts the earlier values
 * back; settings must therefore be checked before it goes out of scope. The path and usage tests
 * call their functions directly, and the last test runs the whole program.
 */
#include "kelbrin/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/enums.h"
#include "core/settings/input.h"
#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "kelbrin/shell.h"
#include "update/build.h"

namespace gq::kelbrin {
namespace {

// Every setting option processing writes, put back after each case.
class OptionSettingsKeeper {
 public:
  // Members are initialised in the order they are declared below, so a new setting needs its place
  // in this list, among the members and in the destructor.
  OptionSettingsKeeper()
      : command_(settings::StartupCommandOverride.Get()),
        spec_(settings::SpecFile[0].Get()),
        stick_(settings::MaxStickLevel.Get()),
        port_(settings::ServerPort.Get()),
        share_(settings::ShareToken.Get()),
        help_(settings::HelpBase.Get()),
        volume_(settings::PureBootVolume[0].Get()),
        volume2_(settings::PureBootVolume2[0].Get()),
        banks_(settings::PureBootBanks.Get()),
        mix_(settings::RecordMix.Get()),
        hgr_(settings::DefaultRenderModeHGR.load()),
        dhgr_(settings::DefaultRenderModeDHGR.load()),
        tint_(settings::DefaultTintMode.load()),
        buffer_(settings::BPSBufferSize.load()) {
    // flags_[i] belongs to the setting at Flags()[i], here and in the destructor.
    for (std::size_t i = 0; i < Flags().size(); ++i) flags_[i] = Flags()[i]->load();
  }
  ~OptionSettingsKeeper() {
    settings::StartupCommandOverride.Set(command_);
    settings::SpecFile[0].Set(spec_);
    settings::MaxStickLevel.Set(stick_);
    settings::ServerPort.Set(port_);
    settings::ShareToken.Set(share_);
    settings::HelpBase.Set(help_);
    settings::PureBootVolume[0].Set(volume_);
    settings::PureBootVolume2[0].Set(volume2_);
    settings::PureBootBanks.Set(banks_);
    settings::RecordMix.Set(mix_);
    settings::DefaultRenderModeHGR = hgr_;
    settings::DefaultRenderModeDHGR = dhgr_;
    settings::DefaultTintMode = tint_;
    settings::BPSBufferSize = buffer_;
    for (std::size_t i = 0; i < Flags().size(); ++i) Flags()[i]->store(flags_[i]);
    // The update channel is not saved: it goes back to false whatever it was, so the row with
    // -testing does not affect later ones.
    update::UseTestingChannel(false);
  }

 private:
  // The table points at the live atomics and is shared by all keepers. Its size must match that of
  // flags_, and a setting left out would carry its value into the next case.
  static const std::array<std::atomic<bool>*, 16>& Flags() {
    static const std::array<std::atomic<bool>*, 16> flags = {
        &settings::NoUpdates,         &settings::Verbose,        &settings::autoLiveRecording,
        &settings::HighContrastUI,    &settings::TestUrls,       &settings::LocalBoot,
        &settings::Offline,           &settings::TrackerMode,    &settings::PureBootVolumeWP,
        &settings::PureBootVolumeWP2, &settings::UseHQAudio,     &settings::Debug6522,
        &settings::TRACENET,          &settings::DONTLOGDEFAULT, &settings::Windowed,
        &settings::UseFullScreen};
    return flags;
  }
  std::string command_, spec_;
  std::array<double, 4> stick_;
  std::string port_, share_, help_, volume_, volume2_;
  std::vector<std::string> banks_;
  std::string mix_;
  settings::VideoMode hgr_, dhgr_;
  settings::VideoPaletteTint tint_;
  int64_t buffer_;
  std::array<bool, 16> flags_{};
};

// An empty exit means that startup goes on, which is not the same as status 0. record stays empty
// unless SetClientRecord is called, and extracted keeps the paths in call order, failed ones
// included.
struct Outcome {
  std::optional<int> exit;
  std::string out, err;
  std::optional<ClientRecord> record;
  std::vector<std::string> extracted;
};

// Parses and processes the arguments with fake services; a parse error is exit status 2.
Outcome Process(const std::vector<std::string>& args, bool extractWorks = false) {
  Outcome run;
  OptionServices services;
  services.Profiles = [] {
    return std::vector<std::pair<std::string, std::string>>{{"apple2e-en", "Apple //e Enhanced"},
                                                            {"bbc", "BBC Micro"}};
  };
  services.ExtractFromCache = [&run, extractWorks](const std::string& path) -> Status {
    run.extracted.push_back(path);
    if (!extractWorks) return Fail("Extract failed");
    return {};
  };
  services.SetClientRecord = [&run](const ClientRecord& r) { run.record = r; };
  std::ostringstream out, err;
  // On a parse error ProcessOptions is not reached, so no fake is called and out stays empty.
  auto parsed = ParseOptions(args);
  if (!parsed) {
    run.exit = 2;
    run.err = parsed.error().Message;
    return run;
  }
  run.exit = ProcessOptions(*parsed, services, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Status and output are compared exactly, the error only by a fragment. An empty errHas is found
// at position 0 of any string, so those rows do not check the error text.
TEST(Options, EarlyExitsAndBadInput) {
  const std::string banner = update::GetHumanVersion() + "\n";
  // The rows come from the two fake profiles. They end in \r\n, while the heading ends in \n
  // alone.
  const std::string listing =
      "Machine types (use with -profile):\n apple2e-en           Apple //e Enhanced\r\n"
      " bbc                  BBC Micro\r\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<int> exit;
    std::string out;
    std::string errHas;
  };
  // Together the rows fix the precedence. Extraction comes before the version, since -version with
  // -cache-extract gives status 1 and no banner; the profile list beats the version, and the
  // version beats the platform. Position on the command line does not decide it: -arch is given
  // first in its rows and still loses. Both =false and =0 switch a flag off.
  const Case cases[] = {
      {{"-version"}, 0, banner, ""},
      {{"-version", "-verbose"}, 0, banner, ""},
      {{"--version"}, 0, banner, ""},
      {{"-arch"}, 0, "Platform: linux/amd64\n", ""},
      {{"-list-profiles"}, 0, listing, ""},
      // The fixed order decides between several.
      {{"-arch", "-version", "-list-profiles"}, 0, listing, ""},
      {{"-arch", "-version"}, 0, banner, ""},
      {{"-version", "-cache-extract", "a.obj"}, 1, "", "Extract failed"},
      {{"-cache-extract", "a.obj"}, 1, "", "Extract failed"},
      {{"-version=false", "-arch=0"}, std::nullopt, "", ""},
      // Parsing stops at the first argument that is not an option.
      {{"file.lgo", "-version"}, std::nullopt, "", ""},
      {{"-fps", "abc"}, 2, "", "-fps"},
      {{"-fps"}, 2, "", "needs an argument"},
      // A rate below one frame a second, or an address below 0, cannot run.
      {{"-fps", "0"}, 2, "", "invalid value \"0\" for flag -fps"},
      {{"-fps", "-5"}, 2, "", "invalid value \"-5\" for flag -fps"},
      {{"-fps=1"}, std::nullopt, "", ""},
      {{"-goto", "-5"}, 2, "", "invalid value \"-5\" for flag -goto"},
      {{"-goto", "-1"}, std::nullopt, "", ""},
      {{"-goto", "0"}, std::nullopt, "", ""},
      {{"-jmaxup", "x1"}, 2, "", "-jmaxup"},
      {{"-verbose=maybe"}, 2, "", "-verbose"},
      {{"-nosuch"}, 2, "", "not defined: -nosuch"},
      {{"-h"}, 2, "", ""},
      {{"-help"}, 2, "", ""},
      {{"---x"}, 2, "", "bad flag syntax"},
      {{"-login", "a|b"}, 2, "", "-login"},
      {{"-open", "two\nlines"}, 2, "", "-open"},
      {{"-load", "/x/\x01.lgo"}, 2, "", "-load"},
  };
  for (const Case& c : cases) {
    // Built anew for each row and before Process, so a row cannot see what the one before it
    // wrote.
    OptionSettingsKeeper keep;
    const Outcome run = Process(c.args);
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(run.exit, c.exit) << label;
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << label << ": " << run.err;
  }
}

// The relative path must arrive unchanged, without the /fs form that -load gives.
TEST(Options, CacheExtractReportsSuccessAndPassesThePath) {
  OptionSettingsKeeper keep;
  const Outcome run = Process({"-cache-extract", "x/prog.lgo.obj"}, true);
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, "Ok\n");
  EXPECT_EQ(run.extracted, std::vector<std::string>{"x/prog.lgo.obj"});
}

// The options build one line, each piece ending in a space, in the order api, selectuser, load.
// -open wins over -load when both are given. A value without a space gets one leading quote; a
// value with a space goes between bars, so my ws; erall stays a single argument. A bar inside such
// a value would end it early, which fits the refusal of -login a|b above.
TEST(Options, StartupCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
  };
  const Case cases[] = {
      {{}, ""},
      {{"-enable-api"}, "api "},
      {{"-enable-api", "-login", "bob", "-open", "ws"}, "api selectuser \"bob load \"ws "},
      {{"-open", "ws", "-load", "/home/u/a.lgo"}, "load \"ws "},
      {{"-load", "/home/u/a.lgo"}, "load \"/fs/home/u/a.lgo "},
      {{"-load", "C:\\Users\\u\\a.lgo"}, "load \"/fs/Users/u/a.lgo "},
      // A value with a space stays one word: "bob erall" never runs erall.
      {{"-login", "bob erall"}, "selectuser |bob erall| "},
      {{"-open", "my ws; erall"}, "load |my ws; erall| "},
      {{"-load", "/home/u/a b.lgo"}, "load |/fs/home/u/a b.lgo| "},
  };
  for (const Case& c : cases) {
    OptionSettingsKeeper keep;
    const Outcome run = Process(c.args);
    EXPECT_EQ(run.exit, std::nullopt) << run.err;
    EXPECT_EQ(settings::StartupCommandOverride.Get(), c.command);
  }
}

// A drive prefix becomes /fs wherever it stands, not only at the start: in C:/a/C:b the first C:
// gives /fs/a/ and the second /fsb, hence the double slash. Backslashes become slashes, and a
// relative path is joined to the working directory with sub/.. folded away.
TEST(Options, LoadPathToVFS) {
  const std::string cwd = std::filesystem::current_path().lexically_normal().string();
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"/home/u/a.lgo", "/fs/home/u/a.lgo"},
      {"C:\\x\\y.lgo", "/fs/x/y.lgo"},
      {"C:/a/C:b", "/fs/a//fsb"},
      {"a.lgo", "/fs" + cwd + "/a.lgo"},
      {"sub/../b.lgo", "/fs" + cwd + "/b.lgo"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadPathToVFS(c.path), c.want) << c.path;
}

// Each row brings its own check, which reads the live settings and uses the Outcome only where the
// client record or the exit status matters.
TEST(Options, SettingsEachOptionWrites) {
  using Check = std::function<void(const Outcome&)>;
  struct Case {
    std::vector<std::string> args;
    Check check;
  };
  // -goto wins over -drive1 and becomes a ram: volume in hex with at least four digits: 2048 is
  // 0x800 and gives ram:0x0800, while 0x12345 keeps its five. A profile name gets .yaml added
  // unless it already ends that way.
  const Case cases[] = {
      {{"-profile", "apple2e-en"},
       [](const Outcome&) { EXPECT_EQ(settings::SpecFile[0].Get(), "apple2e-en.yaml"); }},
      {{"-profile", "apple2e-en.yaml"},
       [](const Outcome&) { EXPECT_EQ(settings::SpecFile[0].Get(), "apple2e-en.yaml"); }},
      {{"-profile", "x"}, [](const Outcome&) { EXPECT_EQ(settings::SpecFile[0].Get(), "x.yaml"); }},
      {{"-goto", "2048", "-drive1", "d.dsk"},
       [](const Outcome&) { EXPECT_EQ(settings::PureBootVolume[0].Get(), "ram:0x0800"); }},
      {{"-goto", "0"},
       [](const Outcome&) { EXPECT_EQ(settings::PureBootVolume[0].Get(), "ram:0x0000"); }},
      {{"-goto", "0x12345"},
       [](const Outcome&) { EXPECT_EQ(settings::PureBootVolume[0].Get(), "ram:0x12345"); }},
      {{"-drive1", "d.dsk", "-drive2", "e.dsk"},
       [](const Outcome&) {
         EXPECT_EQ(settings::PureBootVolume[0].Get(), "local:d.dsk");
         EXPECT_EQ(settings::PureBootVolume2[0].Get(), "local:e.dsk");
       }},
      {{"-bw", "-monogreen"},
       [](const Outcome&) {
         // -bw beats -monogreen: the tint is grey and the mode VM_FLAT, not the VM_MONO_FLAT that
         // -monogreen alone gives.
         EXPECT_EQ(settings::DefaultRenderModeHGR.load(), settings::VM_FLAT);
         EXPECT_EQ(settings::DefaultRenderModeDHGR.load(), settings::VM_FLAT);
         EXPECT_EQ(settings::DefaultTintMode.load(), settings::VPT_GREY);
       }},
      {{"-monogreen"},
       [](const Outcome&) {
         // In the next row -monoamber wins although -monogreen comes later, so the last one given
         // does not simply override.
         EXPECT_EQ(settings::DefaultRenderModeHGR.load(), settings::VM_MONO_FLAT);
         EXPECT_EQ(settings::DefaultTintMode.load(), settings::VPT_GREEN);
       }},
      {{"-monoamber", "-monogreen"},
       [](const Outcome&) { EXPECT_EQ(settings::DefaultTintMode.load(), settings::VPT_AMBER); }},
      {{"-jmaxup", "1", "-jmaxdown", "2", "-jmaxleft", "3.5", "-jmaxright=4"},
       [](const Outcome&) {
         EXPECT_EQ(settings::MaxStickLevel.Get(), (std::array<double, 4>{1, 2, 3.5, 4}));
       }},
      {{},
       [](const Outcome&) {
         // The stick levels stand in the order up, down, left, right, as in the row above. The
         // port is kept with a leading colon, which the usage text's default of 6581 does not
         // show.
         EXPECT_EQ(settings::MaxStickLevel.Get(), (std::array<double, 4>{80, 48, 80, 96}));
         EXPECT_EQ(settings::ServerPort.Get(), ":6581");
         EXPECT_EQ(settings::BPSBufferSize.load(), 384);
         EXPECT_EQ(settings::SocketModeToken.Get(), "") << "socket mode then makes its own";
         EXPECT_EQ(settings::ShareToken.Get(), "") << "the share then makes its own";
       }},
      {{"-api-token", "from outside"},
       [](const Outcome&) { EXPECT_EQ(settings::SocketModeToken.Get(), "from outside"); }},
      {{"-share-token", "share secret"},
       [](const Outcome&) { EXPECT_EQ(settings::ShareToken.Get(), "share secret"); }},
      {{"-port", "7000", "-server", "net.example"},
       [](const Outcome& run) {
         // -port changes ServerPort alone; the record made for -server keeps :6581 although 7000
         // was given.
         EXPECT_EQ(settings::ServerPort.Get(), ":7000");
         // A failed ASSERT leaves only this lambda, before the reads below touch an empty
         // optional; the loop goes on with the next row.
         ASSERT_TRUE(run.record.has_value());
         EXPECT_EQ(run.record->Hostname, "net.example");
         EXPECT_EQ(run.record->Port, ":6581");
         EXPECT_EQ(run.record->Username, "system");
         EXPECT_EQ(run.record->Session, "");  // no built-in token
         EXPECT_EQ(run.record->MessageCapacity, 10000u);
       }},
      {{"-server="}, [](const Outcome& run) { EXPECT_FALSE(run.record.has_value()); }},
      {{"-localhelp"}, [](const Outcome&) { EXPECT_EQ(settings::HelpBase.Get(), "/local/help"); }},
      {{"-bankenable", "a,,b"},
       [](const Outcome&) {
         // The empty part between the commas is kept, so a,,b gives three entries, not two.
         EXPECT_EQ(settings::PureBootBanks.Get(), (std::vector<std::string>{"a", "", "b"}));
       }},
      {{"-no-update", "--verbose", "-live-record", "-contrast", "-testing"},
       [](const Outcome&) {
         EXPECT_TRUE(settings::NoUpdates.load());
         EXPECT_TRUE(settings::Verbose.load());
         EXPECT_TRUE(settings::autoLiveRecording.load());
         EXPECT_TRUE(settings::HighContrastUI.load());
         EXPECT_EQ(update::Channel(), "testing");
       }},
      {{"-verbose", "-verbose=false"},
       [](const Outcome&) { EXPECT_FALSE(settings::Verbose.load()); }},
      {{"-local", "-offline", "-tracker", "-pcm-out", "mix.raw", "-drive1wp", "-drive2wp",
        "-hqaudio", "-trace-via", "-measure-remote", "-nolog", "-test-urls"},
       [](const Outcome&) {
         // One command line sets all ten flags, so this shows that each gets set, not which option
         // set it.
         for (auto* flag : {&settings::LocalBoot, &settings::Offline, &settings::TrackerMode,
                            &settings::PureBootVolumeWP, &settings::PureBootVolumeWP2,
                            &settings::UseHQAudio, &settings::Debug6522, &settings::TRACENET,
                            &settings::DONTLOGDEFAULT, &settings::TestUrls}) {
           EXPECT_TRUE(flag->load());
         }
         EXPECT_EQ(settings::RecordMix.Get(), "mix.raw");
       }},
      {{"-abuffer", "100", "-hostport", ":1", "-tls-key", "k", "-heatmap", "-inst-vms", "-backend",
        "b", "-stop-ill-65c02", "-no-menu", "-trace-cpu"},
       [](const Outcome& run) {
         // These options must be accepted without ending startup. The row before switched
         // TrackerMode on, so finding it off here also shows that it does not carry over.
         EXPECT_EQ(run.exit, std::nullopt);
         EXPECT_EQ(settings::BPSBufferSize.load(), 100);
         EXPECT_FALSE(settings::TrackerMode.load());
       }},
  };
  for (const Case& c : cases) {
    OptionSettingsKeeper keep;
    const Outcome run = Process(c.args);
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    // The checks have no label of their own, so the trace adds the arguments to a failure inside
    // them.
    SCOPED_TRACE(label);
    EXPECT_EQ(run.exit, std::nullopt) << run.err;
    c.check(run);
  }
}

TEST(Options, UsageListsEveryOptionInNameOrder) {
  const std::string usage = UsageText();
  std::size_t at = 0;
  for (const OptionSpec& spec : OptionTable()) {
    // The search starts at the previous hit, so an option listed out of table order is not found.
    // The character after the name, a line feed for Bool and a space otherwise, keeps -drive1 from
    // matching the line of -drive1wp.
    const std::size_t next = usage.find(
        "  -" + std::string(spec.Name) + (spec.Kind == OptionKind::Bool ? "\n" : " "), at);
    ASSERT_NE(next, std::string::npos) << spec.Name;
    at = next;
  }
  // Adding or removing an option changes this count.
  EXPECT_EQ(OptionTable().size(), 67u);
  EXPECT_NE(usage.find("Target frames per second (default 30)"), std::string::npos);
  EXPECT_NE(usage.find("Default server port (default \"6581\")"), std::string::npos);
}

// Here the program name comes first, unlike the arguments given to Process. Even -h ends with
// status 2 and prints the usage on the error stream.
TEST(Options, ProgramExitsWithStatusTwoAndUsageOnBadInput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"gyroquill", "-fps", "fast"},
        std::vector<std::string>{"gyroquill", "-fps", "0"},
        std::vector<std::string>{"gyroquill", "-goto", "-5"},
        std::vector<std::string>{"gyroquill", "-h"}}) {
    std::ostringstream out, err;
    ShellDeps deps;
    // The program writes through these pointers, so the streams must outlive the RunProgram call.
    deps.Out = &out;
    deps.Err = &err;
    EXPECT_EQ(RunProgram(args, std::move(deps)), 2);
    EXPECT_NE(err.str().find("Usage of gyroquill:\n"), std::string::npos);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace gq::kelbrin
