/*
 * Checks how the registry turns declared primitive rows into the command table in which a driver
 * looks up its words. Tests that just read records go through one shared driver without bindings
 * and compare keys, flags, input categories and row modes with literal lists. The binding tests
 * attach handlers that count or echo, call them through the table, and check which binding wins
 * and how many objects get made. The sharing tests give one registry to several drivers, in some
 * cases after preparing the table on another thread, and check that records are common while
 * objects, helpers and later changes stay with each driver. Counters and vectors captured by
 * reference are declared before the drivers whose handlers use them, so they outlive those
 * handlers.
 */
#include "core/dialect/logo/registry/driverstreamfuncs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using types::NewToken;
using types::TokenType;

// Every key of the finished table, in sorted order.
constexpr std::string_view kRegExpectedKeys = R"(
ab abo about abs addto advancemusic after afterp age alert allopen ambient amigaball
amigaballoid anchor and animate answer api appendtrack apply approximatep arc arccos arcsin
arctan around array arrowcolor arrowdistance arrowp arrowsize ascii ask assemble attenuate
attenuatep attenuation audiowait audiowaitp autoorbit autosave back backgroundcolor
backgroundshade backspace backtrack baleactivep balecount baleindex baleindexp balemembers
balename balep balepausedp bales balesync balesyncp barrierp barriers beep beforep begintag
bf bg billboard bk bl black blocksp blue bounce bouncep bounds box break brown bt bury
buryall buryname butfirst butlast butnumbers butsearch buttonp calm camcontrol camcontrolp
capdm capdmo cappedcutsphere cappedcutspheroid cappeddome cappeddomoid cappedsphereslice
cappedspheroidslice case caseinsensitive caseinsensitivep cat catalog catch caught cb cbo cc
cco ccos ccs cd cell center cf cfo cfos cfs channel char cir circle cl clamp clean
cleanspace clearallfrozen clearallterrain clearanswer clearcaught clearchar cleardatabase
cleardictionary clearfrag clearfrozen clearhatchqueue clearhistory clearimage clearimages
clearmodel clearmodels clearmusic clearplot clearscreen clearsector clearsong clearsound
clearsounds clearspaces clearterrain cleartext cleartextures clearuser clearzones clonetag
cloneturtle close closeall cn cno co colchar collisionp color colors column cone coneslice
conoid conoidslice consonantp contains containsp control convergep copydatabase copydef
copydictionary copyfile copyon copyproc copytag copytrack cos cosl count cr createdir
createuser creators crossmap cs csall csl cso csos csp css ct cu cube cuboid cursor
cursorchar cursordown cursorhome cursorleft cursorright cursorup cutcone cutconeslice
cutconoid cutconoidslice cutfunnel cutfunneloid cutfunneloidslice cutfunnelslice cutsphere
cutsphereslice cutspheroid cutspheroidslice cya cyan cyas cyl cylinder cylinderarc
cylinderarcslice cylinderslice cylindroid cylindroidarc cylindroidarcslice cylindroidslice
cyo cyoa cyoas cyos cys database databasep dawdle day dcc dcfo dco debug debugp dec define
definecolor definecolors definedp defineon definetextcolor delete deleteimage deleteoverlay
deleteplot deletesound deletespace deletesticker deletetexture depopulate dequeue describe
dfw dictionary dictionaryp die diff difference diffuse direction displaysize distance
divergence divisorp divp dm dmo dn dod dodecahedroid dodecahedron dodo dome domoid doppel
dosleep dot dotp dots dotsize dountil dowhile down dragselect dragselectp drain dribble
dribblep drift dropanchor dto duocutconoid duocutfunneloid duocylindroid duotuboid e ed edit
editfile editname editnames edn edns elevation elevationsnap elevationsnapp ell ellipse else
elsif empty emptylist emptyp encirclep encompassp encroaching end endmark endrope endtag eng
english enter envelopp eofp equalp erall erase erasedatabase erasedictionary erasefile
erasefrozen erasekey eraselocal erasename erasenames eraseon eraseprivate eraseprocs
eraseshare eraseshares erasetable erasetag eraseturtle ern erns erprops erps error ers erss
escape escapep eval evenp every everyone exchange export extrapolate face facingp false fc
fd fence fencep filelen filep files fileselect fill fillcolor filled fillopacity fillshade
filter find finish first fiso fix fixate flag flash flat fluid fluidangle fluidp fluidstep
fo follow followp for foreach forever fork form forward forwarddir fput frac fraction frag
frameinterval freeze frozen frozenp fs fsh fu fullscreen funnel funneloid funneloidslice
funnelslice fuo fuos fus gameaxis gamebuttonp gamebuttons get global go gofrom gprop
gradient gradientp gravity gravityp gravityspeed gravityvector gray greaterequalp greaterp
green grey halt hardspace hatch hatchlimit hatchlingcount hatchlingname hatchlingp
hatchlings hatchlingworker hatchrate hd heading help hideall hideanchor hidearrow hidecursor
hidefrozen hidemouse hideoverlay hideplot hidesticker hidetag hideterrain hidetrack
hideturtle historycount historyitem historylist home hours ht icd ico icosphere
icosphereiterations icospheroid ide if ifelse iff iffalse ift iftrue ignore imagep images
import in inc index inherit initialize input inputtest inscribe insert inside insidep
instances int integer interrupt intersectp intquotient inverse iso it item iterate jump
justify keyclick keyclickp keyp keys label larc largest last lastrem lat leading left
leftarc leftbracket leftjustify leftmarc lessequalp lessp light lightblue lightgray
lightgreen lightgrey lightlines lightlinesp lightp line lines linesnormal list listcolors
listen listenp listfiles listfrozen listimages listmodels listmusic listnames listons
listoverlays listp listplots listprimitives listprocs listshares listsounds listspaces
liststickers listtables listtags listtextures listturtles listworkers listzones lmarc ln lo
load loaddatabase loaddb loaddict loaddictionary loadimage loadmodel loadmusic loadplot
loadsound loadtable loadtag loadtrack loadzone local location lockelevation
lockelevationmode lockelevationp log longest longword longwordp lookup loopabove loopcount
loopsound lower lowercase lpa lput lt magenta make make! map mapse marco marcop marcos mark
markerwidth mass match matches matchp max maximize mediumblue member memberp merge mimic
mimicing mimicp min minutes missile missilep missiles mk mod model modelp models modelscale
month mousebutton mouseclick mousex mousey move movefile music musicp musicspeed musicvolume
myworker myworkers name name! namep names nameturtle near nearme nearmissilep nearmissiles
nearp negative newbale newdatabase newdb newdict newdictionary newmissile newmissileid
newmodel newoverlay newplot newspace newsticker newtable newtu newturtle newworker
newworkerid newzone nextframe nfo noanimate noapi noattenuate noaudiowait noautoorbit
nobalesync noblocks nocamcontrol nocaseinsensitive nodebug nodes nodragselect nodribble
noelevationsnap noescape nofluid nofollow nogradient nogravity noise nojustify nokeyclick
nolightlines nolines nolockelevation nomimic noosd nopaging nopaper noprompt norender normal
nosandbox nospeckle nostealth nostep nostlbacking nosync not notandem notarget noteschannel
notesp notespeed notether notrace notrack notrackrender notranscript notriggers notwosided
nowebtext ntws number numberp numbers oct octahedroid octahedron octo oddp odn off olt on
oncefalse oncetrue onerror onp ons op open openlink or orange orbitdistance orbitdown
orbitleft orbitright orbitup orbitvector order orientation orientationorder origin
originvectors ort orv os osd osdp otherwise oup output oval overlapp overlayp overlays
overlayscreen pacify paddle paging panic paper paperp parse path pause pausebale pausemusic
pc pd peak peekchar pen pencolor pendown penopacity penshade pensides penup penwidth pi pick
pie pin pinfrag pink pinshard pitch pk placeoverlay placeplot placesticker playmusic
playmusicp playnotes playsound plist plot plotcol plotline plots plottotrack po poall pofile
polo polos poly polyellipse polyoval polyspot pon pons pop pops popt popturtle populate pos
position pot pots power pprop pps pr prefix premodel pri primitivep primitives print prism
private procp procs product prompt ps psh pt pu pui pullin pullout puo push pusht pushturtle
put put! putcell putsector py pyo pyramid pyramoid qd quad query question queue quiet quo
quotient r ra radarccos radarcsin radarctan radcos radsin radtan raise ramp randbg randbool
randbs randfc randfs random randombackgroundcolor randombackgroundshade randomboolean
randomfillcolor randomfillshade randomorientation randompencolor randompenshade
randomtextcolor randomtextshade randomvectors randori randpc randps randtc randts randvec
range rarc rat rbg rbs rc rcs rct rd re readchar readchars reader readfile readlist readpos
readsector readsectorindex readsectorpos readtextline readtextpos readword rect recycle red
redo redraw redrawtrack reduce release rem remainder remove remprop rename renamefile
renameproc renameturtle render renderp repabove repcount repeat replace replacecolumn
replacerow replacetable replacetag reptotal request rerandom reset resetage resetall
resetmodel resetsleep resetspace resettext resettime resetturtle resize rest restart restore
restoretext resume resumebale resumebalemember resumemusic retrieve reverse revert rfc rfs
rhombus right rightarc rightbracket rightdir rightjustify rightmarc ring ringarc ringoid
ringoidarc rl rmarc ro roll roller rollleft rolloid rollright rope ropesides ropewidth
rotate round row rp rpa rpc rps rpt rr rt run runprimitive rw sample sandbox save
savedatabase savedb savedict savedictionary saveimage savemodel savemusic saveon savepict
saveplot savepng saveproc savestl savestlmono savetable savetag savetext savetrack
saveturtle saveturtlevectors savezone say sbds sbg sbs sc scol screencolor se search searchp
second seconds sectorkeys selectplot selectspace selectuser selectzone semaphore sentence
sequence set setabout setambient setanchor setarrowcolor setarrowdistance setarrowsize
setattenuation setbackgroundcolor setbackgroundshade setbarriers setbeep setbg setbounds
setbs setcell setcursor setcursorchar setdiffuse setdotsize setelevation setfc setfillcolor
setfillopacity setfillshade setfluidangle setfluidinterval setfluidstep setfo
setframeinterval setfs seth sethatchlimit sethatchrate setheading seticosphereiterations
setinstrument setitem setlight setlinesnormal setlockelevationmax setlockelevationmode
setmarkerwidth setmass setmodel setmodelscale setmusicspeed setmusicvolume setnoteschannel
setnotespeed setorbitdistance setori setorientation setorientationorder setorigin
setoriginvectors setoverlayresolution setoverlaytransparency setoverlayupdate setp setpath
setpc setpencolor setpenopacity setpenshade setpensides setpenwidth setpitch setpo setpos
setposition setprefix setpremodel setps setpw setr setread setreadpos setroll setropesides
setropewidth setscreencolor setsector setsectorindex setsectorpos setsheet setsoundvolume
setspecklecolors setspeckleplot setspecklesize setspecklestyle setspecular setspeed
setspheroidaxis setspotcutoff setspotexp setsquelch setstate setsurname settb settc
setterrain setterraincolors setterraininterior setterrainresolution settextbackground
settextcolor settextfont settextforeground settextshade settextsize settextwindow settf
settitle setts setturtle settypedelay settypedepth settypefilled settypefont settypesize
settypestretch setvar setvectors setview setviewfar setviewfov setviewnear setviewpoint
setviewvectors setvolume setwidth setwindowpos setwindowsize setwrite setwritepos setx setxy
sety setz setzoom sfc sfs shard share shares sharevectors shd sheet shortest show showall
showanchor showarrow showcolors showcursor showfrozen showme showmouse shownp showoverlay
showplot showsticker showtag showterrain showtrack showturtle shuffle shutdown sin
sinceactive sisi skewfiso skewiso skewpyramid skewpyramoid skewquad skewrect skewtraperect
skewtrapevoxeloid skewtrapezoid skewvoxeloid skf ski skp skpo skq skr skt sktr skv skvo sl
sleep sleepover sleepoverp slideleft slideright smallest smw snapshot solo sort soundp
sounds soundvolume sp space spacebar spacep spaces spc spd spds speckle specklecolors
specklep speckleplot specklesize specklestyle specular speed sph sphere sphereslice spheroid
spheroidaxis spheroidslice sphs spi spin splitscreen spn spo spot spotcutoff spotexp spotp
sps spw sq sqrt square squelch sr sro srow ss ssa sspd st stack stamp startbale startmark
startrope state std stde stealth stealthp step stf stfi stickerp stickers stlbacking
stlbackingp stop stopbale stopbalemember stopmissile stopmissiles stopmusic stopsound store
str sts sum surname surroundp suspend suspendbalemember suspendp sv swap swapcolors switch
switchtag sync syncp synctrackrender table tablep tables tablesize tag tagp tags tagshownp
takecover takesnapshot tan tandem tandeming tandemp target targeting targetp tb tba tbas tbo
tboa tboas tbs tell tent terrain terraincolors terraininterior terrainresolution test tether
tetherp tetrahedroid tetrahedron text textbackground textcolor textfont textforegound texton
textscreen textshade textsize textwindow th thaw thing third tho throw tidy tidyall time
title to toggle tone toot toroid toroidslice torus torusslice towards tr trace track
trackcount tracker trackitem tracklist trackp trackrender trackrenderp trailing transcript
transcriptp traperect trapevoxeloid trapezoid tre tri triangle triggers tro tros trs true
truncate try ts tu tube tubearc tubearcslice tubeslice tuboid tuboidarc tuboidarcslice
tuboidslice turtle turtlep turtles tvo twosided twosidedp tws type typedepth typeface
typefont typeset typesize typestretch tz unbury unburyall unburyname undo unique unless
unplot unproject uns unshare unstep until untrace up updatestate updir uppercase user userp
users vectoradd vectorcross vectordot vectorlength vectormultiply vectornormal vectors
vectorsub vicinityp view viewfar viewfov viewhelp viewnear viewpoint viewref viewturtle
viewturtlep viewvectors visiblep volume vowelp voxel voxeloid vx vxo wait webtext wedge when
whichsector whichzones while white width window windowp windowpos windowsize withinp without
word wordp workerp workers wrap wrapp writepos writer xcor xpos ycor year yellow ypos zcor
zeroheading zeropitch zeroroll zizedop zones zoom zpos
)";

