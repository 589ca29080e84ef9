// What a turtle tells the window side: its vector list (SyncTurtleTrack) and its pose records
// (position, rotation, additional).

#include "core/hardware/servicebus/request_type.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {

void Turtle::SendSyncTrack() { SendSyncList(vb ? vb->List : VectorList{}); }

void Turtle::SendSyncList(VectorList list) {
  // The published list shares the vector records and the storage of the turtle's list; entries
  // are never changed once listed, so the receiver sees exactly what was there now.
  if (!syncTrack) syncTrack = std::make_shared<VectorTrack>();
  syncTrack->List = list;
  if (Name == "snappy" || Name == "libby" || !Batch || !Batch->Heard(servicebus::SyncTurtleTrack))
    return;
  Batch->SendServiceBusMessage(0, servicebus::SyncTurtleTrack,
                               TurtleTrackSync{Name, Space, std::move(list)});
}

void Turtle::ForceStatePacket(const TurtleOrientationState& o, double scale) {
  if (Name.starts_with("__") || !Batch) return;
  Batch->SendServiceBusMessage(0, servicebus::TurtleStatePosition, GetTurtlePositionState(o));
  Batch->SendServiceBusMessage(0, servicebus::TurtleStateRotation,
                               GetTurtleOrientationState(o, scale));
  Batch->SendServiceBusMessage(0, servicebus::TurtleStateAdditional, GetTurtleAdditionalState(o));
}

JSStreamTurtlePositionState Turtle::GetTurtlePositionState(const TurtleOrientationState& o) const {
  return {Name, o.Position, Space};
}

JSStreamTurtleOrientationState Turtle::GetTurtleOrientationState(const TurtleOrientationState& o,
                                                                 double scale) const {
  return {Name, o.ViewDir, o.UpDir, o.RightDir, scale};
}

JSStreamTurtleAdditionalState Turtle::GetTurtleAdditionalState(
    const TurtleOrientationState& o) const {
  JSStreamTurtleAdditionalState s;
  s.Name = Name;
  JSStreamOffsetModelState arrow;
  arrow.ID = arrow.Model = "arrow";
  arrow.Enabled = ArrowEnabled;
  arrow.Scale = {ArrowSize, ArrowSize, 1};
  arrow.Color = ArrowColor;
  arrow.Offset = {0, ArrowDistance, 0};
  JSStreamOffsetModelState anchor;
  anchor.ID = anchor.Model = "anchor";
  anchor.Enabled = ShowAnchor;
  anchor.Scale = {2, 2, 2};
  anchor.Color = 1;
  anchor.AbsolutePos = o.AnchorPoint;
  s.Boltons = {std::make_shared<JSStreamOffsetModelState>(std::move(arrow)),
               std::make_shared<JSStreamOffsetModelState>(std::move(anchor))};
  s.PenColor = PenColor;
  s.FillColor = FillColor;
  s.Hidden = LastHide;
  return s;
}

}  // namespace gq::types
