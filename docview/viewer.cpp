#include "docview/viewer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "pc/counted_string.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/runtime.h"
#include "winlib/cells.h"
#include "winlib/console.h"
#include "winlib/windows.h"

namespace docview {

winlib::LineTable DocLines{};
std::uint16_t DocLineCount = 0;
bool DocCut = false;

namespace {

using DocLine = pc::CountedString<kDocLineWidth>;
// Each line takes one block of its own: a length byte and 76 characters.
constexpr std::size_t kDocLineBlock = 77;
static_assert(sizeof(DocLine) == kDocLineBlock && alignof(DocLine) == 1);

const pc::CountedString<79> kDocFileName = "QL.DOC";

constexpr char kTitle[] = "Quorlan Documentation";
constexpr char kHelpLine[] = "Direction Keys to Change Location - Esc or Return to End";
constexpr char kNotFound[] = "Documentation File Not Found ";
constexpr char kCutNotice[] = "Only the First 2000 Lines Are Shown";

constexpr std::uint8_t kCR = 13, kLF = 10, kCtrlZ = 26;
constexpr char kNoGlyph = '?';

// QL.DOC as a stream of screen characters, line by line.
//
// The file is taken to be UTF-8 as long as every character beyond ASCII read
// so far is a well-formed UTF-8 sequence; such characters are shown through
// their code page 437 glyph, or as '?' when there is none. At the first byte
// that cannot be UTF-8 the whole document is the PC character set after all:
// the reader says so once (kRestart), and the caller reads the file again
// from its start. Only the part of the file that is read is judged, so a
// document cut at the table's end is judged on what it shows.
class DocReader {
 public:
  enum Status {
    kMore,     // a full piece, and the line goes on
    kEnded,    // the piece ends the line (a line end, a Ctrl-Z or the end of the file)
    kFailed,   // a read failed while the line was being read
    kRestart,  // the document turned out to be in the PC character set
  };

  ~DocReader() { Close(); }

  std::uint16_t Open(std::string_view name) {
    bytes_.clear();
    pos_ = 0;
    dropped_ = 0;
    eof_ = false;
    return pc::dos::OpenFile(name, pc::dos::kReadOnly, handle_);
  }

  std::uint16_t Close() {
    if (handle_ < 0) return pc::dos::kOk;
    const std::uint16_t error = pc::dos::CloseFile(handle_);
    handle_ = -1;
    return error;
  }

  std::uint16_t Error() const { return error_; }

