// Reading the document into the line table.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "docview/charset.h"
#include "docview/charset_guess.h"
#include "docview/viewer.h"
#include "pc/dos.h"
#include "pc/text_file.h"
#include "pc/utf8.h"

namespace docview {

DocTable DocLines{};
std::uint16_t DocLineCount = 0;
std::bitset<kDocTableLines + 1> DocLineGoesOn;
bool DocCut = false;
std::uint16_t DocLineLimit = winlib::kMaxListLines;
DocCharset DocShownCharset = DocCharset::kPc;

namespace {

// How much of a line of the file is read at a time.
constexpr std::size_t kPieceBytes = 4096;

constexpr int kTabStop = 8;

// How much of a file is read at a time where lines do not matter.
constexpr std::size_t kBlockBytes = 1 << 16;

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

// How the bytes of a document become screen characters.
struct Decoding {
  DocCharset charset = DocCharset::kPc;  // kPc, kUtf8, kLatin1 or kWindows1252
  // UTF-8 that gives up at the first byte that is not well-formed or the
  // first character without a glyph or a stand-in, for the reading to be
  // done again as PC characters (QL.DOC); otherwise such a character shows
  // as kNoGlyph and reading goes on.
  bool strict = false;
  bool expand_tabs = false;  // a tab advances to the next multiple of 8 columns
};

// One reading of the document into the table, in one character set.
class DocLoader {
 public:
  DocLoader(pc::dos::TextFile& file, Decoding decoding) : file_(file), decoding_(decoding) {}

  // Reads lines until the end of the file or until the table is full. False
  // when a strict UTF-8 reading turns out not to be UTF-8.
  bool Read() {
    DocLineCount = 0;
    DocCut = false;
    return ReadOn();
  }

  // Reads on, a whole line at a time, until the table holds `lines` lines
  // or more, the file has ended or the table is full; Done() tells which.
  // Without a number it reads to the end, or until a line finds the table
  // full and the document cut.
  bool ReadOn(int lines = kDocTableLines + 1) {
    if (done_) return true;
    do {
      const std::uint16_t line_start = DocLineCount;
      stored_ = false;
      column_ = 0;
      text_.clear();
      pending_.clear();
      pc::dos::TextFile::Piece got;
      do {
        got = file_.ReadPiece(piece_, kPieceBytes);
        if (got == pc::dos::TextFile::kReadFailed) break;
        pending_ += piece_;
        std::size_t at = 0;
        if (first_piece_ && decoding_.charset == DocCharset::kUtf8) {
          if (const auto mark = FindByteOrderMark(pending_); mark && mark->charset == DocCharset::kUtf8) {
            at = mark->length;  // a mark, no text
          }
        }
        first_piece_ = false;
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
      done_ = DocCut || file_.AtEnd();
    } while (!done_ && DocLineCount < lines);
    if (file_.Error() != pc::dos::kOk) pc::RunError(file_.Error());
    return true;
  }

  bool Done() const { return done_; }

 private:
  // Turns the bytes in pending_ from `at` into screen characters. A UTF-8
  // character cut by the end of the piece waits for the next one, unless
  // the line has ended.
  bool Decode(std::size_t at, bool line_ended) {
    const std::string_view bytes = pending_;
    if (decoding_.charset == DocCharset::kPc) {
      Put(bytes.substr(at));
      pending_.clear();
      return true;
    }
    const bool utf8 = decoding_.charset == DocCharset::kUtf8;
    while (at < bytes.size() && !DocCut) {
      const std::size_t run = AsciiRunEnd(bytes, at);
      Put(bytes.substr(at, run - at));
      at = run;
      if (at == bytes.size()) break;
      shown_.clear();
      if (!utf8) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        AppendShownOrMark(decoding_.charset == DocCharset::kLatin1 ? byte : Windows1252ToUnicode(byte), shown_);
        Put(shown_);
        ++at;
        continue;
      }
      char32_t code_point = 0;
      const int length = pc::DecodeUtf8(bytes.substr(at), code_point);
      if (length == pc::kUtf8CutShort && !line_ended) break;
      if (decoding_.strict) {
        if (length <= 0 || !AppendShown(code_point, shown_)) return false;
      } else if (length <= 0) {
        shown_.push_back(kNoGlyph);  // a byte that is not well-formed UTF-8
      } else {
        AppendShownOrMark(code_point, shown_);
      }
      Put(shown_);
      at += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    pending_.erase(0, at);
    return true;
  }

  // Adds screen characters to the line; a tab, where tabs are expanded,
  // becomes the blanks up to the next tab stop of the line of the file.
  void Put(std::string_view chars) {
    if (decoding_.expand_tabs) {
      for (std::size_t tab; !DocCut && (tab = chars.find('\t')) != std::string_view::npos;) {
        PutChars(chars.substr(0, tab));
        PutChars(std::string_view(kBlanks, static_cast<std::size_t>(kTabStop - column_ % kTabStop)));
        chars.remove_prefix(tab + 1);
      }
    }
    PutChars(chars);
  }

  // Adds screen characters to the line, storing each full piece once a
  // character follows it: a line of exactly 76 characters is one piece.
  void PutChars(std::string_view chars) {
    column_ += chars.size();
    while (!chars.empty() && !DocCut) {
      if (text_.size() == kDocLineWidth) StorePiece();
      const std::size_t n = std::min(kDocLineWidth - text_.size(), chars.size());
      text_.append(chars.substr(0, n));
      chars.remove_prefix(n);
    }
  }

  void StorePiece() {
    if (stored_ && DocLineCount < DocLineLimit) DocLineGoesOn[DocLineCount] = true;
    StoreDocLine(text_);
    text_.clear();
    stored_ = true;
  }

  static constexpr char kBlanks[] = "        ";
  pc::dos::TextFile& file_;
  const Decoding decoding_;
  std::string piece_;    // bytes as read
  std::string pending_;  // bytes not yet shown: the piece, after a character the last one cut
  std::string shown_;    // the screen characters of one character of the file
  std::string text_;     // screen characters of the line not yet stored
  bool stored_ = false;  // a piece of this line is in the table
  std::size_t column_ = 0;  // screen characters of the line of the file so far
  bool first_piece_ = true;
  bool done_ = false;  // the file has ended or the table is full
};

// The character set a document's bytes show, fed block by block as they
// come: the line ends do not matter (they are ASCII bytes, which no UTF-8
// character holds). A byte order mark decides at once.
class Survey {
 public:
  // False once nothing more is wanted: a byte order mark was found, or the
  // most bytes the table can show have been seen.
  bool Feed(std::string_view block) {
    if (first_) {
      first_ = false;
      if (const auto mark = FindByteOrderMark(block)) {
        mark_ = mark->charset;
        return false;
      }
    }
    evidence_.Feed(block);
    bytes_ += block.size();
    return bytes_ < kDocMostBytes;
  }
  DocCharset Verdict() const { return mark_ ? *mark_ : evidence_.Verdict(); }

