// The loaders' dumps: what they write, and that a dump which fails, or is
// refused, never costs the previous file: it is replaced only by a whole
// dump, and nothing is removed but the new file the dump made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.hpp"
#include "sim/load_core.hpp"
#include "test_memory.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace bin2load;
using test_support::read_file;
using test_support::TestMemory;
using test_support::w16;
using test_support::w32;
using test_support::write_file;

constexpr char previous[] = "the previous dump\n";

bool emulated()
{
    return !test_support::launcher.empty();
}

// A memory of `depth` 32-bit words, all known: its dump is some 14 bytes a word.
TestMemory known_memory(std::size_t depth)
{
    TestMemory memory(depth, w32);
    for (std::size_t k = 0; k < depth; ++k) {
        memory.set(k, k * 0x9E3779B1u & 0xFFFFFFFF);
    }
    return memory;
}

// The names in `folder`.
std::set<std::string> names_in(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class Dump : public testing::Test {
protected:
    Report dump(const std::string& path, std::uint32_t first, std::uint32_t last)
    {
        return dump_memory(path.c_str(), test_support::shape_of(w32, 0, memory.bytes.size() / 4),
                           w32, first, last, memory);
    }

    test_support::TempDir dir;
    const std::string file = dir / "dump.mem";
    TestMemory memory = known_memory(4);
    const std::string whole =
        test_support::header + "0   00000000\n1   9E3779B1\n2   3C6EF362\n3   DAA66D13\n";
};

TEST_F(Dump, WritesWhatBin2loadWritesAndLeavesNoOtherFile)
{
    EXPECT_EQ(dump(file, 0, 3).error, std::nullopt);
    EXPECT_EQ(read_file(file), whole);
    write_file(file, previous);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dump(file, 0, 3).error, std::nullopt);
    EXPECT_EQ(read_file(file), whole);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"dump.mem"});
}

// Wrong ranges are refused before anything is opened: the file stays.
TEST_F(Dump, RefusesAWrongRangeBeforeTouchingTheFile)
{
    struct Case {
        std::uint32_t first;
        std::uint32_t last;
        std::uint64_t depth;
        const char* message;  // after "<file>: "
        std::uint32_t base = 0;
    };
    const Case cases[] = {
        {2, 1, 4, "dump of 2 to 1: first past last"},
        {0, 4, 4, "dump of 0 to 4 outside the memory: 0 to 3, 4 words"},
        {0, 0, 0, "the memory has no words"},
        // Past 4 GiB: a file that no reader would take.
        {0x3FFFFFF0, 0x40000000, 32,
         "dump of 3FFFFFF0 to 40000000 past 3FFFFFFF, the last word address at width 32",
         0x3FFFFFF0},
        {0xFFFFFFF0, 0xFFFFFFFF, 16,
         "dump of FFFFFFF0 to FFFFFFFF past 3FFFFFFF, the last word address at width 32",
         0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file(file, previous);
        const Report report =
            dump_memory(file.c_str(), test_support::shape_of(w32, c.base, c.depth), w32, c.first,
                        c.last, memory);
        EXPECT_EQ(report.error, c.depth == 0 ? c.message : file + ": " + c.message);
        EXPECT_EQ(read_file(file), previous);
    }
}

// A rename's way with links: the name dumped to gets the dump, another hard
// link keeps the old content; a symbolic link stays and its target is
// replaced, or made where it dangles.
TEST_F(Dump, ReplacesTheNamedFileThroughLinks)
{
    const std::string other_name = dir / "other.mem";
    write_file(file, previous);
    fs::create_hard_link(file, other_name);
    EXPECT_EQ(dump(file, 0, 3).error, std::nullopt);
    EXPECT_EQ(read_file(file), whole);
    EXPECT_EQ(read_file(other_name), previous);

    fs::create_directory(dir / "folder");
    const std::string target = dir / "folder/target.mem";
    const std::string link = dir / "link.mem";
    write_file(target, previous);
    fs::create_symlink("folder/target.mem", link);
    EXPECT_EQ(dump(link, 0, 3).error, std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), whole);
    EXPECT_EQ(names_in(dir / "folder"), std::set<std::string>{"target.mem"});

    const std::string dangling = dir / "dangling.mem";
    fs::create_symlink("folder/new.mem", dangling);
    EXPECT_EQ(dump(dangling, 0, 3).error, std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(read_file(dir / "folder/new.mem"), whole);
}

TEST_F(Dump, ThatCannotBeMadeSaysWhy)
{
    const std::string nowhere = dir / "missing/dump.mem";
    EXPECT_EQ(dump(nowhere, 0, 3).error,
              nowhere + ": cannot write the load file: cannot create a new file in " +
                  (dir / "missing") + ": No such file or directory");
    EXPECT_EQ(dump(dir.path(), 0, 3).error,
              dir.path() + ": cannot write the load file: Is a directory");
    const std::string loop = dir / "loop.mem";
    fs::create_symlink("loop.mem", loop);
    EXPECT_EQ(dump(loop, 0, 3).error,
              loop + ": cannot write the load file: Too many levels of symbolic links");
}

// A file its user may not write is refused as it always was, not replaced.
// Root may write any file: then a child of no privilege tries.
TEST_F(Dump, LeavesAFileItMayNotWrite)
{
    write_file(file, previous);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        const bool unprivileged = getuid() != 0 || (setgid(nobody) == 0 && setuid(nobody) == 0);
        const Report report = dump(file, 0, 3);
        _exit(unprivileged &&
                      report.error == file + ": cannot write the load file: Permission denied"
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(file), previous);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"dump.mem"});
}

