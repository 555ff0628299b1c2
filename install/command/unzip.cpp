/*
 * Unpacks a zip archive into a directory of drive C in two passes. The first checks the name,
 * type, declared size and target path of the entries asked for and collects them in a plan; one
 * refusal ends the run with nothing written. The drive lock is taken between the passes unless the
 * caller holds it. The second pass follows the plan in archive order, making folders and replacing
 * files one by one; a reported failure there makes the result 1 but lets the remaining entries go
 * on. Paths are checked again in that pass, because the folders on disk may have changed since the
 * plan was made.
 */
#include "install/command/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

#include "install/command/dos_path.h"

namespace pk7::command {

namespace fs = std::filesystem;

namespace {

// The archive is only read, so it is discarded rather than closed with zip_close, which is the
// call that writes changes back. unique_ptr skips the deleter for a null pointer, so a failed
// zip_open needs no extra care.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// What the first pass learned about an entry, kept so that the second pass need not read the
// archive's directory again.
struct PlannedEntry {
    // Entries are opened by index, not by name, so two entries of the same name stay distinct.
    zip_uint64_t index = 0;
    std::string name;
    std::vector<std::string> components;
    bool directory = false;
    mode_t mode = 0644;
    bool deflated = false;
    // Stays 0 for a directory. For a file it is also the most bytes writeEntryAtomically accepts.
    std::uint64_t size = 0;  // as the archive declares it
};

// The mask can be read only by setting it, so it is 0 for a moment, for the whole process, and
// then put back.
mode_t currentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string dosPathOf(const std::string& targetDirectory,
                      const std::vector<std::string>& components, std::size_t count) {
    // The root "\" is dropped before joining, as each component brings its own backslash: "\" with
    // A gives "c:\A". With no components only "c:" would be left, which becomes "c:\" below.
    // `count` must not exceed the number of components.
    std::string path = "c:" + (targetDirectory == "\\" ? std::string() : targetDirectory);
    for (std::size_t i = 0; i < count; ++i) path += "\\" + components[i];
    return path.size() == 2 ? "c:\\" : path;
}

// Creates the directories of the first `count` components under the target, one at a time, so
// that none of them can lead out of drive C. False with a reason when that is impossible.
bool makeDirectories(DriveC& drive, const std::string& targetDirectory,
                     const std::vector<std::string>& components, std::size_t count,
                     std::string& reason) {
    // Depth 0 is the target directory itself, so it is made too when absent. Each level must exist
    // before the next mkdir, which creates one level only.
    for (std::size_t depth = 0; depth <= count; ++depth) {
        const fs::path host = drive.resolve(dosPathOf(targetDirectory, components, depth));
        if (!staysInside(drive.root(), host)) {
            reason = "leads outside drive C";
            return false;
        }
        std::error_code ec;
        if (fs::is_directory(host, ec)) continue;
        // Links are not followed here, so a dangling link counts as a name in use. mkdir would
        // answer EEXIST for it, and the next test lets that pass.
        if (fs::exists(fs::symlink_status(host, ec))) {
            reason = "a file of that name exists";
            return false;
        }
        // EEXIST is accepted because something else may have made the directory since the checks
        // above.
        if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The entry's bytes replace the target in one step: an interrupted unpack leaves the old file
// or the new one, never half of one. An entry that streams past its declared size (a forged
// header) is cut off there.
bool writeEntryAtomically(zip_t* archive, const PlannedEntry& entry, const fs::path& host,
                          std::string& reason) {
    FileReplacement replacement(host, entry.mode);
    if (int error = replacement.error()) {
        reason = std::strerror(error);
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (file == nullptr) {
        reason = zip_strerror(archive);
        return false;
    }
    std::uint64_t written = 0;
    char buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            reason = zip_file_strerror(file);
            zip_fclose(file);
            return false;
        }
        if (n == 0) break;
        written += static_cast<std::uint64_t>(n);
        // The limits of the first pass were applied to the declared size, so the stream is held to
        // that size. The test comes before the write, so the excess block is not written.
        if (written > entry.size) {
            reason = "it holds more than its header declares";
            zip_fclose(file);
            return false;
        }
        if (int error = replacement.write(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            reason = std::strerror(error);
            zip_fclose(file);
            return false;
        }
    }
    // zip_fclose returns a bare code, which needs a zip_error_t to become text. The text is copied
    // into `reason` before zip_error_fini releases it.
    if (int code = zip_fclose(file); code != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    // The commit comes last, after the entry has been read to its end and closed without error, so
    // a damaged entry does not replace the target.
    if (int error = replacement.commit(true)) {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

bool sameNameCaseBlind(std::string_view a, std::string_view b) {
    // The form with both ends gives false for names of different length. The casts matter because
    // tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Without the overwrite option, a file is replaced only on a "y" from a person at a terminal; an
// empty answer or the end of input keeps it. A kept file is no failure, so the caller leaves its
// result unchanged.
bool mayReplace(const PlannedEntry& entry, const UnpackOptions& options, std::ostream& out) {
    if (options.overwrite) return true;
    if (options.answers == nullptr || !options.answersInteractive) {
        out << "  Kept: " << entry.name << " exists already\n";
        return false;
    }
    out << "  " << entry.name << " exists already. Overwrite (y/n)? " << std::flush;
    std::string answer;
    std::getline(*options.answers, answer);
    if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
    out << "  Kept: " << entry.name << "\n";
    return false;
}

}  // namespace

// Splits at both kinds of slash and drops empty and "." parts: "A//./B.TXT" gives A and B.TXT. Any
// ".." refuses the whole name, even in "A/../B", and so does a name with nothing left, such as
// "./".
std::optional<std::vector<std::string>> entryComponents(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return std::nullopt;
    std::vector<std::string> components;
    std::string current;
    // Runs at each separator and once more after the loop, for the last component, which no
    // separator need follow.
    auto flush = [&]() -> bool {
        if (current == "..") return false;
        if (!current.empty() && current != ".") components.push_back(current);
        current.clear();
        return true;
    };
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || c == ':') return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            current.push_back(c);
        }
    }
    if (!flush() || components.empty()) return std::nullopt;
    return components;
}

int unpackArchive(DriveC& drive, const fs::path& archive, std::string_view archiveName,
                  const std::string& targetDirectory, const UnpackOptions& options,
                  std::ostream& out, std::ostream& err) {
    // An empty choice of names stands for the whole archive.
    return unpackArchive(drive, archive, archiveName, targetDirectory, options, {}, out, err);
}

// Gives 0 when the planned entries were unpacked or deliberately kept, 1 when the archive was
// refused or an entry failed. Names in `only` are compared with the full entry name, ignoring
// case; other entries are passed over before their checks, so a bad one among them refuses
// nothing.
int unpackArchive(DriveC& drive, const fs::path& archive, std::string_view archiveName,
                  const std::string& targetDirectory, const UnpackOptions& options,
                  const std::vector<std::string>& only, std::ostream& out, std::ostream& err) {
    int openError = 0;
    ZipArchive zip(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    if (!zip) {
        if (openError == ZIP_ER_NOENT || openError == ZIP_ER_OPEN)
            err << "Archive not found: " << archiveName << "\n";
        else
            err << "Not a usable zip archive: " << archiveName << "\n";
        return 1;
    }

    // Every entry is checked before the first byte is written.
    const mode_t umask = currentUmask();
    std::vector<PlannedEntry> plan;
    std::uint64_t totalBytes = 0;
    std::vector<std::string> found;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        PlannedEntry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(zip.get(), entry.index, 0);
        // An unreadable name becomes empty, which entryComponents refuses.
        entry.name = name != nullptr ? name : "";
        auto components = entryComponents(entry.name);
        // Returns 1 so that "return refuse(...)" ends the whole unpack, not just this entry.
        auto refuse = [&](const std::string& why) {
            err << archiveName << ": entry \"" << entry.name << "\" " << why
                << "; nothing unpacked\n";
            return 1;
        };
        if (!only.empty()) {
            const auto chosen = std::find_if(
                only.begin(), only.end(),
                [&](const std::string& wanted) { return sameNameCaseBlind(wanted, entry.name); });
            if (chosen == only.end()) continue;
            // The spelling from `only` is recorded, not the archive's, so the search after the
            // loop can compare exactly.
            found.push_back(*chosen);
        }
        if (!components) return refuse("is not a name inside the target directory");
        entry.components = std::move(*components);
        // The components have lost their separators, so the mark of a directory, a trailing slash,
        // is looked up in the name. The name is not empty here, since it gave components.
        entry.directory = entry.name.back() == '/' || entry.name.back() == '\\';

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip.get(), entry.index, 0, &system, &attributes);
        if (system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file mode in the upper 16 bits: 0x81A4 there is octal
            // 100644, a regular file. Links, devices and FIFOs are refused below.
            const auto unixMode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = unixMode & S_IFMT;
            if (type == S_IFDIR)
                entry.directory = true;
            else if (type != 0 && type != S_IFREG)
                return refuse("is not a plain file or directory");
            // Only the permission bits are kept, and the owner can always read and write: 0444
            // under a mask of 022 becomes 0644. Type 0 means no mode was recorded, so the usual
            // default for new files applies.
            if (type != 0)
                entry.mode = ((unixMode & 0777) | 0600) & ~umask;
            else
                entry.mode = 0666 & ~umask;
        } else {
            if (attributes & 0x10) entry.directory = true;
            entry.mode = 0666 & ~umask;
        }
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), entry.index, 0, &stat) != 0)
            return refuse("cannot be read in the archive's directory");
        // A field of `stat` counts only when its bit in `valid` is set. The method merely chooses
        // the word shown later, "Inflating" or "Extracting".
        if (stat.valid & ZIP_STAT_COMP_METHOD) entry.deflated = stat.comp_method != ZIP_CM_STORE;
        if (!entry.directory) {
            if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
                return refuse("does not say its size");
            const UnpackLimits& limits = options.limits;
            entry.size = stat.size;
            if (stat.size > limits.entryBytes)
                return refuse("would unpack to " + std::to_string(stat.size) +
                              " bytes, more than the " + std::to_string(limits.entryBytes) +
                              " an entry may");
            // Dividing avoids the overflow that multiplying the packed size could bring. With a
            // ratio of 100, 1000000 bytes from 5000 give 10000 > 5000 and are refused. Entries up
            // to ratioFromBytes are exempt, as small files may pack very tightly; the ratio must
            // not be 0.
            if (stat.size > limits.ratioFromBytes && stat.size / limits.ratio > stat.comp_size)
                return refuse("would unpack to " + std::to_string(stat.size) + " bytes from " +
                              std::to_string(stat.comp_size) + ", more than " +
                              std::to_string(limits.ratio) + " times its packed size");
            totalBytes += stat.size;
            // Tested after each addition, so the sum passes the limit by at most one entry, itself
            // already limited.
            if (totalBytes > limits.totalBytes) {
                err << archiveName << ": would unpack to more than the " << limits.totalBytes
                    << " bytes an archive may; nothing unpacked\n";
                return 1;
            }
        }