 private:
  CharsetEvidence evidence_;
  std::optional<DocCharset> mark_;
  bool first_ = true;
  std::size_t bytes_ = 0;
};

// Reads a host file through in large blocks, handing each to `take` while it
// wants more: false from it stops the reading. A block is full but at the
// end of the file.
template <typename Take>
void ReadBlocks(const std::string& path, Take take) {
  pc::dos::Handle handle = -1;
  if (const std::uint16_t error = pc::dos::OpenHostFile(path, handle); error != pc::dos::kOk) pc::RunError(error);
  std::string block(kBlockBytes, '\0');
  for (;;) {
    std::size_t got = 0;
    if (const std::uint16_t error = pc::dos::ReadFile(handle, block.data(), block.size(), got); error != pc::dos::kOk) {
      pc::dos::CloseFile(handle);
      pc::RunError(error);
    }
    if (got == 0 || !take(std::string_view(block.data(), got))) break;
  }
  if (const std::uint16_t error = pc::dos::CloseFile(handle); error != pc::dos::kOk) pc::RunError(error);
}

// The whole file as it is, for a document whose line ends are not bytes of
// their own (UTF-16).
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  ReadBlocks(path, [&](std::string_view block) {
    bytes.append(block);
    return true;
  });
  return bytes;
}

// UTF-16 text as UTF-8: a surrogate without its partner, or an odd byte at
// the end, becomes U+FFFD, which the viewer shows as kNoGlyph.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t at) {
    const auto a = static_cast<std::uint8_t>(bytes[at]), b = static_cast<std::uint8_t>(bytes[at + 1]);
    return static_cast<char32_t>(big_endian ? a << 8 | b : b << 8 | a);
  };
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // half a pair
    }
    pc::AppendUtf8(c, out);
  }
  if (at < bytes.size()) pc::AppendUtf8(0xFFFD, out);  // an odd byte at the end
  return out;
}

std::uint16_t OpenDoc(pc::dos::TextFile& file, std::string_view name, bool host_path) {
  return host_path ? file.OpenHost(std::string(name)) : file.Open(name);
}

}  // namespace

