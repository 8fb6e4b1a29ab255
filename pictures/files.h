// Which picture files belong to a card. A folder beside the database named
// after it (AUTOS.BILDER for AUTOS.KTD, any case) holds JPEG, PNG or WebP
// files named by a card's Modell-Nr: "100-01.jpg" for the first view,
// "100-01-2.jpg", "100-01-3.jpg" … for more. Names are matched without regard
// to case; a character a file name cannot hold is written as "_". The
// catalogue page and the card screen both go by this one rule.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pics {

// Lower case for Latin letters including the accented ones ("MÜLLER" →
// "müller"), in UTF-8: how picture names are compared.
std::string FoldCase(std::string_view utf8);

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
    // Lists the folder's regular picture files; other entries are not looked at.
    explicit PictureIndex(const std::filesystem::path& folder);
    // Adds one file (the folder scan; tests).
    void Add(const std::filesystem::path& path);

    // The views of a Modell-Nr (UTF-8) in order: the first view, then -2,
    // -3, … (by number, then name). Marks them as used.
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

// The pictures of one card of a database: workFile a DOS name, modellNr the
// card's Modell-Nr in CP437, as the card file holds it. Empty when there is
// no folder or no picture of that name.
std::vector<PictureFile> PicturesOfCard(std::string_view workFile, std::string_view modellNrCp437);

}  // namespace pics
