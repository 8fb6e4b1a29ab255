/*
 * Runs an RGB picture through a chafa canvas and packs the result into a PictureOutput. The order
 * is fixed: the configuration is filled in, the canvas is made from it, the pixels are drawn, and
 * then the result is read back. From there the path splits: a symbol picture is copied cell by
 * cell into cells, while sixel and kitty are printed as one string into bytes. Small owner structs
 * release the chafa objects on each way out.
 */
#include "screen/picture_encode.h"

#include <chafa.h>

namespace scr {

namespace {

// Like the two structs after it, this owns one reference and drops it in the destructor. Keep them
// as locals and do not copy them: two copies would drop the same reference twice.
struct Config {
    ChafaCanvasConfig* p = chafa_canvas_config_new();
    ~Config() { chafa_canvas_config_unref(p); }
};
struct Canvas {
    ChafaCanvas* p;
    ~Canvas() { chafa_canvas_unref(p); }
};
struct Symbols {
    ChafaSymbolMap* p = chafa_symbol_map_new();
    ~Symbols() { chafa_symbol_map_unref(p); }
};

// Packed 0xRRGGBB from what the canvas hands out (alpha in the top byte).
uint32_t Rgb(gint packed) {
    return static_cast<uint32_t>(packed) & 0xFFFFFF;
}

}  // namespace

PictureOutput EncodePicture(const uint8_t* rgb, int width, int height,
                            const PictureSupport& support, int col, int row, int cols, int rows) {
    PictureOutput out;
    out.kind = support.kind;
    out.col = col;
    out.row = row;
    out.cols = cols;
    out.rows = rows;
    // Position and size are filled in already, so a request that cannot be drawn comes back with
    // them set and with cells and bytes empty.
    if (support.kind == PictureKind::None || cols <= 0 || rows <= 0 || width <= 0 || height <= 0)
        return out;
    Config config;
    chafa_canvas_config_set_geometry(config.p, cols, rows);
    // No sharpening or contrast of its own: the picture's colours as they are.
    chafa_canvas_config_set_preprocessing_enabled(config.p, FALSE);
    Symbols symbols;
    if (support.kind == PictureKind::Symbols) {
        chafa_canvas_config_set_pixel_mode(config.p, CHAFA_PIXEL_MODE_SYMBOLS);
        chafa_canvas_config_set_canvas_mode(
            config.p, support.direct ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
        // Blocks, halves and quadrants are in every font of today; sextants
        // only where the terminal draws them itself.
        chafa_symbol_map_add_by_tags(
            symbols.p,
            static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                         CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD |
                                         (support.sextants ? CHAFA_SYMBOL_TAG_SEXTANT : 0)));
        chafa_canvas_config_set_symbol_map(config.p, symbols.p);
        chafa_canvas_config_set_work_factor(config.p, 1.0f);
    } else {
        chafa_canvas_config_set_cell_geometry(config.p, support.cellWidth, support.cellHeight);
        chafa_canvas_config_set_pixel_mode(config.p, support.kind == PictureKind::Sixel
                                                         ? CHAFA_PIXEL_MODE_SIXELS
                                                         : CHAFA_PIXEL_MODE_KITTY);
        chafa_canvas_config_set_canvas_mode(config.p, CHAFA_CANVAS_MODE_TRUECOLOR);
        // The size follows from the cells, not from width and height: 10 columns of 8-pixel cells
        // give 80.
        out.pixelWidth = cols * support.cellWidth;
        out.pixelHeight = rows * support.cellHeight;
    }
    Canvas canvas{chafa_canvas_new(config.p)};
    // The last argument is the length of a row in bytes, with no padding between rows: 100 pixels
    // take 300.
    chafa_canvas_draw_all_pixels(canvas.p, CHAFA_PIXEL_RGB8, rgb, width, height, width * 3);
    if (support.kind == PictureKind::Symbols) {
        out.cells.resize(static_cast<std::size_t>(cols) * rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // Cells lie row by row: with 80 columns, x = 5 and y = 2 is cell 165.
                PictureCell& c = out.cells[static_cast<std::size_t>(y) * cols + x];
                c.ch = chafa_canvas_get_char_at(canvas.p, x, y);
                gint fg = 0, bg = 0;
                chafa_canvas_get_colors_at(canvas.p, x, y, &fg, &bg);
                c.fore = Rgb(fg);
                c.back = Rgb(bg);
                // In direct colour the two indices stay 0 and fore and back alone carry the
                // colours.
                if (!support.direct) {
                    gint fi = 0, bi = 0;
                    chafa_canvas_get_raw_colors_at(canvas.p, x, y, &fi, &bi);
                    c.foreIndex = fi;
                    c.backIndex = bi;
                }
            }
        return out;
    }
    // The library's own table of the sequences: the standard forms of both.
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    GString* text = chafa_canvas_print(canvas.p, info);
    chafa_term_info_unref(info);
    // This copy has to come before the free below, which releases the characters together with the
    // GString.
    out.bytes.assign(text->str, text->len);
    g_string_free(text, TRUE);
    return out;
}

}  // namespace scr
