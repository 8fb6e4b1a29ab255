// The card form editor: runs the line editors field by field over the card
// form and moves by the key that ended each field.
#include "main/cards/cardform.h"

#include <string>

#include "dialogs/editors.h"
#include "screen/video.h"

namespace kt {

void EditCard(const App& app, store::CardRecord& card) {
    constexpr int kLast = store::kFieldCount - 1;
    int n = 0;
    bool done = false;
    while (!done) {
        const FieldPlace& f = kFieldPlaces[n];
        int width = store::kLayout[f.field].maxLength;
        // A visited field is never empty: the editor starts on a blank.
        if (card.Get(f.field).empty()) card.Set(f.field, " ");
        std::string initial(card.Get(f.field));
        dlg::EditResult r = f.number ? dlg::EditNumber(f.col, f.row, width, initial)
                                     : dlg::EditText(f.col, f.row, width, initial);
        card.Set(f.field, r.text);

        // Show what the record now holds, in the frame colours.
        scr::SetTextAttr(scr::Attr(app.Frame()));
        scr::GotoXY(f.col, f.row);
        scr::WriteText(std::string(f.editBlanks, ' '));
        scr::GotoXY(f.col, f.row);
        scr::WriteText(card.Get(f.field));

        switch (r.key) {
            case 27:
                done = true;
                break;
            case 13:
            case 80:  // cursor down
                if (n == kLast)
                    done = true;
                else
                    ++n;
                break;
            case 72:  // cursor up: the first field stays, the last goes to the one before
                if (n > 0) --n;
                break;
            default:  // any other end key edits the same field again
                break;
        }
    }
    scr::SetCursor(scr::CursorShape::Hidden);
}

}  // namespace kt
