#pragma once
// The stream form of a scene, in which vectors, vector models and turtle states travel to a scene
// viewer as JSON records, and the JSON writing of those records and of the pose records of
// turtle_stream.h.
//
// A stream vector shares its lists and speckle settings with the vector it was made from (the
// lists are aliases of the vector's own), so a record built from live vectors must be written
// while they cannot change. A record belongs to the thread that builds it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/records.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"

namespace gq::types {

class JsonWriter;
struct VectorModel;

using FloatListRef = std::shared_ptr<const FloatArray>;

struct JSStreamVector {
  int64_t Type = 0;
  int64_t VectorCount = 0;
  FloatListRef RGBA;   // null when the vector has no colour list
  FloatListRef RGBA2;  // left out when empty
  bool TwoSided = false;
  FloatListRef X, Y, Z;  // null when absent
  std::shared_ptr<SpeckleSettings> Speckle;
  std::string TexString;
  bool Invert = false;
  int64_t N = 0;
};

// The vector's fields, its lists shared with it.
JSStreamVector NewJSStreamVector(const VectorPtr& v);

// Vectors by turtle name, then by tag.
using JSStreamVectorTable =
    std::map<std::string, std::map<std::string, std::vector<JSStreamVector>>>;

struct JSStreamVectorData {
  // Written as null while no vector was ever added.
  std::optional<JSStreamVectorTable> Vectors;

  // Appends the vector under its source turtle (Source[0]) and tag (Source[1]).
  void AddVector(const VectorPtr& v);
  void AddJSSVector(const std::string& turtle, const std::string& tag, JSStreamVector v);
  // Appends every vector of other under the same turtle and tag, in order.
  void Merge(const JSStreamVectorData& other);
  // "*" empties the table, "!" keeps only turtles whose names begin with "system", another
  // name drops that turtle. Without a table nothing happens.
  void RemoveTurtle(const std::string& name);
  void RemoveTurtleTag(const std::string& turtle, const std::string& tag);
};

// Every vector of the list added in order, so grouped by each vector's own source and tag.
JSStreamVectorData AsJSStreamVectorData(const VectorList& list);
JSStreamVectorData AsJSStreamVectorData(const VectorModel& model);

// Payload of VisibilityState.
struct JSStreamVisibility {
  std::string Name;
  bool Hidden = false;
};

struct JSStreamCameraData {
  std::string ID;  // the camera turtle's name
  settings::CameraDefaults State;
};

struct JSStreamLightData {
  std::string ID;
  std::array<double, 4> Ambient{}, Diffuse{}, Specular{};
  double SpecularIntensity = 0;
  std::array<double, 3> Direction{}, Position{}, Target{};
  std::string Space;
  std::string Turtle;
  bool Enabled = false;
};

// The whole scene at once.
struct JSStreamFullPayload {
  std::array<double, 4> BGColor{};
  std::optional<JSStreamVectorData> Data;
  JSStreamCameraData Camera;
  JSStreamLightData Light;
  std::vector<std::array<double, 4>> Palette;
  // Model name to the model's vectors, written as stream vector data.
  std::optional<JSStreamModelData> Models;
  std::vector<JSStreamTurtleState> Turtles;
  std::vector<JSStreamTurtleModel> TurtleModels;
};

// ---- JSON ----
// Writers of one record each, at the writer's position; the lists of vectors in single
// precision, every other number in double precision.
void WriteJSON(JsonWriter& w, const JSStreamVector& v);
// The vector's fields without "n" and without the enclosing object (the export's vector record).
void WriteVectorFields(JsonWriter& w, const JSStreamVector& v);
void WriteJSON(JsonWriter& w, const JSStreamVectorData& d);
void WriteJSON(JsonWriter& w, const JSStreamModelData& m);
void WriteJSON(JsonWriter& w, const JSStreamTurtleModel& m);
void WriteJSON(JsonWriter& w, const JSStreamVisibility& v);
void WriteJSON(JsonWriter& w, const JSStreamOffsetModelState& b);
void WriteJSON(JsonWriter& w, const JSStreamTurtlePositionState& s);
void WriteJSON(JsonWriter& w, const JSStreamTurtleOrientationState& s);
void WriteJSON(JsonWriter& w, const JSStreamTurtleAdditionalState& s);
void WriteJSON(JsonWriter& w, const JSStreamTurtleState& s);
void WriteJSON(JsonWriter& w, const JSStreamCameraData& c);
void WriteJSON(JsonWriter& w, const JSStreamLightData& l);
void WriteJSON(JsonWriter& w, const JSStreamFullPayload& p);
// The camera-default record with its field names as keys; its time as RFC 3339 text.
void WriteCameraState(JsonWriter& w, const settings::CameraDefaults& c);
void WriteSpeckle(JsonWriter& w, const SpeckleSettings& s);

// One record as a compact document; fails on a number that is not finite.
template <class T>
Result<std::string> EncodeJSON(const T& record);

}  // namespace gq::types
