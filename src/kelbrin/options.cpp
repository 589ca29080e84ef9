/*
 * Holds the fixed table of options, turns the argument list into typed values, and applies those
 * values to process-wide settings. ParseOptions first fills an Options object from the table's
 * defaults and then overwrites entries as arguments are read, so later lookups by name find a
 * value even for options not given. ProcessOptions takes that object and works through numbered
 * steps in order, some of which end the run with an exit status. Its first step uses
 * BuildStartupCommand to make the Logo line the program starts with. The session token is separate
 * shared state behind a mutex, and it is read only when a client record for -server is built.
 */
#include "kelbrin/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "commandtext/command_text.h"
#include "core/settings/enums.h"
#include "core/settings/input.h"
#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "update/build.h"
#include "utils/numbers.h"

namespace gq::kelbrin {
namespace {

using K = OptionKind;

// In name order, which is also the order of the usage listing.
const std::vector<OptionSpec> kTable = {
    {"abuffer", K::Int, "384", "Audio buffer size (32 bit segments)"},
    {"api-token", K::Text, "",
     "Token socket-mode clients send first (empty: made and kept in the user area)"},
    {"arch", K::Bool, "false", "Show architecture and exit"},
    {"backend", K::Text, "localhost", "Host to connect to"},
    {"bankenable", K::Text, "", "Enable selected banks before goto"},
    {"bw", K::Bool, "false", "Default video mode is black and white"},
    {"cache-extract", K::Text, "", "Extract file from cache object file"},
    {"contrast", K::Bool, "false", "Use high contrast mode for menu / catalog etc"},
    {"control", K::Text, "", "Specify program to launch in slot 2 (control)"},
    {"control-port", K::Bool, "false", "Enable control thru ports 38911/38912"},
    {"disable-border", K::Bool, "false", "Disable OS window border"},
    {"drive1", K::Text, "", "Apple // boot volume"},
    {"drive1wp", K::Bool, "false", "Drive 1 in write protect mode"},
    {"drive2", K::Text, "", "Apple // second volume"},
    {"drive2wp", K::Bool, "false", "Drive 2 in write protect mode"},
    {"dsk-to-woz", K::Bool, "false", "Convert DSKs to WOZ format"},
    {"enable-api", K::Bool, "false", "Start with api"},
    {"fps", K::Int, "30", "Target frames per second"},
    {"fullscreen", K::Bool, "false", "Use fullscreen mode"},
    {"goto", K::Int, "-1", "Execute from address"},
    {"heatmap", K::Bool, "false", "Trace ROM access"},
    {"hostport", K::Text, ":8080", "Host port to run on"},
    {"hqaudio", K::Bool, "false", "Use higher quality audio"},
    {"inst-port", K::Text, ":9502", "Instrumentation http port"},
    {"inst-vms", K::Bool, "false", "Allow instrumenting VMs over http"},
    {"jmaxdown", K::Float, "48", "Maximum calibration down for joystick"},
    {"jmaxleft", K::Float, "80", "Maximum calibration left for joystick"},
    {"jmaxright", K::Float, "96", "Maximum calibration right for joystick"},
    {"jmaxup", K::Float, "80", "Maximum calibration up for joystick"},
    {"launch", K::Text, "", "File to launch with Halvorn"},
    {"launch-cpu-quit", K::Bool, "false", "Quit app on CPU exit"},
    {"list-profiles", K::Bool, "false", "List available machine profiles"},
    {"live-record", K::Bool, "false", "Enable live recording"},
    {"load", K::Text, "", "File to open"},
    {"local", K::Bool, "false", "Boot to catalog"},
    {"localhelp", K::Bool, "false", "Use local help path "},
    {"login", K::Text, "", "User to login as"},
    {"measure-remote", K::Bool, "false", "Trace remote network incoming"},
    {"monoamber", K::Bool, "false", "Default video mode is amber mono"},
    {"monogreen", K::Bool, "false", "Default video mode is green mono"},
    {"no-menu", K::Bool, "false", "Disable menu"},
    {"no-update", K::Bool, "false", "Dont check for updates."},
    {"nolog", K::Bool, "false", "Turn logging off."},
    {"offline", K::Bool, "false", "Boot to basic"},
    {"open", K::Text, "", "Workspace to open"},
    {"pcm-out", K::Text, "", "Record PCM to file"},
    {"port", K::Text, "6581", "Default server port"},
    {"pprof", K::Bool, "false", "Use PPROF profiling"},
    {"profile", K::Text, "", "Set machine profile"},
    {"profile-cpu", K::Bool, "false", "Profile 6502 performance"},
    {"record", K::Bool, "false", "Start recording (apple 2 only)"},
    {"record-full-cpu", K::Bool, "false", "Record all CPU states (-record)"},
    // The maker's network API server is a setting; this build names none.
    {"server", K::Text, "", "Server to connect to"},
    {"share-0", K::Bool, "false", "Share slot enabled"},
    {"share-token", K::Text, "",
     "Token share peers add to their name (empty: made at random at each start)"},
    {"sport-0", K::Int, "8580", "Share slot port"},
    {"stop-ill-65c02", K::Bool, "false", "Stop on 65c02 illegal opcode"},
    {"test-urls", K::Bool, "false", "Use test urls"},
    {"testing", K::Bool, "false", "Use testing channel instead of stable"},
    {"tls-cert", K::Text, "", "TLS certificate (requires -tls-key)"},
    {"tls-key", K::Text, "", "TLS key file (requires -tls-cert)"},
    {"trace-cpu", K::Bool, "false", "Trace 6502/Z80 access"},
    {"trace-mem", K::Bool, "false", "Trace memory writes via CPU ST?"},
    {"trace-via", K::Bool, "false", "Trace VIA 6522 interactions"},
    {"tracker", K::Bool, "false", "Boot to tracker"},
    {"verbose", K::Bool, "false", "Allow logging to console"},
    {"version", K::Bool, "false", "Show version and exit."},
};

// Binary search, so kTable must stay sorted by byte value. A dash sorts before letters, which is
// why "no-update" stands before "nolog" and "test-urls" before "testing". An entry out of place
// would still show in the usage listing but might not be found here. The returned pointer refers
// into the constant table and stays valid for the whole run.
const OptionSpec* Find(std::string_view name) {
  const auto it =
      std::lower_bound(kTable.begin(), kTable.end(), name,
                       [](const OptionSpec& s, std::string_view n) { return s.Name < n; });
  // lower_bound gives the first name that is not less than the one asked for, so "fp" lands on
  // "fps". The equality test turns such a near miss into null; abbreviations are not accepted.
  return it != kTable.end() && it->Name == name ? &*it : nullptr;
}

// Only these twelve spellings count, so "yes", "on" or "tRUE" give nullopt, which ParseValue turns
// into an error instead of reading it as off.
std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view on : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == on) return true;
  }
  for (std::string_view off : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == off) return false;
  }
  return std::nullopt;
}

