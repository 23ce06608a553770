// Pictures that never reach a window: an offscreen framebuffer to draw into, reading it
// back, and writing it as a PNG file (stb_image_write). Screenshots and the render tests
// go through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace relic {

class OffscreenTarget {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  // Makes a colour framebuffer of this size in the current context; false with a message.
  bool Create(glm::ivec2 size, std::string& error);
  // The framebuffer to hand to Renderer::Draw.
  unsigned Framebuffer() const { return framebuffer_; }
  // The picture's size in pixels.
  glm::ivec2 Size() const { return size_; }
  // The picture as RGBA bytes, rows from the top.
  void ReadPixels(std::vector<uint8_t>& rgba) const;

 private:
  unsigned framebuffer_ = 0;
  unsigned color_ = 0;
  glm::ivec2 size_{0};
};

// Writes RGBA bytes (rows from the top) as a PNG file; false with a message.
bool WritePng(const std::filesystem::path& file, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace relic
