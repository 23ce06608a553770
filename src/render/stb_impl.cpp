// The implementations of the single-file stb libraries the renderer uses, compiled once
// here (without the project's warning flags, which are for our own code).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
