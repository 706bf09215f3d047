// files: the surface and other bytes written to disk whole or not at all.
//
// Offers: a file that appears only when written whole (atomic_file.h), the
// surface as a PNG through libpng (snapshot.h) or without it (png_encoder.h),
// a path taken apart into its folder and last part (path_parts.h).
// Needs: runtime, surface.
// Called by: watchers (the stats file, the recording and its GIF writer),
// the tick path (the snapshot key), setup.cpp at the surface's close (the
// --snapshot picture), the web build's pieces that replace files/
// (web/atomic_file.cpp, web/snapshot.cpp), main's same-file test
// (main/same_file.cpp, path_parts.h) and the tests.
#pragma once

#include "platform/files/atomic_file.h"
#include "platform/files/path_parts.h"
#include "platform/files/png_encoder.h"
#include "platform/files/snapshot.h"