// Used both for table defaults and for what the user typed, so the two follow the same syntax. The
// variant alternative stored here must match the option's kind, because the typed getters of
// Options ask for exactly that alternative. Range limits are not checked here; OutOfRange does
// that afterwards.
std::expected<Options::Value, ParseError> ParseValue(const OptionSpec& spec,
                                                     std::string_view text) {
  switch (spec.Kind) {
    case K::Text:
      return Options::Value(std::string(text));
    case K::Bool:
      if (auto b = ParseBool(text)) return Options::Value(*b);
      break;
    case K::Int:
      if (auto n = utils::ParseDecimalOrHex<int64_t>(text)) return Options::Value(*n);
      break;
    case K::Float:
      if (auto f = utils::ParseFloat(text)) return Options::Value(*f);
      break;
  }
  // Reached by the break of a kind whose text did not parse: -bw=yes gives: invalid value "yes"
  // for flag -bw.
  return std::unexpected(
      ParseError{fmt::format("invalid value \"{}\" for flag -{}", text, spec.Name)});
}

// Values the program cannot run with: a frame rate below 1 (it would divide by zero or stand for
// a crawl) and a boot address below 0 (-1 means none).
std::optional<ParseError> OutOfRange(const OptionSpec& spec, std::string_view text,
                                     const Options::Value& value) {
  const auto* n = std::get_if<int64_t>(&value);
  // Both limits concern integer options, so text, boolean and float values pass at once.
  if (!n) return std::nullopt;
  if (spec.Name == "fps" && *n < 1) {
    return ParseError{fmt::format("invalid value \"{}\" for flag -fps: must be 1 or more", text)};
  }
  // -1 itself passes, so an explicit "-goto -1" is accepted and means the same as leaving the
  // option out. -2 is refused.
  if (spec.Name == "goto" && *n < -1) {
    return ParseError{
        fmt::format("invalid value \"{}\" for flag -goto: an address is 0 or more", text)};
  }
  return std::nullopt;
}

