#include "main/shell/help.h"

#include <functional>
#include <utility>

#include "dialogs/boxes.h"
#include "host/host.h"
#include "host/shipped.h"
#include "main/shell/profile.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "text/cp437.h"

namespace kt {

namespace {

// Reads a help text line by line in blocks, so that neither a long file nor
// an endless line costs memory. Lines end with CR LF, CR or LF; a last line
// without an ending counts too. Only the first kHelpLineWidth characters of a
// line are kept, the rest is skipped. The blocks come from `read`, which
// fills a buffer from the given offset and gives the number of bytes it put
// there (0 at the end).
class LineReader {
  public:
    using ReadFn = std::function<std::size_t(int64_t offset, char* buf, std::size_t n)>;
    explicit LineReader(ReadFn read) : read_(std::move(read)) {}

    bool Next(std::string& line) {
        line.clear();
        if (pos_ == buf_.size() && !Fill()) return false;
        for (;;) {
            while (pos_ < buf_.size()) {
                char c = buf_[pos_++];
                if (c == '\n') return true;
                if (c == '\r') {
                    if (pos_ == buf_.size()) Fill();
                    if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
                    return true;
                }
                if (line.size() < kHelpLineWidth) line += c;
            }
            if (!Fill()) return true;
        }
    }

  private:
    bool Fill() {
        buf_.resize(kBlock);
        std::size_t n = read_(offset_, buf_.data(), kBlock);
        buf_.resize(n);
        offset_ += static_cast<int64_t>(n);
        pos_ = 0;
        return n > 0;
    }

    static constexpr std::size_t kBlock = 4096;
    ReadFn read_;
    int64_t offset_ = 0;
    std::string buf_;
    std::size_t pos_ = 0;
};

bool IsClosingKey(int key) {
    return key == ' ' || key == scr::kEnter || key == scr::kEsc || key == scr::kMouseLeftButton ||
           key == scr::kMouseRightButton;
}

}  // namespace

bool EndsHelpBody(std::string_view line) {
    return NumberInColumns(line, 1, 2) != 0;
}

namespace {

HelpTopic ReadTopic(LineReader& in, std::string_view key) {
    HelpTopic topic;
    std::string line;
    bool found = false;
    while (!found && in.Next(line)) found = line.starts_with(key);
    topic.found = found;
    if (found && in.Next(line)) topic.title = line;
    // A title that itself reads as a number ends the topic at once. A topic
    // that runs to the end of the file keeps its last line.
    if (found && !EndsHelpBody(topic.title))
        while (topic.body.size() < kHelpBodyLines && in.Next(line) && !EndsHelpBody(line))
            topic.body.push_back(line);
    return topic;
}

}  // namespace

HelpTopic ReadHelpTopic(std::string_view fileName, std::string_view key) {
    host::File file = host::File::Open(fileName, host::File::Read);
    LineReader in(
        [&file](int64_t off, char* buf, std::size_t n) { return file.ReadAt(off, buf, n); });
    HelpTopic topic = ReadTopic(in, key);
    file.Close();
    return topic;
}

HelpTopic HelpTopicOfText(std::string_view text, std::string_view key) {
    LineReader in([text](int64_t off, char* buf, std::size_t n) -> std::size_t {
        std::size_t at = static_cast<std::size_t>(off);
        if (at >= text.size()) return 0;
        return text.copy(buf, n, at);
    });
    return ReadTopic(in, key);
}

void ShowHelp(App& app, std::string_view key, scr::ColorPair colours) {
    // The current directory's help file, else the installed one.
    const std::string helpFile = host::ShippedDataFile(kHelpFileName);
    if (helpFile.empty()) {
        dlg::ShowMessage(app.Msgw, "Hilfedatei konnte nicht gefunden werden !");
        return;
    }
    HelpTopic topic = ReadHelpTopic(helpFile, key);

    int win = scr::WinCreate(13, 7, 53, 13);
    uint8_t attr = scr::Attr(colours);
    scr::WinSetColors(win, attr, attr, attr);
    scr::WinSetFrame(win, 0);
    scr::WinSetTitle(win, " " + topic.title + " ", 1);
    // Help windows always cast a shadow, whatever the menu shadow switch says.
    scr::WinShadow(win);
    scr::WinAktivieren(win);
    for (std::size_t k = 0; k < topic.body.size(); ++k)
        scr::WriteInPlace(15, 8 + static_cast<int>(k), topic.body[k]);
    // A help file cut short or damaged lacks the topic: said in its place.
    if (!topic.found) scr::WriteInPlace(15, 8, "Der Hilfetext fehlt oder ist beschädigt."_cp);
    while (!IsClosingKey(scr::GetKey())) {
    }
    scr::WinClose(win);
}

}  // namespace kt
