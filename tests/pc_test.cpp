// The emulated PC: memory and BIOS, keyboard, mouse driver, DOS services and
// the run-time, on the headless backend.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/dos_drives.h"
#include "pc/host_names.h"
#include "pc/text_file.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/mouse.h"
#include "pc/runtime.h"
#include "tests/temp_dir.h"
#include "tests/unprivileged.h"

namespace {

using namespace pc;

TEST(Video, ModeAndAdapterFollowTheDisplay) {
  struct Case {
    bool monochrome;
    std::uint8_t mode;
    std::uint16_t segment;
    bool probes_answer;
  };
  for (Case c : {Case{false, 3, kColorSegment, true}, Case{true, 7, kMonoSegment, false}}) {
    HeadlessBackend backend({c.monochrome, true});
    ResetMachine(backend);
    Regs r;
    r.ax = 0x0F00;
    Int10(r);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoMode), c.mode);
    EXPECT_EQ((PeekWord(kBiosDataSegment, kBiosEquipment) >> 4) & 3, c.monochrome ? 3 : 2);
    PokeWord(c.segment, 2, 0x1F41);  // 'A' at row 1, column 2
    EXPECT_EQ(DisplayedCells()[2], 'A');
    EXPECT_EQ(DisplayedCells()[3], 0x1F);
    Regs vga;
    vga.ax = 0x1C00;
    vga.cx = 7;
    Int10(vga);
    EXPECT_EQ(vga.al() == 0x1C, c.probes_answer);
    Regs ega;
    ega.ax = 0x1200;
    ega.bx = 0xFF10;
    ega.cx = 0xFFFF;
    Int10(ega);
    EXPECT_EQ(ega.cx != 0xFFFF, c.probes_answer);
    EXPECT_EQ(InPort(c.monochrome ? 0x3BA : 0x3DA) & 0x09, 0x09);
  }
}

TEST(Video, OffsetsStayInsideTheirSegment) {
  HeadlessBackend backend;
  ResetMachine(backend);
  PokeWord(0xFFFF, 0xFFFF, 0xABCD);  // the highest address there is
  EXPECT_EQ(PeekByte(0xFFFF, 0xFFFF), 0xCD);
}

TEST(Video, ScrollMovesOnlyTheRectangle) {
  HeadlessBackend backend;
  ResetMachine(backend);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      PokeWord(kColorSegment, static_cast<std::uint16_t>((row * 80 + col) * 2),
               static_cast<std::uint16_t>(0x0700 | ('A' + row)));
  Regs up;
  up.ax = 0x0601;
  up.bx = 0x1F00;
  up.cx = 0x0102;  // row 1, column 2
  up.dx = 0x0305;  // row 3, column 5
  Int10(up);
  auto ch = [](int row, int col) { return PeekByte(kColorSegment, static_cast<std::uint16_t>((row * 80 + col) * 2)); };
  auto at = [](int row, int col) { return PeekByte(kColorSegment, static_cast<std::uint16_t>((row * 80 + col) * 2 + 1)); };
  EXPECT_EQ(ch(1, 2), 'C');
  EXPECT_EQ(ch(2, 5), 'D');
  EXPECT_EQ(ch(3, 3), ' ');
  EXPECT_EQ(at(3, 3), 0x1F);
  EXPECT_EQ(ch(1, 1), 'B');  // outside: untouched
  EXPECT_EQ(ch(4, 3), 'E');
  Regs down = up;
  down.ax = 0x0701;
  Int10(down);
  EXPECT_EQ(ch(1, 2), ' ');
  EXPECT_EQ(ch(2, 2), 'C');
}

TEST(Keyboard, KeysArriveInOrderAndExtendedKeysHaveCharacterZero) {
  HeadlessBackend backend;
  backend.Type("a").Key(key::kDown).Key(key::kEnter);
  ResetMachine(backend);
  EXPECT_FALSE(BiosKeyWaiting());  // nothing arrives before the program waits
  EXPECT_EQ(BiosReadKey(), 'a');
  EXPECT_EQ(BiosReadKey(), 80 << 8);
  EXPECT_EQ(BiosReadKey(), 13);
  EXPECT_THROW(BiosReadKey(), HeadlessInputExhausted);
}

// The buffer holds 15 keys; a key that does not fit is refused, so that the
// backend keeps it until there is room, never lost.
TEST(Keyboard, AFullBufferRefusesTheKeyForLater) {
  HeadlessBackend backend;
  ResetMachine(backend);
  for (std::uint16_t k = 0; k < kKeyBufferSize; ++k) EXPECT_TRUE(DeliverKey(static_cast<std::uint16_t>('a' + k)));
  EXPECT_FALSE(DeliverKey('z'));
  EXPECT_EQ(BiosReadKey(), 'a');
  EXPECT_TRUE(DeliverKey('z'));
}

TEST(Keyboard, BreakClearsTheBufferAndEndsTheRead) {
  HeadlessBackend backend;
  backend.Type("x").Break();
  ResetMachine(backend);
  WaitForInput();
  WaitForInput();
  EXPECT_TRUE(BreakPending());
  EXPECT_FALSE(BiosKeyWaiting());
  EXPECT_EQ(BiosReadKey(), 0);
}

Regs MouseCall(std::uint16_t function, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  Int33(r);
  return r;
}

