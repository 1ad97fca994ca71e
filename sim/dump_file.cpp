#include "sim/dump_file.hpp"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "sim/file_status.hpp"
#include "sim/interrupted_dump.hpp"

namespace bin2load {

namespace {

// As the kernel's own limit on a path's links.
constexpr int most_links = 40;
// Names tried for a new file before giving up: another taken each time.
constexpr int new_file_attempts = 100;
// Of the target's name, in the new file's: well inside NAME_MAX.
constexpr std::size_t longest_name_kept = 200;
// What a dump copied into its target in place is read in at a time.
constexpr std::size_t copy_block_size = std::size_t{1} << 20;
// statfs's f_type of /proc, whose links name open descriptors, not places.
constexpr long process_file_system = 0x9fa0;

std::string reason(int error_number)
{
    return std::string("cannot write the load file: ") + std::strerror(error_number);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool on_process_file_system(const std::string& folder)
{
    struct statfs file_system {};
    return statfs(folder.c_str(), &file_system) == 0 && file_system.f_type == process_file_system;
}

// What the link at `path` points at, as a path from here; empty with errno set.
std::string link_target(const std::string& path)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), text.data(), text.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < text.size()) {
            const std::string target(text.data(), static_cast<std::size_t>(length));
            return target.front() == '/' ? target : folder_of(path) + "/" + target;
        }
        text.resize(text.size() * 2);
    }
}

// A copy of `descriptor` that a program the simulator starts does not
// inherit. Straight to the kernel: glibc 2.28 and later give fcntl a symbol
// of its own, which older systems' glibc would refuse to load the loaders
// for.
int duplicate(int descriptor)
{
    return static_cast<int>(syscall(SYS_fcntl, descriptor, F_DUPFD_CLOEXEC, 0));
}

// The descriptor of this process that `path` names through /proc
// (/proc/self/fd/N, /dev/fd/N, ...), or -1.
int own_descriptor(const std::string& path)
{
    constexpr std::size_t most_digits = 9;
    const std::string prefixes[] = {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/",
                                    "/proc/" + std::to_string(getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (path.size() > prefix.size() && path.size() - prefix.size() <= most_digits &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return std::stoi(path.substr(prefix.size()));
        }
    }
    return -1;
}

// Opens what `path` names in place, if it is neither a regular file nor
// free; or, `through_process`, a stream named through /proc (/dev/stdout,
// /dev/fd/N), whatever it is. One of this process's own is written through
// a copy of its descriptor, so that a log file there goes on after what
// the simulator printed, and what it prints next comes after the dump;
// another process's is written at its end.
std::optional<std::string> open_in_place(const std::string& path, DumpFile& dump,
                                         bool through_process)
{
    const int own = through_process ? own_descriptor(path) : -1;
    if (through_process) {
        std::fflush(stdout);
        std::fflush(stderr);
    }
    const int descriptor = own >= 0 ? duplicate(own)
                                    : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                                             (through_process ? O_APPEND : 0));
    struct stat status {};
    if (descriptor < 0 || !status_of_descriptor(descriptor, status)) {
        const int error = errno;
        if (descriptor >= 0) {
            close(descriptor);
        }
        return reason(error);
    }
    if (S_ISREG(status.st_mode) && !through_process) {  // it was replaced by a file just now
        close(descriptor);
        return reason(EEXIST);
    }
    dump.file = fdopen(descriptor, "wb");
    if (dump.file == nullptr) {
        const int error = errno;
        close(descriptor);
        return reason(error);
    }
    return std::nullopt;
}

// A name for the new file beside `target` that is not taken yet, by another
// dump either: the target's own name, hidden, and a number of this try's.
std::string new_file_name(const std::string& target, int attempt)
{
    static std::uint64_t dumps = 0;
    const std::uint64_t number = (static_cast<std::uint64_t>(getpid()) << 32) ^
                                 static_cast<std::uint64_t>(std::time(nullptr)) ^ (++dumps << 20) ^
                                 static_cast<std::uint64_t>(attempt);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(number));
    return "." + name_of(target).substr(0, longest_name_kept) + suffix;
}

// The new file's path, for a message.
std::string new_file_path(const DumpFile& dump)
{
    const std::string folder = folder_of(dump.target);
    return (folder == "/" ? "" : folder) + "/" + dump.new_name;
}

// Removes the new file, if its name still names it.
void remove_new_file(const DumpFile& dump)
{
    struct stat named {};
    if (status_in_folder(dump.folder, dump.new_name.c_str(), named) &&
        named.st_dev == dump.device && named.st_ino == dump.inode) {
        unlinkat(dump.folder, dump.new_name.c_str(), 0);
    }
}

// Ends a dump into a new file, which has its name or is removed or kept.
void let_go_of_new_file(DumpFile& dump)
{
    stop_watching_new_file();
    close(dump.folder);
    dump.folder = -1;
    dump.new_name.clear();
}

