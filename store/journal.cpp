#include "store/journal.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "host/host.h"
#include "store/store.h"

namespace store::journal {

namespace {

constexpr std::string_view kMagic = "PX-KARTEI JOURNAL 1\r\n\x1a";
constexpr std::size_t kBlockBytes = 1 << 20;
// A journal is small: the largest holds a mark number for every card.
constexpr std::size_t kMaxJournal = 64u << 20;

// ------------------------------------------------------------ format

void PutU64(std::string& out, uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(bytes, 8);
}

void PutText(std::string& out, std::string_view s) {
    PutU64(out, s.size());
    out += s;
}

uint64_t Hash(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Reader {
    std::string_view in;
    std::size_t pos = 0;
    bool ok = true;
    uint64_t U64() {
        if (in.size() - pos < 8) return ok = false, 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(in[pos + i])) << (8 * i);
        pos += 8;
        return v;
    }
    std::string Text() {
        uint64_t n = U64();
        if (!ok || in.size() - pos < n) return ok = false, std::string();
        std::string s(in.substr(pos, n));
        pos += n;
        return s;
    }
};

// ------------------------------------------------------------ steps

// Every byte of the range becomes zero; a block that holds nothing else
// already is left as it is, and a file shorter than the range grows.
void ZeroRange(const std::string& name, int64_t offset, int64_t length,
               const std::function<void()>& progress) {
    host::File f = host::File::Open(name, host::File::ReadWrite);
    std::vector<uint8_t> zeros(kBlockBytes, 0), old(kBlockBytes);
    for (int64_t off = offset; off < offset + length; off += static_cast<int64_t>(kBlockBytes)) {
        std::size_t len =
            static_cast<std::size_t>(std::min<int64_t>(kBlockBytes, offset + length - off));
        std::size_t got = f.ReadAt(off, old.data(), len);
        if (got < len || std::memcmp(old.data(), zeros.data(), len) != 0) {
            f.WriteAt(off, zeros.data(), len);
            f.StartWriteBack(off, len);
        }
        if (progress) progress();
    }
    f.Sync();
    f.Close();
}

// Mark word 1 in the given records (in rising order), written in spans of at
// most 1 MiB: the records between keep their bytes, and past the end of the
// file they are the zeros a single write beyond the end leaves.
void SetMarkRecords(const std::string& name, const std::vector<int32_t>& numbers) {
    if (numbers.empty()) return;
    host::File f = host::File::Open(name, host::File::ReadWrite);
    const int64_t perBlock = kBlockBytes / kMarkRecordSize;
    std::vector<uint8_t> buf;
    std::size_t i = 0;
    while (i < numbers.size()) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] - int64_t{numbers[i]} < perBlock) ++j;
        const int64_t first = numbers[i];
        const std::size_t bytes =
            static_cast<std::size_t>(numbers[j] - first + 1) * kMarkRecordSize;
        if (buf.size() < bytes) buf.resize(bytes);
        std::size_t got = f.ReadAt(first * kMarkRecordSize, buf.data(), bytes);
        std::memset(buf.data() + got, 0, bytes - got);
        for (std::size_t k = i; k <= j; ++k)
            EncodeMark(buf.data() + (numbers[k] - first) * kMarkRecordSize, 1);
        f.WriteAt(first * kMarkRecordSize, buf.data(), bytes);
        f.StartWriteBack(first * kMarkRecordSize, bytes);
        i = j + 1;
    }
    f.Sync();
    f.Close();
}

}  // namespace

void Plan::Write(std::string_view name, int64_t offset, std::string bytes) {
    Step s{Step::Write, host::AbsoluteName(name), {}, offset, 0, std::move(bytes), {}};
    steps_.push_back(std::move(s));
}

void Plan::Empty(std::string_view name) {
    steps_.push_back({Step::Empty, host::AbsoluteName(name), {}, 0, 0, {}, {}});
}

void Plan::Zero(std::string_view name, int64_t offset, int64_t length) {
    steps_.push_back({Step::Zero, host::AbsoluteName(name), {}, offset, length, {}, {}});
}

void Plan::SetMarks(std::string_view name, std::vector<int32_t> numbers) {
    steps_.push_back({Step::SetMarks, host::AbsoluteName(name), {}, 0, 0, {}, std::move(numbers)});
}

void Plan::Rename(std::string_view from, std::string_view to) {
    steps_.push_back(
        {Step::Rename, host::AbsoluteName(from), host::AbsoluteName(to), 0, 0, {}, {}});
}

void Plan::Delete(std::string_view name) {
    steps_.push_back({Step::Delete, host::AbsoluteName(name), {}, 0, 0, {}, {}});
}

void Plan::Replace(std::string_view name, std::string bytes) {
    steps_.push_back({Step::Replace, host::AbsoluteName(name), {}, 0, 0, std::move(bytes), {}});
}

