#include "colony/open_field.h"

#include "colony/field.h"

namespace {

// A carrier up to two outside the bounds, as put-downs at the edge leave it,
// still steps on the field: its put-down lands two steps back from it.
constexpr int kReach = 4;

// Far from any 16-bit coordinate, so that no target is in bounds.
constexpr std::ptrdiff_t kNowhere = 1 << 30;

}  // namespace

OpenField FieldNow() {
  const int width = GetMaxX() + 1;
  const int height = GetMaxY() + 1;
  OpenField field{platform::shared_surface.Row(0),
                  width,
                  kNowhere,
                  kNowhere,
                  0,
                  0,
                  std::size_t(width) * std::size_t(height) > kPrefetchPixels,
                  RowReciprocal(width)};
  const bool inside = Left >= kReach && Top >= kReach && Right < width - kReach &&
                      Bottom < height - kReach && Left <= Right && Top <= Bottom;
  if (!platform::shared_surface.open || !inside) return field;
  field.left = Left;
  field.top = Top;
  field.columns = static_cast<std::size_t>(Right - Left);
  field.rows = static_cast<std::size_t>(Bottom - Top);
  return field;
}