// Turns a failed result into a thrown Abort, which gtest reports as a test failure; ASSERT macros
// can't be used here because the function returns a value. Tests that expect a rejection call
// NewPrimitiveRegistry themselves and look at the error.
std::shared_ptr<PrimitiveRegistry> RegMustMake(const PrimitiveBindings& bindings = {}) {
  auto made = NewPrimitiveRegistry(bindings);
  if (!made) throw Abort(made.error().Message);
  return *made;
}

// The registry is passed in rather than made here, so two calls with the same pointer give drivers
// that share a table, while a fresh registry per call keeps the builds apart.
TestDriver RegDriver(const std::shared_ptr<PrimitiveRegistry>& registry) {
  DriverServices services;
  services.Registry = registry;
  return TestDriver(std::move(services));
}

// One driver over the unbound vocabulary, shared by the tests that only read its table.
const CommandTable& RegTable() {
  // A function-local static is built once, at the first call, and lives until the process ends, so
  // the returned reference and the records read through it stay valid across tests. Returning it
  // as const keeps one test from changing what another reads.
  static TestDriver driver = RegDriver(RegMustMake());
  return driver->CommandTable;
}

// An absent key gives null instead of an exception, which lets a test assert that a word is not
// filed, as with "ch". Callers that dereference the result directly depend on the key being in the
// table.
CommandSpecPtr RegAt(std::string_view key) {
  const auto it = RegTable().find(std::string(key));
  return it == RegTable().end() ? nullptr : it->second;
}

// Gathers keys, not records, so a record filed under several keys adds all of them: the hidden set
// has both rope and rp although the two share one record. Expected lists therefore have to spell
// out the aliases too.
std::set<std::string> RegKeysWhere(const std::function<bool(const CommandSpec&)>& test) {
  std::set<std::string> keys;
  for (const auto& [key, spec] : RegTable()) {
    if (test(*spec)) keys.insert(key);
  }
  return keys;
}

// How many rows of the class are marked as rows whose calls may wait.
int RegWaitingRowsOf(std::string_view cls) {
  int n = 0;
  // The conditional operator binds more loosely than &&, so the whole conjunction is the condition
  // and a row adds 1 when both the class matches and MayWait is set, otherwise 0.
  for (const PrimitiveRow* row : AllPrimitiveRows()) n += row->Class == cls && row->MayWait ? 1 : 0;
  return n;
}

