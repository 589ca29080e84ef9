#pragma once
// The track face of a turtle: appending and withdrawing commands, tags, frozen tracks, the history
// of statements, and the render that replays what was recorded.
//
// Each function is the turtle's member of the same name (turtle.h says what it does and which
// lock it takes); a field accessor gives the field itself, read and written under the lock
// turtle.h names for it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/copyable_atomic.h"
#include "core/types/turtle/render_mark.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::accelimage {
class RGBAImage;
}
namespace gq::settings {
struct LogoLightConfig;
}

namespace gq::types {

class LogoVarTable;
struct Missile;
class TokenList;
class TurtleAnimationState;
class TurtleBatch;
class TurtleSyncManager;
struct TurtleModel;
struct TurtleGrid;
class VectorList;
class VectorTrack;

// Fresh copies of the records sharing their payloads: type, values, text, states and Hidden,
// with the source's tag; the context and the list, box, texture and speckle payloads are left out.
TurtleTrack CopyTrack(const TurtleTrack& commands);
// As CopyTrack, every copy carrying the tag.
TurtleTrack CopyTrackWithTag(const TurtleTrack& commands, const std::string& tag);
// The splice markers: BEGINTAG with the tag as text and "begintag <tag>" as context; ENDTAG
// without text and "endtag" as context.
TurtleCommandPtr helperBeginTag(const std::string& tag);
TurtleCommandPtr helperEndTag(const std::string& tag);

// Errors of the tag operations.
inline const Error ErrNoSuchTag{"No such tag"};
inline const Error ErrNoCommandReverseMissing{"tag command string missing"};

namespace track {

// Replays the track from the render cursor and copies the result into the snapshots.
Status Render(Turtle& t);
void AddCommand(Turtle& t, TurtleCommandType ct, float f, int32_t i);
TurtleCommandPtr AddCommandV(Turtle& t, TurtleCommandType ct, const Vec3& v);
TurtleCommandPtr AddCommandP(Turtle& t, TurtleCommandType ct, const std::vector<Vec3>& v);
void AddCommandS(Turtle& t, TurtleCommandType ct, const std::string& s);
void AddCommandA(Turtle& t, TurtleCommandType ct, std::shared_ptr<TurtleBackupState> o);
TurtleTrack RemoveCommands(Turtle& t, int64_t n);
void RemoveLastCommand(Turtle& t);
int64_t TrackSize(Turtle& t);
std::shared_ptr<TokenList> TrackLatestItem(Turtle& t, int64_t index);
std::vector<std::shared_ptr<TokenList>> GetHistoryLastN(Turtle& t, int64_t n);
void AddToHistory(Turtle& t, std::string str);
Status SetTag(Turtle& t, const std::string& tag);
void EndTag(Turtle& t);
int64_t FindFirstTag(Turtle& t, const std::string& tag);
Status DeleteTag(Turtle& t, const std::string& tag);
Status ClearTag(Turtle& t, const std::string& tag);
Status SpliceTrack(Turtle& t, const TurtleTrack& commands, const std::string& tag);
TurtleTrack ExtractTag(Turtle& t, const std::string& tag);
void AppendTrackWithTag(Turtle& t, const std::string& tag, const TurtleTrack& commands);
Status InjectTrackWithTag(Turtle& t, const std::string& tag, int64_t position,
                          const TurtleTrack& commands);
void SetHideTag(Turtle& t, const std::string& tag, bool hidden);
void AppendTrack(Turtle& t, const TurtleTrack& commands);
void ReplaceTrack(Turtle& t, TurtleTrack commands);
TurtleTrack CopyTrack(Turtle& t);
Status FreezeTrack(Turtle& t, const std::string& name, bool allowExisting);
Status ThawTrack(Turtle& t, const std::string& name);
bool HasFrozen(Turtle& t, const std::string& name);
std::vector<std::string> GetFrozen(Turtle& t);
void ClearFrozen(Turtle& t, const std::string& name);
void ClearAllFrozen(Turtle& t);
Status SetHideFrozen(Turtle& t, const std::string& name, bool hide);
TurtleTrack TakeTrack(Turtle& t);
void MergeTrackFront(Turtle& t, const TurtleTrack& commands);
void SetPendingContext(Turtle& t, std::shared_ptr<TokenList> list);
Status Publish(Turtle& t);
// The current vector list, then those of the frozen tracks.
std::vector<VectorList> GetAllVectors(Turtle& t);
Status RenderCommands(Turtle& t, const TurtleTrack& commands, bool isTurtle, double modelScale);

// The fields, for callers that hold the locks turtle.h names for them.
CopyableAtomic<bool>& ForceSync(Turtle& t);
const CopyableAtomic<bool>& ForceSync(const Turtle& t);
CopyableAtomic<bool>& NoVectorSendWASM(Turtle& t);
const CopyableAtomic<bool>& NoVectorSendWASM(const Turtle& t);
CopyableAtomic<bool>& FullRender(Turtle& t);
const CopyableAtomic<bool>& FullRender(const Turtle& t);
std::vector<std::string>& History(Turtle& t);
const std::vector<std::string>& History(const Turtle& t);
RenderMark& Rendered(Turtle& t);
TurtleTrack& Track(Turtle& t);
const TurtleTrack& Track(const Turtle& t);
const RenderMark& Rendered(const Turtle& t);

std::shared_ptr<VectorTrack>& vb(Turtle& t);
const std::shared_ptr<VectorTrack>& vb(const Turtle& t);

}  // namespace track
}  // namespace gq::types