// Another user's file that this one may write, in a sticky folder such as
// /tmp: the rename is not permitted, so the whole dump is written into the
// file in place, and the new file removed.
TEST_F(Dump, AFileItMayWriteButNotReplaceTakesTheDumpInPlace)
{
    const std::string sticky = dir / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir.path(), fs::perms::all);
    const std::string shared = sticky + "/dump.mem";
    write_file(shared, previous);
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        const bool unprivileged = getuid() != 0 || (setgid(nobody) == 0 && setuid(nobody) == 0);
        _exit(unprivileged && !dump(shared, 0, 3).error ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(shared), whole);
    EXPECT_EQ(names_in(sticky), std::set<std::string>{"dump.mem"});
}

// The new file's name is made in the folder itself: a path the file fits in
// is never too long for it.
TEST_F(Dump, APathTheFileFitsInIsNeverTooLongForTheNewFile)
{
    constexpr std::size_t longest_path = 4095;  // PATH_MAX, its NUL aside
    std::string folder = dir.path();
    while (folder.size() + 1 + 200 + 1 + std::strlen("dump.mem") < longest_path) {
        folder += "/" + std::string(200, 'f');
    }
    folder +=
        "/" + std::string(longest_path - folder.size() - 1 - 1 - std::strlen("dump.mem"), 'g');
    fs::create_directories(folder);
    const std::string deep = folder + "/dump.mem";
    ASSERT_EQ(deep.size(), longest_path);
    write_file(deep, previous);
    EXPECT_EQ(dump(deep, 0, 3).error, std::nullopt);
    EXPECT_EQ(read_file(deep), whole);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"dump.mem"});
}

// Devices of the test's own, as the machine's are not to be touched: a null
// device takes the dump, a full one fails it; each is written in place and
// stays.
TEST_F(Dump, WritesADeviceInPlaceAndNeverRemovesIt)
{
    const std::string null_device = dir / "null";
    const std::string full_device = dir / "full";
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "devices cannot be made here: " << std::strerror(errno);
    }
    EXPECT_EQ(dump(null_device, 0, 3).error, std::nullopt);
    EXPECT_EQ(dump(full_device, 0, 3).error,
              full_device + ": cannot write the load file: No space left on device");
    EXPECT_TRUE(fs::is_character_file(null_device));
    EXPECT_TRUE(fs::is_character_file(full_device));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"full", "null"}));
}

// The signals a failing write raises stay the dump's: with them left to
// their defaults, either would end this test program.
class HeldSignals : public Dump {
protected:
    void SetUp() override
    {
        if (emulated()) {
            GTEST_SKIP() << "the signals would reach the emulator";
        }
        sigprocmask(SIG_SETMASK, nullptr, &mask_before);
        sigaction(SIGPIPE, nullptr, &pipe_before);
        sigaction(SIGXFSZ, nullptr, &size_before);
    }

