// Preloaded into the program by the fault tests (Linux with glibc only): makes
// the Nth of its I/O calls fail with EIO, N from FAIL_NTH_CALL; or raises a
// signal (SIGNAL_TO_RAISE) right after the real Nth call, N from
// SIGNAL_AFTER_NTH_CALL, as if it had arrived just then; and with
// FAIL_STATUS_OF set, fails every stat and lstat of that path with EIO; with
// LIST_CALLS_IN set, names each call in that file as it is made, one
// line each: "fopen r", "fread r", "fwrite w", "fsync w", "rename w",
// "fclose w", ... (r: the file was opened for reading, w: for writing). Calls on standard input,
// output and error are not counted: the program's message must get through.
//
// A failed stdio call leaves its stream's error indicator set, as a real one
// does. A failed flush or close of a file open for writing also loses what
// was written, as a write error reported late by a disk or NFS does, so that
// a program that ignores it leaves a wrong file behind.

// Both fopen and fopen64, open and open64, openat and openat64, stat and stat64 are defined here,
// so the names must not be redirected to the 64-bit ones.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "preload_names.hpp"

namespace {

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long call_count = 0;

// Whether each descriptor was opened for writing; streams go by their descriptor.
bool writing[1024];

bool is_standard(int descriptor)
{
    return descriptor >= 0 && descriptor <= 2;
}

bool is_writing(int descriptor)
{
    return descriptor >= 0 && descriptor < 1024 && writing[descriptor];
}

bool is_this_call(const char* variable)
{
    const char* nth = std::getenv(variable);
    return nth != nullptr && std::strtol(nth, nullptr, 10) == call_count;
}

// Names the call in the list, as it happens: a program that ends by _exit
// or a signal lists its calls too. The real calls: this list is not the
// program's I/O.
void list_call(const char* name, bool for_writing)
{
    static int list = -1;
    const char* path = std::getenv(preload::list_calls_in);
    if (path == nullptr) {
        return;
    }
    if (list < 0) {
        list = real<int (*)(const char*, int, ...)>("open")(
            path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
    const std::string line =
        std::string(name) + (for_writing ? preload::for_writing : preload::for_reading) + "\n";
    (void)real<ssize_t (*)(int, const void*, size_t)>("write")(list, line.data(), line.size());
}

// Counts a call and says whether it is the one to fail.
bool fails(const char* name, bool for_writing)
{
    ++call_count;
    list_call(name, for_writing);
    return is_this_call(preload::fail_nth_call);
}

// After the real call: raises the signal, once, if this is the call it follows.
template <typename Result>
Result signal_after(Result result)
{
    static bool raised = false;
    const char* signal_number = std::getenv(preload::signal_to_raise);
    if (signal_number != nullptr && !raised && is_this_call(preload::signal_after_nth_call)) {
        raised = true;
        const int saved = errno;
        raise(static_cast<int>(std::strtol(signal_number, nullptr, 10)));
        errno = saved;
    }
    return result;
}

void set_writing(int descriptor, bool value)
{
    if (descriptor >= 0 && descriptor < 1024) {
        writing[descriptor] = value;
    }
}

bool mode_writes(const char* mode)
{
    return std::strpbrk(mode, "wa+") != nullptr;
}

// Loses the second half of what the file holds, as a late write error would.
void lose_data(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        [[maybe_unused]] const int cut = ftruncate(descriptor, status.st_size / 2);
    }
}

FILE* open_stream(const char* function, const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    if (fails("fopen", mode_writes(mode))) {
        errno = EIO;
        return nullptr;
    }
    FILE* stream = real<Open>(function)(path, mode);
    if (stream != nullptr) {
        set_writing(fileno(stream), mode_writes(mode));
    }
    return signal_after(stream);
}

int open_descriptor(const char* function, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(const char*, int, ...);
    const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
    if (fails("open", for_writing)) {
        errno = EIO;
        return -1;
    }
    const int descriptor = real<Open>(function)(path, flags, mode);
    set_writing(descriptor, for_writing);
    return signal_after(descriptor);
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// Whether the status of `path` is the one that cannot be read.
bool status_fails(const char* path)
{
    const char* unreadable = std::getenv(preload::fail_status_of);
    if (unreadable != nullptr && std::strcmp(path, unreadable) == 0) {
        errno = EIO;
        return true;
    }
    return false;
}

template <typename Status>
int status_of(const char* function, const char* path, Status* status)
{
    using Stat = int (*)(const char*, Status*);
    return status_fails(path) ? -1 : real<Stat>(function)(path, status);
}

}  // namespace

extern "C" {

FILE* fopen(const char* path, const char* mode)
{
    return open_stream("fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    return open_stream("fopen64", path, mode);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream)
{
    using Read = size_t (*)(void*, size_t, size_t, FILE*);
    if (!is_standard(fileno(stream)) && fails("fread", is_writing(fileno(stream)))) {
        stream->_flags |= _IO_ERR_SEEN;
        errno = EIO;
        return 0;
    }
    return signal_after(real<Read>("fread")(buffer, size, count, stream));
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream)
{
    using Write = size_t (*)(const void*, size_t, size_t, FILE*);
    if (!is_standard(fileno(stream)) && fails("fwrite", is_writing(fileno(stream)))) {
        stream->_flags |= _IO_ERR_SEEN;
        errno = EIO;
        return 0;
    }
    return signal_after(real<Write>("fwrite")(buffer, size, count, stream));
}

int fflush(FILE* stream)
{
    using Flush = int (*)(FILE*);
    if (stream == nullptr || is_standard(fileno(stream)) ||
        !fails("fflush", is_writing(fileno(stream)))) {
        return signal_after(real<Flush>("fflush")(stream));
    }
    real<Flush>("fflush")(stream);
    if (is_writing(fileno(stream))) {
        lose_data(fileno(stream));
    }
    stream->_flags |= _IO_ERR_SEEN;
    errno = EIO;
    return EOF;
}

int fclose(FILE* stream)
{
    using Close = int (*)(FILE*);
    using Flush = int (*)(FILE*);
    const int descriptor = fileno(stream);
    const bool for_writing = is_writing(descriptor);
    if (is_standard(descriptor) || !fails("fclose", for_writing)) {
        set_writing(descriptor, false);
        return signal_after(real<Close>("fclose")(stream));
    }
    if (for_writing) {
        real<Flush>("fflush")(stream);
        lose_data(descriptor);
    }
    set_writing(descriptor, false);
    real<Close>("fclose")(stream);
    errno = EIO;
    return EOF;
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_descriptor("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_descriptor("open64", path, flags, mode);
}

// A file opened in a folder's descriptor counts as an open.
int open_in_folder(const char* function, int folder, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(int, const char*, int, ...);
    const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
    if (fails("open", for_writing)) {
        errno = EIO;
        return -1;
    }
    const int descriptor = real<Open>(function)(folder, path, flags, mode);
    set_writing(descriptor, for_writing);
    return signal_after(descriptor);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_in_folder("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_in_folder("openat64", folder, path, flags, mode);
}

int stat(const char* path, struct stat* status)
{
    return status_of("stat", path, status);
}

int stat64(const char* path, struct stat64* status)
{
    return status_of("stat64", path, status);
}

int lstat(const char* path, struct stat* status)
{
    return status_of("lstat", path, status);
}

int lstat64(const char* path, struct stat64* status)
{
    return status_of("lstat64", path, status);
}

ssize_t read(int descriptor, void* buffer, size_t size)
{
    using Read = ssize_t (*)(int, void*, size_t);
    if (!is_standard(descriptor) && fails("read", is_writing(descriptor))) {
        errno = EIO;
        return -1;
    }
    return signal_after(real<Read>("read")(descriptor, buffer, size));
}

ssize_t write(int descriptor, const void* buffer, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    if (!is_standard(descriptor) && fails("write", is_writing(descriptor))) {
        errno = EIO;
        return -1;
    }
    return signal_after(real<Write>("write")(descriptor, buffer, size));
}

int fsync(int descriptor)
{
    using Sync = int (*)(int);
    if (fails("fsync", is_writing(descriptor))) {
        errno = EIO;
        return -1;
    }
    return signal_after(real<Sync>("fsync")(descriptor));
}

int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    if (fails("rename", true)) {
        errno = EIO;
        return -1;
    }
    return signal_after(real<Rename>("rename")(from, to));
}

int renameat(int from_folder, const char* from, int to_folder, const char* to)
{
    using Rename = int (*)(int, const char*, int, const char*);
    if (fails("rename", true)) {
        errno = EIO;
        return -1;
    }
    return signal_after(real<Rename>("renameat")(from_folder, from, to_folder, to));
}

int close(int descriptor)
{
    using Close = int (*)(int);
    const bool for_writing = is_writing(descriptor);
    set_writing(descriptor, false);
    if (is_standard(descriptor) || !fails("close", for_writing)) {
        return signal_after(real<Close>("close")(descriptor));
    }
    if (for_writing) {
        lose_data(descriptor);
    }
    real<Close>("close")(descriptor);
    errno = EIO;
    return -1;
}

}  // extern "C"
