// cmdSquozen's faults: its source and destination missing, odd or hostile,
// a disk that fills up, a destination that is the source, awkward names.
#include "fault_table.h"

namespace faults {
namespace {

// Shared by the four rows whose source cannot be loaded: missing, a folder, a FIFO and a file
// without permissions. It ends in a line end, while kSaveFailed does not.
const std::string kPackerFailedLoad = "ERROR: Failed to load file\n";

// The widths stay at 8 and 13 because the 7 bytes in the expected messages hold for that pair.
// Each name is an element of its own, so spaces, quotes or a leading dash need no escaping here.
std::vector<std::string> PackArgs(const std::string& src, const std::string& dst) {
  return {"-s", src, "-d", dst, "-c", "8", "-o", "13"};
}

// Puts an older file at the destination beside the source, so that a failing run has something to
// damage. A setup that builds on these files calls this first and then adds its own oddity.
void Example(Scene& s) {
  s.Write("ten.txt", {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b'});
  // Four bytes that do not start with "LZ" and are shorter than the 22-byte header, so the old
  // content cannot pass for a packed file.
  s.Write("out/ten.lz", {'k', 'e', 'e', 'p'});
}

// "abcdabcdab" at 8 and 13 bits: 7 completed bytes.
const std::string kSaveFailed = "Compressed size[7 bytes]\nFailed to save file";

// Rows leave out needs_permissions and file_size_limit unless they depend on them. In
// packer_disk_full the limit of 25 bytes lies between the 22-byte header and the header plus 7
// completed bytes, 29 in all, so the file cannot be written whole. The row with Cyrillic names
// checks just the last message, because its size line would depend on the generated text.
std::vector<FaultCase> PackerCases() {
  const std::string dst = "out/ten.lz";
  return {
      {.name = "packer_missing_source",
       .program = Program::kPacker,
       .args = PackArgs("missing.txt", dst),
       .setup = Example,
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_is_a_folder",
       .program = Program::kPacker,
       .args = PackArgs("shelf", dst),
       .setup = [](Scene& s) { Example(s); fs::create_directory(s.work() / "shelf"); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_is_a_fifo",
       .program = Program::kPacker,
       .args = PackArgs("pipe", dst),
       .setup = [](Scene& s) { Example(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_unreadable",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = [](Scene& s) { Example(s); fs::permissions(s.work() / "ten.txt", fs::perms::none); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "packer_destination_folder_missing",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", "nowhere/ten.lz"),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = "nowhere/ten.lz",
       .writes_output = false},
      {.name = "packer_destination_folder_unwritable",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = [](Scene& s) {
         // Must come before the permissions change: once the folder is read-only, out/ten.lz could
         // not be created in it.
         Example(s);
         // Read and execute stay, so the old file can still be reached and keeps its own
         // permissions; what fails is adding, renaming or removing an entry in the folder.
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = dst,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "packer_destination_is_a_folder",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", "out"),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = "out",
       .writes_output = false},
      {.name = "packer_disk_full",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = dst,
       .writes_output = false,
       .file_size_limit = 25},
      {.name = "packer_replaces_its_destination",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = Example,
       .exit_code = 0,
       .tail = "Compressed size[7 bytes]\nFile saved!\n",
       .output = dst,
       .writes_output = true},
      {.name = "packer_names_with_spaces_and_cyrillic",
       .program = Program::kPacker,
       .args = PackArgs("-книга 1.txt", "out/\"книга\" 1.lz"),
       .setup = [](Scene& s) { s.Write("-книга 1.txt", MakeText(2000)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/\"книга\" 1.lz",
       .writes_output = true},
  };
}

// Expected for four spellings of one file: the same name, a path through "..", a hard link and a
// symbolic link. Comparing the two arguments as text would catch the first alone.
const std::string kSameFile = "ERROR: Failed to save file: the destination is the source file\n";

// The destinations here exist but are special files, or lead back to the source. Two rows must
// succeed: the 4090-byte name, whose result is looked for at out/ten.lz, and /proc/version, whose
// reported size is 0 although it has content. The latter's text differs between machines, so its
// row names no packed size.
std::vector<FaultCase> HostilePackerCases() {
  const std::string dst = "out/ten.lz";
  // Takes the fields by position to keep the rows short. It does not set file_size_limit or
  // needs_permissions; a row that needs one must set it on the returned value, as limit does
  // below.
  const auto row = [](const char* name, std::vector<std::string> args,
                      std::function<void(Scene&)> setup, int exit_code, std::string tail,
                      std::string output, bool writes_output) {
    return FaultCase{.name = name,
                     .program = Program::kPacker,
                     .args = std::move(args),
                     .setup = std::move(setup),
                     .exit_code = exit_code,
                     .tail = std::move(tail),
                     .output = std::move(output),
                     .writes_output = writes_output};
  };
  // Kept in a variable rather than returned at once, because one more row is added after its limit
  // is set.
  std::vector<FaultCase> cases = {
      row("packer_destination_is_a_device", PackArgs("ten.txt", "out/null"),
          [](Scene& s) { Example(s); MakeDevice(s.work() / "out/null"); }, 255, kSaveFailed,
          "out/null", false),
      row("packer_destination_links_to_dev_null", PackArgs("ten.txt", "out/null"),
          [](Scene& s) { Example(s); LinkToDevNull(s.work() / "out/null"); }, 255, kSaveFailed,
          "out/null", false),
      row("packer_destination_is_a_fifo", PackArgs("ten.txt", "out/pipe"),
          [](Scene& s) { Example(s); MakeFifo(s.work() / "out/pipe"); }, 255, kSaveFailed,
          "out/pipe", false),
      row("packer_destination_is_a_socket", PackArgs("ten.txt", "out/sock"),
          [](Scene& s) { Example(s); MakeSocket(s.work() / "out/sock"); }, 255, kSaveFailed,
          "out/sock", false),
      row("packer_destination_is_the_source", PackArgs("ten.txt", "ten.txt"), Example, 255,
          kSameFile, "ten.txt", false),
      row("packer_destination_is_the_source_by_another_name",
          PackArgs("ten.txt", "./out/../ten.txt"), Example, 255, kSameFile, "ten.txt", false),
      row("packer_destination_is_a_hard_link_to_the_source", PackArgs("ten.txt", "out/hard.lz"),
          [](Scene& s) {
            Example(s);
            // A hard link has a path of its own that resolves to nothing else, so only the file's
            // identity, not its resolved name, shows that it is the source.
            fs::create_hard_link(s.work() / "ten.txt", s.work() / "out/hard.lz");
          },
          255, kSameFile, "out/hard.lz", false),
      row("packer_destination_is_a_symbolic_link_to_the_source",
          PackArgs("ten.txt", "out/soft.lz"),
          [](Scene& s) {
            Example(s);
            // A relative target is resolved from the folder holding the link, here out, so it
            // needs "../" to reach ten.txt.
            fs::create_symlink("../ten.txt", s.work() / "out/soft.lz");
          },
          255, kSameFile, "out/soft.lz", false),
      row("packer_destination_name_of_4090_bytes", PackArgs("ten.txt", LongName("ten.lz", 4090)),
          Example, 0, "Compressed size[7 bytes]\nFile saved!\n", dst, true),
      row("packer_source_whose_size_reads_0", PackArgs("/proc/version", dst),
          [](Scene& s) { Example(s); SkipWithoutProc(s); }, 0, "File saved!\n", dst, true),
  };
  // Noise hardly packs, so 150000 bytes of it should still exceed the limit, and the write breaks
  // off far into the file instead of near its start.
  FaultCase limit = row("packer_file_size_limit_of_100_blocks", PackArgs("noise.bin", dst),
                        [](Scene& s) { Example(s); s.Write("noise.bin", Noise(150000)); }, 255,
                        "Failed to save file", dst, false);
  // The limit is in bytes: 100 blocks of 1024 make 102400.
  limit.file_size_limit = 100 * 1024;
  cases.push_back(std::move(limit));
  return cases;
}

std::vector<FaultCase> AllPackerCases() {
  std::vector<FaultCase> all = PackerCases();
  // The temporary vector lives until the loop ends, so its rows can be moved from.
  for (FaultCase& c : HostilePackerCases()) all.push_back(std::move(c));
  return all;
}

// The row names become test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Packer, FaultTable, testing::ValuesIn(AllPackerCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
