// The process layer: starting and waiting for children, finding programs
// (never in the current folder), the private temporary folder and the output
// file that appears only when complete.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string.
// DroppingARunningChildReapsIt relies on this while it polls for a file its child has yet to make.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is closed at the end of the statement, so the bytes are written out before
// the caller's next line looks at the file.
void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ProcessTest : public testing::Test {
 protected:
  // Missing parent folders are made too. The mode is replaced by 0700, since a new stream file has
  // no execute bit and a lookup would pass over it.
  fs::path MakeProgram(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    WriteAll(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // argv[0] is both the path to start and the child's own first argument, so argv must not be
  // empty. A failed start is recorded as a test failure and gives a default status, which lets the
  // caller's checks go on.
  platform::ExitStatus Run(const std::vector<std::string>& argv) {
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::Start(argv[0], argv);
    if (!child) {
      ADD_FAILURE() << "start failed: " << child.error().number;
      return {};
    }
    return child->Wait();
  }

  // The order of the members matters: dir_ is initialised from scratch_, and destruction runs
  // backwards, so both variables are restored before the folder is removed. A ScopedEnv made from
  // a name alone only remembers the present value; the tests set or unset it later.
  pagi_test::ScratchFolder scratch_{"process_test"};
  pagi_test::ScopedEnv path_env_{"PATH"};
  pagi_test::ScopedEnv tmpdir_env_{"TMPDIR"};
  fs::path dir_ = scratch_.path();
};

TEST_F(ProcessTest, WaitGivesTheExitCodeOrTheSignal) {
  const platform::ExitStatus ok = Run({"/bin/sh", "-c", "exit 0"});
  EXPECT_TRUE(ok.exited);
  EXPECT_EQ(ok.code, 0);
  // 255 is the largest code a wait status carries: it must come back as 255 and not as -1.
  const platform::ExitStatus minus_one = Run({"/bin/sh", "-c", "exit 255"});
  EXPECT_TRUE(minus_one.exited);
  EXPECT_EQ(minus_one.code, 255);
  // $$ is the shell's own process id, so the shell ends itself by a signal it cannot catch.
  const platform::ExitStatus killed = Run({"/bin/sh", "-c", "kill -9 $$"});
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGKILL);
}

TEST_F(ProcessTest, ArgumentsReachTheChildVerbatimWithoutAShell) {
  const fs::path out = dir_ / "args";
  // A shell that saw this text unquoted would split it, expand the star and run touch. In the
  // script below "sh" becomes $0, this text $1 and the output path $2, and printf writes it
  // without a newline, so the file must equal it byte for byte.
  const std::string tricky = "a b;$(touch x)|`y` \"q\" *";
  const platform::ExitStatus s =
      Run({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out.string()});
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(ReadAll(out), tricky);
}

TEST_F(ProcessTest, AFailedStartGivesTheSystemErrorNumber) {
  const fs::path plain = dir_ / "plain";
  WriteAll(plain, "not a program");
  struct Case {
    std::string path;
    int error;
  };
  // The plain file has no execute bit and a folder cannot be executed, so both give EACCES; an
  // empty path counts as a missing file.
  for (const Case& c : {Case{(dir_ / "missing").string(), ENOENT}, Case{"", ENOENT},
                        Case{plain.string(), EACCES}, Case{dir_.string(), EACCES}}) {
    SCOPED_TRACE(c.path);
    const platform::Result<platform::ChildProcess> child =
        platform::ChildProcess::Start(c.path, std::vector<std::string>{"x"});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().number, c.error);
  }
}

TEST_F(ProcessTest, DroppingARunningChildReapsIt) {
  const fs::path pid_file = dir_ / "pid";
  pid_t pid = 0;
  {
    // With sh -c the first argument after the script is $0, here the pid file. exec replaces the
    // shell by sleep under the same process id, so the number written is that of the process left
    // running.
    platform::Result<platform::ChildProcess> started = platform::ChildProcess::Start(
        "/bin/sh", std::vector<std::string>{"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 1000",
                                            pid_file.string()});
    ASSERT_TRUE(started);
    platform::ChildProcess child = std::move(*started);
    while (ReadAll(pid_file).find('\n') == std::string::npos) ::usleep(1000);
    // The loop ended on the newline, which echo writes after the number, so no half-written number
    // is parsed.
    pid = std::stoi(ReadAll(pid_file));
    // moved is now the sole owner of the sleeping process, and its destructor at the end of the
    // block has to end and reap it.
    platform::ChildProcess moved = std::move(child);  // the moved-from owner lets go
    EXPECT_FALSE(child.Wait().exited);  // nothing to wait for: returns at once
  }
  // Reaped, not a zombie: the process id is gone.
  EXPECT_EQ(::kill(pid, 0), -1);
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists, so
  // ESRCH shows that the child was waited for as well as ended.
  EXPECT_EQ(errno, ESRCH);
}

// The program a lookup found, or nothing.
std::optional<std::string> Found(const platform::Result<std::string>& lookup) {
  if (!lookup) return std::nullopt;
  return *lookup;
}

