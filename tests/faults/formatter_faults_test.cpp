// Paginor's faults: its input, its output, a disk that fills up, a packer
// that is missing or writes bad files, sizes past the container's offsets,
// line ends and awkward names.
#include "fault_table.h"

#include "packer/lz_decoder.h"

namespace faults {
namespace {

// Builds the first table of runs as plain data: nothing touches the disk here. A case's setup
// lambda gets the Scene later and prepares the work folder; the other fields hold the arguments
// and what the run must then show. Designated initializers have to follow the order in which
// FaultCase declares its fields, and a field left out takes its default, so a new case names just
// what it needs. The lambdas capture nothing and so cannot use the local `out`.
std::vector<FaultCase> FormatterCases() {
  // The path is relative to the scene's work folder. Cases pass the same string as an argument and
  // as .output, so the file the run is told to make and the file that is checked cannot drift
  // apart.
  const auto out = std::string("out/book.sqz");
  // In this list exit code 1 goes with writes_output false, and exit code 0 with true: a failed
  // run must not produce its output. Keep the two fields in step when adding a case. The elements
  // of a braced list are copied into the vector, so the lambdas and strings must stay copyable.
  return {
      // The input.
      {.name = "missing_input",
       .program = Program::kFormatter,
       .args = Args({"missing.txt", out}, kFormat),
       .setup = OldOutput,
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file missing.txt"),
       .output = out,
       .writes_output = false},
      {.name = "input_is_a_folder",
       .program = Program::kFormatter,
       .args = Args({"shelf", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); fs::create_directory(s.work() / "shelf"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file shelf"),
       .output = out,
       .writes_output = false},
      {.name = "input_is_a_fifo",
       .program = Program::kFormatter,
       .args = Args({"pipe", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file pipe"),
       .output = out,
       .writes_output = false},
      {.name = "input_unreadable",
       .program = Program::kFormatter,
       .args = Args({"locked.txt", out}, kFormat),
       .setup = [](Scene& s) {
         // The order of these steps matters: once the mode bits are gone, an ordinary user can no
         // longer open locked.txt to write its text, so the permissions come last.
         OldOutput(s);
         s.Write("locked.txt", MakeText(100));
         // The name can still be found, but opening the file fails, which is a different path from
         // a missing input although the report has the same form. Root ignores mode bits and would
         // read the file anyway, hence needs_permissions on this case.
         fs::permissions(s.work() / "locked.txt", fs::perms::none);
       },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file locked.txt"),
       .output = out,
       .writes_output = false,
       .needs_permissions = true},
      // The output.
      {.name = "output_folder_missing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "nowhere/book.sqz"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file nowhere/book.sqz"),
       .output = "nowhere/book.sqz",
       .writes_output = false},
      {.name = "output_folder_unwritable",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         // Files must be put in place while the folder can still be written; after the next
         // statement an ordinary user can create nothing in out.
         BookAndOld(s);
         // Read and execute without write lets the run list the folder and look names up in it,
         // but not create, rename or remove an entry. A file already there could still be
         // rewritten in place, so the expected EFCreateError rests on the run needing a new entry
         // in the folder. As above, root would pass this check.
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz"),
       .output = out,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "output_names_a_folder",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out"}, kFormat),
       .setup = BookAndOld,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out"),
       .output = "out",
       .writes_output = false},
      // A disk that fills up: while the container grows (noise packs to about
      // its own size, so the second chunk's append passes 100000 bytes), and
      // while a chunk file is written.
      {.name = "disk_full_while_appending",
       .program = Program::kFormatter,
       .args = Args({"noise.bin", out}, {}),
       .setup = [](Scene& s) { OldOutput(s); s.Write("noise.bin", Noise(3 * 45000)); },
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 100000},
      {.name = "disk_full_while_writing_a_chunk",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = BookAndOld,
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 20000},
      // The packer.
      {.name = "packer_missing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn(nullptr); },
       .exit_code = 1,
       .tail = "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_not_executable",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("exit 0", false); },
       .exit_code = 1,
       .tail = "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_crashes",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("kill -SEGV $$"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_nothing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("exit 0"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_a_truncated_file",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         Bytes cut = PackText(MakeText(100));
         // The cut starts from a well-formed packed file, so the length is the one thing wrong
         // with it. Ten bytes is less than the 22 of the header, and both figures stand in the
         // expected message: change the 10 here and "10 present" must change too. A cut at 22 or
         // more would get past the header check and give another error.
         cut.resize(10);
         // The scripted packer delivers these bytes as its result, so the run sees a packer that
         // seems to succeed and has to notice the damage from the file alone.
         s.StandInWriting(cut);
       },
       .exit_code = 1,
       .tail = Report("EPackError",
              "The packer's file $lz$.1 is damaged (packed file truncated: header needs 22 bytes, "
              "10 present)"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_a_damaged_file",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         Bytes bad = PackText(MakeText(3000));
         // XOR with 0x10 flips one bit, so the byte changes whatever it held; 0x41 would become
         // 0x51. Index 40 lies past the 22-byte header, which stays intact, so the damage must be
         // found in what follows it. The index is not range-checked: the packed text has to be
         // longer than 40 bytes, which a much shorter text might not give.
         bad[40] ^= 0x10;
         s.StandInWriting(bad);
       },
       .exit_code = 1,
       .tail = "",
       .output = out,
       .writes_output = false,
       .tail_of = [](Scene& s) {
         // Which error the flipped bit causes depends on the packed bytes, so the expected report
         // is worked out rather than written down, and .tail stays empty. The decoder is run on
         // the same prepared bytes that the scripted packer hands over. This can be called only
         // after the setup, since prepared.lz does not exist before it.
         const packer::DecodeResult r = packer::DecodePacked(ReadBytes(s.bin() / "prepared.lz"));
         // Quoting r.error keeps this case right when the decoder's wording changes, unlike the
         // truncated case, whose message is spelled out in full. It needs the damaged file to fail
         // decoding: if the text or the flipped byte is changed, check that there is still an
         // error to quote.
         return Report("EPackError", "The packer's file $lz$.1 is damaged (" + r.error + ")");
       }},
      {.name = "packer_packs_other_text",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandInWriting(PackText(MakeText(300, 9))); },
       .exit_code = 1,
       .tail = Report("EPackError", "The packer's file $lz$.1 does not hold chunk 1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_hangs_and_the_run_is_stopped",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         // The marker's path has to be set before the script is built, because the script quotes
         // it. The file itself must not exist yet: its appearance is the sign that the packer has
         // started and that the run can be stopped while waiting for it.
         s.stop_marker = s.bin() / "started";
         // The touch comes first, as nothing after the sleep would run in time. With exec the
         // shell becomes the sleep instead of starting it as a child, so a signal to the packer's
         // process ends the sleep itself and leaves no orphan for ten minutes. The single quotes
         // keep a path with spaces in one piece.
         const std::string body = "touch '" + s.stop_marker.string() + "'; exec sleep 600";
         // StandIn takes a C string, with nullptr used in the packer_missing case, so the script
         // is kept in a named string that outlives the call.
         s.StandIn(body.c_str());
       },
       .exit_code = 1,
       .tail = Report("EAbort", "Stopped by signal 15 (Terminated)"),
       .output = out,
       .writes_output = false},
      // A stop signal while the input is still being read (256 MB, read a
      // few MB at a time), sent once the run has opened it: the report and
      // the exit of a stop at any later point, and nothing written.
      {.name = "stop_while_the_input_is_read",
       .program = Program::kFormatter,
       .args = Args({"big.txt", out}, {}),
       .setup = [](Scene& s) {
         OldOutput(s);
         // resize_file works on an existing file only, so an empty one is made first.
         Write(s, "big.txt", "");
         // 256 << 20 is 268435456 bytes. Growing the file this way takes no time and next to no
         // disk space, yet the run still has to read through all of it, which leaves a wide window
         // for the signal.
         fs::resize_file(s.work() / "big.txt", std::uintmax_t{256} << 20);  // sparse: zeros
         // The watch is set after the file has been made and sized, so that the opening waited for
         // is the run's and not the setup's own. It must also be in place before the run starts,
         // or a quick run could open the file unseen.
         s.WatchOpening("big.txt");
       },
       .exit_code = 1,
       .tail = Report("EAbort", "Stopped by signal 2 (Interrupt)"),
       .output = out,
       .writes_output = false,
       .while_running = [](Scene& s, pid_t pid) {
         // Without this wait the signal could arrive before the run has set up its handling of
         // SIGINT; the default action would then kill it, with no report and no exit code 1.
         s.AwaitOpening();
         ::kill(pid, SIGINT);
       }},
      // A 300 MB input, of which joining leaves a few words: the whole run,
      // quickly.
      {.name = "input_of_300_mb",
       .program = Program::kFormatter,
       .args = Args({"huge.txt", out}, kFormat),
       .setup = [](Scene& s) {
         OldOutput(s);
         // Binary mode writes the closing CR LF just as given. The stream is local, so its
         // destructor flushes and closes the file when the setup returns, before the run can read
         // it.
         std::ofstream f(s.work() / "huge.txt", std::ios::binary);
         f << "First words";
         // One block of 1048576 spaces is reused, so the test itself never holds the 300 MB in
         // memory.
         const std::string spaces(1 << 20, ' ');
         // This writes 300 * 1048576 = 314572800 spaces. With the 11 bytes before and the 12
         // after, the file has 314572823 bytes. No line end comes before the very last bytes, so
         // the run meets one enormous line whose two groups of words are separated by a single
         // gap; code that takes time or memory for each space of it more than once shows up here.
         for (int i = 0; i < 300; ++i) f << spaces;
         f << "last words\r\n";
       },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // Names.
      {.name = "name_with_spaces",
       .program = Program::kFormatter,
       .args = Args({"my book.txt", "out/my book.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("my book.txt", MakeText(50000)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/my book.sqz",
       .writes_output = true},
      {.name = "name_with_quotes",
       .program = Program::kFormatter,
       .args = Args({"it's \"odd\".txt", "out/it's \"odd\".sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("it's \"odd\".txt", MakeText(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/it's \"odd\".sqz",
       .writes_output = true},
      {.name = "name_with_leading_dash",
       .program = Program::kFormatter,
       .args = Args({"-book.txt", "-book.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("-book.txt", MakeText(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "-book.sqz",
       .writes_output = true},
      {.name = "name_in_cyrillic",
       .program = Program::kFormatter,
       .args = Args({"Война и мир.txt", "out/Война и мир.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("Война и мир.txt", MakeText(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/Война и мир.sqz",
       .writes_output = true},
      {.name = "name_of_250_bytes",
       .program = Program::kFormatter,
       .args = Args({std::string(246, 'a') + ".txt", "out/" + std::string(246, 'b') + ".sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write(std::string(246, 'a') + ".txt", MakeText(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/" + std::string(246, 'b') + ".sqz",
       .writes_output = true},
  };
}

// Hostile outputs, names, limits, line ends and sizes.
std::vector<FaultCase> HostileFormatterCases() {
  // The same relative path as in FormatterCases. The link cases below have to spell it out again,
  // because their lambdas capture nothing.
  const auto out = std::string("out/book.sqz");
  // Shared by the two cases at width 2147483647, with and without /p, which must give the same
  // figure. 4294967294 is 2 * 2147483647: "hello world" and its line end are counted as two lines
  // of full width, although only one would be shown. The figure is an upper bound, taken before
  // any line is made, and does not fit a signed 32-bit integer, so it has to be computed in a
  // wider type.
  const auto text_too_big = Report(
      "ERangeError",
      "The formatted text would take up to 4294967294 bytes, more than the 2147483647 a "
      "container can hold");
  // The cases with .verify also check the text itself, where lines are padded to the width and
  // follow each other without line ends. With "/l 10", "hello" and "world" each take 10 places, so
  // 20 characters are expected; a third padded line after the last CR LF would make 30. When
  // writing such a string, its length must be a multiple of the width, as in the 18 characters for
  // three lines of 6.
  return {
      // What is no regular file is never replaced: a device, a link to one,
      // a FIFO, a socket.
      {.name = "output_is_a_device",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/null"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeDevice(s.work() / "out/null"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/null"),
       .output = "out/null",
       .writes_output = false},
      {.name = "output_links_to_dev_null",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/null"}, kFormat),
       .setup = [](Scene& s) { Book(s); LinkToDevNull(s.work() / "out/null"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/null"),
       .output = "out/null",
       .writes_output = false},
      {.name = "output_is_a_fifo",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/pipe"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeFifo(s.work() / "out/pipe"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/pipe"),
       .output = "out/pipe",
       .writes_output = false},
      {.name = "output_is_a_socket",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/sock"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeSocket(s.work() / "out/sock"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/sock"),
       .output = "out/sock",
       .writes_output = false},
      // The output is the input, by its own name, by another, through a hard
      // or a symbolic link: refused before anything is read or written.
      {.name = "output_is_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "book.txt"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file book.txt: it is the input file"),
       .output = "book.txt",
       .writes_output = false},
      {.name = "output_is_the_input_by_another_name",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/../book.txt"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/../book.txt: it is the input file"),
       .output = "book.txt",
       .writes_output = false},
      {.name = "output_is_a_hard_link_to_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup =
           [](Scene& s) {
             Book(s);
             // Both names now lead to the same inode, so comparing paths, even resolved ones,
             // would not reveal that the output is the input. The target must exist and the link's
             // name must be free, or this call throws; that is why Book runs first.
             fs::create_hard_link(s.work() / "book.txt", s.work() / "out/book.sqz");
           },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"),
       .output = out,
       .writes_output = false},
      {.name = "output_is_a_symbolic_link_to_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup =
           [](Scene& s) {
             Book(s);
             // A relative link is resolved from the folder that holds it, here out, so
             // "../book.txt" reaches the input in the work folder. Plain "book.txt" would point to
             // out/book.txt and dangle, and the case would no longer test an output that is the
             // input.
             fs::create_symlink("../book.txt", s.work() / "out/book.sqz");
           },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"),
       .output = out,
       .writes_output = false},
      // "ulimit -f 100" in a shell: the limit's signal does not kill the run.
      {.name = "file_size_limit_of_100_blocks",
       .program = Program::kFormatter,
       .args = Args({"big.txt", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); s.Write("big.txt", MakeText(600000)); },
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 100 * 1024},
      {.name = "output_name_of_4090_bytes",
       .program = Program::kFormatter,
       .args = Args({"book.txt", LongName("book.sqz", 4090)}, kFormat),
       .setup = BookAndOld,
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // Line ends: the last line shows none, and LF and lone CR end lines as
      // CR LF does.
      {.name = "last_line_shows_no_line_end",
       .program = Program::kFormatter,
       .args = Args({"two.txt", out}, {"/l", "10"}),
       .setup = [](Scene& s) { Write(s, "two.txt", "hello\r\nworld\r\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("hello     world     ")},
      {.name = "lf_line_ends_keep_their_lines",
       .program = Program::kFormatter,
       .args = Args({"lf.txt", out}, {"/p", "2", "/l", "12"}),
       .setup = [](Scene& s) { Write(s, "lf.txt", "Rain fell\nall night.\n  It stopped.\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("Rain    fell" "all night.  " "It stopped. ")},
      {.name = "lf_line_ends_without_joining",
       .program = Program::kFormatter,
       .args = Args({"lf.txt", out}, {"/l", "6"}),
       .setup = [](Scene& s) { Write(s, "lf.txt", "one\ntwo\rthree\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("one   two   three ")},
      // A text in 866 set with /t and no /r: its letters н (AD) and а (A0)
      // are no soft hyphens and no-break spaces of 1251, and all reach the
      // lines.
      {.name = "cp866_text_with_t_keeps_every_letter",
       .program = Program::kFormatter,
       .args = Args({"866.txt", out}, {"/l", "12", "/t"}),
       .setup =
           [](Scene& s) {
             // The bytes are given as escapes because this source is in UTF-8. A \x escape
             // swallows all hex digits after it, so a digit or a letter from a to f must not
             // directly follow one. The expected text is three lines of 12: "Она", 3 spaces and
             // "сказа-" make the first, so a dropped н or а would shift the breaks and the padding
             // as well as lose the letter.
             Write(s, "866.txt",
                   "\x8E\xAD\xA0 \xE1\xAA\xA0\xA7\xA0\xAB\xA0: \xAE\xAD \xAD\xA0\xAC \xAD\xA5 "
                   "\xAD\xE3\xA6\xA5\xAD.\r\n");  // "Она сказала: он нам не нужен."
           },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("Она   сказа-" "ла:  он  нам" "не нужен.   ")},
      // Sizes: a run whose lines or container could pass the 2147483647
      // bytes of the container's offsets is refused before they are made,
      // with the figure; a wide run within them is not.
      {.name = "line_width_of_2147483647",
       .program = Program::kFormatter,
       .args = Args({"h13.txt", out}, {"/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); },
       .exit_code = 1,
       .tail = text_too_big,
       .output = out,
       .writes_output = false},
      {.name = "line_width_of_2147483647_joined",
       .program = Program::kFormatter,
       .args = Args({"h13.txt", out}, {"/p", "0", "/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); },
       .exit_code = 1,
       .tail = text_too_big,
       .output = out,
       .writes_output = false},
      {.name = "one_line_of_2147483647_bytes",
       .program = Program::kFormatter,
       .args = Args({"n13.txt", out}, {"/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "n13.txt", "Hello, world!"); },
       .exit_code = 1,
       .tail = Report("ERangeError",
                      "The container would take up to 2417207600 bytes, more than the 2147483647 "
                      "it can hold"),
       .output = out,
       .writes_output = false},
      {.name = "short_lines_at_width_25000",
       .program = Program::kFormatter,
       .args = Args({"short.txt", out}, {"/l", "25000"}),
       .setup =
           [](Scene& s) {
             OldOutput(s);
             std::string text;
             // This gives 100000 lines in 300000 bytes. The expected 2500325000 is 100013 * 25000,
             // which agrees with one line for each line end, 300000 / 25000 = 12 for lines that
             // might be split, and one more. Changing the count, the text or the width changes the
             // figure in the report.
             for (int i = 0; i < 100000; ++i) text += "a\r\n";
             Write(s, "short.txt", text);
           },
       .exit_code = 1,
       .tail = Report("ERangeError",
                      "The formatted text would take up to 2500325000 bytes, more than the "
                      "2147483647 a container can hold"),
       .output = out,
       .writes_output = false},
      {.name = "short_lines_at_width_25000_that_fit",
       .program = Program::kFormatter,
       .args = Args({"short.txt", out}, {"/l", "25000"}),
       .setup =
           [](Scene& s) {
             std::string text;
             // The counterpart that must pass: counted as in the case before, 1200 bytes with 400
             // line ends give 401 lines, or 10025000 bytes, far below the limit. It guards against
             // refusing a run merely because its lines are wide.
             for (int i = 0; i < 400; ++i) text += "ab\n";
             Write(s, "short.txt", text);
           },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // A file whose size reads 0 but that holds bytes: read to its end.
      {.name = "input_whose_size_reads_0",
       .program = Program::kFormatter,
       .args = Args({"/proc/version", out}, {}),
       .setup = [](Scene& s) { OldOutput(s); SkipWithoutProc(s); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify =
           [](Scene& s) {
             // The expected text is read from the same file after the run, since it differs
             // between machines but stays the same while the system is up.
             const Bytes expected = ReadBytes("/proc/version");
             // Without this check, an input read as empty by both the test and the run could pass
             // as a match.
             EXPECT_FALSE(expected.empty());
             // HoldsText returns a checker, which is called here at once instead of being stored
             // in .verify, because its text is known only now. Building the string from the
             // iterators keeps the exact byte count, even if there were a zero byte.
             HoldsText(std::string(expected.begin(), expected.end()))(s);
           }},
  };
}

// Joins both tables, so that one instantiation runs them and a case added to either is picked up
// without further changes.
std::vector<FaultCase> AllFormatterCases() {
  std::vector<FaultCase> all = FormatterCases();
  // The temporary vector lives until the loop ends, and the non-const reference lets its cases be
  // moved out rather than copied.
  for (FaultCase& c : HostileFormatterCases()) all.push_back(std::move(c));
  return all;
}

// The lambda turns a case's name into the test's name, so a single case can be picked with a
// filter. GoogleTest accepts only letters, digits and underscores there and refuses duplicates, so
// names must be unique across both tables. The prefix Formatter has to differ from that of other
// instantiations of FaultTable, such as FormatterPackers.
INSTANTIATE_TEST_SUITE_P(Formatter, FaultTable, testing::ValuesIn(AllFormatterCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