TEST(Mouse, DriverReportsTheSetPositionPlusTheMovementSince) {
  HeadlessBackend backend;
  backend.Mouse(5, 10).Mouse(7, 13).Wheel(1).Click(7, 13, 1).Mouse(7, 13, 3);
  ResetMachine(backend);
  EXPECT_EQ(MouseCall(0).ax, 0xFFFF);
  WaitForInput();  // pointer at (5, 10)
  MouseCall(4, 40 * 8, 13 * 8);
  WaitForInput();  // two rows down, three columns right
  Regs r = MouseCall(3);
  EXPECT_EQ(r.dx / 8, 15);
  EXPECT_EQ(r.cx / 8, 43);
  EXPECT_EQ(r.bx, 0);
  WaitForInput();  // the wheel: two more rows down
  EXPECT_EQ(MouseCall(3).dx / 8, 17);
  WaitForInput();  // a click is reported once, though the button is up again
  EXPECT_EQ(MouseCall(3).bx, 1);
  EXPECT_EQ(MouseCall(3).bx, 0);
}

// A release report that never comes (the pointer left the window) must not
// keep a button down: each press is reported by one read, holding it on
// reports nothing more, and a key from the keyboard forgets a press not yet
// read.
TEST(Mouse, APressIsReportedOnceAndAKeyForgetsIt) {
  HeadlessBackend backend;
  backend.Mouse(12, 40, 1).Mouse(13, 40, 1).Mouse(13, 40, 3).Mouse(13, 40, 0).Mouse(13, 40, 2).Type("x");
  ResetMachine(backend);
  WaitForInput();
  EXPECT_EQ(MouseCall(3).bx, 1);
  EXPECT_EQ(MouseCall(3).bx, 0);  // still held
  WaitForInput();
  EXPECT_EQ(MouseCall(3).bx, 0);  // dragged, still held
  WaitForInput();
  EXPECT_EQ(MouseCall(3).bx, 3);  // the right one pressed as well: both
  WaitForInput();
  WaitForInput();
  WaitForInput();  // pressed, then a key before any read
  EXPECT_EQ(MouseCall(3).bx, 0);
  EXPECT_EQ(BiosReadKey(), 'x');
}

// Both buttons down give nothing a menu acts on; when one is let go, the
// one still held acts as its click, also when the read comes only after
// the release.
TEST(Mouse, LettingGoOfOneOfBothButtonsClicksTheOther) {
  struct Case {
    std::vector<int> reports;  // buttons held, one report a wait
    std::vector<int> reads;    // what a read after each report says
  } cases[] = {
      {{1, 3, 1, 0}, {1, 3, 1, 0}},  // right let go: left clicks
      {{2, 3, 2, 0}, {2, 3, 2, 0}},  // left let go: right clicks
      {{3, 1}, {3, 1}},              // pressed together, right let go
      {{3, 0}, {3, 0}},              // both let go together: nothing more
  };
  for (const Case& c : cases) {
    HeadlessBackend backend;
    for (int buttons : c.reports) backend.Mouse(12, 40, buttons);
    ResetMachine(backend);
    std::vector<int> reads;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      WaitForInput();
      reads.push_back(MouseCall(3).bx);
    }
    EXPECT_EQ(reads, c.reads);
  }
  // Pressed together and one let go before any read: the other's click.
  HeadlessBackend backend;
  backend.Mouse(12, 40, 3).Mouse(12, 40, 2);
  ResetMachine(backend);
  WaitForInput();
  WaitForInput();
  EXPECT_EQ(MouseCall(3).bx, 2);
}

// Reports of one button at a time (as terminals send them): a press counts
// even for a button whose release was lost, and after a key (which releases
// every button) the release of a button is no press of another.
TEST(Mouse, OneButtonReports) {
  HeadlessBackend backend;
  ResetMachine(backend);
  DeliverMouseButton(12, 40, 1, true);
  EXPECT_EQ(MouseCall(3).bx, 1);
  DeliverMouseButton(12, 40, 1, true);  // its release never came
  EXPECT_EQ(MouseCall(3).bx, 1);
  DeliverMouseButton(12, 40, 2, true);
  DeliverKey('x');
  DeliverMouseButton(12, 40, 2, false);
  DeliverMouseButton(12, 40, 1, false);
  EXPECT_EQ(MouseCall(3).bx, 0);
  EXPECT_EQ(BiosReadKey(), 'x');
}

// A paste that reaches the keyboard with no line field to take it is dropped
// whole with one bell, also what of it still waits for room; typed keys
// around it stay.
TEST(Keyboard, APasteNoFieldTakesIsDroppedWithOneBell) {
  HeadlessBackend backend;
  backend.Key('a').Paste(std::string(40, 'Q')).Key('b');
  ResetMachine(backend);
  std::string read;
  for (int i = 0; i < 2; ++i) read += static_cast<char>(BiosReadKey());
  EXPECT_EQ(read, "ab");
  EXPECT_EQ(backend.Beeps(), 1);
  EXPECT_TRUE(backend.ScriptEmpty());
}

// The pointer's place is unknown until the terminal reports it: the first
// report only sets the reference, so a pointer resting far from the centre
// does not count as a large movement; so again once it may have been missed.
TEST(Mouse, TheFirstReportOnlyTellsWhereThePointerIs) {
  HeadlessBackend::Options options;
  options.pointer_known = false;
  HeadlessBackend backend(options);
  backend.Mouse(21, 70).Mouse(22, 71).Mouse(3, 5).Mouse(3, 6);
  ResetMachine(backend);
  MouseCall(0);
  WaitForInput();
  Regs r = MouseCall(3);
  EXPECT_EQ(r.dx / 8, 12);
  EXPECT_EQ(r.cx / 8, 40);
  WaitForInput();  // one row down, one column right
  r = MouseCall(3);
  EXPECT_EQ(r.dx / 8, 13);
  EXPECT_EQ(r.cx / 8, 41);
  ForgetPointer();
  WaitForInput();
  r = MouseCall(3);
  EXPECT_EQ(r.dx / 8, 13);
  EXPECT_EQ(r.cx / 8, 41);
  WaitForInput();
  EXPECT_EQ(MouseCall(3).cx / 8, 42);
}

