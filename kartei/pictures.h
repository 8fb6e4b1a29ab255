// Pictures of the models: a folder beside the database named after it
// (AUTOS.BILDER for AUTOS.KTD, any case) holds JPEG, PNG or WebP files named
// by a card's Modell-Nr: "100-01.jpg" for the first view, "100-01-2.jpg",
// "100-01-3.jpg" … for more. Names are matched without regard to case; a
// character a file name cannot hold is written as "_".
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kartei {

// The picture folder of a database (a DOS name), as a host path; empty when
// there is none.
std::filesystem::path FindPictureFolder(std::string_view workFile);

// The file name (without extension) that a Modell-Nr (UTF-8) gives: blanks
// at both ends removed; / \ : * ? " < > | and control characters as "_".
// Empty for an empty Modell-Nr.
std::string PictureName(std::string_view modellNr);

// True for the picture extensions taken: .jpg .jpeg .png .webp, any case.
bool IsPictureFile(std::string_view fileName);

struct PictureFile {
    std::filesystem::path path;
    std::string name;  // the file name as on disk (UTF-8)
    bool used = false;
};

// The picture files of a folder, looked up by Modell-Nr.
class PictureIndex {
  public:
    PictureIndex() = default;
    // Lists the folder's picture files; other files are not looked at.
    explicit PictureIndex(const std::filesystem::path& folder);
    // Adds one file (the folder scan; tests).
    void Add(const std::filesystem::path& path);

    // The views of a Modell-Nr in order: the first view, then -2, -3, …
    // (by number, then name). Marks them as used.
    std::vector<const PictureFile*> ViewsFor(std::string_view modellNr);
    // Files no Modell-Nr asked for so far, by name.
    std::vector<const PictureFile*> Unused() const;
    std::size_t size() const { return files_.size(); }

  private:
    std::vector<PictureFile> files_;
    // folded name without extension → files
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;
    // folded name before "-N" (N ≥ 2) → (N, file)
    std::unordered_map<std::string, std::vector<std::pair<int, std::size_t>>> byBase_;
};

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

// Scales many pictures on all cores; results in the order of the paths.
std::vector<ScaledPicture> ScalePictures(const std::vector<std::filesystem::path>& paths,
                                         const std::vector<bool>& withThumb);

// "data:image/jpeg;base64,…"
std::string JpegDataUri(std::string_view jpeg);

}  // namespace kartei