// Splits on any whitespace, line breaks included, and returns a set, so the order and layout of
// the expected lists carry no meaning and a repeated word counts once: "a b a" gives {a, b}.
std::set<std::string> RegWords(std::string_view text) {
  std::set<std::string> words;
  // The braces matter: with parentheses this line would declare a function named in, taking a
  // string parameter, and not a stream.
  std::istringstream in{std::string(text)};
  // The loop ends at the first extraction that fails, so trailing spaces or a final newline add no
  // empty word, and empty text gives an empty set.
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// Adding, renaming or dropping a key in the rows makes this fail until the literal list agrees.
// The two differences are kept apart so that a failure names the words concerned instead of
// printing two whole vocabularies.
TEST(PrimitiveTable, HoldsExactlyTheVocabularyInLowerCase) {
  std::set<std::string> keys;
  for (const auto& [key, spec] : RegTable()) {
    // A key equal to its own lower-case form holds no capitals, so this checks each key separately
    // from the comparison with the word list below.
    EXPECT_EQ(key, types::LowerCase(key));
    keys.insert(key);
  }
  const auto expected = RegWords(kRegExpectedKeys);
  std::vector<std::string> missing, extra;
  // set_difference needs both ranges sorted by the same order; both come from
  // std::set<std::string>, which iterates in that order. This first pass keeps expected words the
  // table lacks.
  std::set_difference(expected.begin(), expected.end(), keys.begin(), keys.end(),
                      std::back_inserter(missing));
  // The same call with the ranges swapped keeps keys the table has but the list does not.
  std::set_difference(keys.begin(), keys.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "extra: " << ::testing::PrintToString(extra);
}

// Several rows may file the same key, and the one filed last holds it. A pair here gives a key and
// the Name of the record it must reach: "writepos" leads to the record named readpos, and "csp" to
// cappedcutsphere, while "cutsphere" still leads to its own record.
TEST(PrimitiveTable, ReplacedKeysReachTheirLastFiling) {
  // key -> the primary name of the record the key holds after the build
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"csp", "cappedcutsphere"},
      {"cso", "cappedcutspheroid"},
      {"sphs", "cappedsphereslice"},
      {"spds", "cappedspheroidslice"},
      {"empty", "emptylist"},
      {"hatch", "hatch"},
      {"hatchlings", "hatchlings"},
      {"range", "range"},
      {"sequence", "sequence"},
      {"longword", "longword"},
      {"memberp", "memberp"},
      {"item", "item"},
      {"it", "item"},
      {"tan", "tan"},
      {"radtan", "tan"},
      {"randomvectors", "randomvectors"},
      {"randvec", "randomvectors"},
      {"tracker", "tracker"},
      {"setts", "settextshade"},
      {"near", "near"},
      {"textshade", "textshade"},
      {"stopmusic", "stopmusic"},
      {"musicp", "musicp"},
      {"setmusicspeed", "setmusicspeed"},
      {"readpos", "readpos"},
      {"writepos", "readpos"},
      {"allopen", "readpos"},
      {"dribblep", "readpos"},
      {"setwritepos", "setreadpos"},
      {"open", "open"},
      {"close", "open"},
      {"dribble", "open"},
      {"filelen", "filelen"},
      {"closeall", "closeall"},
      {"nodribble", "closeall"},
      {"reset", "reset"},
      {"initialize", "reset"},
      {"pacify", "pacify"},
      {"run", "run"},
      {"off", "off"},
      // the uncapped solids keep their full names
      {"cutsphere", "cutsphere"},
      {"cutspheroid", "cutspheroid"},
      {"sphereslice", "sphereslice"},
      {"spheroidslice", "spheroidslice"},
      {"settextsize", "settextsize"},
  };
  for (const auto& [key, owner] : cases) {
    const auto spec = RegAt(key);
    // RegAt may return null, so the fatal assertion has to come before the name is read.
    ASSERT_TRUE(spec) << key;
    EXPECT_EQ(spec->Name, owner) << key;
  }
  // Where the replacing row has the same name, its kind tells the filings apart.
  for (std::string_view key :
       {"hatch",   "hatchlings",    "range",   "sequence", "longword",  "memberp", "item",
        "tan",     "randomvectors", "tracker", "near",     "stopmusic", "musicp",  "setmusicspeed",
        "readpos", "open",          "filelen", "closeall", "reset",     "pacify",  "run"}) {
    SCOPED_TRACE(std::string(key));
    const PrimitiveRow* owner = nullptr;
    // There is no break, so a later match overwrites an earlier one and owner ends as the last row
    // of that name, the same one that wins the key. Stopping at the first match would examine a
    // replaced row.
    for (const PrimitiveRow* row : AllPrimitiveRows()) {
      if (row->Name == key) owner = row;
    }
    ASSERT_TRUE(owner);
    EXPECT_TRUE(IsHandlerOp(owner->Op));
  }
  // These two keys reach the same later row, and it carries no Tracked mark; the name check above
  // couldn't tell that.
  EXPECT_FALSE(RegAt("randomvectors")->Tracked);
  EXPECT_FALSE(RegAt("randvec")->Tracked);
  // Pointers are compared here: an alias must hold the very record of its primary name, not an
  // equal copy.
  EXPECT_EQ(RegAt("empty"), RegAt("emptylist"));
  EXPECT_EQ(RegAt("radtan"), RegAt("tan"));
}

