/*
 * Two lists drive both the declaration and the binding of the view makers, so the two can't drift
 * apart. Each list is a macro that takes another macro X and applies it to every entry. Here it is
 * expanded with the declaring macros, and the binding function expands the same lists again with
 * the binding ones. A class added to a list therefore gets its declaration and its binding from
 * one line, and still needs a definition of its maker to link.
 */
#pragma once
// The class list of the view family: lights, render switches, markers, 3D type, the camera,
// models, tags and pictures. An entry X(CLASS, PARAMS, ARGS) (registry/class_lists.h) declares
// the class's maker here and binds it in BindViewPrimitives; the class keeps its own file.

#include <cstdint>
#include <string>

#include "core/dialect/logo/registry/class_lists.h"

// PARAMS is the parameter list of the maker, and ARGS holds the expressions passed for it when the
// class is bound, in the same order. SETRENDER, for example, is declared with (int64_t mode, bool
// on) and bound with row.Number and the "On" flag. Both stand in parentheses so that their commas
// don't split the entry into more macro arguments. ARGS refers to a variable named row, which has
// to exist wherever the binding macro is expanded; the declaring side has no need of it. Each line
// but the last ends in a backslash, so a // comment inside the list would swallow the entries
// after it.
#define GQ_VIEW_COMMAND_CLASSES(X)                                                             \
  X(SETLIGHT, (), ())                                                                          \
  X(SETAMBIENT, (), ())                                                                        \
  X(SETDIFFUSE, (), ())                                                                        \
  X(SETSPECULAR, (), ())                                                                       \
  X(SETSPOTCUTOFF, (), ())                                                                     \
  X(SETSPOTEXP, (), ())                                                                        \
  X(SETRENDER, (int64_t mode, bool on), (static_cast<int64_t>(row.Number), row.HasFlag("On"))) \
  X(MAXIMISE, (bool maximise), (row.HasFlag("Maximise")))                                      \
  X(ARROWS, (std::string mode), (std::string(row.Mode)))                                       \
  X(SPECKLE, (std::string mode), (std::string(row.Mode)))                                      \
  X(TYPE, (bool label), (row.HasFlag("Label")))                                                \
  X(TYPEFACE, (), ())                                                                          \
  X(TYPESIZE, (), ())                                                                          \
  X(TYPEDEPTH, (), ())                                                                         \
  X(TYPESTRETCH, (), ())                                                                       \
  X(TYPEFILLED, (), ())                                                                        \
  X(FONTDELAY, (), ())                                                                         \
  X(SHOWME, (), ())                                                                            \
  X(CAMCONTROL, (bool on), (row.HasFlag("On")))                                                \
  X(CAMZOOM, (int64_t mode), (static_cast<int64_t>(row.Number)))                               \
  X(TURTLETV, (), ())                                                                          \
  X(NOFOLLOW, (), ())                                                                          \
  X(SETVIEW, (), ())                                                                           \
  X(VIEWPOINT, (), ())                                                                         \
  X(OrbitLR, (float dir), (static_cast<float>(row.Number)))                                    \
  X(OrbitUD, (float dir), (static_cast<float>(row.Number)))                                    \
  X(PULLIO, (float dir), (static_cast<float>(row.Number)))                                     \
  X(ORBITVEC, (), ())                                                                          \
  X(SETORBITDISTANCE, (), ())                                                                  \
  X(LOADMODEL, (bool save), (row.HasFlag("save")))                                             \
  X(SETMODELN, (), ())                                                                         \
  X(PREMODEL, (), ())                                                                          \
  X(SCALEMODEL, (), ())                                                                        \
  X(CLEARMODEL, (), ())                                                                        \
  X(Models, (std::string mode), (std::string(row.Mode)))                                       \
  X(SETMODEL, (), ())                                                                          \
  X(TAGBEGIN, (), ())                                                                          \
  X(TAGEND, (), ())                                                                            \
  X(TAGDELETE, (), ())                                                                         \
  X(TAGVISIBLE, (bool hidden), (row.HasFlag("hidden")))                                        \
  X(TAGSWITCH, (), ())                                                                         \
  X(STAMP, (), ())                                                                             \
  X(COPYTAG, (bool cloneToSame), (row.HasFlag("CloneToSame")))                                 \
  X(LOADTAG, (bool save), (row.HasFlag("save")))                                               \
  X(REPLACETAG, (), ())                                                                        \
  X(IMAGES, (std::string mode), (std::string(row.Mode)))                                       \
  X(TEXTURES, (std::string mode), (std::string(row.Mode)))                                     \
  X(STICKERS, (std::string mode), (std::string(row.Mode)))                                     \
  X(OVERLAYS, (std::string mode), (std::string(row.Mode)))                                     \
  X(BILLBOARD, (), ())                                                                         \
  X(PAPER, (bool on), (row.HasFlag("On")))                                                     \
  X(SAVEPNG, (bool saveToRef), (row.HasFlag("SaveToRef")))                                     \
  X(SAVEPIC, (bool currentOnly), (row.HasFlag("CurrentOnly")))                                 \
  X(LOADPIC, (bool currentOnly), (row.HasFlag("CurrentOnly")))

// The reporters, with entries of the same form. ARROWS, SPECKLE, TYPEFACE, PREMODEL and IMAGES
// appear in both lists, so the function macros have to form other maker names than the command
// macros do. The parameters may differ between the two as well: TYPEFACE takes a mode here and
// nothing as a command, while IMAGES takes a mode as a command and nothing here. MODELS differs
// from the command entry Models by case alone.
#define GQ_VIEW_FUNCTION_CLASSES(X)                        \
  X(ARROWS, (std::string mode), (std::string(row.Mode)))   \
  X(SPECKLE, (std::string mode), (std::string(row.Mode)))  \
  X(TYPEFACE, (std::string mode), (std::string(row.Mode))) \
  X(ORBITDISTANCE, (), ())                                 \
  X(MODELS, (), ())                                        \
  X(MODELSCALE, (), ())                                    \
  X(PREMODEL, (), ())                                      \
  X(IMAGES, (), ())                                        \
  X(SAMPLE, (), ())

namespace gq::logo {

// Expands to one maker declaration per entry. Tests use the result directly, as in
// NewStandardCommandSETRENDER(0, false) or NewStandardCommandSHOWME(). The types named in PARAMS
// must be known at this point, which is why <cstdint> and <string> are included above although
// only the macros mention them.
GQ_VIEW_COMMAND_CLASSES(GQ_DECLARE_COMMAND_MAKER)
GQ_VIEW_FUNCTION_CLASSES(GQ_DECLARE_FUNCTION_MAKER)

}  // namespace gq::logo