// Opens a new file beside `target`, with the mode and owner of the file
// there if there is one. Names are taken in the folder, opened once: a
// path that the target fits in is never too long for its new file.
std::optional<std::string> open_new_file(const std::string& target, DumpFile& dump)
{
    dump.target = target;
    dump.target_name = name_of(target);
    dump.folder = open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dump.folder < 0) {
        return "cannot write the load file: cannot create a new file in " + folder_of(target) +
               ": " + std::strerror(errno);
    }
    int descriptor = -1;
    // A signal that arrives while the file is being made waits until its
    // handler knows the file, and then removes it.
    sigset_t previous_mask;
    hold_interrupts(previous_mask);
    for (int attempt = 0; attempt < new_file_attempts && descriptor < 0; ++attempt) {
        dump.new_name = new_file_name(target, attempt);
        descriptor = openat(dump.folder, dump.new_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor >= 0) {
        watch_new_file(dump.folder, dump.new_name.c_str());
    }
    release_interrupts(previous_mask);
    struct stat created {};
    if (descriptor < 0 || !status_of_descriptor(descriptor, created)) {
        const int error = errno;
        if (descriptor >= 0) {
            close(descriptor);
            unlinkat(dump.folder, dump.new_name.c_str(), 0);  // made just now, by a name not taken
        }
        let_go_of_new_file(dump);
        return "cannot write the load file: cannot create a new file in " + folder_of(target) +
               ": " + std::strerror(error);
    }
    dump.device = created.st_dev;
    dump.inode = created.st_ino;
    struct stat previous {};
    if (status_in_folder(dump.folder, dump.target_name.c_str(), previous)) {
        // The mode is the file's to keep; the owner only where the
        // system lets this process give it, as a copy keeps it.
        fchmod(descriptor, previous.st_mode & 07777);
        if (previous.st_uid != created.st_uid || previous.st_gid != created.st_gid) {
            [[maybe_unused]] const int kept = fchown(descriptor, previous.st_uid, previous.st_gid);
        }
    }
    dump.file = fdopen(descriptor, "wb");
    if (dump.file == nullptr) {
        const int error = errno;
        close(descriptor);
        remove_new_file(dump);
        let_go_of_new_file(dump);
        return reason(error);
    }
    return std::nullopt;
}

// Writes the new file's bytes over the target in place, where the target
// cannot be replaced by a rename. Returns the errno of a failure, or 0.
int copy_over_target(const DumpFile& dump)
{
    const int from = openat(dump.folder, dump.new_name.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = from < 0 ? -1
                            : openat(dump.folder, dump.target_name.c_str(),
                                     O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    int error = to < 0 ? errno : 0;
    std::vector<char> block(copy_block_size);
    while (error == 0) {
        const ssize_t got = read(from, block.data(), block.size());
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t written = 0; written < got && error == 0;) {
            const ssize_t put = write(to, block.data() + written, got - written);
            error = put < 0 ? errno : 0;
            written += put < 0 ? 0 : put;
        }
    }
    if (error == 0 && fsync(to) != 0 && errno != EINVAL && errno != ENOSYS) {
        error = errno;
    }
    if (to >= 0 && close(to) != 0 && error == 0) {
        error = errno;
    }
    if (from >= 0) {
        close(from);
    }
    return error;
}

}  // namespace

std::optional<std::string> open_dump(const char* path, DumpFile& dump)
{
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (!status_of_link(target.c_str(), status)) {
            if (errno != ENOENT) {
                return reason(errno);
            }
            return open_new_file(target, dump);  // a name not taken yet
        }
        if (S_ISREG(status.st_mode)) {
            // A file this process may not write stays as it is, as when it
            // was opened for writing: a rename would ignore its mode.
            if (access(target.c_str(), W_OK) != 0) {
                return reason(errno);
            }
            return open_new_file(target, dump);
        }
        if (!S_ISLNK(status.st_mode)) {
            return open_in_place(target, dump, false);
        }
        if (links == most_links) {
            return reason(ELOOP);
        }
        if (on_process_file_system(folder_of(target))) {
            return open_in_place(target, dump, true);  // /dev/stdout, /proc/self/fd/N
        }
        target = link_target(target);
        if (target.empty()) {
            return reason(errno);
        }
    }
}

std::optional<std::string> close_dump(DumpFile& dump, int write_error)
{
    const bool in_place = dump.new_name.empty();
    // The new file reaches the disk before it takes the name, so that the
    // previous dump is never given up for one a crash would lose. A file
    // system that cannot sync at all has nothing more to offer.
    if (write_error == 0 && !in_place && fsync(fileno(dump.file)) != 0 && errno != EINVAL &&
        errno != ENOSYS) {
        write_error = errno;
    }
    if (std::fclose(dump.file) != 0 && write_error == 0) {
        write_error = errno;
    }
    dump.file = nullptr;
    if (in_place) {
        return write_error != 0 ? std::optional(reason(write_error)) : std::nullopt;
    }
    if (write_error != 0) {
        remove_new_file(dump);
        let_go_of_new_file(dump);
        return reason(write_error);
    }
    if (renameat(dump.folder, dump.new_name.c_str(), dump.folder, dump.target_name.c_str()) == 0) {
        let_go_of_new_file(dump);
        return std::nullopt;
    }
    const int rename_error = errno;
    std::optional<std::string> failure;
    // A file that may be written but not replaced (another user's in a
    // sticky folder, a mount point) takes the whole dump in place, as a
    // dump that opened it for writing would have.
    if (rename_error == EPERM || rename_error == EACCES || rename_error == EBUSY) {
        if (const int copy_error = copy_over_target(dump); copy_error != 0) {
            // The target may be cut short now: the dump is kept whole.
            failure = "cannot write the load file: cannot rename " + new_file_path(dump) + " to " +
                      dump.target + " (" + std::strerror(rename_error) +
                      ") nor write it in place (" + std::strerror(copy_error) +
                      "): the dump is kept in " + new_file_path(dump);
            let_go_of_new_file(dump);
            return failure;
        }
    } else {
        failure = "cannot write the load file: cannot rename " + new_file_path(dump) + " to " +
                  dump.target + ": " + std::strerror(rename_error);
    }
    remove_new_file(dump);
    let_go_of_new_file(dump);
    return failure;
}

}  // namespace bin2load