// The empty name for booleans makes UsageText leave out the kind and the space before it, since a
// boolean needs no value after it.
std::string_view KindName(OptionKind kind) {
  switch (kind) {
    case K::Text:
      return "string";
    case K::Bool:
      return "";
    case K::Int:
      return "int";
    case K::Float:
      return "float";
  }
  return "";
}

// Prints through the verbose printer.
template <class... A>
void Verbose(fmt::format_string<A...> format, A&&... args) {
  log::VerbosePrintln(fmt::format(format, std::forward<A>(args)...));
}

// Sets the same mode for both HGR and DHGR, so one video option governs the two together.
void SetVideo(settings::VideoMode mode, settings::VideoPaletteTint tint) {
  settings::DefaultRenderModeHGR = mode;
  settings::DefaultRenderModeDHGR = mode;
  settings::DefaultTintMode = tint;
}

std::string session_token;  // guarded by token_mu
std::mutex token_mu;

}  // namespace

const std::vector<OptionSpec>& OptionTable() { return kTable; }

std::string UsageText() {
  std::string out = "Usage of gyroquill:\n";
  for (const OptionSpec& spec : kTable) {
    const std::string_view kind = KindName(spec.Kind);
    // For -fps this yields "  -fps int", then an indented second line with the help text, to which
    // " (default 30)" is added below.
    out += fmt::format("  -{}{}{}\n    \t{}", spec.Name, kind.empty() ? "" : " ", kind, spec.Help);
    // A default that is empty or "false" is what a reader would assume, so it is not printed.
    // Numbers are printed even when negative, as with -goto and its -1.
    const bool zero = spec.Default.empty() || spec.Default == "false";
    if (!zero) {
      out += spec.Kind == K::Text ? fmt::format(" (default \"{}\")", spec.Default)
                                  : fmt::format(" (default {})", spec.Default);
    }
    out += "\n";
  }
  return out;
}

const Options::Value& Options::Get(std::string_view name) const {
  const auto it = values_.find(name);
  // A name missing from the map is a mistake in the calling code, not in user input: ParseOptions
  // stores every table entry first, and unknown flags never get this far. Hence an exception and
  // not a ParseError.
  if (it == values_.end()) throw Abort("unknown option " + std::string(name));
  return it->second;
}

const std::string& Options::Text(std::string_view name) const {
  // std::get throws std::bad_variant_access if the option is of another kind, so the getter must
  // match the kind in kTable. The returned reference points into this Options object; it must not
  // outlive the object or be held across a Set of the same name.
  return std::get<std::string>(Get(name));
}
bool Options::Bool(std::string_view name) const { return std::get<bool>(Get(name)); }
int64_t Options::Int(std::string_view name) const { return std::get<int64_t>(Get(name)); }
double Options::Float(std::string_view name) const { return std::get<double>(Get(name)); }