        fs::path host;
        try {
            host = drive.resolve(
                dosPathOf(targetDirectory, entry.components, entry.components.size()));
        } catch (const IoFailure&) {
            return refuse("is not a name inside the target directory");
        }
        if (!staysInside(drive.root(), host)) return refuse("leads outside drive C");
        // The entry is moved away here, so `refuse`, which reads its name, must not be called
        // after this.
        plan.push_back(std::move(entry));
    }

    // Each name asked for must have turned up, otherwise the run stops while the drive is still
    // untouched.
    for (const auto& wanted : only) {
        if (std::find(found.begin(), found.end(), wanted) == found.end()) {
            err << archiveName << ": no entry " << wanted << "; nothing unpacked\n";
            return 1;
        }
    }

    // A station running on this drive C owns its files; the program started after the unpack
    // takes the lock again itself.
    DriveLock::Outcome lockOutcome = DriveLock::Outcome::Held;
    std::string lockMessage;
    // Declared outside the condition so that the lock lasts until the function returns, over the
    // whole second pass. When the caller holds it already, the outcome keeps its starting value
    // Held and passes the test below.
    DriveLock lock;
    if (!options.driveLockHeld) lock = DriveLock::take(drive, lockOutcome, lockMessage);
    if (lockOutcome == DriveLock::Outcome::InUse || lockOutcome == DriveLock::Outcome::Failed) {
        err << lockMessage << "; nothing unpacked\n";
        return 1;
    }