void StoreDocLine(std::string_view text) {
  if (DocLineCount >= DocLineLimit) {
    DocCut = true;
    return;
  }
  ++DocLineCount;
  // A block as long as the line: its length byte, then its characters.
  const std::size_t length = std::min<std::size_t>(text.size(), kDocLineWidth);
  auto* line = static_cast<std::uint8_t*>(pc::MarkedAlloc(1 + length));
  line[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(line + 1, text.data(), length);
  DocLines[DocLineCount] = line;
  DocLineGoesOn[DocLineCount] = false;
}

void ReadDocFile(std::string_view name, bool host_path, const pc::HeapMark& mark) {
  DocLineLimit = winlib::kMaxListLines;
  DocShownCharset = DocCharset::kPc;
  pc::dos::TextFile file;
  if (const std::uint16_t error = OpenDoc(file, name, host_path); error != pc::dos::kOk) pc::RunError(error);
  if (DocLoader(file, {.charset = DocCharset::kUtf8, .strict = true}).Read()) {
    DocShownCharset = DocCharset::kUtf8;
  } else {
    // Not UTF-8 after all: the lines read so far are given back at once,
    // and the document is read again from its start as PC characters.
    pc::ReleaseHeap(mark);
    if (const std::uint16_t error = file.Close(); error != pc::dos::kOk) pc::RunError(error);
    if (const std::uint16_t error = OpenDoc(file, name, host_path); error != pc::dos::kOk) pc::RunError(error);
    DocLoader(file, {.charset = DocCharset::kPc}).Read();
  }
  if (const std::uint16_t error = file.Close(); error != pc::dos::kOk) pc::RunError(error);
}

namespace {

bool Utf16(DocCharset charset) { return charset == DocCharset::kUtf16Le || charset == DocCharset::kUtf16Be; }

}  // namespace

struct NamedDocReader::State {
  pc::HeapMark mark;
  bool expand_tabs = true;
  pc::dos::TextFile file;
  std::optional<DocLoader> loader;
  // The set told so far: from the whole document, or (a file not yet read
  // through) from its first block only, to be told again from all of it
  // once the first page shows.
  Survey survey;
  bool surveyed = true;
  std::size_t surveyed_bytes = 0;

  void Open(std::deque<std::string> blocks) {
    if (DocFromInput || Utf16(DocShownCharset)) {
      file.OpenBytes(std::move(blocks));
    } else if (const std::uint16_t error = file.OpenHost(DocFileName); error != pc::dos::kOk) {
      pc::RunError(error);
    }
    const Decoding decoding{.charset = Utf16(DocShownCharset) ? DocCharset::kUtf8 : DocShownCharset,
                            .expand_tabs = expand_tabs};
    loader.emplace(file, decoding);
  }

  // The rest of a file's evidence. A document found to be in another set
  // than its first block showed is read again from its start.
  void SurveyTheRest() {
    if (surveyed) return;
    surveyed = true;
    std::size_t seen = 0;
    ReadBlocks(DocFileName, [&](std::string_view block) {
      const std::size_t skip = std::min(block.size(), surveyed_bytes - std::min(seen, surveyed_bytes));
      seen += block.size();
      return skip == block.size() || survey.Feed(block.substr(skip));
    });
    const DocCharset verdict = survey.Verdict();
    if (verdict == DocShownCharset) return;
    loader.reset();
    if (const std::uint16_t error = file.Close(); error != pc::dos::kOk) pc::RunError(error);
    pc::ReleaseHeap(mark);
    DocLineCount = 0;
    DocCut = false;
    DocShownCharset = verdict;
    Open({});
  }
};

NamedDocReader::NamedDocReader(const pc::HeapMark& mark, bool expand_tabs) : state_(std::make_unique<State>()) {
  DocLineLimit = kDocTableLines;
  DocLineCount = 0;
  DocCut = false;
  State& state = *state_;
  state.mark = mark;
  state.expand_tabs = expand_tabs;
  // The set is told before any line is stored: from all of standard
  // input's bytes where they are, and from a file's first block, enough
  // for its first page, the rest of it being looked at while that shows.
  std::deque<std::string> blocks;
  if (DocFromInput) {
    blocks = std::move(DocInput);
    DocInput.clear();
    if (!DocCharsetChosen) {
      for (const std::string& block : blocks) {
        if (!state.survey.Feed(block)) break;
      }
    }
  } else if (!DocCharsetChosen) {
    ReadBlocks(DocFileName, [&](std::string_view block) {
      state.surveyed_bytes = block.size();
      state.surveyed = !state.survey.Feed(block) || block.size() < kBlockBytes;
      return false;
    });
  }
  DocShownCharset = DocCharsetChosen ? *DocCharsetChosen : state.survey.Verdict();
  if (Utf16(DocShownCharset)) {
    // Its line ends are two bytes each: the whole of it is made UTF-8 first.
    std::string bytes;
    if (DocFromInput) {
      for (std::string& block : blocks) bytes += std::exchange(block, std::string());
    } else {
      bytes = ReadWhole(DocFileName);
    }
    blocks.clear();
    blocks.push_back(Utf16ToUtf8(std::string_view(bytes).substr(2), DocShownCharset == DocCharset::kUtf16Be));
  }
  state.Open(std::move(blocks));
}

NamedDocReader::~NamedDocReader() = default;

void NamedDocReader::ReadFirst(std::uint16_t lines) {
  if (!Pending()) return;
  state_->loader->ReadOn(lines);
  if (state_->loader->Done()) ReadRest();
}

void NamedDocReader::ReadRest() {
  if (!Pending()) return;
  state_->SurveyTheRest();
  state_->loader->ReadOn();
  state_->loader.reset();
  if (const std::uint16_t error = state_->file.Close(); error != pc::dos::kOk) pc::RunError(error);
}

bool NamedDocReader::Pending() const { return state_->loader.has_value(); }

void ReadNamedDoc(const pc::HeapMark& mark, bool expand_tabs) { NamedDocReader(mark, expand_tabs).ReadRest(); }

}  // namespace docview
