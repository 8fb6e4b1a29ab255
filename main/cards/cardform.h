// The card form on the main screen: where each value stands, and the form
// editor that visits the twenty fields with the line editors.
#pragma once

#include <array>

#include "main/core/app.h"
#include "store/store.h"

namespace kt {

// Where a field's value stands on the card form, in the order of the record
// (which is also the order in which the form visits them).
struct FieldPlace {
    store::Field field;
    int col, row;
    int viewWidth;   // cells the card view blanks before it shows a card
    int editBlanks;  // blanks the form writes after the field has been edited
    bool number;     // edited with the number editor
};

inline constexpr std::array<FieldPlace, store::kFieldCount> kFieldPlaces = {{
    {store::ModellNr, 16, 10, 12, 13, false},
    {store::Kennung, 38, 10, 12, 13, false},
    {store::Bezeichnung, 16, 11, 27, 28, false},
    {store::Baujahr, 16, 12, 27, 5, true},
    {store::Antrieb, 16, 14, 27, 28, false},
    {store::Motorleistung, 16, 15, 27, 28, false},
    {store::Getriebe, 16, 17, 27, 28, false},
    {store::Massstab, 16, 18, 27, 28, false},
    {store::Laenge, 16, 19, 27, 5, true},
    {store::Breite, 16, 20, 27, 5, true},
    {store::Farbe, 16, 21, 27, 28, false},
    {store::TechnischeDaten1, 45, 12, 33, 33, false},
    {store::TechnischeDaten2, 45, 13, 33, 33, false},
    {store::TechnischeDaten3, 45, 14, 33, 33, false},
    {store::TechnischeDaten4, 45, 15, 33, 33, false},
    {store::TechnischeDaten5, 45, 16, 33, 33, false},
    {store::TechnischeDaten6, 45, 17, 33, 33, false},
    {store::Hersteller, 57, 19, 22, 22, false},
    {store::KatalogNr, 57, 20, 22, 22, false},
    {store::Ersatzteile, 57, 21, 22, 22, false},
}};

// Lets the user fill in or change all fields of card in place. There is no
// cancel: what was typed into a field is in the record once the field is left.
// Leaves the text cursor hidden.
void EditCard(const App& app, store::CardRecord& card);

}  // namespace kt