TEST_F(ProcessTest, FindProgramLooksBesideItselfThenOnAbsolutePathEntries) {
  // This link names the running test binary. With an empty PATH its own folder is the one place
  // left where the lookup can find it.
  const fs::path own = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(platform::OwnProgramFolder(), own.parent_path().string());
  path_env_.Set("");
  EXPECT_EQ(Found(platform::FindProgram(own.filename().string())), own.string());

  const fs::path first = MakeProgram(dir_ / "first", "tool");
  const fs::path second = MakeProgram(dir_ / "second", "tool");
  fs::create_directories(dir_ / "dironly" / "tool");  // a folder of that name
  fs::create_directories(dir_ / "noexec");
  WriteAll(dir_ / "noexec" / "tool", "x");  // not executable
  // Two entries named tool that cannot run come first. The lookup must pass over the folder and
  // the file without execute permission, then stop at first without going on to second.
  const std::string path = (dir_ / "dironly").string() + ":" + (dir_ / "noexec").string() + ":" +
                           (dir_ / "first").string() + ":" + (dir_ / "second").string();
  path_env_.Set(path);
  EXPECT_EQ(Found(platform::FindProgram("tool")), first.string());
  EXPECT_EQ(Found(platform::FindProgram("absent")), std::nullopt);
  EXPECT_EQ(Found(platform::FindProgram("first/tool")), std::nullopt);  // names only

  // The reason when nothing runs: a file that is there but cannot run is
  // named as such; the own folder is searched before the list.
  const std::string noexec = (dir_ / "noexec").string();
  // The unusable file is met first and a missing folder after it: the later "not found" must not
  // hide the earlier refusal.
  const platform::Result<std::string> denied = platform::FindProgram("tool", noexec, "/nonexistent");
  ASSERT_FALSE(denied);
  EXPECT_EQ(SystemReason(denied.error()), "Permission denied");
  const platform::Result<std::string> absent = platform::FindProgram("absent", noexec, path);
  ASSERT_FALSE(absent);
  EXPECT_EQ(SystemReason(absent.error()), "No such file or directory");
  // The list holds first before second, so getting second shows that the own folder was tried
  // ahead of the list.
  EXPECT_EQ(Found(platform::FindProgram("tool", (dir_ / "second").string(), path)), second.string());
}

TEST_F(ProcessTest, FindProgramNeverSearchesTheCurrentFolder) {
  // Both programs can run and can be reached by a relative path from books, so a search of the
  // current folder or of a relative entry would find one and fail the test.
  MakeProgram(dir_ / "books", "tool");
  MakeProgram(dir_ / "books" / "sub", "tool");
  scratch_.Enter("books");
  // By the usual shell rule an empty PATH entry means the current folder. The empty text, the lone
  // colon and the double colon each hold such an entry; the others name a relative folder
  // outright.
  for (const char* path : {"", ":", ".", "./", "sub", "/nonexistent::/nonexistent", "/nonexistent:."}) {
    SCOPED_TRACE(path);
    path_env_.Set(path);
    EXPECT_EQ(Found(platform::FindProgram("tool")), std::nullopt);
  }
  // An unset PATH is a case of its own, as system lookups may then use a default list.
  path_env_.Unset();
  EXPECT_EQ(Found(platform::FindProgram("tool")), std::nullopt);
}