std::string JournalName(std::string_view workFile) {
    return BaseName(workFile) + "JNL";
}
std::string NewCardName(std::string_view workFile) {
    return BaseName(workFile) + "KT~";
}
std::string NewMarkName(std::string_view workFile) {
    return BaseName(workFile) + "MA~";
}

std::string Format(const Plan& plan) {
    std::string out(kMagic);
    std::size_t size = out.size() + 9;
    for (const Step& s : plan.Steps())
        size += 1 + 6 * 8 + s.name.size() + s.target.size() + s.bytes.size() + 8 * s.numbers.size();
    out.reserve(size);
    for (const Step& s : plan.Steps()) {
        out += static_cast<char>(s.kind);
        PutText(out, s.name);
        PutText(out, s.target);
        PutU64(out, static_cast<uint64_t>(s.offset));
        PutU64(out, static_cast<uint64_t>(s.length));
        PutText(out, s.bytes);
        PutU64(out, s.numbers.size());
        for (int32_t n : s.numbers) PutU64(out, static_cast<uint32_t>(n));
    }
    out += 'E';
    PutU64(out, Hash(out));
    return out;
}

bool Parse(std::string_view bytes, Plan& plan) {
    if (bytes.substr(0, kMagic.size()) != kMagic) return false;
    Reader r{bytes, kMagic.size()};
    Plan p;
    std::vector<Step> steps;
    while (r.ok && r.pos < bytes.size() && bytes[r.pos] != 'E') {
        Step s{};
        s.kind = static_cast<Step::Kind>(bytes[r.pos++]);
        if (std::string_view("WTZSRDF").find(static_cast<char>(s.kind)) == std::string_view::npos)
            return false;
        s.name = r.Text();
        s.target = r.Text();
        s.offset = static_cast<int64_t>(r.U64());
        s.length = static_cast<int64_t>(r.U64());
        s.bytes = r.Text();
        uint64_t n = r.U64();
        if (!r.ok || n > (bytes.size() - r.pos) / 8) return false;
        s.numbers.resize(n);
        for (auto& v : s.numbers) v = static_cast<int32_t>(static_cast<uint32_t>(r.U64()));
        steps.push_back(std::move(s));
    }
    if (!r.ok || r.pos >= bytes.size()) return false;
    const std::size_t end = r.pos + 1;
    r.pos = end;
    uint64_t h = r.U64();
    if (!r.ok || r.pos != bytes.size() || h != Hash(bytes.substr(0, end))) return false;
    for (Step& s : steps) {
        switch (s.kind) {
            case Step::Write:
                p.Write(s.name, s.offset, std::move(s.bytes));
                break;
            case Step::Empty:
                p.Empty(s.name);
                break;
            case Step::Zero:
                p.Zero(s.name, s.offset, s.length);
                break;
            case Step::SetMarks:
                p.SetMarks(s.name, std::move(s.numbers));
                break;
            case Step::Rename:
                p.Rename(s.name, s.target);
                break;
            case Step::Delete:
                p.Delete(s.name);
                break;
            case Step::Replace:
                p.Replace(s.name, std::move(s.bytes));
                break;
        }
    }
    plan = std::move(p);
    return true;
}

namespace {

// Runs the steps; `fresh` for the first run of a commit, where a file to be
// renamed must be there: one that is gone was taken by another program, and
// going on would count cards that are nowhere.
void RunSteps(const Plan& plan, const std::function<void()>& progress, bool fresh,
              std::size_t* done = nullptr) {
    // Directories whose entries changed: synced at the end, before the
    // journal that names the changes goes.
    std::set<std::string> dirs;
    for (const Step& s : plan.Steps()) {
        if (done) *done = static_cast<std::size_t>(&s - plan.Steps().data());
        switch (s.kind) {
            case Step::Write: {
                host::File f = host::File::Open(s.name, host::File::ReadWrite);
                f.WriteAt(s.offset, s.bytes.data(), s.bytes.size());
                f.Sync();
                f.Close();
                break;
            }
            case Step::Empty: {
                host::File f = host::File::Open(s.name, host::File::Update);
                f.Truncate(0);
                f.Sync();
                f.Close();
                dirs.insert(host::DirOf(s.name));
                break;
            }
            case Step::Zero:
                ZeroRange(s.name, s.offset, s.length, progress);
                break;
            case Step::SetMarks:
                SetMarkRecords(s.name, s.numbers);
                break;
            case Step::Rename:
                if (host::EntryExists(s.name))
                    host::MoveOver(s.name, s.target);
                else if (fresh)
                    host::Fail(host::kFileNotFound, "Rename " + s.name);
                dirs.insert(host::DirOf(s.name));
                dirs.insert(host::DirOf(s.target));
                break;
            case Step::Delete:
                if (host::EntryExists(s.name)) host::DeleteFile(s.name);
                dirs.insert(host::DirOf(s.name));
                break;
            case Step::Replace:
                host::ReplaceFile(s.name, s.bytes);
                break;
        }
    }
    for (const std::string& dir : dirs) host::SyncDir(dir);
}

}  // namespace