void Options::Set(std::string_view name, Value value) {
  // Replaces an earlier value, which is how a given option overrides its default and how the last
  // of several repeats wins.
  values_.insert_or_assign(std::string(name), std::move(value));
}

std::expected<Options, ParseError> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (const OptionSpec& spec : kTable) {
    auto value = ParseValue(spec, spec.Default);
    // A default that does not parse is an error in the table itself. It throws on the first parse,
    // whatever the arguments are.
    if (!value) throw Abort("bad default of -" + std::string(spec.Name));
    options.Set(spec.Name, std::move(*value));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" counts as an ordinary argument and, like any word without a dash, ends the
    // parsing. What follows is not looked at.
    if (arg.size() < 2 || arg[0] != '-') break;
    arg.remove_prefix(1);
    if (arg[0] == '-') {
      arg.remove_prefix(1);
      if (arg.empty()) break;  // "--" ends the options
    }
    // At most two dashes are removed, so "---fps" still starts with one here and is refused, as is
    // "-=5", which has no name.
    if (arg.empty() || arg[0] == '-' || arg[0] == '=') {
      return std::unexpected(ParseError{fmt::format("bad flag syntax: {}", args[i])});
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first "=" only, so "-login=a=b" gives the name "login" and the value "a=b".
    // "-login=" gives an empty value, which is different from no value at all.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Tested before the table lookup, since neither name is in the table. The empty message is the
    // sign that only the usage is wanted.
    if (name == "h" || name == "help") return std::unexpected(ParseError{});
    const OptionSpec* spec = Find(name);
    if (!spec) {
      return std::unexpected(ParseError{fmt::format("flag provided but not defined: -{}", name)});
    }
    // A boolean never takes the next argument. With "-bw false", bw becomes true and "false" then
    // ends the parsing; turning it off takes "-bw=false".
    if (!value && spec->Kind == K::Bool) value = "true";
    if (!value) {
      if (i + 1 >= args.size()) {
        return std::unexpected(ParseError{fmt::format("flag needs an argument: -{}", spec->Name)});
      }
      // The next argument is taken as it stands, even when it begins with a dash, so "-goto -1"
      // works. Advancing i keeps the loop from reading it again as an option.
      value = args[++i];
    }
    auto parsed = ParseValue(*spec, *value);
    if (!parsed) return std::unexpected(parsed.error());
    // The original text is passed along with the parsed number so that the message quotes what the
    // user typed.
    if (auto refused = OutOfRange(*spec, *value, *parsed)) return std::unexpected(*refused);
    options.Set(spec->Name, std::move(*parsed));
  }
  return options;
}

std::string LoadPathToVFS(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // "C:\games\a.dsk" has become "C:/games/a.dsk" by now and leaves this branch as
  // "/fs/games/a.dsk". The working folder plays no part here.
  if (p.size() >= 2 && p.starts_with("C:")) {
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
      if (p.compare(i, 2, "C:") == 0) {
        out += "/fs";
        i += 2;
      } else {
        out += p[i++];
      }
    }
    return out;
  }
  if (!p.starts_with("/")) {
    // Only relative paths are resolved and normalised: "../a.dsk" in /home/me becomes
    // "/home/a.dsk", then "/fs/home/a.dsk". A path already starting with a slash keeps any ".." it
    // has. The error_code overload avoids an exception; on failure the path stays as typed and
    // just gets a leading slash.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(p, ec);
    if (!ec) p = absolute.lexically_normal().string();
    if (!p.starts_with("/")) p = "/" + p;
  }
  return "/fs" + p;
}

