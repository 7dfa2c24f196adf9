// Which character set a document named by the user is written in, told by
// what its bytes look like: no one character decides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace docview {

enum class DocCharset : std::uint8_t { kPc, kUtf8, kLatin1, kWindows1252, kUtf16Le, kUtf16Be };

// The set as the user names it for --charset (pc, utf-8, latin-1,
// windows-1252, in any case) and as the frame shows it.
std::optional<DocCharset> CharsetByName(std::string_view name);
const char* CharsetTitle(DocCharset charset);

// The byte order mark at the start of a document and its length, if there
// is one (UTF-8, UTF-16 little or big endian).
struct ByteOrderMark {
  DocCharset charset;
  std::size_t length;
};
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view start);

// The evidence gathered over a document, fed to it block by block as the
// bytes come (line ends and all: they are ASCII, which no UTF-8 character
// holds), from after any byte order mark.
//
// Well-formed UTF-8 with multi-byte characters is UTF-8, unless its PC
// reading scores higher: a two-byte character whose bytes are both PC line
// drawing, shading or blocks (B0h-DFh), with no ASCII letter or digit
// beside it, scores for the PC reading unless it is a Latin-1 sign
// (U+0080-U+00BF) or a Greek or Cyrillic letter; every other multi-byte
// character scores for UTF-8 (a letter inside a word: "H\xC3\xB6gskolan").
// The PC reading wins with at least two points and more than UTF-8's.
//
// Other text is the PC set or ISO 8859-1 (Windows-1252 when it has a byte
// from 80h to 9Fh), by points:
// - for the PC set: a byte from B0h to DFh next to another (frames, shades,
//   blocks), and a PC letter (80h-A5h) next to an ASCII letter;
// - for ISO 8859-1: a byte from C0h to FFh alone between ASCII bytes with a
//   letter beside it ("Fran\xE7ois"), and a Windows quotation mark (91h-94h)
//   with a letter on one side only.
// A tie is the PC set.
class CharsetEvidence {
 public:
  void Feed(std::string_view bytes);
  // The set the bytes fed so far show; bytes that end inside a UTF-8
  // character are not UTF-8.
  DocCharset Verdict() const;

 private:
  void FeedUtf8(std::string_view bytes);
  void FeedSingleBytes(std::string_view bytes);

  bool utf8_ = true;            // well-formed UTF-8 so far
  std::size_t multi_byte_ = 0;  // UTF-8 characters of more than one byte
  std::size_t utf8_points_ = 0, pc_pair_points_ = 0;
  std::size_t pc_points_ = 0, latin_points_ = 0;
  bool windows_ = false;  // a byte from 80h to 9Fh
  // A UTF-8 character cut by the end of a block, waiting for the rest.
  char carry_[4] = {};
  std::size_t carried_ = 0;
  // The byte before the first one of the next block (0: the start).
  std::uint8_t before_ = 0;
};

}  // namespace docview