TEST(Mouse, PositionIsClampedToTheScreen) {
  HeadlessBackend backend;
  backend.Mouse(12, 40).Mouse(0, 0).Mouse(40, 200);
  ResetMachine(backend);
  WaitForInput();
  MouseCall(4, 0, 0);
  WaitForInput();
  Regs r = MouseCall(3);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  WaitForInput();
  r = MouseCall(3);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 199);
}

TEST(Mouse, NoDriverMeansAZeroVectorAndNoAnswer) {
  HeadlessBackend backend({false, false});
  ResetMachine(backend);
  EXPECT_EQ(PeekWord(0, kMouseVectorOffset), 0);
  EXPECT_EQ(PeekWord(0, kMouseVectorOffset + 2), 0);
  EXPECT_EQ(MouseCall(0).ax, 0);
  HeadlessBackend with_mouse;
  ResetMachine(with_mouse);
  std::uint16_t off = PeekWord(0, kMouseVectorOffset), seg = PeekWord(0, kMouseVectorOffset + 2);
  EXPECT_NE(seg | off, 0);
  EXPECT_NE(PeekByte(seg, off), 0xCF);
}

TEST(Clock, DelayAndBusyWaitAdvanceTheVirtualClock) {
  HeadlessBackend backend;
  ResetMachine(backend);
  Delay(1500);
  EXPECT_EQ(backend.Clock(), 1500u);
  BusyWait(500);  // 20 microseconds an iteration
  EXPECT_EQ(backend.Clock(), 1510u);
}

TEST(Clock, ABreakEndsAPauseAtOnce) {
  HeadlessBackend backend;
  ResetMachine(backend);
  DeliverBreak();
  Delay(3000);
  EXPECT_EQ(backend.Clock(), 0u);
}

// --- DOS ---

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(backend_); }
  void TearDown() override {
    dos::ClearFaults();
    dos::ClearDrives();
  }
  HeadlessBackend backend_;
  TempDir dir_;
};

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder = ".") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(DosTest, FilesAnswerWithDosErrorCodes) {
  dos::Handle h = -1;
  EXPECT_EQ(dos::OpenFile("missing.dat", dos::kReadWrite, h), dos::kFileNotFound);
  EXPECT_EQ(dos::OpenFile("nodir\\missing.dat", dos::kReadWrite, h), dos::kPathNotFound);
  EXPECT_EQ(dos::OpenFile("D:\\DATA\\X.DAT", dos::kReadWrite, h), dos::kPathNotFound);
  std::filesystem::create_directory("sub");
  EXPECT_EQ(dos::OpenFile("sub", dos::kReadOnly, h), dos::kAccessDenied);
  EXPECT_EQ(dos::OpenFile("sub", dos::kReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::CloseFile(7), dos::kInvalidHandle);

  ASSERT_EQ(dos::CreateFile("sub\\a.dat", h), dos::kOk);
  std::size_t n = 0;
  EXPECT_EQ(dos::WriteFile(h, "hello", 5, n), dos::kOk);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(dos::CloseFile(h), dos::kOk);
  ASSERT_EQ(dos::OpenFile("sub/a.dat", dos::kReadOnly, h), dos::kOk);
  char buf[10];
  EXPECT_EQ(dos::ReadFile(h, buf, sizeof buf, n), dos::kOk);
  EXPECT_EQ(n, 5u);  // a short read is no error: the caller sees the count
  EXPECT_EQ(dos::CloseFile(h), dos::kOk);
}

TEST_F(DosTest, TooManyOpenFiles) {
  std::ofstream("f.dat") << "x";
  dos::Handle h = -1;
  int opened = 0;
  while (dos::OpenFile("f.dat", dos::kReadOnly, h) == dos::kOk) ++opened;
  EXPECT_EQ(opened, 20);
  EXPECT_EQ(dos::OpenFile("f.dat", dos::kReadOnly, h), dos::kTooManyOpenFiles);
}

TEST_F(DosTest, ANewFileThatGetsNoHandleIsNotLeftBehind) {
  std::ofstream("f.dat") << "x";
  dos::Handle h = -1;
  while (dos::OpenFile("f.dat", dos::kReadOnly, h) == dos::kOk) {
  }
  EXPECT_EQ(dos::CreateFile("QL3.DAT", h), dos::kTooManyOpenFiles);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"f.dat"}));
}