// The parts are added in running order: api, then the user, then the file to load. An empty option
// adds nothing, so with none given the result is an empty string. The first refused value ends the
// build, and no partial line is returned.
Result<std::string> BuildStartupCommand(const Options& options) {
  std::string line;
  auto append = [&line](std::string_view option, std::string_view word,
                        std::string_view value) -> Status {
    // The value passes through LogoWordLiteral before it joins the line, which keeps spaces or
    // Logo words inside it from being read as further commands. The option name is used only for
    // the error text.
    auto literal = commandtext::LogoWordLiteral(value);
    if (!literal) {
      return Fail(fmt::format("-{}: {}", option, literal.error().Message));
    }
    line += fmt::format("{} {} ", word, *literal);
    return {};
  };
  if (options.Bool("enable-api")) line = "api ";
  if (const std::string& user = options.Text("login"); !user.empty()) {
    if (auto st = append("login", "selectuser", user); !st) return std::unexpected(st.error());
  }
  if (const std::string& open = options.Text("open"); !open.empty()) {
    if (auto st = append("open", "load", open); !st) return std::unexpected(st.error());
  } else if (const std::string& load = options.Text("load"); !load.empty()) {
    // Only -load names a host path and needs translating; the value of -open goes into the same
    // load command unchanged.
    if (auto st = append("load", "load", LoadPathToVFS(load)); !st) {
      return std::unexpected(st.error());
    }
  }
  return line;
}

std::string SessionToken() {
  // Returns a copy made under the lock, so the caller's string is not affected by a later
  // SetSessionToken.
  std::lock_guard lock(token_mu);
  return session_token;
}

void SetSessionToken(std::string token) {
  std::lock_guard lock(token_mu);
  session_token = std::move(token);
}

