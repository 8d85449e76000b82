// Paginor's packers: packers that fail after writing a good file, packed
// files that are not regular files, "/dbg" chunk names that are links, and
// stop signals while packers run in parallel.
#include "fault_table.h"

#include <signal.h>
#include <sys/wait.h>

namespace faults {
namespace {

// A book of six chunks after the window's passes, so that three packers run
// at once with PAGINOR_JOBS=3 and more wait.
void LongBook(Scene& s) {
  s.Write("book.txt", MakeText(200000, 3));
  OldOutput(s);
}

// An FB2 of about ten chunks after the window's passes, so that its first
// packers begin while it is still read.
void LongFb2(Scene& s) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook><body><section>";
  for (int i = 0; i < 6000; ++i) {
    xml += "<p>Абзац " + std::to_string(i) +
           ": мороз и солнце, день чудесный, ещё ты дремлешь, друг прелестный.</p>";
  }
  xml += "</section></body></FictionBook>";
  s.Write("book.fb2", Bytes(xml.begin(), xml.end()));
  OldOutput(s);
}

std::string RealPackerThen(const std::string& what) {
  return "'" + kBin + "/cmdSquozen' \"$@\"; " + what;
}

std::vector<FaultCase> PackerSurroundingCases() {
  const auto out = std::string("out/book.sqz");
  const std::string not_regular = Report("EPackError", "The packer's file $lz$.1 is damaged (not a regular file)");
  return {
      {"packer_writes_a_good_file_and_exits_1", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.StandIn(RealPackerThen("exit 1").c_str()); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_writes_a_good_file_and_dies_of_sigsegv", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.StandIn(RealPackerThen("kill -SEGV $$").c_str()); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_fails_in_the_middle_chunk_with_4_jobs", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         LongBook(s);
         s.StandIn(("[ \"${2##*.}\" = 3 ] && exit 1\n" + RealPackerThen("")).c_str());
       },
       1, Report("EFOpenError", "Cannot open file $lz$.3"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_leaves_a_fifo", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn("mkfifo \"$4\""); }, 1, not_regular, out, false},
      {"packer_leaves_a_link", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         s.StandIn(RealPackerThen("mv \"$4\" \"$4.real\"; ln -s \"$4.real\" \"$4\"").c_str());
       },
       1, not_regular, out, false},
      {"dbg_chunk_names_that_are_links", Program::kFormatter,
       Args({"book.txt", out}, {"/p", "0", "/r", "2", "/l", "25", "/dbg"}),
       [](Scene& s) {
         BookAndOld(s);
         s.Write("victim.txt", {'v', 'i', 'c', 't', 'i', 'm'});
         fs::create_symlink("victim.txt", s.work() / "$txt$.1");
         fs::create_symlink("victim.txt", s.work() / "$lz$.2");
       },
       0, "File saved!\n", out, true, false, RLIM_INFINITY, {}, "3", {}, false, {"$txt$.", "$lz$."},
       [](Scene& s) {
         for (const char* name : {"$txt$.1", "$lz$.2", "$txt$.3", "$lz$.3"}) {
           EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.work() / name))) << name;
         }
       }},
      // Stop signals while three packers run at once, each blocked on a FIFO.
      {"stop_while_packers_run_in_parallel", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(false); }, 1,
       Report("EAbort", "Stopped by signal 2 (Interrupt)"), out, false, false, RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(3);
         ::kill(pid, SIGINT);
       }},
      // The same while a book is read: its packers, even a single one, began
      // on its first chunks.
      {"stop_while_a_book_is_read_and_packed", Program::kFormatter, Args({"book.fb2", out}, {"/r", "2", "/l", "25"}),
       [](Scene& s) { LongFb2(s); s.BlockingStandIns(false); }, 1,
       Report("EAbort", "Stopped by signal 2 (Interrupt)"), out, false, false, RLIM_INFINITY, {}, "1",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(1);
         ::kill(pid, SIGINT);
       }},
      // A second stop signal before the first one's cleanup: the run is held
      // stopped while a SIGTERM and a SIGINT are sent, so that both are there
      // when it goes on. It ends at once, by the second signal, and still
      // leaves nothing behind.
      {"second_stop_signal_ends_the_run_at_once", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(false); }, 128 + SIGINT, "", out, false, false,
       RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(3);
         ::kill(pid, SIGSTOP);
         siginfo_t info{};
         ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT), 0);
         ::kill(pid, SIGTERM);
         ::kill(pid, SIGINT);
         ::kill(pid, SIGCONT);
       }},
      {"ignored_sigint_stays_ignored", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(true); }, 0, "File saved!\n", out, true, false,
       RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(1);
         ::kill(pid, SIGINT);  // dropped at once: ignored
         s.ReleaseFirstPacker();
       },
       true},
  };
}

INSTANTIATE_TEST_SUITE_P(FormatterPackers, FaultTable, testing::ValuesIn(PackerSurroundingCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