TEST_F(DosTest, FindFirstFollowsTheAttributeMask) {
  std::filesystem::create_directory("dir");
  std::filesystem::create_directory("empty");
  std::ofstream("dir/file.txt") << "x";
  std::ofstream("dir/.hidden") << "x";
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    std::uint16_t result;
  } cases[] = {
      {"dir\\*.*", 0x20, dos::kOk},
      {"dir/file.txt", 0x20, dos::kOk},
      {"DIR\\FILE.TXT", 0x20, dos::kOk},  // case does not count
      {"dir\\F?LE.*", 0x20, dos::kOk},
      {"dir\\*.doc", 0x20, dos::kNoMoreFiles},
      {"dir\\other.txt", 0x20, dos::kNoMoreFiles},
      {"dir\\.hidden", 0x20, dos::kNoMoreFiles},
      {"dir\\.hidden", 0x22, dos::kOk},
      {"dir", 0x20, dos::kNoMoreFiles},  // a directory is no file
      {"dir", 0x10, dos::kOk},
      {"empty\\*.*", 0x20, dos::kNoMoreFiles},
      {"empty\\*.*", 63, dos::kOk},  // its "." entry
      {"nowhere\\*.*", 63, dos::kPathNotFound},
      {"nowhere\\file.txt", 0x20, dos::kPathNotFound},
      {"dir\\file.txt\\*.*", 63, dos::kPathNotFound},
      {"C:\\*.*", 63, dos::kPathNotFound},
      {"\\*.*", 63, dos::kOk},  // the root of the file system
  };
  for (const Case& c : cases) EXPECT_EQ(dos::FindFirstEntry(c.pattern, c.mask), c.result) << c.pattern;
  dos::FindData found;
  ASSERT_EQ(dos::FindFirstEntry("dir\\*.TXT", 0x20, &found), dos::kOk);
  EXPECT_EQ(found.name, "file.txt");
  EXPECT_EQ(found.size, 1u);
}

// Files copied from DOS media arrive in any case: every service that takes
// a name finds them, the exact name first. Each file holds its own path.
TEST_F(DosTest, NamesResolveWithoutRegardToCaseTheExactNameFirst) {
  for (const char* path : {"ql.doc", "Data/QL3.DAT", "Data/Sub/x.txt", "two/Ab.dat", "two/aB.dat"}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(path).parent_path());
    std::ofstream(path) << path;
  }
  struct Case {
    const char* name;
    std::string opened;  // the file read, or the error
  } cases[] = {
      {"QL.DOC", "ql.doc"},
      {"data\\ql3.dat", "Data/QL3.DAT"},
      {"DATA/SUB/X.TXT", "Data/Sub/x.txt"},
      {"two\\aB.dat", "two/aB.dat"},  // the exact name wins
      {"two\\AB.DAT", "two/Ab.dat"},  // else the first in byte order
      {"two\\ab.dat", "two/Ab.dat"},
      {"data\\none.dat", "error 2"},
      {"none\\ql3.dat", "error 3"},
  };
  for (const Case& c : cases) {
    dos::Handle h = -1;
    std::uint16_t error = dos::OpenFile(c.name, dos::kReadOnly, h);
    std::string got = "error " + std::to_string(error);
    if (error == dos::kOk) {
      char buffer[64];
      std::size_t n = 0;
      dos::ReadFile(h, buffer, sizeof buffer, n);
      dos::CloseFile(h);
      got.assign(buffer, n);
    }
    EXPECT_EQ(got, c.opened) << c.name;
  }

  dos::FindData found;
  ASSERT_EQ(dos::FindFirstEntry("DATA\\*.DAT", 0x20, &found), dos::kOk);
  EXPECT_EQ(found.name, "QL3.DAT");
  EXPECT_EQ(dos::FindFirstEntry("data\\sub\\*.*", 63), dos::kOk);  // the data path check
  EXPECT_EQ(dos::DeleteFile("TWO\\AB.DAT"), dos::kOk);
  EXPECT_FALSE(std::filesystem::exists("two/Ab.dat"));
  EXPECT_TRUE(std::filesystem::exists("two/aB.dat"));
  EXPECT_EQ(dos::RenameFile("TWO\\AB.DAT", "Data\\SUB\\X.TXT"), dos::kOk);  // now two/aB.dat
  EXPECT_EQ(Listing("two"), std::vector<std::string>{});
  EXPECT_EQ(Listing("Data/Sub"), (std::vector<std::string>{"x.txt"}));

  // A create replaces the file the name stands for; a new file gets the
  // name as the program writes it.
  dos::Handle h = -1;
  ASSERT_EQ(dos::CreateFile("Ql.Doc", h), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  ASSERT_EQ(dos::CreateFile("DATA\\New.Dat", h), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Data", "ql.doc", "two"}));
  EXPECT_EQ(std::filesystem::file_size("ql.doc"), 0u);
  EXPECT_EQ(Listing("Data"), (std::vector<std::string>{"New.Dat", "QL3.DAT", "Sub"}));
}

// Whether a named file exists is a look-up, not a listing: in a folder the
// user may enter and write but not read, the file is found, opened and
// replaced, and only a search by wildcards is refused, as access denied.
TEST_F(DosTest, AFolderThatMayNotBeListedStillShowsTheFilesItHolds) {
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms::all);
  std::filesystem::create_directory("locked");
  std::ofstream("locked/QL3.DAT") << "mine";
  for (const char* path : {"locked", "locked/QL3.DAT"}) ASSERT_EQ(chown(path, qltest::kNobody, qltest::kNobody), 0);
  ::chmod("locked", 0300);
  std::string seen = qltest::AsNobody([] {
    std::string result;
    for (auto [pattern, mask] : {std::pair{"locked\\QL3.DAT", 0x20}, {"locked\\none.dat", 0x20}, {"locked\\*.*", 63}})
      result += std::to_string(dos::FindFirstEntry(pattern, static_cast<std::uint8_t>(mask))) + " ";
    dos::Handle h = -1;
    std::size_t n = 0;
    result += std::to_string(dos::CreateFile("locked\\QL3.DAT", h)) + " ";
    dos::WriteFile(h, "new", 3, n);
    result += std::to_string(dos::CloseFile(h));
    return result;
  });
  ::chmod("locked", 0700);
  EXPECT_EQ(seen, "0 18 5 0 0");
  EXPECT_EQ(Listing("locked"), std::vector<std::string>{"QL3.DAT"});
  std::ifstream in("locked/QL3.DAT");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "new");
}