// A twin key has a record apart from its row's main one. It keeps the main Name, Output and
// inputs, but is Hidden and may have another Tracked mark: setropesides is untracked although
// setpensides, whose Name it carries, is tracked.
TEST(PrimitiveTable, TwinsAreHiddenRecordsOfTheirRows) {
  struct Case {
    std::string_view key, of;
    bool tracked;
  };
  const Case cases[] = {
      {"ropewidth", "penwidth", true},
      {"rope", "fd", true},
      {"rp", "fd", true},
      {"setropewidth", "setpenwidth", true},
      {"setropesides", "setpensides", false},
      {"ropesides", "pensides", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    const auto twin = RegAt(c.key), main = RegAt(c.of);
    ASSERT_TRUE(twin && main);
    // The pointers have to differ, since one record could not be both hidden and visible.
    EXPECT_NE(twin, main);
    EXPECT_EQ(twin->Name, c.of);
    EXPECT_TRUE(twin->Hidden);
    EXPECT_FALSE(main->Hidden);
    EXPECT_EQ(twin->Tracked, c.tracked);
    EXPECT_EQ(twin->Output, main->Output);
    EXPECT_EQ(twin->RightArgs, main->RightArgs);
  }
  // Two twin keys of the same row share one twin record between them, so the row needs two records
  // however many twin aliases it has.
  EXPECT_EQ(RegAt("rope"), RegAt("rp"));
  EXPECT_TRUE(RegAt("setpensides")->Tracked);

  // Six twin keys and tidyall are the hidden records.
  EXPECT_EQ(RegKeysWhere([](const CommandSpec& s) { return s.Hidden; }),
            RegWords("ropewidth rope rp setropewidth setropesides ropesides tidyall"));
}

// Compares, for each flag, the full set of keys carrying it with a literal list. Because the sets
// must be equal, a flag set on one row too many fails just as one left off does, and aliases such
// as iff or rt must be listed beside their full names.
TEST(PrimitiveTable, FlagsFollowTheRegistrationOperations) {
  struct Case {
    std::string_view what;
    std::function<bool(const CommandSpec&)> test;
    std::string_view keys;
  };
  // Flags overlap freely: if, elsif and unless appear under both ResolveReturn and AdditionalList,
  // and on is both NoResolve and Greedy. A row that gains a flag has to be added to that flag's
  // list, with all its keys.
  const Case cases[] = {
      {"NoResolve", [](const CommandSpec& s) { return s.NoResolve; },
       "dountil dowhile make! make name! name put! put until when while to oncetrue oncefalse "
       "every on"},
      {"Greedy", [](const CommandSpec& s) { return s.Greedy; }, "to on"},
      {"AcceptLessParams", [](const CommandSpec& s) { return s.AcceptLessParams; },
       "list se sentence word longword switchtag"},
      {"ResolveReturn", [](const CommandSpec& s) { return s.ResolveReturn; },
       "iffalse iff else if elsif unless ifelse iftrue ift"},
      {"AdditionalList", [](const CommandSpec& s) { return s.AdditionalList; }, "if elsif unless"},
      {"OwnErrors", [](const CommandSpec& s) { return s.OwnErrors; },
       "convergep encirclep encompassp envelopp intersectp overlapp surroundp vicinityp"},
      // The plain moves and turns, not their variants (line, jump, rope), and the reporters of
      // numbers.
      {"LeavesRenderWaiting", [](const CommandSpec& s) { return s.LeavesRenderWaiting; },
       "abs arccos arcsin arctan back bk cos diff difference dn down fd forward int integer left "
       "lt product quo quotient radarccos radarcsin radarctan radcos radsin random rct rd re "
       "remainder repcount right rl rollleft rollright round rr rt sin sqrt sum up"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegKeysWhere(c.test), RegWords(c.keys)) << c.what;
  // No key in the table takes inputs on its left; all declared inputs are in RightArgs.
  for (const auto& [key, spec] : RegTable()) EXPECT_TRUE(spec->LeftArgs.empty()) << key;
}

// The facts written with every row at compile time are those its text gives at run time, the
// binding tables' hashes included (worked out there a word at a time).
TEST(PrimitiveTable, FactsWrittenWithTheRowsAreThoseOfTheirText) {
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    SCOPED_TRACE(row->Name);
    ASSERT_TRUE(row->Facts.Known);
    // The row is copied so its stored facts can be cleared on the copy, leaving FactsOf just the
    // text to work from, while the original keeps the facts to compare against.
    PrimitiveRow bare = *row;
    bare.Facts = {};
    // Name and Class are given again from strings built at run time, so the hashes are computed
    // over equal text in other storage. Both strings are locals that stay alive until FactsOf has
    // returned.
    const std::string name(row->Name), cls(row->Class);
    bare.Name = name;
    bare.Class = cls;
    const RowFacts a = row->Facts, b = FactsOf(bare);
    // std::tie binds to lvalues, which is why both sets of facts are held in named variables
    // first. Known is left out of the comparison, having been asserted above.
    EXPECT_EQ(std::tie(a.InputCode, a.KeysLower, a.NameHash, a.ClassHash, a.LeavesRenderWaiting,
                       a.AcceptLess, a.OwnErrors),
              std::tie(b.InputCode, b.KeysLower, b.NameHash, b.ClassHash, b.LeavesRenderWaiting,
                       b.AcceptLess, b.OwnErrors));
    // KeysLower holds when neither the name nor the alias text changes under lower-casing, so a
    // single capital in either makes it false; a row named "Stride" would have it false.
    EXPECT_EQ(a.KeysLower, types::LowerCase(row->Name) == row->Name &&
                               types::LowerCase(row->Aliases) == row->Aliases);
    // The stored boolean must agree with the word found in the row's flag text.
    EXPECT_EQ(a.AcceptLess, row->HasFlag("AcceptLess"));
  }
  // Texts that differ in one byte of a word, or only in length, hash apart.
  EXPECT_NE(rowfacts::KeyHash("forward"), rowfacts::KeyHash("forwarc"));
  // Both texts are 17 characters long and differ in the last one, so the part left over after 16
  // characters has to reach the hash as well.
  EXPECT_NE(rowfacts::KeyHash("StandardCommandFD"), rowfacts::KeyHash("StandardCommandFE"));
  // The explicit length of 2 keeps the zero byte in the view. Built from the bare literal, the
  // view would stop at that byte and the line would compare "a" with itself.
  EXPECT_NE(rowfacts::KeyHash(std::string_view("a\0", 2)), rowfacts::KeyHash("a"));
}

// A word and its short form can be separate rows with separate marks, so both spellings are listed
// where they differ: bk is tracked and back is not, ht is and hideturtle is not, setfc and sfc are
// while setfillcolor is not. Making such pairs agree would change which calls count as tracked.
TEST(PrimitiveTable, TrackedMarksStayAsEachRowStates) {
  for (std::string_view key : {"fd",
                               "forward",
                               "bk",
                               "ht",
                               "clearimages",
                               "deleteoverlay",
                               "deletesticker",
                               "fs",
                               "definecolor",
                               "dfw",
                               "setfc",
                               "sfc",
                               "loadimage",
                               "loadmodel",
                               "sv",
                               "setzoom",
                               "showturtle",
                               "st",
                               "seticosphereiterations",
                               "setspheroidaxis",
                               "setorientationorder",
                               "setscreencolor",
                               "textscreen",
                               "unplot",
                               "setpensides",
                               "setbackgroundshade",
                               "setbs",
                               "sbs",
                               "randompenshade",
                               "randps",
                               "rps",
                               "randomfillshade",
                               "randfs",
                               "rfs",
                               "stamp"}) {
    EXPECT_TRUE(RegAt(key)->Tracked) << key;
  }
  // The words in this second list must stay unmarked. Many of them have a close relative in the
  // list above, such as showall beside showturtle or setpenshade beside setbackgroundshade.
  for (std::string_view key : {"back",
                               "hideturtle",
                               "listimages",
                               "hideoverlay",
                               "hidesticker",
                               "line",
                               "jump",
                               "fullscreen",
                               "definetextcolor",
                               "setfillcolor",
                               "saveimage",
                               "savemodel",
                               "oval",
                               "setview",
                               "setviewfar",
                               "setviewfov",
                               "setviewnear",
                               "showall",
                               "track",
                               "setbounds",
                               "setlight",
                               "settextwindow",
                               "showcursor",
                               "settextbackground",
                               "settextforeground",
                               "ts",
                               "setpenshade",
                               "setfillshade",
                               "randombackgroundshade",
                               "doppel",
                               "trace",
                               "penwidth"}) {
    EXPECT_FALSE(RegAt(key)->Tracked) << key;
  }
}

// Covers the rows whose Output flag or input categories can't be guessed from the word. For a twin
// the values are those of its main row, as ropewidth outputs because penwidth does.
TEST(PrimitiveTable, OutputsAndInputsOfRowsThatLookOdd) {
  // Output flags as filed, whatever the handler gives.
  for (std::string_view key :
       {"setsheet", "setbarriers", "erasedictionary", "cleardictionary", "dictionary", "penwidth",
        "ropewidth", "emptylist", "run", "readpos", "sleepover"}) {
    EXPECT_TRUE(RegAt(key)->Output) << key;
  }
  for (std::string_view key : {"test", "fd", "print", "setpensides", "tidyall", "off", "on"}) {
    EXPECT_FALSE(RegAt(key)->Output) << key;
  }
  struct Case {
    std::string_view key;
    std::vector<ArgCat> args;
  };
  // Categories stand in input order, one for each input. So overlapp takes a list and a number,
  // then again a list and a number; cutspheroidslice takes eight inputs of any category; and
  // hardspace has an empty list because it takes none.
  const Case cases[] = {
      {"fd", {CatNumber}},
      {"line", {CatAny}},
      {"setpos", {CatList}},
      {"setxy", {CatNumber, CatNumber}},
      {"setabout", {CatString}},
      {"describe", {CatAny}},
      {"billboard", {CatString, CatAny}},
      {"putcell", {CatAny, CatList, CatAny}},
      {"appendtrack", {CatAny}},
      {"copytrack", {CatAny, CatAny}},
      {"cutspheroidslice", std::vector<ArgCat>(8, CatAny)},
      {"overlapp", {CatList, CatNumber, CatList, CatNumber}},
      {"on", {CatString, CatString, CatString, CatList}},
      {"hardspace", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RegAt(c.key)->RightArgs, c.args) << c.key;
}

// Mode and Flags are read from the rows, not from the filed records. A maker is handed the row and
// may construct its object from Mode, so respelling a mode word here would change what gets
// constructed, even where the word looks like a slip.
TEST(PrimitiveTable, KeepsTheOdditiesItIsMeantToHave) {
  // Finds a row by name and kind, since a name can have both a handler row and another one; the
  // second argument picks between them. The last match wins, and null comes back when there is
  // none, so the calls below rely on their rows existing.
  auto row = [](std::string_view name, bool handler) -> const PrimitiveRow* {
    const PrimitiveRow* found = nullptr;
    for (const PrimitiveRow* r : AllPrimitiveRows()) {
      if (r->Name == name && IsHandlerOp(r->Op) == handler) found = r;
    }
    return found;
  };
  // Spellings the handlers and users rely on.
  EXPECT_TRUE(RegAt("textforegound"));
  // The textbook spelling is absent from the table, so a program reaches this reporter just
  // through the spelling asserted above.
  EXPECT_FALSE(RegAt("textforeground"));
  EXPECT_FALSE(RegAt("ch"));
  EXPECT_EQ(row("cylindroid", false)->Mode, "cylindoid");
  // remove and without construct each other's mode.
  EXPECT_EQ(row("remove", false)->Mode, "without");
  // The swap shows up in use: a class maker that echoes Mode answers a call of without with
  // "remove".
  EXPECT_EQ(row("without", false)->Mode, "remove");
  // Rows whose mode words differ from their names.
  EXPECT_EQ(row("plots", false)->Mode, "grids");
  EXPECT_EQ(row("primitives", false)->Mode, "activities");
  EXPECT_EQ(row("workers", false)->Mode, "routines");
  EXPECT_EQ(row("title", false)->Mode, "workspace");
  EXPECT_EQ(row("icosphereiterations", false)->Mode, "sphereiterations");
  EXPECT_EQ(row("listnames", false)->Mode, "names");
  EXPECT_EQ(row("face", false)->Mode, "towards");
  EXPECT_EQ(row("mk", false)->Flags, "UseRope");
  EXPECT_EQ(row("mark", false)->Flags, "UseMark");
  // HasFlag looks for one word within the row's flag text, and this row carries two of them at
  // once.
  EXPECT_TRUE(row("radarccos", false)->HasFlag("Arc") &&
              row("radarccos", false)->HasFlag("Radians"));
  EXPECT_FALSE(row("radcos", false)->HasFlag("Arc"));
  // Mode is text, so the digits are compared as characters; a reformatted number of equal value
  // would fail.
  EXPECT_EQ(row("e", false)->Mode, "2.7182818284590452353");
  EXPECT_EQ(row("spacebar", false)->Flags, "IDENTIFIER");
  // Rows of one class with one mode stay separate rows.
  EXPECT_NE(RegAt("gray"), RegAt("grey"));
  // Unequal pointers mean that the short and long words were filed by separate rows, so a change
  // to one record leaves the other as it was. Merging them as aliases would break this.
  EXPECT_NE(RegAt("pc"), RegAt("pencolor"));
  EXPECT_NE(RegAt("rc"), RegAt("readchar"));
}

// Desktop-only rows are marked but still filed, so a lookup finds them in any build of the table.
// The second list holds words that must always resolve to a record with a handler.
TEST(PrimitiveTable, FilesTheDesktopRowsAndTheKeysOtherCodeRuns) {
  std::set<std::string> desktop;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    if (row->DesktopOnly) desktop.insert(std::string(row->Name));
  }
  // Names are gathered here, not aliases, so ed and edit, or edn and editname, appear separately
  // because each has a row of its own.
  EXPECT_EQ(desktop, RegWords("cat edit ed editfile editname editnames edn edns newsticker"));
  for (const auto& key : desktop) EXPECT_TRUE(RegAt(key)) << key;
  EXPECT_TRUE(RegAt("catalog"));
  for (std::string_view key :
       {"pr", "ed", "nowebtext", "ss", "setwidth", "settextfont", "settextsize", "go", "initialize",
        "nextframe", "reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain", "calm",
        "save", "tu"}) {
    const auto spec = RegAt(key);
    ASSERT_TRUE(spec) << key;
    // The table read here has no bindings, yet the handler is not empty: an unbound row is given
    // one that reports an error when called.
    EXPECT_TRUE(spec->Handler) << key;
  }
}

// Building a table without bindings succeeds, and the failure comes when a word is called. The
// message carries the key that was called and not the record's name: calling rope must name rope,
// although its record is named fd.
TEST(PrimitiveTable, UnboundRowsFailNamingThePrimitive) {
  TestDriver d = RegDriver(RegMustMake());
  for (std::string_view key : {"fd", "sum", "print", "nextframe", "on", "rope"}) {
    SCOPED_TRACE(std::string(key));
    const auto& spec = d->CommandTable.at(std::string(key));
    // The turtle is null and both input lists are empty, so the error has to arise without any of
    // them being supplied.
    auto out =
        spec->Handler(*d.d, nullptr, std::string(key), types::TokenList(), types::TokenList());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().Message, UnbuiltPrimitiveMessage(std::string(key)));
    // The line above compares the message with the function that presumably built it; this one
    // also demands that the key occurs in the text, so a message without the word can't pass.
    EXPECT_NE(out.error().Message.find(std::string(key)), std::string::npos);
  }
}

