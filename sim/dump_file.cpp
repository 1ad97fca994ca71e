#include "sim/dump_file.hpp"

#include <fcntl.h>
#include <sys/statfs.h>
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
    const int descriptor = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0)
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
    const std::string folder = folder_of(target);
    return (folder == "/" ? "" : folder) + "/." + name_of(target).substr(0, longest_name_kept) +
           suffix;
}

// Removes the new file, if its name still names it.
void remove_new_file(const DumpFile& dump)
{
    struct stat named {};
    if (status_of_link(dump.new_file.c_str(), named) && named.st_dev == dump.device &&
        named.st_ino == dump.inode) {
        unlink(dump.new_file.c_str());
    }
}

// Opens a new file beside `target`, with the mode and owner of the file
// there if there is one.
std::optional<std::string> open_new_file(const std::string& target, DumpFile& dump)
{
    int descriptor = -1;
    // A signal that arrives while the file is being made waits until its
    // handler knows the file, and then removes it.
    sigset_t previous_mask;
    hold_interrupts(previous_mask);
    for (int attempt = 0; attempt < new_file_attempts && descriptor < 0; ++attempt) {
        dump.new_file = new_file_name(target, attempt);
        descriptor =
            open(dump.new_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    struct stat created {};
    if (descriptor >= 0) {
        watch_new_file(dump.new_file.c_str());
    }
    release_interrupts(previous_mask);
    if (descriptor < 0 || !status_of_descriptor(descriptor, created)) {
        const int error = errno;
        if (descriptor >= 0) {
            close(descriptor);
            unlink(dump.new_file.c_str());  // created just now, under a name not taken
            stop_watching_new_file();
        }
        dump.new_file.clear();
        return "cannot write the load file: cannot create a new file in " + folder_of(target) +
               ": " + std::strerror(error);
    }
    dump.target = target;
    dump.device = created.st_dev;
    dump.inode = created.st_ino;
    struct stat previous {};
    if (status_of_path(target.c_str(), previous)) {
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
        stop_watching_new_file();
        dump.new_file.clear();
        return reason(error);
    }
    return std::nullopt;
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
    // The new file reaches the disk before it takes the name, so that the
    // previous dump is never given up for one a crash would lose. A file
    // system that cannot sync at all has nothing more to offer.
    if (write_error == 0 && !dump.new_file.empty() && fsync(fileno(dump.file)) != 0 &&
        errno != EINVAL && errno != ENOSYS) {
        write_error = errno;
    }
    if (std::fclose(dump.file) != 0 && write_error == 0) {
        write_error = errno;
    }
    dump.file = nullptr;
    if (dump.new_file.empty()) {
        return write_error != 0 ? std::optional(reason(write_error)) : std::nullopt;
    }
    if (write_error == 0 && std::rename(dump.new_file.c_str(), dump.target.c_str()) == 0) {
        stop_watching_new_file();
        return std::nullopt;
    }
    std::string failure = write_error != 0
                              ? reason(write_error)
                              : "cannot write the load file: cannot rename " + dump.new_file +
                                    " to " + dump.target + ": " + std::strerror(errno);
    remove_new_file(dump);
    stop_watching_new_file();
    return failure;
}

}  // namespace bin2load
