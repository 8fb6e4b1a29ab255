// Pictures of the models in the catalogue: the files beside the database
// that no card names, and each picture scaled down for the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pictures/files.h"

namespace kartei {

// The rule for which files belong to a card lives with the card screen's
// pictures; the catalogue uses it as it stands.
using pics::FindPictureFolder;
using pics::IsPictureFile;
using pics::PictureFile;
using pics::PictureIndex;
using pics::PictureName;

// The picture files beside a database that no card's Modell-Nr names, as
// "AUTOS.BILDER/name.jpg" (folder and file as on disk), by name. Empty when
// there is no picture folder or the cards cannot be read (check reports why).
std::vector<std::string> PicturesWithoutCard(std::string_view workFile);

// One picture scaled down and stored anew as JPEG; never the original bytes.
struct ScaledPicture {
    bool ok = false;
    std::string view;   // at most kViewSize on each side
    std::string thumb;  // at most kThumbWidth × kThumbHeight; only when asked
    std::string error;  // why the picture could not be read
};

constexpr int kViewSize = 800;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;

// Starts the image library once; false (with the reason) when it cannot.
bool StartPictures(std::string& error);
ScaledPicture ScalePicture(const std::filesystem::path& path, bool withThumb);

// How many pictures are scaled at once: one per core, at most 16.
unsigned PictureThreads();

// Scales pictures on all cores in the background, or takes them from the
// cache (kartei/catalogue/pictures/picture_cache.h) where they were scaled
// before; one scaled now is kept there, always with its thumbnail. The
// results are taken in the order of the paths, while the next ones are made:
// no core waits for the slowest of a batch, and at most `ahead` results are
// held at once. Going, it waits for the pictures in hand and makes no more.
class PictureScaler {
  public:
    explicit PictureScaler(std::vector<std::filesystem::path> paths, std::size_t ahead = 64);
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;
    // The next picture in order (with its thumbnail), once it is made.
    ScaledPicture Take();

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::vector<std::thread> threads_;
};

// "data:image/jpeg;base64,…"
std::string JpegDataUri(std::string_view jpeg);

}  // namespace kartei
