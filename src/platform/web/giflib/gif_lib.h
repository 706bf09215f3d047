// The part of giflib's encoder that the recording (watchers/gif_recording.cpp)
// calls, for the web build, where giflib is not built: the same calls under
// the same names, writing the same bytes (the page tests compare a page's
// recording with the native one). Writes only; one output function.
#pragma once

#include <cstddef>

using GifByteType = unsigned char;
using GifPixelType = unsigned char;

inline constexpr int GIF_OK = 1;
inline constexpr int GIF_ERROR = 0;

inline constexpr int GRAPHICS_EXT_FUNC_CODE = 0xf9;
inline constexpr int APPLICATION_EXT_FUNC_CODE = 0xff;

inline constexpr int DISPOSE_DO_NOT = 1;
inline constexpr int NO_TRANSPARENT_COLOR = -1;

// giflib's numbers for the errors this part can meet.
inline constexpr int E_GIF_ERR_WRITE_FAILED = 2;
inline constexpr int E_GIF_ERR_NOT_ENOUGH_MEM = 7;
inline constexpr int E_GIF_ERR_DATA_TOO_BIG = 6;

struct GifColorType {
  GifByteType Red, Green, Blue;
};

struct ColorMapObject {
  int ColorCount;
  int BitsPerPixel;
  bool SortFlag;
  GifColorType* Colors;
};

struct GraphicsControlBlock {
  int DisposalMode;
  bool UserInputFlag;
  int DelayTime;         // hundredths of a second
  int TransparentColor;  // or NO_TRANSPARENT_COLOR
};

struct GifEncoderState;

struct GifFileType {
  void* UserData;
  int Error;
  GifEncoderState* Private;
};

using OutputFunc = int (*)(GifFileType*, const GifByteType*, int);

GifFileType* EGifOpen(void* user_data, OutputFunc write, int* error);
void EGifSetGifVersion(GifFileType* gif, bool gif89);
int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colour_resolution,
                      int background, const ColorMapObject* colours);
int EGifPutExtensionLeader(GifFileType* gif, int code);
int EGifPutExtensionBlock(GifFileType* gif, int length, const void* data);
int EGifPutExtensionTrailer(GifFileType* gif);
int EGifPutExtension(GifFileType* gif, int code, int length, const void* data);
std::size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension);
int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colours);
// Masks the line's pixels to the colour table's bits, in place.
int EGifPutLine(GifFileType* gif, GifPixelType* line, int length);
int EGifCloseFile(GifFileType* gif, int* error);

ColorMapObject* GifMakeMapObject(int colour_count, const GifColorType* colours);
void GifFreeMapObject(ColorMapObject* colours);
const char* GifErrorString(int error);