void Run(const Plan& plan, const std::function<void()>& progress) {
    RunSteps(plan, progress, false);
}

namespace {

// Before the commit point: every step must be able to run, or a journal
// would be left that no program can finish. What is to be renamed must be
// there, and every file to be replaced, renamed over or written must be
// one this program may change.
void CheckSteps(const Plan& plan) {
    const bool strict = !plan.MissingAllowed();
    for (const Step& s : plan.Steps()) {
        switch (s.kind) {
            case Step::Rename:
                if (strict && !host::EntryExists(s.name))
                    host::Fail(host::kFileNotFound, "Rename " + s.name);
                if (int err = host::MayReplace(s.target))
                    host::Fail(host::DosCodeFor(err, true), "Rename " + s.target);
                break;
            case Step::Replace:
                if (int err = host::MayReplace(s.name))
                    host::Fail(host::DosCodeFor(err, true), "Replace " + s.name);
                break;
            case Step::Delete:
                break;
            default:
                if (int err = host::MayWrite(s.name))
                    host::Fail(host::DosCodeFor(err, true), "Open " + s.name);
                break;
        }
    }
}

}  // namespace

void Commit(std::string_view workFile, const Plan& plan, const std::function<void()>& progress) {
    CheckSteps(plan);
    const std::string name = JournalName(workFile);
    host::ReplaceFile(name, Format(plan));
    std::size_t done = 0;
    try {
        RunSteps(plan, progress, !plan.MissingAllowed(), &done);
    } catch (const host::DosError&) {
        // The first step failed: nothing has changed, and the change is
        // dropped whole (its journal here, its new files by the caller).
        // Past it the journal stays, for the next program to finish.
        // Only when its file is still where it was: a rename or delete
        // that went through and failed at the sync after it has changed
        // the database.
        const Step* first = plan.Steps().empty() ? nullptr : &plan.Steps()[0];
        if (done == 0 && first && (first->kind == Step::Rename || first->kind == Step::Delete) &&
            host::EntryExists(first->name))
            host::DiscardFile(name);
        throw;
    }
    host::DeleteFile(name);
}

bool JournalIn(std::string_view dir) {
    host::DirEntry e;
    for (host::DirSearch s(dir, "*.JNL", host::kAttrReadOnly | host::kAttrHidden); s.Next(e);) {
        if (e.attr & host::kAttrDirectory) continue;
        const std::string name = dir.empty()  ? e.name
                                 : dir == "/" ? "/" + e.name
                                              : std::string(dir) + "/" + e.name;
        // A file of that name not written by these programs is no journal;
        // one that cannot be read counts, as it may be one.
        try {
            if (host::ReadSmallFile(name, kMagic.size()) == kMagic) return true;
        } catch (const host::DosError&) {
            return true;
        }
    }
    return false;
}

Unfinished RecoverDirectory(std::string_view dir) {
    auto full = [&](const std::string& name) {
        if (dir.empty()) return name;
        return dir == "/" ? "/" + name : std::string(dir) + "/" + name;
    };
    constexpr uint8_t kFiles = host::kAttrReadOnly | host::kAttrHidden;
    Unfinished left;
    host::DirEntry e;
    for (host::DirSearch s(dir, "*.JNL", kFiles); s.Next(e);) {
        if (e.attr & host::kAttrDirectory) continue;
        const std::string name = full(e.name);
        try {
            std::string bytes;
            {
                host::File f = host::File::Open(name, host::File::Read);
                bytes.resize(static_cast<std::size_t>(std::min<int64_t>(f.Size(), kMaxJournal)));
                bytes.resize(f.ReadAt(0, bytes.data(), bytes.size()));
                f.Close();
            }
            if (bytes.substr(0, kMagic.size()) != kMagic) continue;  // not one of ours
            Plan plan;
            // A journal that does not read whole was never committed: nothing
            // of it has run.
            if (Parse(bytes, plan)) Run(plan);
            host::DeleteFile(name);
        } catch (const host::DosError& err) {
            // Left for a program that may (the folder's owner, a repair).
            if (!left) left = {name, err.code()};
        }
    }
    // The files an unfinished journal still names stay for it.
    if (left) return left;
    // What was built for a commit that never came, and the new files of
    // replacements cut short; not what a running program is building.
    for (std::string_view mask : {"*.KT~", "*.MA~", ".KT*.TMP"}) {
        for (host::DirSearch s(dir, mask, kFiles); s.Next(e);) {
            if (e.attr & host::kAttrDirectory) continue;
            const std::string name = full(e.name);
            if (!host::BeingBuilt(name)) host::DiscardFile(name);
        }
    }
    return left;
}

}  // namespace store::journal
