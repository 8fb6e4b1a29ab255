// Copying one shipped file, and finding the distribution folder.
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "install/install.h"
#include "text/cp437.h"

namespace inst {

namespace fs = std::filesystem;

bool FileExists(std::string_view name) {
    if (name.empty() || host::IsDirectory(name)) return false;
    // Only reading is asked of a source: a write-protected distribution
    // folder must still install.
    try {
        host::File f = host::File::Open(name, host::File::Read);
        f.Close();
        return true;
    } catch (const host::DosError&) {
        return false;
    }
}

namespace {

// Programs and scripts must stay runnable in the target directory.
void KeepExecuteBits(std::string_view source, std::string_view target) {
    std::error_code ec;
    fs::perms exec = fs::status(host::HostPath(source), ec).permissions() &
                     (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    if (ec) host::Fail(host::kFileNotFound, "Stat " + host::HostPath(source));
    if (exec == fs::perms::none) return;
    fs::permissions(host::HostPath(target), exec, fs::perm_options::add, ec);
    if (ec) host::Fail(host::kAccessDenied, "Chmod " + host::HostPath(target));
}

}  // namespace

bool CopyFile(std::string_view source, std::string_view target) {
    if (!FileExists(source)) return true;
    // Installing into the distribution folder itself: the file is already
    // there, and creating it anew would empty the source.
    if (host::SameFile(source, target)) return false;
    try {
        host::File out = host::File::Open(target, host::File::Create);
        host::File in = host::File::Open(source, host::File::Read);
        const int64_t size = in.Size();

        std::vector<char> buf(kBufferRecords * kRecordBytes);
        int64_t records = 0;
        for (;;) {
            std::size_t got = in.ReadAt(records * kRecordBytes, buf.data(), buf.size());
            std::size_t whole = got / kRecordBytes;
            if (whole == 0) break;
            out.WriteAt(records * kRecordBytes, buf.data(), whole * kRecordBytes);
            records += static_cast<int64_t>(whole);
        }

        // The tail of fewer than 128 bytes that no whole record covered, in
        // one piece: the same bytes land at the same place as one by one.
        const int64_t done = records * kRecordBytes;
        if (done < size) {
            std::vector<char> tail(static_cast<std::size_t>(size - done));
            in.ReadExact(done, tail.data(), tail.size());
            out.WriteAt(done, tail.data(), tail.size());
        }
        in.Close();
        out.Close();
        KeepExecuteBits(source, target);
    } catch (const host::DosError&) {
        return true;
    }
    return false;
}

std::string ProgramFolder(std::string_view argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        exe = fs::absolute(fs::path(std::string(argv0)), ec);
        if (ec) exe = fs::current_path(ec) / "install";
    }
    return cp437::FromUtf8(exe.parent_path().string());
}

}  // namespace inst