// Steps before an early exit have already changed the settings, and later ones have not run. The
// order also decides between exits: with -list-profiles and -version together, only the listing is
// printed.
std::optional<int> ProcessOptions(const Options& options, const OptionServices& services,
                                  std::ostream& out, std::ostream& err) {
  // 1. The start-up command line.
  settings::StartupCommandOverride.Set("");
  auto command = BuildStartupCommand(options);
  // The override was emptied just before, so a refused value leaves no start-up command behind.
  // Status 2 marks an unusable option value, while a failed extraction below gives 1.
  if (!command) {
    err << "gyroquill: " << command.error().Message << "\n";
    return 2;
  }
  settings::StartupCommandOverride.Set(*command);

  // 2.
  settings::NoUpdates = options.Bool("no-update");
  settings::Verbose = options.Bool("verbose");
  settings::autoLiveRecording = options.Bool("live-record");
  settings::HighContrastUI = options.Bool("contrast");

  // 3. The listing prints whatever -verbose says.
  if (options.Bool("list-profiles")) {
    out << "Machine types (use with -profile):\n";
    if (services.Profiles) {
      for (const auto& [file, name] : services.Profiles()) {
        out << fmt::format(" {:<20} {}\r\n", file, name);
      }
    }
    out.flush();
    return 0;
  }

  // 4.
  if (std::string profile = options.Text("profile"); !profile.empty()) {
    // Accepts the name with or without its extension: "abc" and "abc.yaml" both select "abc.yaml".
    if (!profile.ends_with(".yaml")) profile += ".yaml";
    settings::SpecFile[0].Set(profile);
  }

  // 5. The last of them given wins.
  if (options.Bool("monogreen")) SetVideo(settings::VM_MONO_FLAT, settings::VPT_GREEN);
  // These tests run in a fixed order whatever the order on the command line: -bw overrides
  // -monoamber, which overrides -monogreen.
  if (options.Bool("monoamber")) SetVideo(settings::VM_MONO_FLAT, settings::VPT_AMBER);
  if (options.Bool("bw")) SetVideo(settings::VM_FLAT, settings::VPT_GREY);

  // 6.
  settings::MaxStickLevel.Update([&](std::array<double, 4>& level) {
    // All four levels are written inside one Update call, so they change as a set and not through
    // four separate updates.
    level[settings::StickUP] = options.Float("jmaxup");
    level[settings::StickDOWN] = options.Float("jmaxdown");
    level[settings::StickLEFT] = options.Float("jmaxleft");
    level[settings::StickRIGHT] = options.Float("jmaxright");
  });

  // 7. A failed extraction is a failed run.
  if (const std::string& path = options.Text("cache-extract"); !path.empty()) {
    // With no extraction service installed, the request fails with status 1 and does not count as
    // done.
    const Status st = services.ExtractFromCache ? services.ExtractFromCache(path)
                                                : Status(Fail("Extract failed"));
    if (!st) {
      err << st.error().Message << "\n";
      return 1;
    }
    out << "Ok\n";
    return 0;
  }

  // 8.
  settings::ServerPort.Set(":" + options.Text("port"));
  settings::SocketModeToken.Set(options.Text("api-token"));
  settings::ShareToken.Set(options.Text("share-token"));
  settings::BPSBufferSize = options.Int("abuffer");

  // 9. No profiling pages are served by this build.
  if (options.Bool("pprof")) Verbose("-pprof: no profiling server in this build");

  // 10.
  settings::TestUrls = options.Bool("test-urls");
  update::UseTestingChannel(options.Bool("testing"));

  // 11.
  settings::LocalBoot = options.Bool("local");
  settings::Offline = options.Bool("offline");
  settings::TrackerMode = options.Bool("tracker");
  settings::RecordMix.Set(options.Text("pcm-out"));
  settings::PureBootVolumeWP = options.Bool("drive1wp");
  settings::PureBootVolumeWP2 = options.Bool("drive2wp");
  // Only ever switches the setting on. Without the option the present value stays, unlike the
  // neighbouring settings, which are assigned either way.
  if (options.Bool("hqaudio")) settings::UseHQAudio = true;
  settings::Debug6522 = options.Bool("trace-via");

  // 12.
  if (options.Bool("version")) {
    out << update::GetHumanVersion() << "\n" << std::flush;
    return 0;
  }

  // 13.
  if (options.Bool("localhelp")) settings::HelpBase.Set("/local/help");

  // 14. The port is fixed here; -port applies when the boot thread connects.
  if (const std::string& server = options.Text("server"); !server.empty()) {
    // The token is read at this moment, so SetSessionToken must be called before option processing
    // to have an effect on this record.
    if (services.SetClientRecord) {
      services.SetClientRecord(ClientRecord{server, ":6581", "system", SessionToken(), 10000});
    }
  }

  // 15.
  settings::TRACENET = options.Bool("measure-remote");

  // 16.
  if (options.Bool("arch")) {
    out << fmt::format("Platform: {}\n", update::Platform) << std::flush;
    return 0;
  }

  // 17.
  if (const std::string& drive = options.Text("drive1"); !drive.empty()) {
    settings::PureBootVolume[0].Set("local:" + drive);
  }
  if (const std::string& drive = options.Text("drive2"); !drive.empty()) {
    settings::PureBootVolume2[0].Set("local:" + drive);
  }
  // Runs after -drive1 and writes the same entry, so -goto wins when both are given. Address 768
  // is stored as "ram:0x0300"; -1 means no address was asked for.
  if (const int64_t address = options.Int("goto"); address != -1) {
    settings::PureBootVolume[0].Set(fmt::format("ram:0x{:04x}", address));
    log::Verbosef("%s", fmt::format("Boot address =  0x{:04x}\n", address).c_str());
  }
  if (const std::string& banks = options.Text("bankenable"); !banks.empty()) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each round cuts the text up to the next comma, and the piece after the last comma is added
    // once the loop ends. Empty pieces are kept: "a,,b" gives "a", "" and "b".
    for (std::size_t comma; (comma = banks.find(',', start)) != std::string::npos;
         start = comma + 1) {
      parts.push_back(banks.substr(start, comma - start));
    }
    parts.push_back(banks.substr(start));
    settings::PureBootBanks.Set(std::move(parts));
  }

  // 18.
  settings::DONTLOGDEFAULT = options.Bool("nolog");
  // No exit status means that the program should go on starting.
  return std::nullopt;
}

}  // namespace gq::kelbrin
