/*
 * Draws into a colour renderbuffer instead of a window, reads it back and saves it as PNG. Create
 * must succeed before Framebuffer() or ReadPixels is of use, and each GL call, the destructor's
 * included, needs the context Create ran in to be current. ReadPixels turns GL's bottom-up rows
 * around, so its bytes can go straight to WritePng, which touches no GL at all.
 */
#include "render/offscreen.h"

#include <algorithm>
#include <stb/stb_image_write.h>

#include "render/gl.h"

namespace relic {

OffscreenTarget::~OffscreenTarget() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (color_) glDeleteRenderbuffers(1, &color_);
}

bool OffscreenTarget::Create(glm::ivec2 size, std::string& error) {
  GLint maxSize = 0;
  // The limit differs between machines, so it is asked for before any object is made; a refused
  // size leaves the target as it was.
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (size.x <= 0 || size.y <= 0 || size.x > maxSize || size.y > maxSize) {
    error = "a picture of " + std::to_string(size.x) + "x" + std::to_string(size.y) +
            " pixels is beyond what this GL offers (" + std::to_string(maxSize) + ")";
    return false;
  }
  size_ = size;
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Colour is the one attachment: Renderer::Draw keeps depth in a framebuffer of its own and
  // copies only colour here.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) error = "the offscreen framebuffer is incomplete";
  return complete;
}

void OffscreenTarget::ReadPixels(std::vector<uint8_t>& rgba) const {
  const size_t row = static_cast<size_t>(size_.x) * 4;
  rgba.resize(row * static_cast<size_t>(size_.y));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL reads rows from the bottom.
  for (size_t top = 0, bottom = static_cast<size_t>(size_.y) - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                     rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                     rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
}

bool WritePng(const std::filesystem::path& file, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error) {
  // Four bytes per pixel: a 100x50 picture needs at least 20000 bytes, or the PNG writer would
  // read past the end.
  if (rgba.size() < static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4) {
    error = "the picture is smaller than its size says";
    return false;
  }
  if (!stbi_write_png(file.string().c_str(), size.x, size.y, 4, rgba.data(), size.x * 4)) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace relic