// A command that counts its objects and calls.
struct RegCountingCommand : LegacyCommand {
  explicit RegCountingCommand(std::string mode) : mode(std::move(mode)) {}
  std::string mode;
  std::vector<std::string> names;
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string& name) override {
    // Records the name handed over by the caller, which is the key that was used. One object
    // reached through fd, rope and rp thus ends with those three names in call order.
    names.push_back(name);
    return 0;
  }
};

// A function that outputs its mode word and the number of inputs it was given.
struct RegEchoFunction : LegacyFunction {
  explicit RegEchoFunction(std::string mode) : mode(std::move(mode)) {}
  std::string mode;
  // One list serves the object for its whole life and GetStack hands out that same list. Two
  // drivers using one object would push and take results on a common stack, which the concurrent
  // calls further down would show up as wrong answers.
  types::TokenListPtr stack = types::NewTokenList();
  Status FunctionExecute(LogoDriver&, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    // The output tells both which object ran and what it was given: mode "remove" with two inputs
    // pushes "remove:2".
    stack->Push(NewToken(TokenType::WORD, mode + ":" + std::to_string(inputs->Size())));
    return {};
  }
  // The calls in these tests pass at most two inputs, which stays under this limit.
  int64_t GetMaxParams() override { return 3; }
  types::TokenListPtr GetStack() override { return stack; }
  void SetAllowMoreParams(bool) override {}
};

// Binds one class of commands, one class of functions, one function by key and one plain handler,
// then calls through the table to see which maker served which word.
TEST(PrimitiveBindings, BindByKeyOrClassAndReachEveryKeyOfTheRow) {
  std::vector<std::shared_ptr<RegCountingCommand>> made;
  PrimitiveBindings bindings;
  // Command objects are labelled with the row's Name, so the test can tell whose object it holds,
  // whereas the class function is labelled with Mode. The key binding for remove answers "bykey",
  // a text distinct from anything the class maker gives.
  bindings
      .CommandClass("StandardCommandFD",
                    [&](PrimitiveBuild&, const PrimitiveRow& row) {
                      auto c = std::make_shared<RegCountingCommand>(std::string(row.Name));
                      made.push_back(c);
                      return c;
                    })
      .FunctionClass("StandardFunctionFLATTEN",
                     [](PrimitiveBuild&, const PrimitiveRow& row) {
                       return std::make_shared<RegEchoFunction>(std::string(row.Mode));
                     })
      .Function("remove",
                [](PrimitiveBuild&, const PrimitiveRow&) {
                  return std::make_shared<RegEchoFunction>("bykey");
                })
      .Plain("fill",
             [](LogoDriver&, types::Turtle*, const std::string& name, const types::TokenList&,
                const types::TokenList&) -> Result<types::TokenPtr> {
               return NewToken(TokenType::WORD, "filled " + name);
             });
  TestDriver d = RegDriver(RegMustMake(bindings));
  const auto& t = d->CommandTable;
  // Looks the handler up under the key and passes that same key as the name, the way a caller
  // using that word would, with a null turtle.
  auto call = [&](const std::string& key, types::TokenList right = {}) {
    return t.at(key)->Handler(*d.d, nullptr, key, types::TokenList(), right);
  };

  // One object per class row: fd, forward, line, jump, mark and mk.
  ASSERT_EQ(made.size(), 6u);
  // The order of these four calls matters, because the names are compared as ordered lists below.
  ASSERT_TRUE(call("fd"));
  ASSERT_TRUE(call("rope"));
  ASSERT_TRUE(call("rp"));
  ASSERT_TRUE(call("forward"));
  // Objects are made in row order, so the first belongs to fd and the second to forward. The size
  // assertion above has to pass before these indexes are used.
  EXPECT_EQ(made[0]->mode, "fd");
  // The twin record of rope and rp differs from that of fd, yet all three keys run the same
  // object. The separate row forward has an object to itself and doesn't appear here.
  EXPECT_EQ(made[0]->names, (std::vector<std::string>{"fd", "rope", "rp"}));
  EXPECT_EQ(made[1]->names, (std::vector<std::string>{"forward"}));

  types::TokenList two;
  two.Push(NewToken(TokenType::WORD, "a"));
  two.Push(NewToken(TokenType::WORD, "b"));
  // The row without has the mode "remove", so the class maker's object answers "remove:2" for two
  // inputs. The next line shows the key binding in force for remove itself.
  EXPECT_EQ((*call("without", two))->Content, "remove:2");
  EXPECT_EQ((*call("remove", two))->Content, "bykey:2");
  EXPECT_EQ((*call("fill"))->Content, "filled fill");
  // Rows left unbound still fail by name.
  EXPECT_FALSE(call("bk"));
}

// Keys are taken in any case; a later binding of a key replaces the earlier, whichever way either
// was made; an empty binding counts as none. Bindings moved in or copied bind the same.
TEST(PrimitiveBindings, TheLastBindingOfAKeyInAnyCaseWins) {
  // Makes a handler that outputs a fixed word, so the result of a call reveals which of several
  // bindings was kept.
  const auto says = [](std::string word) -> CommandContextFunc {
    // The word is captured by copy because the handler is called long after this function has
    // returned.
    return [word](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                  const types::TokenList&) -> Result<types::TokenPtr> {
      return NewToken(TokenType::WORD, word);
    };
  };
  // Applied to two separate sets, so the moved and the copied one start from identical bindings.
  const auto bind = [&](PrimitiveBindings& b) {
    // Six bindings by key follow, more than either number given here, so reserving must not act as
    // a limit.
    b.Reserve(2, 1);
    // Traced by key: fill is bound as FILL and then as Fill, so "second" stays. For pinshard a
    // plain handler follows a maker and "plain" stays. For pinfrag a maker that returns an empty
    // handler follows a plain one; it still replaces it, so the word ends up unbound.
    b.Plain("FILL", says("first"))
        .Plain("Fill", says("second"))
        .Handler("pinshard", [&](PrimitiveBuild&, const PrimitiveRow&) { return says("made"); })
        .Plain("PinShard", says("plain"))
        .Plain("pinfrag", says("pinfrag"))
        .Handler("PINFRAG",
                 [](PrimitiveBuild&, const PrimitiveRow&) { return CommandContextFunc{}; })
        .CommandClass("StandardCommandFD", [](PrimitiveBuild&, const PrimitiveRow& row) {
          return std::make_shared<RegCountingCommand>(std::string(row.Name));
        });
  };
  PrimitiveBindings moved, copied;
  bind(moved);
  bind(copied);
  // The elements of an initializer list are const, so each result is copied into made. The second
  // set is passed without being moved, which exercises the copying path.
  for (auto made : {NewPrimitiveRegistry(std::move(moved)), NewPrimitiveRegistry(copied)}) {
    ASSERT_TRUE(made) << made.error().Message;
    TestDriver d = RegDriver(*made);
    const auto call = [&](const std::string& key) {
      return d->CommandTable.at(key)->Handler(*d.d, nullptr, key, {}, {});
    };
    EXPECT_EQ((*call("fill"))->Content, "second");
    EXPECT_EQ((*call("pinshard"))->Content, "plain");
    // The earlier plain binding must not come back into force when the later one proves empty; the
    // call fails just as for a row that was not bound at all.
    const auto unbuilt = call("pinfrag");
    ASSERT_FALSE(unbuilt);
    EXPECT_EQ(unbuilt.error().Message, UnbuiltPrimitiveMessage("pinfrag"));
    // A plain success is enough here: it shows that the class binding came through alongside the
    // key bindings.
    EXPECT_TRUE(call("fd"));
  }
}