    // The mask and dispositions as before, and nothing left pending.
    void expect_signals_as_before()
    {
        sigset_t mask;
        sigset_t pending;
        struct sigaction pipe_now {};
        struct sigaction size_now {};
        sigprocmask(SIG_SETMASK, nullptr, &mask);
        sigpending(&pending);
        sigaction(SIGPIPE, nullptr, &pipe_now);
        sigaction(SIGXFSZ, nullptr, &size_now);
        for (int signal_number : {SIGPIPE, SIGXFSZ}) {
            EXPECT_EQ(sigismember(&mask, signal_number), sigismember(&mask_before, signal_number));
            EXPECT_EQ(sigismember(&pending, signal_number), 0);
        }
        EXPECT_EQ(pipe_now.sa_handler, pipe_before.sa_handler);
        EXPECT_EQ(size_now.sa_handler, size_before.sa_handler);
    }

    sigset_t mask_before{};
    struct sigaction pipe_before {};
    struct sigaction size_before {};
};

TEST_F(HeldSignals, AFileSizeLimitFailsTheDumpAndKeepsThePreviousFile)
{
    write_file(file, previous);
    memory = known_memory(100000);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &limit);
    const Report report = dump(file, 0, 99999);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(report.error, file + ": cannot write the load file: File too large");
    EXPECT_EQ(read_file(file), previous);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"dump.mem"});
    expect_signals_as_before();
}

TEST_F(HeldSignals, AReaderThatLeavesFailsTheDump)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // More than a pipe holds: writes go on after the reader has left.
    memory = known_memory(100000);
    std::thread reader([&] {
        const int descriptor = open(fifo.c_str(), O_RDONLY);
        char byte = 0;
        EXPECT_EQ(read(descriptor, &byte, 1), 1);
        close(descriptor);
    });
    const Report report = dump(fifo, 0, 99999);
    reader.join();
    EXPECT_EQ(report.error, fifo + ": cannot write the load file: Broken pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    expect_signals_as_before();
}

// A full file system: the previous file, whatever names it, stays whole.
class FullFileSystem : public Dump {
protected:
    void SetUp() override
    {
        fs::create_directory(small);
        if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
        }
        mounted = true;
        memory = known_memory(100000);  // some 1.4 MB
    }

    void TearDown() override
    {
        if (mounted) {
            umount2(small.c_str(), MNT_DETACH);
        }
    }

    const std::string small = dir / "small";
    bool mounted = false;
};

TEST_F(FullFileSystem, LeavesThePreviousFileThroughEveryName)
{
    const std::string named = small + "/dump.mem";
    const std::string hard_link = small + "/hard.mem";
    const std::string symbolic_link = dir / "symbolic.mem";
    write_file(named, previous);
    fs::create_hard_link(named, hard_link);
    fs::create_symlink(named, symbolic_link);
    for (const std::string& path : {named, hard_link, symbolic_link}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(dump(path, 0, 99999).error,
                  path + ": cannot write the load file: No space left on device");
        EXPECT_EQ(read_file(named), previous);
        EXPECT_EQ(read_file(hard_link), previous);
        EXPECT_EQ(names_in(small), (std::set<std::string>{"dump.mem", "hard.mem"}));
    }
    EXPECT_TRUE(fs::is_symlink(symbolic_link));
}

// A file mounted over another name cannot be replaced by a rename (busy):
// the dump is written into it in place. Where that fails too, the file may
// be cut short, and the whole dump is kept in the new file, which the
// message names.
TEST_F(FullFileSystem, AMountPointTakesTheDumpInPlaceOrTheNewFileIsKept)
{
    const std::string source = small + "/dump.mem";
    const std::string bound = dir / "bound.mem";
    write_file(source, previous);
    write_file(bound, "");
    if (mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no file can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        const std::string& path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{bound};
    EXPECT_EQ(dump(bound, 0, 3).error, std::nullopt);
    EXPECT_EQ(read_file(source), whole);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bound.mem", "small"}));

    const Report failed = dump(bound, 0, 99999);
    std::set<std::string> names = names_in(dir.path());
    names.erase("bound.mem");
    names.erase("small");
    ASSERT_EQ(names.size(), 1u) << "the new file was not kept";
    const std::string kept = dir / *names.begin();
    EXPECT_EQ(failed.error, bound + ": cannot write the load file: cannot rename " + kept + " to " +
                                bound +
                                " (Device or resource busy) nor write it in place (No space left "
                                "on device): the dump is kept in " +
                                kept);
    const std::string elsewhere = dir / "elsewhere.mem";
    ASSERT_EQ(dump(elsewhere, 0, 99999).error, std::nullopt);
    EXPECT_TRUE(read_file(kept) == read_file(elsewhere));
}

}  // namespace