  // Reads up to `limit` characters of the current line into piece. The line
  // end is taken with the piece it follows, so that a line of exactly
  // `limit` characters is one piece.
  Status ReadPiece(std::string& piece, std::size_t limit) {
    piece.clear();
    for (;;) {
      // Plain ASCII already read in goes over in one step.
      const std::size_t stop = std::min(bytes_.size(), pos_ + (limit - piece.size()));
      const std::size_t end = PlainRunEnd(pos_, stop);
      if (end > pos_) {
        piece.append(bytes_, pos_, end - pos_);
        pos_ = end;
      }
      const int c = Peek(0);
      if (c == kFail) return kFailed;
      if (c == 0xEF && dropped_ + pos_ == 0 && utf8_) {  // a byte order mark is no text
        const int mark = ByteOrderMark();
        if (mark == kFail) return kFailed;
        if (mark == 1) {
          pos_ = 3;
          continue;
        }
      }
      if (c == kEof || c == kCtrlZ) return kEnded;  // the Ctrl-Z stays for AtEnd
      if (c == kCR) {
        ++pos_;
        if (Peek(0) == kLF) ++pos_;
        return kEnded;
      }
      if (c == kLF) {
        ++pos_;
        return kEnded;
      }
      if (piece.size() == limit) return kMore;
      if (c < 0x80 || !utf8_) {
        piece.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      char32_t code_point = 0;
      const int length = DecodeUtf8(code_point);
      if (length == kFail) return kFailed;
      if (length == 0) {  // not UTF-8: the document is read again as PC characters
        utf8_ = false;
        return kRestart;
      }
      const int glyph = pc::UnicodeToCp437(code_point);
      piece.push_back(glyph >= 0 ? static_cast<char>(glyph) : kNoGlyph);
      pos_ += static_cast<std::size_t>(length);
    }
  }

  // Passes over the rest of the current line and its line end.
  bool SkipLine() {
    for (;;) {
      const int c = Peek(0);
      if (c == kFail) return false;
      if (c == kEof || c == kCtrlZ) return true;
      ++pos_;
      if (c == kLF) return true;
      if (c == kCR) {
        if (Peek(0) == kLF) ++pos_;
        return true;
      }
    }
  }

  // Nothing but a Ctrl-Z or the physical end of the file follows. A read
  // that fails here is reported through Error().
  bool AtEnd(bool& failed) {
    const int c = Peek(0);
    failed = c == kFail;
    return c == kEof || c == kCtrlZ;
  }

 private:
  static constexpr int kEof = -1;
  static constexpr int kFail = -2;
  static constexpr std::size_t kChunk = 16384;

  // A byte that stands for itself wherever it is: no line end, no Ctrl-Z,
  // nothing beyond ASCII.
  static bool IsPlain(std::uint8_t c) { return c < 0x80 && c != kCR && c != kLF && c != kCtrlZ; }

  // Where the run of plain bytes from `from` ends, `stop` at the latest.
  // Eight bytes are looked at a time: a document is almost all plain text.
  std::size_t PlainRunEnd(std::size_t from, std::size_t stop) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const auto has_byte = [](std::uint64_t word, std::uint8_t byte) {
      const std::uint64_t x = word ^ (kOnes * byte);
      return ((x - kOnes) & ~x & kHighs) != 0;
    };
    std::size_t end = from;
    while (end + 8 <= stop) {
      std::uint64_t word;
      std::memcpy(&word, bytes_.data() + end, 8);
      if ((word & kHighs) != 0 || has_byte(word, kCR) || has_byte(word, kLF) || has_byte(word, kCtrlZ)) break;
      end += 8;
    }
    while (end < stop && IsPlain(static_cast<std::uint8_t>(bytes_[end]))) ++end;
    return end;
  }

  // The byte `ahead` places past the current one; reads more of the file
  // when needed.
  int Peek(std::size_t ahead) {
    while (pos_ + ahead >= bytes_.size()) {
      if (eof_) return kEof;
      if (!Fill()) return eof_ ? kEof : kFail;
    }
    return static_cast<std::uint8_t>(bytes_[pos_ + ahead]);
  }

  bool Fill() {
    dropped_ += pos_;
    bytes_.erase(0, pos_);
    pos_ = 0;
    char chunk[kChunk];
    std::size_t got = 0;
    error_ = pc::dos::ReadFile(handle_, chunk, sizeof chunk, got);
    if (error_ != pc::dos::kOk) return false;
    if (got == 0) {
      eof_ = true;
      return false;
    }
    bytes_.append(chunk, got);
    return true;
  }

  // 1 when the file starts with the UTF-8 byte order mark, 0 when not.
  int ByteOrderMark() {
    for (int k : {1, 2}) {
      const int c = Peek(static_cast<std::size_t>(k));
      if (c == kFail) return kFail;
      if (c != (k == 1 ? 0xBB : 0xBF)) return 0;
    }
    return 1;
  }

