// The journal that makes every change of a database old-or-new.
//
// A command first prepares everything it can without touching the
// database: it checks that the files open, and builds whole new files
// beside the old ones (synced to the disk). Then it writes the journal: the
// list of steps that turn the old database into the new one. Writing the
// journal (a new file synced and renamed into place, the directory synced)
// is the commit point. Then the steps run, each file is synced, and the
// journal is deleted.
//
// Every step can run again after it has run wholly or in part, with the
// same result: a write of given bytes at a given place, the zeroing of a
// range, setting given mark records, emptying a file, renaming a file that
// is still there, deleting a file that is still there, replacing a small
// file whole. So a program that finds a journal runs it again from the
// start (Recover), whatever instant the one before stopped at; and a program
// that finds no journal finds the old database, with at most some new files
// beside it, which are removed (but never one a running program still
// builds: it holds its files, host::BeingBuilt).
//
// Before the commit point every step is checked to be one this program may
// run (a file to rename there, the files to replace ones it may replace);
// a change whose first step fails all the same is dropped whole. A journal
// that still cannot be finished stays for a program that may (the folder's
// owner); readers meanwhile read the database as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace store::journal {

struct Step {
    enum Kind : char {
        Write = 'W',     // bytes at offset
        Empty = 'T',     // the file made (or emptied) with no bytes
        Zero = 'Z',      // offset ... offset + length - 1 become zeros
        SetMarks = 'S',  // mark word 1 in the records of `numbers`
        Rename = 'R',    // name -> target, when name is still there
        Delete = 'D',    // name deleted, when it is still there
        Replace = 'F',   // the file replaced whole by bytes
    };
    Kind kind;
    std::string name;    // absolute DOS name
    std::string target;  // Rename
    int64_t offset = 0, length = 0;
    std::string bytes;
    std::vector<int32_t> numbers;
};

class Plan {
  public:
    void Write(std::string_view name, int64_t offset, std::string bytes);
    void Empty(std::string_view name);
    void Zero(std::string_view name, int64_t offset, int64_t length);
    void SetMarks(std::string_view name, std::vector<int32_t> numbers);
    void Rename(std::string_view from, std::string_view to);
    void Delete(std::string_view name);
    void Replace(std::string_view name, std::string bytes);
    const std::vector<Step>& Steps() const { return steps_; }
    bool IsEmpty() const { return steps_.empty(); }
    // A plan that undoes one cut short: a rename whose file is not there had
    // not run yet, and is skipped (as every rename is when a journal runs
    // again).
    void AllowMissing() { allowMissing_ = true; }
    bool MissingAllowed() const { return allowMissing_; }

  private:
    std::vector<Step> steps_;
    bool allowMissing_ = false;
};

// The journal of the database whose card file is workFile: beside it, the
// base name with the extension JNL.
std::string JournalName(std::string_view workFile);
// Files a command builds beside the database before its commit.
std::string NewCardName(std::string_view workFile);
std::string NewMarkName(std::string_view workFile);

// Writes the journal (the commit point), runs its steps and deletes it.
// progress is called now and then while long steps run. A file to be renamed
// that is not there (another program took it) is error 2, before the commit
// point when it is gone already, during the steps when it goes meanwhile;
// never a silent skip that would count cards that are nowhere.
void Commit(std::string_view workFile, const Plan& plan,
            const std::function<void()>& progress = {});
// Runs the steps of a plan; they may have run before, wholly or in part.
void Run(const Plan& plan, const std::function<void()>& progress = {});

// The journal's bytes, and back; a damaged or foreign text gives false.
std::string Format(const Plan& plan);
bool Parse(std::string_view bytes, Plan& plan);

// A journal that could not be run to its end: its name and the error that
// stopped it (this program may not change a file it names, say).
struct Unfinished {
    std::string journal;
    int code = 0;
    explicit operator bool() const { return !journal.empty(); }
};

// Runs every journal in the directory ("" the current one) and deletes it;
// then removes files built beside a database by a command that never came
// to its commit. A journal that cannot be finished stays, with the files it
// names, and is told in the result.
Unfinished RecoverDirectory(std::string_view dir);
// True when the directory holds a journal: a write there is under way (or
// was cut short and waits for the next start).
bool JournalIn(std::string_view dir);

}  // namespace store::journal
