// The one translation unit that holds the stb image codecs (Debian's
// libstb-dev headers). Only PNG, JPEG and BMP decoding and PNG encoding are
// used; BMPs reach stb only once our own reader has checked them.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