// Two handler rows are named off, and the maker runs for both of them, but the key keeps the
// handler of the later row. The handlers remember their row so the test can tell which one was
// filed.
TEST(PrimitiveBindings, ABindingByKeyCoversEveryRowOfThatName) {
  // The later off row takes the key; the handler made for it is the one filed.
  const PrimitiveRow* madeFor = nullptr;
  int makes = 0;
  PrimitiveBindings bindings;
  bindings.Handler("off", [&](PrimitiveBuild&, const PrimitiveRow& row) -> CommandContextFunc {
    ++makes;
    // The row's address is kept beyond the maker call, which relies on the maker being handed the
    // table's own row and not a temporary copy. The variable madeFor is captured by reference and
    // outlives the driver declared below it.
    return [&madeFor, r = &row](LogoDriver&, types::Turtle*, const std::string&,
                                const types::TokenList&,
                                const types::TokenList&) -> Result<types::TokenPtr> {
      madeFor = r;
      return types::TokenPtr{};
    };
  });
  TestDriver d = RegDriver(RegMustMake(bindings));
  EXPECT_EQ(makes, 2);
  ASSERT_TRUE(d->CommandTable.at("off")->Handler(*d.d, nullptr, "off", {}, {}));
  // Addresses are compared, so an equal row elsewhere wouldn't do. The index counts from zero and
  // names the fourth trigger row; inserting a row before it calls for a new index here.
  EXPECT_EQ(madeFor, &TriggerRows()[3]);
}

