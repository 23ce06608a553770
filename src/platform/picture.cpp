/*
 * Reads a folder of JSON picture files into lists of flat shapes and looks them up by name. The
 * first look-up runs the whole load: each file is read as text under a size limit, parsed, and
 * turned into shapes one by one. The parsing code reports a mistake by throwing SceneError, and
 * the load loop catches it, logs it and goes on with the next file. Once loaded, the list is
 * sorted and no longer changes, which the binary search and the pointers handed out rely on.
 */
#include "platform/picture.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/scene_loading.h"

namespace relic {
namespace {

// A picture is a few dozen shapes; anything far larger is not one.
constexpr size_t kMaxPictureBytes = 64 * 1024;

// Reads the fields of one shape, naming the shape and the field in every error.
class ShapeReader {
 public:
  // Keeps a reference to the JSON, so the reader must not outlive the parsed document; the label
  // is copied into `where_`.
  ShapeReader(std::string_view label, size_t index, const Json& json)
      : where_(std::string(label) + ": shape " + std::to_string(index)), json_(json) {
    if (!json_.is_object()) Fail("", "expected an object");
  }

  // The index counts from 0, so a third shape without a radius gives "<label>: shape 2, field
  // 'radius': missing". An empty field name leaves the field part out. Since this never returns,
  // the code after a failed check can take the value as good.
  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const {
    throw SceneError(where_ + (field.empty() ? "" : ", field '" + std::string(field) + "'") +
                     ": " + std::string(problem));
  }

  const Json& At(const char* field) const {
    // Must come before the look-up: `[]` on a const JSON object has undefined behaviour for a
    // missing key.
    if (!json_.contains(field)) Fail(field, "missing");
    return json_[field];
  }

  float Number(const char* field) const {
    const Json& j = At(field);
    if (!j.is_number()) Fail(field, "expected a number");
    return j.get<float>();
  }

  template <int N>
  glm::vec<N, float> Vector(const Json& j, const char* field) const {
    if (!j.is_array() || j.size() != N) Fail(field, "expected a list of " + std::to_string(N) + " numbers");
    glm::vec<N, float> v(0.0f);
    for (int i = 0; i < N; ++i) {
      if (!j[i].is_number()) Fail(field, "expected a list of " + std::to_string(N) + " numbers");
      v[i] = j[i].get<float>();
    }
    return v;
  }
  glm::vec2 Point(const char* field) const { return Vector<2>(At(field), field); }

  PictureShape Read() const {
    PictureShape s;
    const Json& kind = At("kind");
    // A kind that is not a string becomes an empty name, matches no branch and ends in the same
    // error as an unknown kind.
    const std::string name = kind.is_string() ? kind.get<std::string>() : "";
    s.color = Vector<4>(At("color"), "color");
    if (name == "Disc") {
      s.kind = PictureShapeKind::Disc;
      s.a = Point("centre");
      s.radius = Number("radius");
    } else if (name == "Ring") {
      s.kind = PictureShapeKind::Ring;
      s.a = Point("centre");
      s.radius = Number("radius");
      s.thickness = Number("thickness");
      s.startDegrees = Number("fromDegrees");
      s.endDegrees = Number("toDegrees");
    } else if (name == "Stroke") {
      s.kind = PictureShapeKind::Stroke;
      s.a = Point("from");
      s.b = Point("to");
      s.thickness = Number("thickness");
    } else if (name == "Triangle") {
      s.kind = PictureShapeKind::Triangle;
      const Json& corners = At("corners");
      if (!corners.is_array() || corners.size() != 3) Fail("corners", "expected three points");
      s.a = Vector<2>(corners[0], "corners");
      s.b = Vector<2>(corners[1], "corners");
      s.c = Vector<2>(corners[2], "corners");
    } else {
      Fail("kind", "expected Disc, Ring, Stroke or Triangle");
    }
    return s;
  }

 private:
  std::string where_;
  const Json& json_;
};

std::string ReadPictureFile(const std::filesystem::path& file) {
  std::string text;
  switch (const FileReadResult read = ReadRegularFile(file, kMaxPictureBytes, text); read.status) {
    case ReadStatus::Read: return text;
    case ReadStatus::TooLarge:
      throw SceneError(file.string() + ": larger than " + std::to_string(kMaxPictureBytes) + " bytes");
    default: throw SceneError(file.string() + ": cannot be read (" + read.problem + ")");
  }
}

}  // namespace

Picture ParsePicture(std::string name, std::string_view label, std::string_view text) {
  const Json file = ParseJson(label, text);
  if (!file.is_object() || !file.contains("shapes") || !file["shapes"].is_array())
    throw SceneError(std::string(label) + ": expected an object with a list of \"shapes\"");
  for (const auto& [key, value] : file.items())
    if (key != "shapes") throw SceneError(std::string(label) + ": unknown key '" + key + "'");
  Picture picture{std::move(name), {}};
  const Json& shapes = file["shapes"];
  picture.shapes.reserve(shapes.size());
  for (size_t i = 0; i < shapes.size(); ++i) picture.shapes.push_back(ShapeReader(label, i, shapes[i]).Read());
  return picture;
}

void PictureLibrary::LoadOnce() {
  if (loaded_) return;
  // Set before the reading starts, so a folder that is missing or holds bad files is not read
  // again at every look-up.
  loaded_ = true;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives an empty range instead of an exception, and
  // the library stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    if (entry.path().extension() != ".json") continue;
    const std::string label = "pictures/" + entry.path().filename().string();
    try {
      pictures_.push_back(ParsePicture(entry.path().stem().string(), label, ReadPictureFile(entry.path())));
    } catch (const std::exception& error) {
      Log::Error("Cannot load picture " + std::string(error.what()));
    }
  }
  // Directory order is unspecified; `Find` needs this order by name for its binary search.
  std::sort(pictures_.begin(), pictures_.end(), [](const Picture& a, const Picture& b) { return a.name < b.name; });
}

const Picture* PictureLibrary::Find(std::string_view name) {
  LoadOnce();
  auto it = std::lower_bound(pictures_.begin(), pictures_.end(), name,
                             [](const Picture& p, std::string_view n) { return p.name < n; });
  // `lower_bound` gives the first name not less than the one asked for, which may be a different
  // picture, hence the equality test.
  return it != pictures_.end() && it->name == name ? &*it : nullptr;
}

std::span<const Picture> PictureLibrary::All() {
  LoadOnce();
  return pictures_;
}

}  // namespace relic
