#pragma once
// Fixed word addresses of a slot's state and the other constants of the memory model.
//
// A slot's space is KELBRIN_MEMORY_SIZE 64-bit words. A global word address is
// slot * KELBRIN_MEMORY_SIZE + the word address inside the slot. Every address below is a word
// address inside a slot; "n words" after a name means the name is the first word of that range.

#include <cstdint>

namespace gq::memory {

// Sizes of the address space.
inline constexpr int64_t KILOBYTE = 1024;
inline constexpr int64_t MEGABYTE = 1048576;
inline constexpr int64_t KELBRIN_MEMORY_SIZE = MEGABYTE;
inline constexpr int64_t KELBRIN_INTERPRETER_SIZE = MEGABYTE;
inline constexpr int64_t KELBRIN_INTERPRETER_MAX = MEGABYTE;
inline constexpr int KELBRIN_NUM_INTERPRETERS = 1;
// Addresses below this form the simulated machine's range.
inline constexpr int64_t KELBRIN_SIM_SIZE = 131072;

constexpr int64_t GlobalAddress(int64_t slot, int64_t address) {
  return slot * KELBRIN_MEMORY_SIZE + address;
}
constexpr int64_t SlotOfGlobal(int64_t global) { return global / KELBRIN_MEMORY_SIZE; }
constexpr int64_t WordOfGlobal(int64_t global) { return global % KELBRIN_MEMORY_SIZE; }

// Sprites.
inline constexpr int64_t HALVORN_SPRITE_CONTROL_BASE = 655085;
inline constexpr int64_t HALVORN_SPRITE_ENABLE_0 = 655085;
inline constexpr int64_t HALVORN_SPRITE_ENABLE_1 = 655086;
inline constexpr int64_t HALVORN_SPRITE_CONFIG = 655087;   // 128 words
inline constexpr int64_t HALVORN_SPRITE_DATA = 655215;     // 6,144 words
inline constexpr int64_t HALVORN_SPRITE_BACKING = 661359;  // 6,144 words
inline constexpr int64_t HALVORN_MAX_SPRITES = 128;

// Second Disk II controller, 2 x HALVORN_2ND_DISKII_SIZE.
inline constexpr int64_t HALVORN_2ND_DISKII_BASE = 667503;
inline constexpr int64_t HALVORN_2ND_DISKII_SIZE = 15000;

// Two 6522 interface chips, 16 words each, in a 256-word area.
inline constexpr int64_t HALVORN_R6522_BASE = 697503;
inline constexpr int64_t HALVORN_MB_R6522_1 = 697503;
inline constexpr int64_t HALVORN_MB_R6522_2 = 697519;

// Audio-engine music path: loop flag, length, one code point per word.
inline constexpr int64_t HALVORN_SONNETIDE_PATH_LOOP = 697759;
inline constexpr int64_t HALVORN_SONNETIDE_PATH_SIZE = 697760;
inline constexpr int64_t HALVORN_SONNETIDE_PATH_BASE = 697761;  // 128 words

// Voice ports, HALVORN_VOICE_COUNT x HALVORN_VOICE_PORT_SIZE.
inline constexpr int64_t HALVORN_VOICE_PORT_BASE = 697889;
inline constexpr int64_t HALVORN_VOICE_PORT_SIZE = 2;
inline constexpr int64_t HALVORN_VOICE_COUNT = 64;

// Audio-engine command text.
inline constexpr int64_t HALVORN_SONNETIDE_CMD_LEN = 698017;
inline constexpr int64_t HALVORN_SONNETIDE_CMD_BUFFER = 698018;  // 1,024 words

inline constexpr int64_t KELBRIN_LOWEST_STATE = 699042;
inline constexpr int64_t KELBRIN_OSD_CAM = 699043;  // 80 words

inline constexpr int64_t KELBRIN_SLOT_HALT = 699123;
inline constexpr int64_t KELBRIN_LIGHT_DIFFUSE = 699124;
inline constexpr int64_t KELBRIN_LIGHT_AMBIENT = 699125;
inline constexpr int64_t KELBRIN_UPPERCASE_FORCE = 699126;

inline constexpr int64_t KELBRIN_OVERLAY_PATH_SIZE = 699127;
inline constexpr int64_t KELBRIN_OVERLAY_PATH = 699128;  // 128 words

inline constexpr int64_t KELBRIN_BACKDROP_XPOS = 699256;
inline constexpr int64_t KELBRIN_BACKDROP_YPOS = 699257;
inline constexpr int64_t KELBRIN_BACKDROP_ZPOS = 699258;
inline constexpr int64_t KELBRIN_BACKDROP_CAMTRACK = 699259;
inline constexpr int64_t KELBRIN_BACKDROP_ZRAT = 699260;
inline constexpr int64_t KELBRIN_BACKDROP_ZOOM = 699261;
inline constexpr int64_t KELBRIN_BACKDROP_OPACITY = 699262;
inline constexpr int64_t KELBRIN_BACKDROP_CAM = 699263;
inline constexpr int64_t KELBRIN_BACKDROP_PATH_SIZE = 699264;
inline constexpr int64_t KELBRIN_BACKDROP_PATH = 699265;  // 128 words

// Camera blocks: KELBRIN_MAPPED_CAM_HUDCOUNT for the text layers, then
// KELBRIN_MAPPED_CAM_GFXCOUNT for the graphics layers, KELBRIN_MAPPED_CAM_SIZE words each.
inline constexpr int64_t KELBRIN_MAPPED_CAM_BASE = 699393;
inline constexpr int64_t KELBRIN_MAPPED_CAM_SIZE = 80;
inline constexpr int64_t KELBRIN_MAPPED_CAM_HUDCOUNT = 1;
inline constexpr int64_t KELBRIN_MAPPED_CAM_GFXCOUNT = 8;
inline constexpr int64_t KELBRIN_MAPPED_CAM_END = 700113;
inline constexpr int64_t KELBRIN_MAPPED_CAM_VIEW = 700113;
inline constexpr int64_t KELBRIN_MAPPED_CAM_CONTROL = 700114;

inline constexpr int64_t KELBRIN_TARGET_SLOT = 700115;
inline constexpr int64_t KELBRIN_IO_BASE = 700116;
inline constexpr int64_t KELBRIN_IO_STATE_SIZE = 16;

// Disk II controller, 2 x KELBRIN_DISKII_SIZE, then the card state.
inline constexpr int64_t KELBRIN_DISKII_BASE = 700132;
inline constexpr int64_t KELBRIN_DISKII_SIZE = 29995;
inline constexpr int64_t KELBRIN_DISKII_CARD_STATE = 760122;  // 10 words

inline constexpr int64_t KELBRIN_VOXEL_DEPTH = 760132;

// Mapped audio-engine voices; the area runs 4 words into the render-mode words.
inline constexpr int64_t KELBRIN_MAPPED_SONNETIDE_BASE = 760133;
inline constexpr int64_t KELBRIN_MAPPED_VOICE_COUNT = 16;
inline constexpr int64_t KELBRIN_MAPPED_VOICE_SIZE = 32;

inline constexpr int64_t KELBRIN_UNIFIED_RENDERMODE = 760641;
inline constexpr int64_t KELBRIN_SPECTRUM_RENDERMODE = 760642;
inline constexpr int64_t KELBRIN_SHR_RENDERMODE = 760643;
inline constexpr int64_t KELBRIN_GR_RENDERMODE = 760644;
inline constexpr int64_t KELBRIN_HGR_RENDERMODE = 760645;
inline constexpr int64_t KELBRIN_DHGR_RENDERMODE = 760646;
inline constexpr int64_t KELBRIN_VIDEO_TINT = 760647;
inline constexpr int64_t KELBRIN_HELP_INTERRUPT = 760648;
inline constexpr int64_t KELBRIN_ALT_CHARSET = 760649;
inline constexpr int64_t KELBRIN_SLOT_INTERRUPT = 760650;
inline constexpr int64_t KELBRIN_SLOT_RESTART = 760651;
inline constexpr int64_t KELBRIN_CPU_HALT = 760652;
inline constexpr int64_t KELBRIN_CPU_BREAK = 760653;
inline constexpr int64_t KELBRIN_LED_0 = 760654;
inline constexpr int64_t KELBRIN_LED_1 = 760655;

// Ten mapped file names of KELBRIN_MAP_FILENAME_SIZE words, then one character word each.
inline constexpr int64_t KELBRIN_MAP_FILENAME_COUNT = 760656;
inline constexpr int64_t KELBRIN_MAP_FILENAME_SIZE = 100;
inline constexpr int64_t KELBRIN_MAP_FILENAME_0 = 760657;
inline constexpr int64_t KELBRIN_MAP_FILENAME_1 = 760757;
inline constexpr int64_t KELBRIN_MAP_FILENAME_2 = 760857;
inline constexpr int64_t KELBRIN_MAP_FILENAME_3 = 760957;
inline constexpr int64_t KELBRIN_MAP_FILENAME_4 = 761057;
inline constexpr int64_t KELBRIN_MAP_FILENAME_5 = 761157;
inline constexpr int64_t KELBRIN_MAP_FILENAME_6 = 761257;
inline constexpr int64_t KELBRIN_MAP_FILENAME_7 = 761357;
inline constexpr int64_t KELBRIN_MAP_FILENAME_8 = 761457;
inline constexpr int64_t KELBRIN_MAP_FILENAME_9 = 761557;
inline constexpr int64_t KELBRIN_MAP_CHAR_0 = 761657;
inline constexpr int64_t KELBRIN_MAP_CHAR_1 = 761658;
inline constexpr int64_t KELBRIN_MAP_CHAR_2 = 761659;
inline constexpr int64_t KELBRIN_MAP_CHAR_3 = 761660;
inline constexpr int64_t KELBRIN_MAP_CHAR_4 = 761661;
inline constexpr int64_t KELBRIN_MAP_CHAR_5 = 761662;
inline constexpr int64_t KELBRIN_MAP_CHAR_6 = 761663;
inline constexpr int64_t KELBRIN_MAP_CHAR_7 = 761664;
inline constexpr int64_t KELBRIN_MAP_CHAR_8 = 761665;
inline constexpr int64_t KELBRIN_MAP_CHAR_9 = 761666;

// Interpreter state words.
inline constexpr int64_t KELBRIN_INTERPRETER_STATE_BASE = 761667;
inline constexpr int64_t KELBRIN_INT_STATE_SIZE = 16;
inline constexpr int64_t KELBRIN_LAYERSTATE = 761668;
inline constexpr int64_t KELBRIN_INTERPRETER_PROFILE = 761672;
inline constexpr int64_t KELBRIN_INTERPRETER_LOGMODE = 761674;

inline constexpr int64_t KELBRIN_CONTROL_BASE = 761683;

inline constexpr int64_t KELBRIN_KEY_BUFFER_BASE = 761684;
inline constexpr int64_t KELBRIN_KEY_BUFFER_SIZE = 17;

// Paddle values.
inline constexpr int64_t KELBRIN_PADDLE_BASE = 761701;
inline constexpr int64_t PDL0 = 761701;
inline constexpr int64_t PDL1 = 761702;
inline constexpr int64_t PDL2 = 761703;
inline constexpr int64_t PDL3 = 761704;
inline constexpr int64_t KELBRIN_PADDLE_SIZE = 1;
inline constexpr int64_t KELBRIN_MAX_PADDLES = 4;

inline constexpr int64_t KELBRIN_HUD_ACTIVESTATES = 761705;
inline constexpr int64_t KELBRIN_GFX_ACTIVESTATES = 761706;

// Layer descriptions, KELBRIN_LAYERSPEC_SIZE words each.
inline constexpr int64_t KELBRIN_HUD_BASE = 761707;
inline constexpr int64_t KELBRIN_LAYERSPEC_SIZE = 256;
inline constexpr int64_t KELBRIN_MAX_HUD_LAYERS = 16;
inline constexpr int64_t KELBRIN_GFX_BASE = 765803;
inline constexpr int64_t KELBRIN_MAX_GFX_LAYERS = 16;

// Speaker state and sample buffer.
inline constexpr int64_t KELBRIN_SONNETIDE_BASE = 769899;
inline constexpr int64_t KELBRIN_SPEAKER_PLAYSTATE = 769899;
inline constexpr int64_t KELBRIN_SPEAKER_MODE = 769900;
inline constexpr int64_t KELBRIN_SPEAKER_SAMPLERATE = 769901;
inline constexpr int64_t KELBRIN_SPEAKER_TOGGLE = 769902;
inline constexpr int64_t KELBRIN_SPEAKER_SAMPLECOUNT = 769903;
inline constexpr int64_t KELBRIN_SPEAKER_BUFFER = 769904;
inline constexpr int64_t KELBRIN_SPEAKER_MAX = 48000;

// Cassette state and buffer.
inline constexpr int64_t KELBRIN_CASSETTE_PLAYSTATE = 817904;
inline constexpr int64_t KELBRIN_CASSETTE_MODE = 817905;
inline constexpr int64_t KELBRIN_CASSETTE_SAMPLERATE = 817906;
inline constexpr int64_t KELBRIN_CASSETTE_TOGGLE = 817907;
inline constexpr int64_t KELBRIN_CASSETTE_SAMPLECOUNT = 817908;
inline constexpr int64_t KELBRIN_CASSETTE_BUFFER = 817909;

// Digital music state and buffer.
inline constexpr int64_t KELBRIN_DIGI_MUSIC_BASE = 880154;
inline constexpr int64_t KELBRIN_DIGI_PLAYSTATE = 880154;
inline constexpr int64_t KELBRIN_DIGI_CHANNELS = 880155;
inline constexpr int64_t KELBRIN_DIGI_SAMPLERATE = 880156;
inline constexpr int64_t KELBRIN_DIGI_TOGGLE = 880157;
inline constexpr int64_t KELBRIN_DIGI_SAMPLECOUNT = 880158;
inline constexpr int64_t KELBRIN_DIGI_ATTENUATION = 880159;
inline constexpr int64_t KELBRIN_DIGI_BUFFER = 880160;
inline constexpr int64_t KELBRIN_DIGI_MAX = 110200;

inline constexpr int64_t KELBRIN_SPEAKER_FREQ = 990404;
inline constexpr int64_t KELBRIN_SPEAKER_MS = 990405;
inline constexpr int64_t KELBRIN_KEYCASE_STATE = 990406;

// Camera buffers: an index word, then KELBRIN_CAMERA_BUFFER_SIZE words, for text and graphics.
inline constexpr int64_t KELBRIN_CAMERA_BASE = 990408;
inline constexpr int64_t KELBRIN_CAMERA_HUD_INDEX = 990408;
inline constexpr int64_t KELBRIN_CAMERA_HUD_BASE = 990409;
inline constexpr int64_t KELBRIN_CAMERA_GFX_INDEX = 990921;
inline constexpr int64_t KELBRIN_CAMERA_GFX_BASE = 990922;
inline constexpr int64_t KELBRIN_CAMERA_BUFFER_SIZE = 512;

// Music command and buffer.
inline constexpr int64_t KELBRIN_MUSIC_BASE = 991434;
inline constexpr int64_t KELBRIN_MUSIC_COMMAND = 991434;
inline constexpr int64_t KELBRIN_MUSIC_BUFFER_COUNT = 991435;
inline constexpr int64_t KELBRIN_MUSIC_BUFFER = 991436;
inline constexpr int64_t KELBRIN_MUSIC_COMMAND_LENGTH = 32768;

inline constexpr int64_t KELBRIN_BGCOLOR = 1024204;
inline constexpr int64_t KELBRIN_HGR_SIZE = 1024205;
inline constexpr int64_t KELBRIN_MOUSE_BUTTONS = 1024206;
inline constexpr int64_t KELBRIN_MOUSE_X = 1024207;
inline constexpr int64_t KELBRIN_MOUSE_Y = 1024208;
inline constexpr int64_t KELBRIN_META_KEYINSERT = 1024209;

inline constexpr int64_t KELBRIN_MEMORY_TRIGGER_BASE = 1024210;
inline constexpr int64_t KELBRIN_MEMORY_TRIGGER_MAX = 256;
inline constexpr int64_t KELBRIN_MENU_TRIGGER = 1024266;

// Text selection rectangle.
inline constexpr int64_t KELBRIN_SELECT_ENABLE = 1024571;
inline constexpr int64_t KELBRIN_SELECT_SX = 1024572;
inline constexpr int64_t KELBRIN_SELECT_SY = 1024573;
inline constexpr int64_t KELBRIN_SELECT_EX = 1024574;
inline constexpr int64_t KELBRIN_SELECT_EY = 1024575;

// First word of text layer n and graphics layer n (0 to 15), and of graphics camera m (0 to 7).
constexpr int64_t HudLayerBase(int64_t n) { return KELBRIN_HUD_BASE + KELBRIN_LAYERSPEC_SIZE * n; }
constexpr int64_t GfxLayerBase(int64_t n) { return KELBRIN_GFX_BASE + KELBRIN_LAYERSPEC_SIZE * n; }
constexpr int64_t GfxCameraBase(int64_t m) {
  return KELBRIN_MAPPED_CAM_BASE + KELBRIN_MAPPED_CAM_SIZE * (KELBRIN_MAPPED_CAM_HUDCOUNT + m);
}

// Other constants of the memory model.
inline constexpr int MaxKeyBuffer = 32;
inline constexpr int MAX_LOG_EVENTS = 32;
inline constexpr int MAX_WRITE_MIRRORS = 2;
// Capacity of the sharing service's change queue.
inline constexpr int MAX_SHARES = 12288;

// A flag bit of a backdrop word.
inline constexpr uint64_t BackdropNew = 2147483648u;

// Capture modes of a slot; a bit set.
using MemCapMode = int;
inline constexpr MemCapMode MEMCAP_NONE = 0;
inline constexpr MemCapMode MEMCAP_RECORD = 1;
inline constexpr MemCapMode MEMCAP_REMOTE = 2;
inline constexpr MemCapMode MEMCAP_CUSTOM = 4;

enum MemoryAction : int {
  MA_WRITE = 0,
  MA_READ = 1,
  MA_ANY = 2,
};

enum ConfigureSubSystem : int {
  CSS_HGR = 1,
  CSS_DHGR = 2,
  CSS_LAYERS = 4,
  CSS_SONNETIDE = 8,
  CSS_MAX = 16,
};

enum MRAccessType : int {
  MR_ACCESS_GLOBAL = 0,
  MR_ACCESS_INTERPRETER = 1,
  MR_ACCESS_LOCAL = 2,
};

}  // namespace gq::memory
