// Reading the document into the line table.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "docview/charset.h"
#include "docview/viewer.h"
#include "pc/counted_string.h"
#include "pc/text_file.h"
#include "pc/utf8.h"

namespace docview {

winlib::LineTable DocLines{};
std::uint16_t DocLineCount = 0;
std::bitset<winlib::kMaxListLines + 1> DocLineGoesOn;
bool DocCut = false;

namespace {

using DocLine = pc::CountedString<kDocLineWidth>;
// Each line takes one block of its own: a length byte and 76 characters.
constexpr std::size_t kDocLineBlock = 77;
static_assert(sizeof(DocLine) == kDocLineBlock && alignof(DocLine) == 1);

// How much of a line of the file is read at a time.
constexpr std::size_t kPieceBytes = 4096;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Where the run of ASCII bytes from `from` ends. Eight bytes are looked at a
// time: a document is almost all plain text.
std::size_t AsciiRunEnd(std::string_view bytes, std::size_t from) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t end = from;
  while (end + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + end, 8);
    if ((word & kHighs) != 0) break;
    end += 8;
  }
  while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
  return end;
}

// One reading of the document into the table, in one character set.
class DocLoader {
 public:
  DocLoader(pc::dos::TextFile& file, bool utf8) : file_(file), utf8_(utf8) {}

  // Reads lines until the end of the file or until the table is full. False
  // when a document read as UTF-8 turns out not to be: a byte that is not
  // well-formed UTF-8, or a character that cannot be shown.
  bool Read() {
    DocLineCount = 0;
    DocCut = false;
    bool first_piece = true;
    do {
      const std::uint16_t line_start = DocLineCount;
      stored_ = false;
      text_.clear();
      pending_.clear();
      pc::dos::TextFile::Piece got;
      do {
        got = file_.ReadPiece(piece_, kPieceBytes);
        if (got == pc::dos::TextFile::kReadFailed) break;
        pending_ += piece_;
        std::size_t at = 0;
        if (first_piece && utf8_ && pending_.starts_with(kByteOrderMark)) at = 3;  // a mark, no text
        first_piece = false;
        if (!Decode(at, got == pc::dos::TextFile::kLineEnded)) return false;
      } while (got == pc::dos::TextFile::kLineGoesOn && !DocCut);
      if (got == pc::dos::TextFile::kReadFailed) {
        // The line that could not be read is left out, pieces and all, and
        // reading goes on with the next one; a second failure in a row ends
        // the program.
        DocLineCount = line_start;
        if (!file_.SkipLine()) pc::RunError(file_.Error());
      } else if (!DocCut) {
        StorePiece();
      }
    } while (!DocCut && !file_.AtEnd());
    if (file_.Error() != pc::dos::kOk) pc::RunError(file_.Error());
    return true;
  }

 private:
  // Turns the bytes in pending_ from `at` into screen characters. A UTF-8
  // character cut by the end of the piece waits for the next one, unless
  // the line has ended.
  bool Decode(std::size_t at, bool line_ended) {
    const std::string_view bytes = pending_;
    if (!utf8_) {
      Put(bytes.substr(at));
      pending_.clear();
      return true;
    }
    while (at < bytes.size() && !DocCut) {
      const std::size_t run = AsciiRunEnd(bytes, at);
      Put(bytes.substr(at, run - at));
      at = run;
      if (at == bytes.size()) break;
      char32_t code_point = 0;
      const int length = pc::DecodeUtf8(bytes.substr(at), code_point);
      if (length == pc::kUtf8CutShort && !line_ended) break;
      shown_.clear();
      if (length <= 0 || !AppendShown(code_point, shown_)) return false;
      Put(shown_);
      at += static_cast<std::size_t>(length);
    }
    pending_.erase(0, at);
    return true;
  }

  // Adds screen characters to the line, storing each full piece once a
  // character follows it: a line of exactly 76 characters is one piece.
  void Put(std::string_view chars) {
    while (!chars.empty() && !DocCut) {
      if (text_.size() == kDocLineWidth) StorePiece();
      const std::size_t n = std::min(kDocLineWidth - text_.size(), chars.size());
      text_.append(chars.substr(0, n));
      chars.remove_prefix(n);
    }
  }

  void StorePiece() {
    if (stored_ && DocLineCount < winlib::kMaxListLines) DocLineGoesOn[DocLineCount] = true;
    StoreDocLine(text_);
    text_.clear();
    stored_ = true;
  }

  pc::dos::TextFile& file_;
  const bool utf8_;
  std::string piece_;    // bytes as read
  std::string pending_;  // bytes not yet shown: the piece, after a character the last one cut
  std::string shown_;    // the screen characters of one UTF-8 character
  std::string text_;     // screen characters of the line not yet stored
  bool stored_ = false;  // a piece of this line is in the table
};

std::uint16_t OpenDoc(pc::dos::TextFile& file, std::string_view name, bool host_path) {
  return host_path ? file.OpenHost(std::string(name)) : file.Open(name);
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
  DocLineGoesOn[DocLineCount] = false;
}

void ReadDocFile(std::string_view name, bool host_path, const pc::HeapMark& mark) {
  pc::dos::TextFile file;
  if (const std::uint16_t error = OpenDoc(file, name, host_path); error != pc::dos::kOk) pc::RunError(error);
  if (!DocLoader(file, true).Read()) {
    // Not UTF-8 after all: the lines read so far are given back at once,
    // and the document is read again from its start as PC characters.
    pc::ReleaseHeap(mark);
    if (const std::uint16_t error = file.Close(); error != pc::dos::kOk) pc::RunError(error);
    if (const std::uint16_t error = OpenDoc(file, name, host_path); error != pc::dos::kOk) pc::RunError(error);
    DocLoader(file, false).Read();
  }
  if (const std::uint16_t error = file.Close(); error != pc::dos::kOk) pc::RunError(error);
}

}  // namespace docview
