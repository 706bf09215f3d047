// The GIF through giflib.
#include "platform/watchers/gif_writer.h"

#include <gif_lib.h>

#include <cstddef>
#include <utility>

namespace platform {

struct GifWriter::Stream {
  GifFileType* gif = nullptr;
};

namespace {

int AppendToFile(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<AtomicFile*>(gif->UserData);
  file->Write(data, static_cast<std::size_t>(size));
  return file->ok() ? size : 0;
}

}  // namespace

GifWriter::GifWriter(AtomicFile& file) : stream_(std::make_unique<Stream>()) {
  int error = 0;
  stream_->gif = EGifOpen(&file, AppendToFile, &error);
  if (stream_->gif == nullptr) Fail(error);
}

GifWriter::~GifWriter() {
  Close();
}

bool GifWriter::Fail(int code) {
  if (error_.empty()) {
    const char* text = GifErrorString(code);
    error_ = text != nullptr ? text : "cannot encode";
  }
  return false;
}

bool GifWriter::Begin(int width, int height, const Rgb* colours, int colour_count) {
  GifFileType* gif = stream_->gif;
  if (gif == nullptr || !error_.empty()) return false;
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(colour_count, nullptr);
  if (map == nullptr) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
  for (int i = 0; i < colour_count; ++i)
    map->Colors[i] = {colours[i].red, colours[i].green, colours[i].blue};
  constexpr int kBitsPerPrimary = 8;
  const bool ok = EGifPutScreenDesc(gif, width, height, kBitsPerPrimary, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  static constexpr GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType kLoopForever[] = {1, 0, 0};  // sub-block 1, count 0
  if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK ||
      EGifPutExtensionTrailer(gif) != GIF_OK)
    return Fail(gif->Error);
  return true;
}

bool GifWriter::BeginImage(int left, int top, int width, int height, int delay, int transparent) {
  GifFileType* gif = stream_->gif;
  if (gif == nullptr || !error_.empty()) return false;
  const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay,
                                     transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
      EGifPutImageDesc(gif, left, top, width, height, false, nullptr) != GIF_OK)
    return Fail(gif->Error);
  return true;
}

bool GifWriter::PutLine(unsigned char* line, int count) {
  GifFileType* gif = stream_->gif;
  if (gif == nullptr || !error_.empty()) return false;
  if (EGifPutLine(gif, line, count) != GIF_OK) return Fail(gif->Error);
  return true;
}

bool GifWriter::Close() {
  GifFileType* gif = std::exchange(stream_->gif, nullptr);
  if (gif == nullptr) return error_.empty();
  int error = 0;
  if (EGifCloseFile(gif, &error) != GIF_OK) return Fail(error);
  return error_.empty();
}

}  // namespace platform
