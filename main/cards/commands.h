// The commands of the card folder: the card view and paging (Suchen menu,
// cursor keys) and the card commands of the Karteikarte menu.
#pragma once

#include "main/core/app.h"

namespace kt {

// Card view and browsing.
void ShowCard(App& app);
void ClearCardFields(App& app);
void ShowLastCard(App& app);
void NextCard(App& app);
void PreviousCard(App& app);
void FirstCard(App& app);
// Brings the form in line with the files when another program changed them
// since the card was shown: a current card beyond the last becomes the last,
// a changed count, card or mark is drawn anew. Every command starts with it.
void SyncWithFiles(App& app);

// Card commands.
void NewCard(App& app);
void EditCurrentCard(App& app);
void DeleteCurrentCard(App& app);
void DuplicateCurrentCard(App& app);

// The pictures of the current card over the card form (F5).
void ShowPictures(App& app);
// Lets go of the pictures kept from earlier views (benchmarks, tests).
void ForgetKeptPictures();

}  // namespace kt
