// Where the programs find what the system ships with them. In a distribution
// folder everything lies in the current directory, beside the user's
// databases. An installed system keeps its programs in one folder and its data
// files (help file, manual, example database) in another, so the folder the
// user works in holds only the user's files; the programs then find what they
// ship beside their own installed place.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The installed data folder seen from the installed program folder, and back
// (set by the build from the install layout).
extern const std::string_view kDataFromPrograms;
extern const std::string_view kProgramsFromData;

// The folder of the running program's executable (a host path).
std::string ProgramDir();

// The installed data folder of a program whose executable lies in programDir
// (a host path): the folder reached by kDataFromPrograms, when the way back
// from there leads to programDir itself. "" for a program that is not
// installed (a distribution folder, a build).
std::string InstalledDataDir(const std::string& programDir);

// The DOS name to open a shipped data file by: the name itself when the
// current directory holds the file, else the readable file of that name in the
// installed data folder; "" when neither has it.
std::string ShippedDataFile(std::string_view dosName, const std::string& programDir);
std::string ShippedDataFile(std::string_view dosName);

// The same for a shipped program (an executable regular file): the current
// directory's, else the one beside the installed program itself.
std::string ShippedProgram(std::string_view dosName, const std::string& programDir);
std::string ShippedProgram(std::string_view dosName);

}  // namespace host