  // The length of the well-formed UTF-8 sequence at the current byte (its
  // code point in code_point), 0 when it is not one, kFail when a read failed.
  int DecodeUtf8(char32_t& code_point) {
    const int lead = Peek(0);
    int length = 0;
    int low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = static_cast<char32_t>(lead & 0x0F);
      if (lead == 0xE0) low = 0xA0;  // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = static_cast<char32_t>(lead & 0x07);
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return 0;
    }
    for (int k = 1; k < length; ++k) {
      const int c = Peek(static_cast<std::size_t>(k));
      if (c == kFail) return kFail;
      if (c == kEof || c < low || c > high) return 0;
      code_point = code_point << 6 | static_cast<char32_t>(c & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    return length;
  }

  pc::dos::Handle handle_ = -1;
  std::string bytes_;
  std::size_t pos_ = 0;      // the next byte in bytes_
  std::size_t dropped_ = 0;  // bytes of the file used and no longer kept
  bool eof_ = false;
  bool utf8_ = true;
  std::uint16_t error_ = pc::dos::kOk;
};

// Reads one line of the document (through `piece`) and stores it in pieces
// of at most 76 characters, as many as it needs. Returns false when the document has to be
// read again from the start.
bool ReadDocLine(DocReader& reader, std::string& piece) {
  const std::uint16_t line_start = DocLineCount;
  for (;;) {
    const DocReader::Status status = reader.ReadPiece(piece, kDocLineWidth);
    if (status == DocReader::kRestart) return false;
    if (status == DocReader::kFailed) {
      // The line that could not be read is left out, pieces and all, and
      // reading goes on with the next one; a second failure in a row ends
      // the program.
      DocLineCount = line_start;
      if (!reader.SkipLine()) pc::RunError(reader.Error());
      return true;
    }
    StoreDocLine(piece);
    if (DocCut || status == DocReader::kEnded) return true;
  }
}

}  // namespace

void StoreDocLine(std::string_view text) {
  if (DocLineCount >= winlib::kMaxListLines) {
    DocCut = true;
    return;
  }
  ++DocLineCount;
  auto* line = new (pc::MarkedAlloc(kDocLineBlock)) DocLine(text);
  DocLines[DocLineCount] = winlib::RefOf(*line);
}

void ReadDocFile(std::string_view name, const pc::HeapMark& mark) {
  DocReader reader;
  std::string piece;  // one line's piece at a time
  piece.reserve(kDocLineWidth);
  if (const std::uint16_t error = reader.Open(name); error != pc::dos::kOk) pc::RunError(error);
  bool done = false;
  while (!done) {
    DocLineCount = 0;
    DocCut = false;
    bool again = false;
    bool failed = false;
    do {
      again = !ReadDocLine(reader, piece);
    } while (!again && !DocCut && !reader.AtEnd(failed) && !failed);
    if (failed) pc::RunError(reader.Error());
    if (again) {
      pc::ReleaseHeap(mark);  // the lines read so far are given back at once
      if (const std::uint16_t error = reader.Close(); error != pc::dos::kOk) pc::RunError(error);
      if (const std::uint16_t error = reader.Open(name); error != pc::dos::kOk) pc::RunError(error);
    } else {
      done = true;
    }
  }
  if (const std::uint16_t error = reader.Close(); error != pc::dos::kOk) pc::RunError(error);
}

void ViewDocumentation() {
  DocLineCount = 0;
  DocCut = false;
  winlib::HideCursor();

  if (winlib::FileExists(kDocFileName)) {
    const pc::HeapMark mark = pc::MarkHeap();
    ReadDocFile(kDocFileName, mark);

    winlib::OpenWindow(1, 1, 25, 80, winlib::MakeAttr(15, 0), winlib::MakeAttr(15, 1), 0, 0, 0, 0);
    winlib::WriteOnFrame(1, winlib::MakeAttr(15, 1), kTitle);
    if (DocCut) winlib::WriteOnFrame(3, winlib::MakeAttr(15, 1), kCutNotice);
    winlib::WriteOnFrame(5, winlib::MakeAttr(15, 1), kHelpLine);
    // Black on light grey: the selected line stands out on every colour
    // display, and a monochrome one shows it in reverse video.
    winlib::RunPickList(DocLines, DocLineCount, 1, winlib::MakeAttr(0, 7));
    winlib::CloseWindow();
    pc::ReleaseHeap(mark);
  } else {
    winlib::OpenWindow(10, 20, 3, 40, winlib::MakeAttr(15, 4), winlib::MakeAttr(15, 4), 2, winlib::MakeAttr(7, 0),
                       1, 0);
    winlib::WriteCenteredInWindow(1, kNotFound);
    winlib::PauseMs(3000);
    winlib::CloseWindow();
  }

  winlib::ShowCursor();
}

void DocProgram() {
  winlib::InitConsole();
  winlib::InitWindows();
  ViewDocumentation();
}

}  // namespace docview
