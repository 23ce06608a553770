// Scene files, templates and data assets, and loading scenes by name.
//
// A scene file (assets/scenes/<Name>.json) is {"objects": [...]}; a template file
// (assets/templates/<Name>.json) is one object. An object: `name`, `tag`, `active`,
// `position`, `rotation` (Euler degrees), `scale`, `components` (each {"type": ...,
// <field>: <value>}) and `children`. References are object paths from the scene root (in a
// template, from the template's root); "@Name" names a template and "$Name" a data asset
// (assets/data/<Name>.json, {"type": ..., <field>: <value>}). Templates and data assets are
// loaded once and shared. Every mistake in a file is an error that names the file, the
// object path, the component and the field; a file with an error loads nothing.
//
// It does NOT load files in the background or write a scene back to a file. Templates and
// data assets are read once, so an edit to one while the game runs shows only after a
// restart (a scene file is read at each load); a file with an error is not loaded in part.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect.h"

namespace relic {

class World;
class SceneObject;

class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the JSON text of an asset file, refusing nesting deeper than AssetLibrary::kMaxDepth
// before it parses, so no deep tree is ever built; linear in the text. Throws SceneError
// naming `label`.
Json ParseJson(std::string_view label, std::string_view text);

class AssetLibrary {
 public:
  explicit AssetLibrary(World& world);
  ~AssetLibrary();
  // The root of a template, loaded on first use. Throws SceneError.
  SceneObject& Template(std::string_view name);
  // A data asset, loaded on first use. Throws SceneError.
  std::shared_ptr<DataAsset> Asset(std::string_view name);
  // Builds the objects of a scene file outside play. Throws SceneError (nothing is left).
  std::vector<SceneObject*> BuildScene(std::string_view sceneName);
  // Builds the objects of any scene-format JSON text (tests, tools). Throws SceneError.
  std::vector<SceneObject*> BuildFromText(std::string_view fileLabel, std::string_view text);
  // Builds one template-format JSON text without keeping it; the caller owns the root and
  // deletes it with World::DeleteDetached. Throws SceneError (nothing is left).
  SceneObject& BuildTemplateFromText(std::string_view fileLabel, std::string_view text);
  // Forgets every loaded template and asset.
  void Clear();

  // Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;
  // The largest asset file read (scenes, templates, data assets, animation controllers);
  // only regular files are read, without blocking (file_read.h).
  static constexpr size_t kMaxFileBytes = size_t{64} << 20;

 private:
  World& world_;
  std::map<std::string, SceneObject*, std::less<>> templates_;
  std::map<std::string, std::shared_ptr<DataAsset>, std::less<>> assets_;
  std::vector<std::string> loading_;  // templates being loaded, to refuse cycles
};

// Loads a scene by name at the end of the frame, replacing the loaded one. An unknown name
// is logged and loads nothing.
void LoadScene(std::string_view name);
// The name of the loaded scene.
const std::string& ActiveSceneName();

// Whether a name is safe as a file name inside the asset folders (no paths, no dots first).
bool IsPlainAssetName(std::string_view name);

}  // namespace relic
