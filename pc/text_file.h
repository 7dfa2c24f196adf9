// DOS text-file line input, on the host file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/dos.h"

namespace pc::dos {

// A line ends at CR, CR LF or LF; Ctrl-Z or the physical end of the file
// ends the file. A line can be read whole, however long, or piece by piece,
// so that a reader that keeps only so much of it never holds more.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Opens for reading (Reset): a DOS name, or a host path as it stands.
  std::uint16_t Open(std::string_view name);
  std::uint16_t OpenHost(const std::string& path);
  // Reads bytes already in memory (a document that came through a pipe, or
  // one turned to UTF-8 first) as the file they stand for, one block after
  // the other; each block is given back once it has been read.
  void OpenBytes(std::deque<std::string> blocks);

  enum Piece {
    kLineGoesOn,  // `limit` bytes, and the line goes on
    kLineEnded,   // the piece ends the line: a line end, a Ctrl-Z or the end of the file
    kReadFailed,  // a read failed (Error() says how); the next call reads on from there
  };
  // Reads up to `limit` bytes of the current line into `piece`. The line end
  // is taken with the piece it follows, so a line of exactly `limit` bytes
  // is one piece that ends the line.
  Piece ReadPiece(std::string& piece, std::size_t limit);
  // Reads the next line whole, without its line end (an empty one at the end
  // of the file). Returns kOk or the error of a failed read.
  std::uint16_t ReadLine(std::string& line);
  // Passes over the rest of the current line and its line end; false when a
  // read failed.
  bool SkipLine();
  // True when nothing but a Ctrl-Z or the physical end of the file follows,
  // and also when the read to find out failed (Error() then says how).
  bool AtEnd();
  // The error of the last failed read, kOk when the last call read cleanly.
  std::uint16_t Error() const { return error_; }
  std::uint16_t Close();

 private:
  static constexpr int kEnd = -1;
  static constexpr int kFailed = -2;
  std::uint16_t Opened(std::uint16_t error);
  // The byte `ahead` places past the current one, reading more of the file
  // when needed: kEnd at the end of the file, kFailed when a read failed.
  int Peek(std::size_t ahead);
  bool Fill();
  std::size_t PlainRunEnd(std::size_t stop) const;

  Handle handle_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;  // the next byte in buffer_
  bool eof_ = false;
  std::uint16_t error_ = kOk;
  bool in_memory_ = false;
  std::deque<std::string> blocks_;  // in memory: the blocks not yet read
};

}  // namespace pc::dos
