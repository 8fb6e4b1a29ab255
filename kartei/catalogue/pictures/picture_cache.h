// Scaled pictures kept between runs, so that each picture is scaled once:
// in $XDG_CACHE_HOME/px-kartothek (or ~/.cache/px-kartothek), an entry per
// picture holding its view and thumbnail, known by the picture's path, size
// and time of change and by the sizes made. A changed picture is scaled
// anew; an entry that does not read back whole is never used.
#pragma once

#include <filesystem>
#include <vector>

#include "kartei/catalogue/pictures/pictures.h"

namespace kartei {

// The cache's folder; empty when neither XDG_CACHE_HOME (an absolute path)
// nor HOME is set, and then nothing is kept.
std::filesystem::path PictureCacheFolder();

// The picture as scaled before, when the cache holds it for the file as it
// is now.
bool FromPictureCache(const std::filesystem::path& picture, ScaledPicture& out);
// Keeps a scaled picture (with its thumbnail); a failure to write is no error.
void ToPictureCache(const std::filesystem::path& picture, const ScaledPicture& scaled);

// Removes the entries of pictures in `folder` that are gone or have changed
// since they were scaled.
void PrunePictureCache(const std::filesystem::path& folder);

}  // namespace kartei