TEST_F(ProcessTest, TempFolderIsPrivateAndRemovedWithWhatItHolds) {
  tmpdir_env_.Set(dir_.string());
  std::string path;
  {
    platform::Result<platform::TempFolder> folder = platform::TempFolder::Create("run.");
    ASSERT_TRUE(folder);
    path = folder->path();
    EXPECT_EQ(fs::path(path).parent_path(), dir_);
    EXPECT_EQ(fs::path(path).filename().string().rfind("run.", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Files and a nested folder make a plain rmdir fail, so the removal has to go through the
    // whole tree.
    WriteAll(fs::path(path) / "$txt$.1", "chunk");
    fs::create_directories(fs::path(path) / "nested");
    WriteAll(fs::path(path) / "nested" / "f", "x");
  }
  EXPECT_FALSE(fs::exists(path));
  // A TMPDIR that names no folder makes Create fail instead of moving to /tmp, while Template
  // still gives the path that would be tried.
  tmpdir_env_.Set((dir_ / "absent").string());
  EXPECT_FALSE(platform::TempFolder::Create("run."));
  EXPECT_EQ(platform::TempFolder::Template("run."), (dir_ / "absent" / "run.XXXXXX").string());
}

// A relative TMPDIR is the folder of that name in the current folder, and
// the temporary folder's path is absolute, so it stays right after a chdir.
TEST_F(ProcessTest, RelativeTmpdirIsTakenFromTheCurrentFolder) {
  fs::create_directories(dir_ / "work" / "tmp");
  scratch_.Enter("work");
  for (const char* relative : {"tmp", "tmp/", "./tmp"}) {
    SCOPED_TRACE(relative);
    tmpdir_env_.Set(relative);
    std::string path;
    {
      platform::Result<platform::TempFolder> folder = platform::TempFolder::Create("run.");
      ASSERT_TRUE(folder);
      path = folder->path();
      EXPECT_TRUE(fs::path(path).is_absolute());
      // The folders are compared as file system objects, so it does not matter how the path spells
      // "./tmp" or "tmp/".
      EXPECT_TRUE(fs::equivalent(fs::path(path).parent_path(), dir_ / "work" / "tmp"));
      scratch_.Enter();  // the owner removes it by its absolute path
    }
    EXPECT_FALSE(fs::exists(path));
    // Back to work, so that the next relative name is found again.
    scratch_.Enter("work");
  }
  // Unset or empty: /tmp.
  for (const bool unset : {true, false}) {
    unset ? tmpdir_env_.Unset() : tmpdir_env_.Set("");
    EXPECT_EQ(platform::TempFolder::Template("run."), "/tmp/run.XXXXXX");
  }
}

TEST_F(ProcessTest, PendingFileReplacesTheTargetOnlyOnCommit) {
  const fs::path target = dir_ / "out.sqz";
  WriteAll(target, "old");
  {
    platform::Result<platform::PendingFile> pending = platform::PendingFile::Create(target.string());
    ASSERT_TRUE(pending);
    // The temporary file lies beside its target because a rename works only within one file
    // system.
    EXPECT_EQ(fs::path(pending->temp_path()).parent_path(), dir_);
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    ASSERT_TRUE(pending->file().WriteAll(bytes));
    EXPECT_EQ(ReadAll(target), "old");
  }  // dropped: the old file stays, the temporary one goes
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A fixed mask makes the mode checked below predictable: 0666 without the bits of 022 is 0644,
  // whatever mask the test was started with.
  const mode_t old_mask = ::umask(022);
  platform::Result<platform::PendingFile> pending = platform::PendingFile::Create(target.string());
  ASSERT_TRUE(pending);
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', '!'};
  ASSERT_TRUE(pending->file().WriteAll(bytes));
  // Writing at offset 0 after the whole text replaces its first byte: "new!" becomes "New!", with
  // the length unchanged.
  ASSERT_TRUE(pending->file().WriteAllAt(std::vector<std::uint8_t>{'N'}, 0));
  ASSERT_TRUE(pending->Commit());
  ::umask(old_mask);
  EXPECT_EQ(ReadAll(target), "New!");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  EXPECT_FALSE(platform::PendingFile::Create((dir_ / "no" / "x").string()));
  EXPECT_FALSE(platform::PendingFile::Create(dir_.string()));  // a folder is no file
  // Nor is a device, a FIFO, or a link to a device: each stays as it is.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_ / "null");
  for (const char* name : {"fifo", "null"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::PendingFile::Create((dir_ / name).string()));
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The three entries are out.sqz, fifo and null: none of the four refused calls left a temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(ProcessTest, PendingFileTakesTheLongestNameATargetCanHave) {
  // A temporary name made by adding to the target's name would pass the limit of 255 bytes, and
  // Create would fail.
  const fs::path target = dir_ / std::string(255, 'n');  // NAME_MAX
  platform::Result<platform::PendingFile> pending = platform::PendingFile::Create(target.string());
  ASSERT_TRUE(pending);
  ASSERT_TRUE(pending->file().WriteAll(std::vector<std::uint8_t>{'x'}));
  ASSERT_TRUE(pending->Commit());
  EXPECT_EQ(ReadAll(target), "x");
}

TEST_F(ProcessTest, FileReportsShortWritesAndUnreadableFiles) {
  // /dev/full can be opened, but each write to it fails with ENOSPC.
  platform::Result<platform::File> full = platform::File::Create("/dev/full");
  ASSERT_TRUE(full);
  const platform::Result<void> written = full->WriteAll(std::vector<std::uint8_t>(10, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().number, ENOSPC);

  const fs::path path = dir_ / "data";
  // The explicit length keeps the zero byte, at which a plain C string would end.
  WriteAll(path, std::string("a\0b", 3));
  platform::Result<platform::File> in = platform::File::OpenForReading(path.string());
  ASSERT_TRUE(in);
  const platform::Result<std::vector<std::uint8_t>> read = in->ReadWhole();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<std::uint8_t>{'a', 0, 'b'}));
  // Opening a folder for reading succeeds on Linux; the error comes with the first read, so it is
  // ReadWhole that has to report it.
  platform::Result<platform::File> folder = platform::File::OpenForReading(dir_.string());
  ASSERT_TRUE(folder);
  const platform::Result<std::vector<std::uint8_t>> read_folder = folder->ReadWhole();
  ASSERT_FALSE(read_folder);
  EXPECT_EQ(read_folder.error().number, EISDIR);
  EXPECT_FALSE(platform::File::OpenForReading((dir_ / "missing").string()));
}

}  // namespace