// Only regular files are files. Whatever else stands under a file's name is
// refused with access denied at once, before it could block or be read; the
// search still reports it, so that the open says why.
TEST_F(DosTest, APipeSocketOrDeviceIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo("fifo.dat", 0666), 0);
  ASSERT_EQ(mkfifo("busy.dat", 0666), 0);
  int writer = ::open("busy.dat", O_RDWR | O_NONBLOCK);  // a pipe someone holds open
  ASSERT_GE(writer, 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "sock.dat");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink("/dev/tty", "tty.dat");
  std::filesystem::create_symlink("/dev/null", "null.dat");
  std::filesystem::create_directory("dir.dat");

  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"fifo.dat", "BUSY.DAT", "sock.dat", "tty.dat", "null.dat", "dir.dat"}) {
    SCOPED_TRACE(name);
    dos::Handle h = -1;
    EXPECT_EQ(dos::OpenFile(name, dos::kReadOnly, h), dos::kAccessDenied);
    EXPECT_EQ(dos::OpenFile(name, dos::kReadWrite, h), dos::kAccessDenied);
    EXPECT_EQ(dos::OpenFile(name, dos::kWriteOnly, h), dos::kAccessDenied);
    EXPECT_EQ(dos::CreateFile(name, h), dos::kAccessDenied);
    EXPECT_EQ(dos::RenameFile("none.dat", name), dos::kAccessDenied);
    EXPECT_EQ(dos::FindFirstEntry(name, 0x20), std::string_view(name) == "dir.dat" ? dos::kNoMoreFiles : dos::kOk);
    dos::TextFile text;
    EXPECT_EQ(text.Open(name), dos::kAccessDenied);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(std::filesystem::is_fifo("fifo.dat"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  ::close(writer);
  ::close(sock);
}

// The DOS read-only attribute is the file's mode: no write permission bit,
// no writing, root or not.
TEST_F(DosTest, AFileWithoutWritePermissionIsReadOnlyForEveryone) {
  std::ofstream("ro.dat") << "old";
  ::chmod("ro.dat", 0444);
  dos::Handle h = -1;
  EXPECT_EQ(dos::OpenFile("ro.dat", dos::kReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::OpenFile("RO.DAT", dos::kWriteOnly, h), dos::kAccessDenied);
  EXPECT_EQ(dos::CreateFile("ro.dat", h), dos::kAccessDenied);
  EXPECT_EQ(dos::DeleteFile("ro.dat"), dos::kAccessDenied);
  ASSERT_EQ(dos::OpenFile("ro.dat", dos::kReadOnly, h), dos::kOk);
  EXPECT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(Listing(), std::vector<std::string>{"ro.dat"});
}

TEST_F(DosTest, TextLinesEndAtCrCrLfOrLfAndCtrlZEndsTheFile) {
  std::ofstream("t.txt", std::ios::binary) << "one\r\ntwo\rthree\nfour\r\n\x1Ahidden";
  dos::TextFile file;
  ASSERT_EQ(file.Open("t.txt"), dos::kOk);
  std::vector<std::string> lines;
  std::string line;
  while (!file.AtEnd()) {
    ASSERT_EQ(file.ReadLine(line), dos::kOk);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(file.Close(), dos::kOk);

  std::string long_line(100000, 'x');
  std::ofstream("long.txt", std::ios::binary) << long_line << "\r\nlast";
  ASSERT_EQ(file.Open("long.txt"), dos::kOk);
  ASSERT_EQ(file.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, long_line);
  ASSERT_EQ(file.ReadLine(line), dos::kOk);
  EXPECT_EQ(line, "last");
  EXPECT_TRUE(file.AtEnd());
}

TEST_F(DosTest, ADiskNeedingAttentionIsOfferedToTheUser) {
  dos::Handle h = -1;
  ASSERT_EQ(dos::CreateFile("w.dat", h), dos::kOk);
  std::size_t n = 0;
  // Retry once (the second attempt succeeds), then a failure given up.
  backend_.Type("r");
  dos::InjectFault(dos::FaultOp::kWrite, 1, ENOSPC);
  EXPECT_EQ(dos::WriteFile(h, "abc", 3, n), dos::kOk);
  EXPECT_EQ(n, 3u);
  backend_.Type("g");
  dos::InjectFault(dos::FaultOp::kWrite, 1, EIO);
  EXPECT_EQ(dos::WriteFile(h, "abc", 3, n), dos::kWriteFault);
  EXPECT_TRUE(backend_.ScriptEmpty());
  backend_.Key(key::kEsc);
  dos::InjectFault(dos::FaultOp::kWrite, 1, EROFS);
  EXPECT_EQ(dos::WriteFile(h, "abc", 3, n), dos::kDiskWriteProtected);
  // The prompt leaves the screen as it found it.
  EXPECT_EQ(backend_.Row(10), std::string(80, ' '));
  dos::CloseFile(h);
}

// Ctrl-C at the prompt ends the program as a break does anywhere (exit
// code 255), not as a disk error handed to the program.
TEST(CriticalError, ABreakAtThePromptEndsTheProgram) {
  TempDir dir;
  HeadlessBackend backend;
  backend.Break();
  int code = RunProgram(backend, [] {
    dos::Handle h = -1;
    ASSERT_EQ(dos::CreateFile("w.dat", h), dos::kOk);
    std::size_t n = 0;
    dos::InjectFault(dos::FaultOp::kWrite, 1, ENOSPC);
    dos::WriteFile(h, "abc", 3, n);
    SetExitCode(1);  // not reached
  });
  dos::ClearFaults();
  EXPECT_EQ(code, 255);
}

// A file is replaced by writing a hidden new one beside it; a disk that
// fills up meanwhile is reported under the name the user knows.
TEST_F(DosTest, ADiskNeedingAttentionWhileAFileIsReplacedNamesThatFile) {
  dos::Handle h = -1;
  ASSERT_EQ(dos::CreateFile("QL3.DAT", h), dos::kOk);
  backend_.RecordFrames(true);
  backend_.Type("g");
  dos::InjectFault(dos::FaultOp::kWrite, 1, ENOSPC);
  std::size_t n = 0;
  EXPECT_EQ(dos::WriteFile(h, "abc", 3, n), dos::kDiskFull);
  ASSERT_FALSE(backend_.Frames().empty());
  const std::string& prompt = backend_.Frames().back();
  EXPECT_NE(prompt.find("File: QL3.DAT "), std::string::npos) << prompt;
  EXPECT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(Listing(), std::vector<std::string>{});  // a failed write puts nothing in place
}

TEST_F(DosTest, ACreatedFileReplacesTheOldOneOnlyWhenClosedAndKeepsItsPermissions) {
  std::filesystem::create_directory("real");
  std::ofstream("real/target.dat") << "old";
  ::chmod("real/target.dat", 0640);
  std::filesystem::create_symlink("real/target.dat", "link.dat");
  dos::Handle h = -1;
  ASSERT_EQ(dos::CreateFile("link.dat", h), dos::kOk);
  std::size_t n = 0;
  dos::WriteFile(h, "new", 3, n);
  EXPECT_EQ(ReadText("real/target.dat"), "old");
  EXPECT_EQ(Listing("real").size(), 2u);  // the new file waits beside the old one
  EXPECT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink("link.dat"));
  EXPECT_EQ(ReadText("real/target.dat"), "new");
  EXPECT_EQ(Listing("real"), std::vector<std::string>{"target.dat"});
  struct stat st{};
  ::stat("real/target.dat", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Where a new file cannot take the old one's place, the record goes over
// the old file itself, which keeps its links, owner and mode and ends where
// the record ends.
TEST_F(DosTest, WhereARenameCannotServeTheFileIsWrittenInPlace) {
  struct Case {
    const char* name;
    bool second_link;
    int create_errno;  // what the folder answers to the new file, 0: nothing refused
  } cases[] = {
      {"second hard link", true, 0},
      {"folder refuses a new file", false, EACCES},
      {"new file not permitted", false, EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream("QL3.DAT", std::ios::trunc) << "an old record, longer";
    ::chmod("QL3.DAT", 0604);
    if (c.second_link) std::filesystem::create_hard_link("QL3.DAT", "backup.dat");
    if (c.create_errno != 0) dos::InjectFault(dos::FaultOp::kCreate, 1, c.create_errno);
    dos::Handle h = -1;
    ASSERT_EQ(dos::CreateFile("ql3.dat", h), dos::kOk);
    std::size_t n = 0;
    ASSERT_EQ(dos::WriteFile(h, "new record", 10, n), dos::kOk);
    ASSERT_EQ(dos::CloseFile(h), dos::kOk);
    EXPECT_EQ(ReadText("QL3.DAT"), "new record");
    if (c.second_link) {
      EXPECT_EQ(ReadText("backup.dat"), "new record");
    }
    struct stat st{};
    ::stat("QL3.DAT", &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    std::filesystem::remove("backup.dat");
    EXPECT_EQ(Listing(), std::vector<std::string>{"QL3.DAT"});
  }
}

// A save that was killed leaves its new file behind; the next one removes
// it, but not the new file of a save still under way (it holds a lock).
TEST_F(DosTest, TheNextCreateRemovesWhatAKilledSaveLeftBehind) {
  std::ofstream("QL3.DAT") << "old";
  // Only names of exactly the form a save makes are its leftovers.
  for (const char* name : {".QL3.DAT.save-k1ll3d", ".QL3.DAT.save-4ctive", ".QL3.DAT.keep", ".OTHER.save-abcdef",
                           ".QL3.DAT.save-abc", ".QL3.DAT.save-abcdefg", ".QL3.DAT.save-"})
    std::ofstream(name) << "x";
  int active = ::open(".QL3.DAT.save-4ctive", O_RDONLY);
  ASSERT_EQ(flock(active, LOCK_EX), 0);
  dos::Handle h = -1;
  ASSERT_EQ(dos::CreateFile("QL3.DAT", h), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  ::close(active);
  EXPECT_EQ(Listing(), (std::vector<std::string>{".OTHER.save-abcdef", ".QL3.DAT.keep", ".QL3.DAT.save-",
                                                 ".QL3.DAT.save-4ctive", ".QL3.DAT.save-abc", ".QL3.DAT.save-abcdefg",
                                                 "QL3.DAT"}));
}

// A whole save of QL3.DAT, as a program makes it.
void SaveSettingsFile(const std::string& text) {
  dos::Handle h = -1;
  std::size_t n = 0;
  ASSERT_EQ(dos::CreateFile("QL3.DAT", h), dos::kOk);
  ASSERT_EQ(dos::WriteFile(h, text.data(), text.size(), n), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(ReadText("QL3.DAT"), text);
}

// Another program's save, run while this one's new file is made but not yet
// locked: its clearing up takes that file for a leftover.
void SaveOfAnotherProgram() { SaveSettingsFile("second"); }

TEST_F(DosTest, TwoSavesAtOnceBothSucceedAndTheLaterCloseWins) {
  std::ofstream("QL3.DAT") << "old";
  dos::BeforeNextLock(SaveOfAnotherProgram);
  SaveSettingsFile("first");
  EXPECT_EQ(Listing(), std::vector<std::string>{"QL3.DAT"});
}

TEST_F(DosTest, ANameThatLeadsNowhereIsAMissingFile) {
  std::filesystem::create_symlink("gone.dat", "DANGLING.DAT");
  std::filesystem::create_symlink("LOOP.DAT", "LOOP.DAT");
  dos::Handle h = -1;
  for (const char* name : {"DANGLING.DAT", "dangling.dat", "LOOP.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos::OpenFile(name, dos::kReadOnly, h), dos::kFileNotFound);
    EXPECT_EQ(dos::FindFirstEntry(name, 63), dos::kNoMoreFiles);
  }
  EXPECT_EQ(dos::FindFirstEntry("*.DAT", 63), dos::kNoMoreFiles);
  EXPECT_EQ(dos::DeleteFile("LOOP.DAT\\X"), dos::kPathNotFound);

  // A dangling link gets the file it points to and stays a link; a loop
  // has no place for a file, and its links are left as they are.
  std::size_t n = 0;
  ASSERT_EQ(dos::CreateFile("DANGLING.DAT", h), dos::kOk);
  ASSERT_EQ(dos::WriteFile(h, "new", 3, n), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink("DANGLING.DAT"));
  EXPECT_EQ(ReadText("gone.dat"), "new");
  EXPECT_EQ(dos::CreateFile("LOOP.DAT", h), dos::kPathNotFound);
  EXPECT_TRUE(std::filesystem::is_symlink("LOOP.DAT"));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"DANGLING.DAT", "LOOP.DAT", "gone.dat"}));
}

TEST(Wildcards, DosPatternsMatchNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "QL3.DAT", true},        {"*.*", "README", true},       {"*.*", ".hidden", true},
      {"DATA*", "DATA", true},         {"DATA*", "DATA1.DAT", true},  {"DATA*", "DAT", false},
      {"*", "X", true},                {"D*A", "DA", true},           {"D*A", "DATA.TXT", false},
      {"*.DAT", "QL3.DAT", true},      {"*.DAT", "QL3.DATA", false},  {"*.DAT", "DAT", false},
      {"DATA.*", "DATA", true},        {"DATA.*", "DATA.TXT", true},  {"DATA.*", "DATA1", false},
      {"QL?.DAT", "QL3.DAT", true},    {"QL?.DAT", "QL.DAT", false},  {"QL?.DAT", "QL10.DAT", false},
      {"?", "", false},                {"ql3.dat", "QL3.DAT", true},  {"Ql*.DoC", "ql.doc", true},
      {"A*B", "A*CB", true},           {"A?C", "A*C", true},          {"A*C", "A*B", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Drive letters: folders of a scratch tree stand for C: and D:.
class DriveTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    root_ = std::filesystem::canonical(dir_.Path()).string();
    std::filesystem::create_directories("dos/QL/Data");
    std::filesystem::create_directories("other");
    std::ofstream("dos/QL/Data/Prices.dat") << "prices";
    ASSERT_EQ(dos::MapDriveList("C=dos;;d=" + root_ + "/other"), "");
  }
  std::string root_;
};

TEST_F(DriveTest, ALetterNamesItsFolderAndNothingLeavesIt) {
  struct Case {
    const char* cwd;  // below the scratch folder
    const char* name;
    const char* path;  // below the scratch folder; nullptr: not mapped
  };
  const Case cases[] = {
      {"", "C:\\QL\\DATA", "/dos/QL/DATA"},
      {"", "c:\\ql\\data\\", "/dos/ql/data/"},
      {"", "C:", "/dos"},
      {"", "C:\\", "/dos/"},
      {"", "D:\\X.TXT", "/other/X.TXT"},
      {"", "D:X.TXT", "/other/X.TXT"},  // not the current drive: from its root
      {"", "E:\\X", nullptr},
      {"", "C:\\..\\..\\QL\\.\\DATA", "/dos/QL/DATA"},
      {"", "C:\\QL\\..\\..\\..", "/dos"},
      // No current drive: the host's names, as they are.
      {"", "\\tmp", "@/tmp"},
      {"", "QL3.DAT", "@QL3.DAT"},
      // The current drive is the one that holds the current directory.
      {"dos/QL", "\\QL3.DAT", "/dos/QL3.DAT"},
      {"dos/QL", "DATA\\X", "/dos/QL/DATA/X"},
      {"dos/QL", "C:DATA", "/dos/QL/DATA"},
      {"dos/QL", "..\\..\\..\\X", "/dos/X"},
      {"other", "\\", "/other/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cwd) + " " + c.name);
    std::filesystem::current_path(root_ + "/" + c.cwd);
    std::string path;
    const bool mapped = dos::DriveHostPath(c.name, path);
    ASSERT_EQ(mapped, c.path != nullptr);
    if (!mapped) continue;
    EXPECT_EQ(path, c.path[0] == '@' ? std::string(c.path + 1) : root_ + c.path);
  }
}

TEST_F(DriveTest, FilesOnADriveAnswerLikeAnyOthers) {
  // The deepest folder that holds the current directory is the current drive.
  ASSERT_EQ(dos::MapDrive("Q=dos/QL"), "");
  std::filesystem::current_path("dos/QL/Data");
  EXPECT_EQ(dos::FindFirstEntry("\\DATA\\*.*", 63), dos::kOk);
  EXPECT_EQ(dos::FindFirstEntry("\\QL\\*.*", 63), dos::kPathNotFound);
  std::filesystem::current_path(root_);

  const struct {
    const char* pattern;
    std::uint16_t result;
  } searches[] = {
      {"C:\\QL\\DATA\\*.*", dos::kOk},
      {"c:\\ql\\data\\*.*", dos::kOk},
      {"C:\\QL\\DATA\\PRICES.DAT", dos::kOk},
      {"C:\\..\\QL\\DATA\\*.*", dos::kOk},
      {"C:\\QL\\NONE\\*.*", dos::kPathNotFound},
      {"E:\\X\\*.*", dos::kPathNotFound},
      {"D:\\*.*", dos::kOk},
  };
  for (const auto& c : searches) EXPECT_EQ(dos::FindFirstEntry(c.pattern, 63), c.result) << c.pattern;

  dos::Handle h = -1;
  std::size_t n = 0;
  char buffer[16] = {};
  ASSERT_EQ(dos::OpenFile("c:\\QL\\data\\prices.DAT", dos::kReadOnly, h), dos::kOk);
  ASSERT_EQ(dos::ReadFile(h, buffer, sizeof buffer, n), dos::kOk);
  EXPECT_EQ(std::string(buffer, n), "prices");
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(dos::OpenFile("E:\\PRICES.DAT", dos::kReadOnly, h), dos::kPathNotFound);
  EXPECT_EQ(dos::OpenFile("D:\\PRICES.DAT", dos::kReadOnly, h), dos::kFileNotFound);
  ASSERT_EQ(dos::CreateFile("D:\\New.Dat", h), dos::kOk);
  ASSERT_EQ(dos::CloseFile(h), dos::kOk);
  EXPECT_EQ(Listing("other"), std::vector<std::string>{"New.Dat"});
  EXPECT_EQ(dos::CreateFile("E:\\New.Dat", h), dos::kPathNotFound);
}

TEST_F(DriveTest, AWrongDriveIsSaidInAFewWords) {
  std::ofstream("file.txt") << "x";
  const struct {
    const char* list;
    const char* problem;
  } cases[] = {
      {"C=nowhere", "C=nowhere: No such file or directory"},
      {"C=file.txt", "C=file.txt: Not a directory"},
      {"CD=dos", "CD=dos: not a drive letter"},
      {"1=dos", "1=dos: not a drive letter"},
      {"C", "C: not LETTER=FOLDER"},
      {"C=", "C=: No such file or directory"},
      {"E=dos;F=nowhere", "F=nowhere: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::MapDriveList(c.list), c.problem) << c.list;
  // The entries before a wrong one stay; a later mapping of a letter wins.
  std::string path;
  EXPECT_TRUE(dos::DriveHostPath("E:\\", path));
  EXPECT_EQ(dos::MapDrive("c=other"), "");
  ASSERT_TRUE(dos::DriveHostPath("C:\\", path));
  EXPECT_EQ(path, root_ + "/other/");
}

// --- run-time ---

int order_seen = 0;
ExitProc saved_first = nullptr;
void SecondHandler() { order_seen = order_seen * 10 + 2; }
void FirstHandler() {
  order_seen = order_seen * 10 + 1;
  SetExitProc(saved_first);
}

TEST(Runtime, ExitChainRunsLastJoinedFirst) {
  HeadlessBackend backend;
  order_seen = 0;
  int code = RunProgram(backend, [] {
    SetExitProc(SecondHandler);
    saved_first = GetExitProc();
    SetExitProc(FirstHandler);
    Halt(3);
  });
  EXPECT_EQ(order_seen, 12);
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(backend.IsOpen());
}

TEST(Runtime, AnUnhandledRunErrorIsReportedWithItsLocation) {
  HeadlessBackend backend;
  int code = RunProgram(backend, [] { RunError(2); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(backend.AfterClose().rfind("Runtime error 2 at ", 0), 0u) << backend.AfterClose();
}

TEST(Runtime, ABlockLargerThanTheHeapCanGiveIsRunError203) {
  for (std::size_t size : {std::size_t{64 * 1024 + 1}, SIZE_MAX}) {
    SCOPED_TRACE(size);
    HeadlessBackend backend;
    static std::size_t wanted;
    wanted = size;
    EXPECT_EQ(RunProgram(backend, [] { MarkedAlloc(wanted); }), 203);
  }
}

TEST(Runtime, HeapMarkReleasesEveryLaterBlock) {
  HeadlessBackend backend;
  ResetMachine(backend);
  MarkedAlloc(100);
  HeapMark mark = MarkHeap();
  for (int i = 0; i < 5000; ++i) MarkedAlloc(77);  // several chunks
  ReleaseHeap(mark);
  EXPECT_EQ(MarkHeap().chunk, mark.chunk);
  EXPECT_EQ(MarkHeap().used, mark.used);
}

}  // namespace
