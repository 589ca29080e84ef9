/*
 * Turns the words of a shared orbit camera block into fixed-function OpenGL matrices. Moves are
 * cut into points in DollyPos and DollyTarget, and each Apply takes one point from the front of
 * each queue and hands it to the orbit camera before it loads the view matrix. ApplyWindow adds
 * the shake and the pixel rectangle around Apply. Command reaches the moves, resets and settings
 * by number, and the JSON form carries the block's words together with the queues.
 */
#include "vantor/camera3.h"

#include <bit>
#include <cmath>
#include <mutex>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <nlohmann/json.hpp>

#include "core/settings/scene.h"
#include "core/types/glmath/glmath.h"
#include "utils/json_bounded.h"
#include "vantor/gl_api.h"
#include "vantor/light.h"

namespace gq::vantor {
namespace {

// One generator serves every camera that keeps the default Random. Drawing a number changes its
// state, hence the lock.
double ProcessRandom() {
  static std::mutex mu;
  static std::mt19937_64 gen(
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::lock_guard lock(mu);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

glm::dmat4 ToGlm(const std::array<double, 16>& a) { return glm::make_mat4(a.data()); }

// value_ptr walks the matrix column by column, which is the order MultMatrixf takes.
std::array<float, 16> ToGLFloat(const glm::dmat4& m) {
  std::array<float, 16> out{};
  const double* p = glm::value_ptr(m);
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(p[i]);
  return out;
}

// Reads the word as the bit pattern of a double: 0x3FF0000000000000 is 1.0, while the integer 1
// would be a tiny fraction.
double Word(const std::vector<uint64_t>& w, size_t i) { return std::bit_cast<double>(w[i]); }

}  // namespace

std::array<double, 16> Perspective(double fov, double aspect, double near, double far) {
  return glmath::Perspective(fov, aspect, near, far).m;
}

// Returns fractions of the wide picture with equal bars left and right. For w = 16/9 and a = 4/3
// the widths are 1600 and 1200, the margin is 200 and the result is {0.125, 0, 0.875, 1}. The
// reference height cancels out.
PRect CalcReferenceViewport(double w, double a) {
  const double widthWide = kReferenceHeight * w;
  const double widthCrt = kReferenceHeight * a;
  const double margin = (widthWide - widthCrt) * 0.5;
  const double padprop = margin / widthWide;
  return {padprop, 0, 1 - padprop, 1};
}

// Maps the fractions in p onto the rectangle m, shifted by a fraction of m's own size. With m from
// 0 to 1600 across, an X0 of 0.125 lands on 200, and an XPercent of 0.5 moves it to 1000.
PRect ApplyTo(const PRect& p, const PRect& m, const LayerPosMod& pos) {
  const double w = m.X1 - m.X0, h = m.Y1 - m.Y0;
  return {(p.X0 + pos.XPercent) * w + m.X0, (p.Y0 + pos.YPercent) * h + m.Y0,
          (p.X1 + pos.XPercent) * w + m.X0, (p.Y1 + pos.YPercent) * h + m.Y0};
}

// orbit must not be null, as its aspect word is read here for the first ViewPort.
PerspCamera::PerspCamera(std::shared_ptr<OrbitCameraData> orbit)
    : Random(ProcessRandom), orbit_(std::move(orbit)) {
  ViewPort = CalcReferenceViewport(kReferenceAspect, ReadFloat(orbit_->MCB(), OCD_ASPECT));
}

std::shared_ptr<PerspCamera> NewPerspCameraWithConfig(const std::shared_ptr<memory::MemoryMap>& mm,
                                                      int slot, int64_t base,
                                                      const settings::CameraDefaults& c) {
  auto orbit =
      NewOrbitCamera(mm, slot, base, c.FOV, c.Aspect, c.Near, c.Far, c.Eye, c.Target, c.Angle);
  orbit->SetPosition(c.Eye);
  orbit->SetTarget(c.Target);
  orbit->SetFOV(c.FOV);
  orbit->SetAspect(c.Aspect);
  orbit->SetNear(c.Near);
  orbit->SetFar(c.Far);
  orbit->SetZoom(c.Zoom);
  orbit->MCB().Write(OCD_LOCKVIEW, c.PivotLock ? 1 : 0);
  // The defaults are filed under the base address, so a later camera at the same base replaces
  // them.
  settings::CameraInitDefaults.Update([&](auto& m) { m[base] = c; });
  auto cam = std::make_shared<PerspCamera>(orbit);
  cam->ViewPort = CalcReferenceViewport(kReferenceAspect, c.Aspect);
  return cam;
}

void PerspCamera::ApplyWindow(const PRect& master, const LayerPosMod& pos, const CRect& crect,
                              double aspect, double fov, double multiplier,
                              const LightSource* light) {
  auto& b = orbit_->MCB();
  // Worked out anew on each call because the aspect word can change between frames.
  ViewPort = CalcReferenceViewport(kReferenceAspect, ReadFloat(b, OCD_ASPECT));
  const PRect actual = ApplyTo(ViewPort, master, pos);
  double variance = 0;
  // Read as signed, so a word with its top bit set means no shake.
  const auto frames = static_cast<int64_t>(b.Read(OCD_SHAKEFRAMES));
  if (frames > 0) {
    // One draw serves both axes, so the shake runs along a diagonal: a maximum of 0.02 and a draw
    // of 0.5 add 0.01 to each. Every call uses up one frame of the count.
    variance = ReadFloat(b, OCD_SHAKEMAX) * Random();
    b.Write(OCD_SHAKEFRAMES, static_cast<uint64_t>(frames - 1));
  }
  Apply(crect, aspect, fov, {pos.XPercent + variance, pos.YPercent + variance}, multiplier, light);
  // Taken from the position without the shake, so the picture trembles while its pixel rectangle
  // stays put.
  PixelViewPort = actual;
}

// Leaves the projection as perspective * layer shift * pan * zoom and the model-view as the
// camera's view, with the model-view stack selected for whatever is drawn next.
void PerspCamera::Apply(const CRect& crect, double aspect, double fov, const LayerPosMod& pos,
                        double multiplier, const LightSource* light) {
  auto& b = orbit_->MCB();
  ViewPort = CalcReferenceViewport(kReferenceAspect, ReadFloat(b, OCD_ASPECT));
  // The oldest point goes first, so a move of 30 points takes 30 calls to finish.
  if (!DollyPos.empty()) {
    orbit_->SetPosition(DollyPos.front());
    DollyPos.erase(DollyPos.begin());
  }
  if (!DollyTarget.empty()) {
    orbit_->SetTarget(DollyTarget.front());
    DollyTarget.erase(DollyTarget.begin());
  }
  auto& g = GL();
  g.MatrixMode(gl::PROJECTION);
  g.LoadIdentity();
  const auto proj =
      ToGLFloat(ToGlm(Perspective(fov, aspect, ReadFloat(b, OCD_NEAR), ReadFloat(b, OCD_FAR))));
  g.MultMatrixf(proj.data());
  // A not-a-number counts as not 0.
  if (!(pos.XPercent == 0) || !(pos.YPercent == 0)) {
    // The shift is a fraction of the crect size times the multiplier: 0.1 of a width of 2 at a
    // multiplier of 1 moves by 0.2.
    g.Translatef(static_cast<float>(pos.XPercent * ((crect.R - crect.L) * multiplier)),
                 static_cast<float>(pos.YPercent * ((crect.T - crect.B) * multiplier)), 0);
  }
  const double panx = ReadFloat(b, OCD_PAN_X), pany = ReadFloat(b, OCD_PAN_Y);
  if (panx != 0 || pany != 0) g.Translatef(static_cast<float>(panx), static_cast<float>(pany), 0);
  const double zoom = ReadFloat(b, OCD_ZOOM);
  // Multiplied in last, so it acts on a vertex first: the pan and layer shifts are not enlarged by
  // the zoom. Depth keeps a scale of 1.
  const auto scale = ToGLFloat(glm::scale(glm::dmat4(1.0), glm::dvec3(zoom, zoom, 1)));
  g.MultMatrixf(scale.data());
  g.MatrixMode(gl::MODELVIEW);
  g.LoadIdentity();
  // OpenGL transforms a light position by the model-view matrix current when it is set. That is
  // the identity here, so a position set now is relative to the eye; after the view matrix it
  // would be relative to the world.
  if (light) light->On();
  const auto view = ToGLFloat(ToGlm(memUnpackMatrix4(b, OCD_MATRIX)));
  g.MultMatrixf(view.data());
}

Result<Vec3d> PerspCamera::ScreenPosToWorldPos(const Vec3d& win, double aspect, double fov,
                                               const std::array<double, 4>& vp) {
  auto& b = orbit_->MCB();
  const glmath::Matrix4 proj =
      glmath::Perspective(fov, aspect, ReadFloat(b, OCD_NEAR), ReadFloat(b, OCD_FAR));
  const glmath::Matrix4 view{memUnpackMatrix4(b, OCD_MATRIX)};
  // The viewport is x, y, width and height, cut to whole pixels: 99.9 becomes 99.
  auto r = glmath::UnProject(glmath::Vector3{{win[0], win[1], win[2]}}, view, proj,
                             static_cast<int>(vp[0]), static_cast<int>(vp[1]),
                             static_cast<int>(vp[2]), static_cast<int>(vp[3]));
  // Err holds an error only when the unprojection failed; that error is passed on to the caller.
  if (!r.Err) return std::unexpected(r.Err.error());
  return Vec3d{r.Obj[0], r.Obj[1], r.Obj[2]};
}

Vec3d PerspCamera::WorldPosToScreenPos(const Vec3d& world, double aspect, double fov,
                                       const std::array<double, 4>& vp) {
  auto& b = orbit_->MCB();
  glm::dmat4 proj = ToGlm(Perspective(fov, aspect, ReadFloat(b, OCD_NEAR), ReadFloat(b, OCD_FAR)));
  const double zoom = ReadFloat(b, OCD_ZOOM);
  for (int c = 0; c < 4; ++c) {
    // glm indexes by column and then row, so this scales the x and y rows and leaves depth and w
    // as they are.
    proj[c][0] *= zoom;
    proj[c][1] *= zoom;
  }
  const glm::dmat4 view = ToGlm(memUnpackMatrix4(b, OCD_MATRIX));
  glm::dvec4 p = proj * view * glm::dvec4(world[0], world[1], world[2], 1);
  // The perspective divide brings visible points into -1 to 1. The next line maps that to the
  // window: an x of 0.5 in a viewport 800 wide starting at 0 gives 600, and depth ends up in 0 to
  // 1.
  p /= p.w;
  return {(p.x + 1) * vp[2] / 2 + vp[0], (p.y + 1) * vp[3] / 2 + vp[1], (p.z + 1) / 2};
}

// The first word picks the command and the rest are its arguments. A command with too few words,
// or an unknown number, does nothing and returns an empty text; extra words are ignored.
std::string PerspCamera::Command(const std::vector<uint64_t>& w) {
  if (w.empty()) return "";
  const size_t n = w.size();
  auto& o = *orbit_;
  switch (w[0]) {
    case 1:
      if (n >= 4) o.SetPosV({Word(w, 1), Word(w, 2), Word(w, 3)});
      break;
    case 2:
      // Goes through the dolly queues, so the eye arrives over the following Apply calls.
      if (n >= 4) Move(Word(w, 1), Word(w, 2), Word(w, 3));
      break;
    case 3:
      if (n >= 2) o.RelPitch(Word(w, 1));
      break;
    case 4:
      if (n >= 2) o.RelYaw(Word(w, 1));
      break;
    case 5:
      if (n >= 2) o.RelRoll(Word(w, 1));
      break;
    case 7:
      // The arguments are passed on in swapped order: the second one comes first.
      if (n >= 3) o.CalculateOrbit(Word(w, 2), Word(w, 1), 0);
      break;
    case 8:
      o.SetRotation({0, 0, 0});
      break;
    case 9:
      o.ResetPosition();
      break;
    case 10:
      o.ResetLookAt();
      break;
    case 11:
      ResetALL();
      break;
    case 12:
      o.SetPivotLock(true);
      break;
    case 13:
      o.SetPivotLock(false);
      break;
    case 14:
      if (n >= 4) o.SetTarget({Word(w, 1), Word(w, 2), Word(w, 3)});
      break;
    case 15:
      if (n >= 2) o.SetZoom(Word(w, 1));
      break;
    case 16:
      if (n >= 2) o.SetDollyRate(Word(w, 1));
      break;
    case 17: {
      if (n < 2) break;
      const auto count = static_cast<int64_t>(w[1]);
      // A negative count is refused before the cast could turn it into a huge one, and n - 2
      // cannot wrap because n is at least 2 here.
      if (count < 0 || static_cast<uint64_t>(count) > n - 2) break;
      std::string text;
      // Each word carries one character in its low 8 bits.
      for (int64_t i = 0; i < count; ++i)
        text += static_cast<char>(w[2 + static_cast<size_t>(i)] & 0xff);
      FromJSON(text);
      break;
    }
    case 18:
      return ToJSON();
    case 20:
      // Both arguments are whole numbers here, not the bits of doubles: a second argument of 3
      // becomes 3.0.
      if (n >= 3) {
        o.MCB().Write(OCD_SHAKEFRAMES, w[1]);
        o.SetShakeMax(static_cast<double>(w[2]));
      }
      break;
    default:
      break;
  }
  return "";
}

void PerspCamera::ResetALL() {
  orbit_->ResetPosition();
  orbit_->ResetOrientation();
  orbit_->ResetLookAt();
  orbit_->ResetZoom();
  // Points left in the queues would pull the camera away from the reset place on the next Apply.
  DollyPos.clear();
  DollyTarget.clear();
  orbit_->SetAspect(kReferenceAspect);
  // With equal aspects there are no bars, so this is the full {0, 0, 1, 1}.
  ViewPort = CalcReferenceViewport(kReferenceAspect, kReferenceAspect);
}

void PerspCamera::Move(double dx, double dy, double dz) {
  auto& b = orbit_->MCB();
  // Without the lock the target is moved by the same amount, which keeps the direction of view;
  // with it only the eye moves.
  if (b.Read(OCD_LOCKVIEW) == 0) {
    const Vec3d f = memUnpackVector3(b, OCD_FWD_VECTOR);
    SetTargetPosition(f[0] + dx, f[1] + dy, f[2] + dz);
  }
  const Vec3d p = memUnpackVector3(b, OCD_POSITION);
  // The end is counted from the position in the block, while the steps start from the last queued
  // point, so the path has no jump.
  const Vec3d end{p[0] + dx, p[1] + dy, p[2] + dz};
  const Vec3d start = DollyPos.empty() ? p : DollyPos.back();
  CalculateMotion(start, end);
}

// Takes an absolute place, unlike Move, and continues from the last queued target if there is one.
void PerspCamera::SetTargetPosition(double x, double y, double z) {
  const Vec3d start =
      DollyTarget.empty() ? memUnpackVector3(orbit_->MCB(), OCD_FWD_VECTOR) : DollyTarget.back();
  CalculateTargetMotion(start, {x, y, z});
}

void PerspCamera::CalculateMotion(const Vec3d& start, const Vec3d& end) {
  FillQueue(DollyPos, start, end);
}

void PerspCamera::CalculateTargetMotion(const Vec3d& start, const Vec3d& end) {
  FillQueue(DollyTarget, start, end);
}

// Steps of the dolly rate from start to end, measured as the sum of absolute differences. A
// rate that is not positive and finite, or a move that is not finite, goes to the end at once.
// An axis within one step of the end takes the rest of the way, so rounding cannot step past
// it, and the queue holds at most kMaxDollySteps points.
void PerspCamera::FillQueue(std::vector<Vec3d>& queue, const Vec3d& start, const Vec3d& end) {
  double dr = ReadFloat(orbit_->MCB(), OCD_DOLLYRATE);
  // A rate of 0 also drops the points still waiting; the other direct jumps below are added behind
  // them.
  if (dr == 0) {
    queue.assign(1, end);
    return;
  }
  // Also keeps total above 0 for the divisions below.
  if (start == end) return;
  const Vec3d diff{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const double total = std::fabs(diff[0]) + std::fabs(diff[1]) + std::fabs(diff[2]);
  if (!std::isfinite(dr) || dr < 0 || !std::isfinite(total)) {
    queue.push_back(end);
    return;
  }
  // A rate of 1 over a distance of 50000 is raised to 5, which makes 10000 steps.
  if (total / dr > kMaxDollySteps) dr = total / kMaxDollySteps;
  // Shares the rate among the axes by their part of the distance. From (0, 0, 0) to (3, 1, 0) at a
  // rate of 1 the total is 4 and the step (0.75, 0.25, 0), so four points are queued.
  const Vec3d step{diff[0] / total * dr, diff[1] / total * dr, diff[2] / total * dr};
  Vec3d p = start;
  for (int i = 0; i < kMaxDollySteps + 1 && p != end; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      // An axis that does not move has a rest and a step of 0 and so takes the end value at once.
      const double rest = end[k] - p[k];
      // Within a step (allowing for rounding in the step itself) the axis lands on the end.
      p[k] = std::fabs(rest) <= std::fabs(step[k]) * (1 + 1e-9) ? end[k] : p[k] + step[k];
    }
    queue.push_back(p);
  }
  // Makes the last point exactly the end even if the loop ran out of turns.
  if (queue.empty() || queue.back() != end) queue.push_back(end);
}

std::string PerspCamera::ToJSON() {
  auto& b = orbit_->MCB();
  nlohmann::json words = nlohmann::json::array();
  // The words are saved as unsigned integers, so each double in the block comes back bit for bit,
  // even one that is not finite.
  for (int i = 0; i < kOrbitCameraWords; ++i) words.push_back(b.Read(i));
  nlohmann::json j;
  j["MCB"] = {{"Data", nlohmann::json::array({words})},
              {"GStart", nlohmann::json::array({orbit_->BaseAddress()})},
              {"Size", kOrbitCameraWords},
              {"UseMM", false}};
  auto queue = [](const std::vector<Vec3d>& q, bool& finite) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& v : q) {
      for (double c : v) finite = finite && std::isfinite(c);
      a.push_back({v[0], v[1], v[2]});
    }
    return a;
  };
  // One value that is not finite in either queue makes the whole result an empty text.
  bool finite = true;
  // An empty queue writes no key, and FromJSON leaves a queue without a key as it was.
  if (!DollyPos.empty()) j["DP"] = queue(DollyPos, finite);
  if (!DollyTarget.empty()) j["DT"] = queue(DollyTarget, finite);
  j["ZoomViewport"] = ZoomViewport;
  // JSON has no not-a-number or infinity.
  if (!finite) return "";
  return j.dump();
}

void PerspCamera::FromJSON(const std::string& text) {
  const PRect keep = ViewPort;
  const auto j = utils::ParseJsonBounded(text);
  if (j.is_object()) {
    try {
      if (auto m = j.find("MCB"); m != j.end() && m->is_object()) {
        if (auto d = m->find("Data");
            d != m->end() && d->is_array() && !d->empty() && (*d)[0].is_array()) {
          const auto& words = (*d)[0];
          // The block keeps its own size and address; only its words are taken.
          for (size_t i = 0; i < words.size() && i < static_cast<size_t>(kOrbitCameraWords); ++i) {
            // A word of another kind, such as a negative or fractional number, is skipped and its
            // slot keeps the old value; the words after it still land in their own slots.
            if (words[i].is_number_unsigned())
              orbit_->MCB().Write(static_cast<int64_t>(i), words[i].get<uint64_t>());
          }
        }
      }
      // A missing key leaves the queue alone, while a key that is not an array empties it. Entries
      // that are not three numbers are dropped.
      auto vectors = [&](const char* key, std::vector<Vec3d>& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        std::vector<Vec3d> q;
        if (it->is_array()) {
          for (const auto& v : *it) {
            if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() &&
                v[2].is_number())
              q.push_back({v[0].get<double>(), v[1].get<double>(), v[2].get<double>()});
          }
        }
        // The queue is replaced only once the new one is complete, so an exception before this
        // leaves the old points.
        out = std::move(q);
      };
      vectors("DP", DollyPos);
      vectors("DT", DollyTarget);
      if (auto z = j.find("ZoomViewport"); z != j.end() && z->is_boolean())
        ZoomViewport = z->get<bool>();
    } catch (const nlohmann::json::exception&) {
      // Decoding errors are ignored; what was taken stays.
    }
  }
  // ViewPort is not part of the JSON; the next Apply derives it from the loaded aspect.
  ViewPort = keep;
}

}  // namespace gq::vantor