// Wrong names are accepted while bindings are being collected and reported when the registry is
// made, with a message giving the kind and the name. A word that exists counts as unknown if its
// row is of another kind: fd is a command, so binding it as a handler or as a function is refused.
TEST(PrimitiveBindings, RejectsBindingsThatNameNoRowOfTheirKind) {
  struct Case {
    std::function<void(PrimitiveBindings&)> bind;
    std::string message;
  };
  // One empty-handed maker for each of the three maker signatures. In the rejected cases the name
  // alone decides the outcome, so what the maker returns is irrelevant.
  const auto noHandler = [](PrimitiveBuild&, const PrimitiveRow&) { return CommandContextFunc{}; };
  const auto noCommand = [](PrimitiveBuild&, const PrimitiveRow&) { return LegacyCommandPtr{}; };
  const auto noFunction = [](PrimitiveBuild&, const PrimitiveRow&) { return LegacyFunctionPtr{}; };
  const Case cases[] = {
      {[&](PrimitiveBindings& b) { b.Handler("nosuchword", noHandler); },
       "no handler row named nosuchword"},
      {[&](PrimitiveBindings& b) { b.Handler("fd", noHandler); }, "no handler row named fd"},
      {[&](PrimitiveBindings& b) { b.Command("sum", noCommand); }, "no command row named sum"},
      {[&](PrimitiveBindings& b) { b.Function("fd", noFunction); }, "no function row named fd"},
      {[&](PrimitiveBindings& b) { b.CommandClass("StandardFunctionSUM", noCommand); },
       "no command class named StandardFunctionSUM"},
      {[&](PrimitiveBindings& b) { b.FunctionClass("StandardCommandFD", noFunction); },
       "no function class named StandardCommandFD"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty set; with one set for all, an earlier bad name could be the
    // one reported.
    PrimitiveBindings bindings;
    c.bind(bindings);
    auto made = NewPrimitiveRegistry(bindings);
    ASSERT_FALSE(made) << c.message;
    EXPECT_EQ(made.error().Message, c.message);
  }
  // A maker that makes nothing leaves the row unbuilt.
  PrimitiveBindings bindings;
  // Here the name is right and the maker returns null. That is no error for the registry: the
  // table builds, and the word fails at its call like an unbound one.
  bindings.Command("fd", noCommand);
  TestDriver d = RegDriver(RegMustMake(bindings));
  auto out = d->CommandTable.at("fd")->Handler(*d.d, nullptr, "fd", {}, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, UnbuiltPrimitiveMessage("fd"));
}

// Two drivers on one registry use the same records, but an object holding state must belong to one
// driver. The test counts constructions and notes which driver each helper was made for, first
// after the build, then after calls, and last under concurrent calls.
TEST(PrimitiveBindings, DriversShareTheRecordsAndMakeTheirOwnObjectsAndHelpers) {
  // Atomic because the maker can be reached from the calling threads started near the end of the
  // test.
  std::atomic<int> objects{0};
  std::vector<LogoDriver*> helperDrivers;
  PrimitiveBindings bindings;
  bindings.FunctionClass("StandardFunctionFLATTEN", [&](PrimitiveBuild&, const PrimitiveRow& row) {
    ++objects;
    return std::make_shared<RegEchoFunction>(std::string(row.Mode));
  });
  // The same maker serves three rows and asks for a helper under one name each time. The inner
  // function runs when the driver being built has no helper of that name yet, so its log gets one
  // entry per driver, not one per row.
  const auto helperMaker = [&](PrimitiveBuild& build, const PrimitiveRow&) -> CommandContextFunc {
    auto helper = build.Helper("near", [&] {
      helperDrivers.push_back(&build.Driver);
      return std::make_shared<int>(0);
    });
    // Capturing the helper keeps it alive as long as the handler. The output is the address of the
    // driver passed to the call, which lets the test compare it with the driver it meant to use.
    return [helper](LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
                    const types::TokenList&) -> Result<types::TokenPtr> {
      return NewToken(TokenType::WORD, std::to_string(reinterpret_cast<uintptr_t>(&d)));
    };
  };
  bindings.Handler("near", helperMaker)
      .Handler("nearme", helperMaker)
      .Handler("nearp", helperMaker);
  const auto registry = RegMustMake(bindings);
  TestDriver a = RegDriver(registry), b = RegDriver(registry);
  // The first driver's build made the shared table, and an object of each of the 28 rows of the
  // class and one helper for itself; the second driver has made nothing yet.
  EXPECT_EQ(objects.load(), 28);
  // Three rows asked for the helper and one was made; the assertion also has to hold before the
  // element is read.
  ASSERT_EQ(helperDrivers.size(), 1u);
  EXPECT_EQ(helperDrivers[0], a.d.get());

  ASSERT_EQ(a->CommandTable.size(), b->CommandTable.size());
  // Equal contents would not be enough: both tables must refer to one map. The loop after it
  // confirms that each key leads to the same record pointer in both.
  EXPECT_TRUE(a->CommandTable.SharesMapWith(b->CommandTable));
  for (const auto& [key, spec] : a->CommandTable) EXPECT_EQ(spec, b->CommandTable.at(key)) << key;

  // A record of a per-driver handler gives each driver its own: the second driver makes one
  // object at its first call, used by the row's every key, and one helper for its three rows.
  const auto call = [](TestDriver& d, const std::string& key) {
    // A failed call and a null output token both become "none", a text that no expected value
    // equals.
    auto out = d->CommandTable.at(key)->Handler(*d.d, nullptr, key, {}, {});
    return out && *out ? (*out)->Content : std::string("none");
  };
  EXPECT_EQ(call(b, "near"), std::to_string(reinterpret_cast<uintptr_t>(b.d.get())));
  EXPECT_EQ(call(b, "nearme"), call(b, "near"));
  // The first driver already had its helper from the build, so this call adds nothing and the
  // count checked next is 2: one for a and one for b.
  EXPECT_EQ(call(a, "nearp"), std::to_string(reinterpret_cast<uintptr_t>(a.d.get())));
  ASSERT_EQ(helperDrivers.size(), 2u);
  EXPECT_EQ(helperDrivers[1], b.d.get());
  // The mode of this row is "reverse" and no inputs are passed, hence "reverse:0".
  EXPECT_EQ(call(b, "reverse"), "reverse:0");
  // The build for the first driver made 28 and this first call on the second driver made one more,
  // for the called row alone, so 28 + 1 = 29. A driver that made its whole class at once would
  // give 56.
  EXPECT_EQ(objects.load(), 29);
  const auto& reverse = a->CommandTable.at("reverse");
  ASSERT_NE(reverse->Own, nullptr);
  // target returns null unless the stored callable has exactly the type asked for, so this shows
  // that the shared record holds the forwarding OwnHandler and not one driver's handler.
  EXPECT_NE(reverse->Handler.target<OwnHandler>(), nullptr);
  // HandlerOf resolves the shared record for a given driver; different addresses show that each
  // driver has a handler of its own behind it.
  EXPECT_NE(&HandlerOf(*a.d, *reverse), &HandlerOf(*b.d, *reverse));

  // Calls on the two drivers at once keep their own stacks.
  auto hammer = [](TestDriver& d, int inputs, std::atomic<int>& wrong) {
    types::TokenList right;
    for (int i = 0; i < inputs; ++i) right.Push(NewToken(TokenType::WORD, "x"));
    const auto& spec = d->CommandTable.at("reverse");
    for (int i = 0; i < 2000; ++i) {
      auto out = spec->Handler(*d.d, nullptr, "reverse", {}, right);
      if (!out || !*out || (*out)->Content != "reverse:" + std::to_string(inputs)) ++wrong;
    }
  };
  std::atomic<int> wrong{0};
  {
    // A jthread joins when destroyed, so the enclosing block ends after both loops have finished.
    // Reading the counters inside the block could miss calls still running.
    std::jthread one([&] { hammer(a, 1, wrong); });
    std::jthread two([&] { hammer(b, 2, wrong); });
  }
  EXPECT_EQ(wrong.load(), 0);
  // After 4000 more calls the total is unchanged: an object is made once for a driver and row and
  // then reused.
  EXPECT_EQ(objects.load(), 29);
}

// Here no driver's build makes the table; it is prepared beforehand with temporary drivers. Both
// real drivers then start without objects and make theirs at the first call, unlike a first driver
// that builds the table and makes all of its objects at once.
TEST(PrimitiveBindings, ATablePreparedAheadLeavesEveryDriverItsOwnObjects) {
  std::atomic<int> objects{0};
  std::vector<LogoDriver*> helperDrivers;
  PrimitiveBindings bindings;
  bindings.FunctionClass("StandardFunctionFLATTEN", [&](PrimitiveBuild&, const PrimitiveRow& row) {
    ++objects;
    return std::make_shared<RegEchoFunction>(std::string(row.Mode));
  });
  bindings.Handler("near", [&](PrimitiveBuild& build, const PrimitiveRow&) -> CommandContextFunc {
    auto helper = build.Helper("near", [&] {
      helperDrivers.push_back(&build.Driver);
      return std::make_shared<int>(0);
    });
    return [helper](LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
                    const types::TokenList&) -> Result<types::TokenPtr> {
      return NewToken(TokenType::WORD, std::to_string(reinterpret_cast<uintptr_t>(&d)));
    };
  });
  const auto registry = RegMustMake(bindings);
  // Built on a thread of its own, as the start-up does; a second preparation builds nothing. It
  // makes the objects of the rows that may wait, to see whether they do, and nothing else.
  std::jthread([&] { PrepareSharedTable(*registry, *std::make_shared<LogoDriver>()); }).join();
  // The driver passed in is a temporary that is destroyed when the statement ends, so the prepared
  // table must not depend on it. Since the object count below stays at one preparation's worth,
  // this second call made nothing.
  PrepareSharedTable(*registry, *std::make_shared<LogoDriver>());
  // The expected number comes from the row marks and not from a literal, so marking another row of
  // the class as waiting needs no change here.
  const int waiting = RegWaitingRowsOf("StandardFunctionFLATTEN");
  EXPECT_EQ(objects.load(), waiting);
  // The near handler is not made during preparation, so no helper is tied to a temporary driver.
  EXPECT_TRUE(helperDrivers.empty());

  TestDriver a = RegDriver(registry), b = RegDriver(registry);
  EXPECT_TRUE(a->CommandTable.SharesMapWith(b->CommandTable));
  // Bindings change what a key does, not which keys exist, so the size equals that of the table
  // without bindings.
  EXPECT_EQ(a->CommandTable.size(), RegTable().size());
  // Creating two drivers over the prepared table constructed no object.
  EXPECT_EQ(objects.load(), waiting);
  // The first driver holds nothing the preparation made: its calls make its own, as the second
  // driver's do.
  const auto call = [](TestDriver& d, const std::string& key) {
    auto out = d->CommandTable.at(key)->Handler(*d.d, nullptr, key, {}, {});
    return out && *out ? (*out)->Content : std::string("none");
  };
  EXPECT_EQ(call(a, "near"), std::to_string(reinterpret_cast<uintptr_t>(a.d.get())));
  EXPECT_EQ(call(b, "near"), std::to_string(reinterpret_cast<uintptr_t>(b.d.get())));
  ASSERT_EQ(helperDrivers.size(), 2u);
  // Helpers are logged in the order of the first calls, a before b.
  EXPECT_EQ(helperDrivers[0], a.d.get());
  EXPECT_EQ(helperDrivers[1], b.d.get());
  EXPECT_EQ(call(a, "reverse"), "reverse:0");
  // One call on one driver adds one object for that row, on top of those the preparation made.
  EXPECT_EQ(objects.load(), waiting + 1);
  // A row marked as one that may wait, whose object does not, is each driver's own too.
  EXPECT_EQ(call(b, "map"), "map:0");
  EXPECT_NE(a->CommandTable.at("map")->Own, nullptr);
  // The preparation had already made an object for map to inspect it, yet the driver's call makes
  // another, which brings the total to waiting + 2.
  EXPECT_EQ(objects.load(), waiting + 2);
}

// A driver made while its table is prepared on another thread takes the prepared table, whether
// the build ends while the driver still watches for it or long after, when the driver sleeps
// until it is built: no driver builds a table of its own.
TEST(PrimitiveBindings, ADriverMadeDuringThePreparationTakesThePreparedTable) {
  // The counters, latch, bindings and registry are declared inside the loop, so the second, longer
  // hold starts from a table that has not been built.
  for (const auto hold : {std::chrono::milliseconds(1), std::chrono::milliseconds(40)}) {
    SCOPED_TRACE(hold.count());
    std::atomic<int> objects{0};
    std::atomic<bool> release{false};
    std::latch building(1);
    PrimitiveBindings bindings;
    bindings.FunctionClass("StandardFunctionFLATTEN",
                           [&](PrimitiveBuild&, const PrimitiveRow& row) {
                             // The preparation's first object holds the build until the test lets
                             // it go on.
                             if (objects.fetch_add(1) == 0) {
                               // fetch_add returns the value from before the addition, so exactly
                               // one call sees 0 and enters this branch. Counting down tells the
                               // test that the build is under way; the loop then keeps it
                               // unfinished until release is set.
                               building.count_down();
                               while (!release.load()) std::this_thread::yield();
                             }
                             return std::make_shared<RegEchoFunction>(std::string(row.Mode));
                           });
    const auto registry = RegMustMake(bindings);
    // Runs on its own thread because the maker blocks inside the build. At the end of the loop
    // body the threads are joined in reverse order, so the releasing one has set the flag before
    // this one is joined.
    std::jthread preparing([&] { PrepareSharedTable(*registry, *std::make_shared<LogoDriver>()); });
    // Without this wait the driver below could arrive before the preparation and build the table
    // itself, and the test would no longer cover the overlap.
    building.wait();
    // The release needs another thread since the main one is held up in the driver's construction
    // on the next statement. The delay gives that construction time to begin while the build is
    // still blocked.
    std::jthread releasing([&] {
      std::this_thread::sleep_for(hold);
      release = true;
    });
    TestDriver a = RegDriver(registry);
    // The flag can be true at this point just because the constructor returned after the release;
    // a driver that went ahead with a table of its own could get here while it was still false.
    EXPECT_TRUE(release.load());
    const int waiting = RegWaitingRowsOf("StandardFunctionFLATTEN");
    // The count equals what the preparation alone makes. A build by the driver would have added
    // the objects of the class a second time.
    EXPECT_EQ(objects.load(), waiting);
    TestDriver b = RegDriver(registry);
    EXPECT_TRUE(a->CommandTable.SharesMapWith(b->CommandTable));
    EXPECT_EQ(a->CommandTable.size(), RegTable().size());
    EXPECT_EQ(objects.load(), waiting);
  }
}

// A table prepared ahead files every key as a first driver's build does: the same records,
// shared by the same keys, with the same own slots, the same tasks for the rows that wait. The
// prepared one makes only the handlers of rows that may wait, to look at them (and the first
// table a process builds takes the filing made on the rows' thread); the other's are all made in
// order by its first driver, which keeps them.
TEST(PrimitiveTable, APreparedTableFilesWhatAFirstDriverFiles) {
  // Joined at once, so the rows are ready before the registry and its table are made.
  std::jthread(PreparePrimitiveRows).join();
  const auto prepared = RegMustMake(LanguageBindings());
  PrepareSharedTable(*prepared, *std::make_shared<LogoDriver>());
  // The first driver takes the prepared table, while the second has a fresh registry nobody
  // prepared and so builds its table itself. The two tables share nothing, which makes comparing
  // them meaningful.
  TestDriver a = RegDriver(prepared), b = RegDriver(RegMustMake(LanguageBindings()));
  const CommandTable &x = a->CommandTable, &y = b->CommandTable;
  ASSERT_EQ(x.size(), y.size());
  size_t own = 0;
  // Each map remembers the first key seen for a record. The walk goes over one table and looks the
  // key up in the other, so the order of the second table plays no part.
  std::map<const CommandSpec*, std::string> firstX, firstY;
  for (const auto& [key, p] : x) {
    SCOPED_TRACE(key);
    const auto it = y.find(key);
    ASSERT_NE(it, y.end());
    const CommandSpec &r = *p, &s = *it->second;
    EXPECT_EQ(std::tie(r.Name, r.Output, r.Tracked, r.LeftArgs, r.RightArgs, r.Greedy, r.NoResolve,
                       r.AcceptLessParams, r.OwnErrors, r.ResolveReturn, r.AdditionalList, r.Hidden,
                       r.Task, r.Plain, r.LeavesRenderWaiting, r.OwnSlot),
              std::tie(s.Name, s.Output, s.Tracked, s.LeftArgs, s.RightArgs, s.Greedy, s.NoResolve,
                       s.AcceptLessParams, s.OwnErrors, s.ResolveReturn, s.AdditionalList, s.Hidden,
                       s.Task, s.Plain, s.LeavesRenderWaiting, s.OwnSlot));
    // Own and Taker are compared for presence alone, as the two tables hold different objects.
    // Handlers can't be compared for equality either, so the type of the stored callable is
    // compared instead.
    EXPECT_EQ(r.Own != nullptr, s.Own != nullptr);
    EXPECT_EQ(r.Taker != nullptr, s.Taker != nullptr);
    EXPECT_EQ(r.Handler.target_type(), s.Handler.target_type());
    // Counts the records with an own slot so that the final check can show there were some; with
    // none, the comparisons of own slots would have passed without testing anything.
    own += r.Own ? 1 : 0;
    // Keys that share a record in one table share it in the other.
    EXPECT_EQ(firstX.try_emplace(p.get(), key).first->second,
              firstY.try_emplace(it->second.get(), key).first->second);
  }
  EXPECT_GT(own, 0u);
}

// The table behaves as copy on write: drivers share one map until one of them changes its table,
// and from then on that driver has a map of its own. The stamp tells the two states apart.
TEST(PrimitiveTable, DriversSharingTheTableSeeTheirOwnChangesOnly) {
  const auto registry = RegMustMake();
  TestDriver a = RegDriver(registry), b = RegDriver(registry);
  // The record, the stamp and the key order are noted before the first driver changes anything, to
  // be compared with afterwards.
  const CommandSpecPtr fd = b->CommandTable.at("fd");
  const uint64_t stamp = b->CommandTable.Stamp();
  std::vector<std::string> order;
  for (const auto& [key, spec] : b->CommandTable) order.push_back(key);

  auto own = std::make_shared<CommandSpec>();
  own->Name = "fd";
  // Exercises the three ways of changing a table: replacing a key, removing one, and filing a new
  // row. The row is named "Stride" and is looked up below as "stride", since filing lower-cases
  // the key.
  a->CommandTable.Set("fd", own);
  a->CommandTable.Erase("bk");
  FilePrimitiveRow(a->CommandTable, Hnd("Stride", "", "N", kNoOutput), nullptr);
  EXPECT_FALSE(a->CommandTable.SharesMapWith(b->CommandTable));
  EXPECT_EQ(a->CommandTable.at("fd"), own);
  EXPECT_FALSE(a->CommandTable.contains("bk"));
  EXPECT_TRUE(a->CommandTable.contains("stride"));
  EXPECT_NE(a->CommandTable.Stamp(), stamp);

  // The other driver, and one made after, hold the table as it was built, in the same order.
  TestDriver c = RegDriver(registry);
  for (TestDriver* d : {&b, &c}) {
    const CommandTable& t = (*d)->CommandTable;
    EXPECT_EQ(t.at("fd"), fd);
    EXPECT_TRUE(t.contains("bk"));
    EXPECT_FALSE(t.contains("stride"));
    // An unchanged stamp on the untouched driver, and on one created after the changes, shows that
    // the edits reached neither the shared map nor the registry.
    EXPECT_EQ(t.Stamp(), stamp);
    std::vector<std::string> keys;
    for (const auto& [key, spec] : t) keys.push_back(key);
    EXPECT_EQ(keys, order);
  }
  // A moved table leaves an empty one with a stamp of its own.
  CommandTable moved = std::move(c->CommandTable);
  // A moved-from object need not be empty in general, but this type makes it so, and the new stamp
  // keeps it from being taken for the table it held before.
  EXPECT_TRUE(c->CommandTable.empty());
  EXPECT_NE(c->CommandTable.Stamp(), stamp);
  EXPECT_EQ(moved.at("fd"), fd);
  // The emptied table can be used again, and writing to it affects neither the moved table nor the
  // shared one, which still holds the original fd.
  c->CommandTable.Set("fd", own);
  EXPECT_EQ(c->CommandTable.size(), 1u);
  EXPECT_EQ(b->CommandTable.at("fd"), fd);
}

// A record filed alone keeps its categories after the filing's own are gone, and a copy or a
// move of any record keeps them after the record it came from goes.
TEST(PrimitiveTable, RecordsKeepTheirInputCategoriesPastTheirSource) {
  // The row's letters map one by one to categories: "NWLA" gives number, string, list, any. The
  // leading tilde in the alias text makes stridetwin a twin key, which gets the same four.
  const std::vector<ArgCat> want{CatNumber, CatString, CatList, CatAny};
  CommandTable table;
  // The row passed in is a temporary that is gone after this statement, so the later reads show
  // that the record keeps its categories without it.
  const MutableCommandSpecPtr alone =
      FilePrimitiveRow(table, Hnd("Stride", "~stridetwin", "NWLA", kNoOutput), nullptr);
  EXPECT_EQ(alone->RightArgs, want);
  EXPECT_EQ(table.at("stridetwin")->RightArgs, want);
  TestDriver d = RegDriver(RegMustMake());
  const CommandSpecPtr shared = d->CommandTable.at("fd");
  // Runs once for a record filed alone and once for one from a shared table. The cast gives both
  // elements the same pointer type, without which the braced list would not compile.
  for (const CommandSpec* from : {static_cast<const CommandSpec*>(alone.get()), shared.get()}) {
    auto original = std::make_unique<CommandSpec>(*from);
    // Takes an independent copy of the expected values before anything is moved or destroyed.
    const std::vector<ArgCat> expected = from->RightArgs.ToVector();
    CommandSpec copy = *original;
    CommandSpec moved = std::move(*original);
    // Destroys the source after one copy and one move. A record still pointing into it would now
    // be reading freed memory, which the next comparisons could expose.
    original.reset();
    EXPECT_EQ(copy.RightArgs, expected);
    EXPECT_EQ(moved.RightArgs, expected);
    // With nothing on the left, the count is the number of right inputs: 4 for the row filed above
    // and 1 for fd.
    EXPECT_EQ(copy.ArgCount(), static_cast<int64_t>(expected.size()));
    // Repeats the check for assignment: the target gets the categories, then the source is
    // overwritten with an empty record, and the target must not follow it.
    moved = copy;
    copy = CommandSpec{};
    EXPECT_EQ(moved.RightArgs, expected);
    EXPECT_TRUE(copy.RightArgs.empty());
  }
}

// A row's keys are its names lower-cased, long ones included; the twin's keys are filed after
// the plain aliases, so a key that is both ends on the twin.
TEST(PrimitiveTable, FiledKeysAreLowerCaseAndTheTwinsComeLast) {
  // Words with a tilde are twin keys and the others plain aliases. Plain ones are filed first, so
  // both initially leads to the main record and pace does too; then the twins are filed and both
  // moves to the twin record.
  CommandTable table;
  const MutableCommandSpecPtr main = FilePrimitiveRow(
      table, Hnd("StrideAFullStepLonger", "~Both Pace ~PaceTwin Both", "N", kNoOutput), nullptr);
  EXPECT_EQ(main->Name, "strideafullsteplonger");
  EXPECT_EQ(table.at("strideafullsteplonger"), main);
  EXPECT_EQ(table.at("pace"), main);
  const CommandSpecPtr twin = table.at("pacetwin");
  EXPECT_NE(twin, main);
  EXPECT_TRUE(twin->Hidden);
  EXPECT_EQ(twin->Name, "strideafullsteplonger");
  EXPECT_EQ(table.at("both"), twin);
  // The four keys are strideafullsteplonger, pace, both and pacetwin; both is written twice in the
  // alias text but takes one entry.
  EXPECT_EQ(table.size(), 4u);
}

// A driver returned to the pool and fetched again must be the same object with its table intact:
// the same size and the same fd record, not an equal one from a rebuild.
TEST(PrimitiveTable, APooledDriverKeepsItsTable) {
  DriverServices services;
  services.Registry = RegMustMake();
  DriverPool pool(testsupport::SharedLexer(), services);
  auto d = pool.Get();
  const auto fd = d->CommandTable.at("fd");
  const auto size = d->CommandTable.size();
  pool.Put(d);
  auto again = pool.Get();
  EXPECT_EQ(again, d);
  EXPECT_EQ(again->CommandTable.size(), size);
  EXPECT_EQ(again->CommandTable.at("fd"), fd);
}

}  // namespace
}  // namespace gq::logo