    int result = 0;
    for (const auto& entry : plan) {
        std::string reason;
        // For the file A\B\C.TXT this is 2, the folders A and B; a directory entry has all its
        // components made. There is at least one component, so the subtraction cannot wrap.
        const std::size_t folders =
            entry.directory ? entry.components.size() : entry.components.size() - 1;
        if (!makeDirectories(drive, targetDirectory, entry.components, folders, reason)) {
            err << "  Cannot unpack " << entry.name << ": " << reason << "\n";
            result = 1;
            continue;
        }
        if (entry.directory) continue;
        const fs::path host =
            drive.resolve(dosPathOf(targetDirectory, entry.components, entry.components.size()));
        // Only the parent is checked with links followed; the last component is examined next,
        // without following it.
        if (!staysInside(drive.root(), host.parent_path())) {
            err << "  Cannot unpack " << entry.name << ": leads outside drive C\n";
            result = 1;
            continue;
        }
        std::error_code ec;
        // A link at the target shows up as a link, not as the file it points to, and is therefore
        // refused as something other than a file.
        const auto status = fs::symlink_status(host, ec);
        if (fs::exists(status)) {
            if (!fs::is_regular_file(status)) {
                err << "  Cannot unpack " << entry.name
                    << ": something other than a file has that name\n";
                result = 1;
                continue;
            }
            if (!mayReplace(entry, options, out)) continue;
        }
        out << (entry.deflated ? "  Inflating: " : "  Extracting: ") << entry.name << "\n";
        if (!writeEntryAtomically(zip.get(), entry, host, reason)) {
            err << "  Cannot unpack " << entry.name << ": " << reason << "\n";
            result = 1;
        }
    }
    return result;
}

}  // namespace pk7::command
