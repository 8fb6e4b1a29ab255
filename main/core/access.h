// Whether the files of a database can be used as a command needs them, and
// the words for why not: every command asks before it shows a form or
// writes, so that a database that cannot be read or written is told about
// instead of ending the program with a typed card.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "main/core/app.h"

namespace kt {

enum class Need { Read, Write };

struct FileProblem {
    enum Kind { None, Missing, NoRead, NoWrite, FolderNotWritable } kind = None;
    std::string file;  // the file concerned
    int err = 0;       // the errno of a file that is there but cannot be opened
    explicit operator bool() const { return kind != None; }
};

// The first of the files that is missing or cannot be opened as needed;
// writing also needs the folder (the store builds new files beside the old).
FileProblem CheckFiles(std::initializer_list<std::string> files, Need need);
// The card, mark and count file of a database.
FileProblem CheckDatabase(std::string_view workFile, Need need);
// Tells a problem in a message box; a missing file in the caller's wording.
void TellProblem(const App& app, const FileProblem& problem, std::string_view missingText);

// A name cut to width characters, ending in "..." when it was longer.
std::string CutName(std::string_view name, std::size_t width);
// True for a card file's name: its extension is KTD, in any case.
bool IsCardFileName(std::string_view name);
// Says that the name is no card file when it is not one; true when it is.
bool CheckCardFileName(const App& app, std::string_view name);

}  // namespace kt
