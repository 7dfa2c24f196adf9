/*
 * Reads DOS text lines from a file handle or from in-memory blocks through one buffer, buffer_,
 * where pos_ marks the next unread byte. Fill drops the read prefix and appends the next chunk or
 * block, and Peek calls it until the wanted byte is buffered. PlainRunEnd finds where ordinary
 * bytes stop, and ReadPiece joins these to cut a line into bounded pieces. ReadLine, SkipLine and
 * AtEnd are loops over ReadPiece or Peek. eof_ and error_ record how the last fill ended.
 */
#include "pc/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pc::dos {

namespace {

constexpr std::uint8_t kCR = 13, kLF = 10, kCtrlZ = 26;
constexpr std::size_t kChunk = 16384;

}  // namespace

// Only a file handle needs closing here; the blocks of an in-memory source go with the members.
TextFile::~TextFile() {
  if (handle_ >= 0) Close();
}

// Clears the read state after every kind of open, even a failed one, and passes the open's error
// through so each caller returns it in one expression.
std::uint16_t TextFile::Opened(std::uint16_t error) {
  in_memory_ = false;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  error_ = kOk;
  return error;
}

std::uint16_t TextFile::Open(std::string_view name) {
  if (handle_ >= 0) Close();
  return Opened(OpenFile(name, kReadOnly, handle_));
}

std::uint16_t TextFile::OpenHost(const std::string& path) {
  if (handle_ >= 0) Close();
  return Opened(OpenHostFile(path, handle_));
}

// Opened runs first because it clears the buffer; in_memory_ is set after it because Opened clears
// that flag too.
void TextFile::OpenBytes(std::deque<std::string> blocks) {
  if (handle_ >= 0) Close();
  Opened(kOk);
  blocks_ = std::move(blocks);
  in_memory_ = true;
}

std::uint16_t TextFile::Close() {
  if (in_memory_) {
    in_memory_ = false;
    blocks_.clear();
    buffer_ = std::string();
    return kOk;
  }
  if (handle_ < 0) return kInvalidHandle;
  const std::uint16_t error = CloseFile(handle_);
  handle_ = -1;
  return error;
}

bool TextFile::Fill() {
  if (in_memory_ && !eof_) {
    if (blocks_.empty()) {
      eof_ = true;
      return false;
    }
    // Dropping the read prefix keeps every unread byte, including any that Peek looks past, in
    // front of the block about to be appended.
    buffer_.erase(0, pos_);
    pos_ = 0;
    if (buffer_.empty()) {
      // With nothing left over, the block is moved in rather than copied.
      buffer_ = std::move(blocks_.front());
    } else {
      buffer_ += blocks_.front();
    }
    blocks_.pop_front();
    return true;
  }
  if (eof_ || handle_ < 0) {
    eof_ = true;
    return false;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[kChunk];
  std::size_t got = 0;
  error_ = ReadFile(handle_, chunk, sizeof chunk, got);
  // A failed read leaves eof_ false, so the next Peek calls Fill again and reads on.
  if (error_ != kOk) return false;
  if (got == 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, got);
  return true;
}

int TextFile::Peek(std::size_t ahead) {
  // One fill may add too little, for example a short in-memory block, so the fill repeats until
  // byte pos_ + ahead is buffered.
  while (pos_ + ahead >= buffer_.size()) {
    if (!Fill()) return eof_ ? kEnd : kFailed;
  }
  return static_cast<std::uint8_t>(buffer_[pos_ + ahead]);
}

// Where the run of bytes from the current one that end neither the line nor
// the file ends, `stop` at the latest. Eight bytes are looked at a time: a
// text is almost all such bytes.
std::size_t TextFile::PlainRunEnd(std::size_t stop) const {
  // has_byte XORs every byte with the wanted one, so a match becomes 0x00. Subtracting 0x01 from
  // that byte borrows it to 0xFF, and ~x keeps its high bit, which flags the word. The byte loop
  // below then finds the exact place.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const auto has_byte = [](std::uint64_t word, std::uint8_t byte) {
    const std::uint64_t x = word ^ (kOnes * byte);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  std::size_t end = pos_;
  while (end + 8 <= stop) {
    std::uint64_t word;
    std::memcpy(&word, buffer_.data() + end, 8);
    if (has_byte(word, kCR) || has_byte(word, kLF) || has_byte(word, kCtrlZ)) break;
    end += 8;
  }
  while (end < stop) {
    const auto c = static_cast<std::uint8_t>(buffer_[end]);
    if (c == kCR || c == kLF || c == kCtrlZ) break;
    ++end;
  }
  return end;
}

TextFile::Piece TextFile::ReadPiece(std::string& piece, std::size_t limit) {
  piece.clear();
  error_ = kOk;
  for (;;) {
    // limit - piece.size() is what the piece may still take: with limit 16384 and 16380 bytes
    // taken, at most 4 more. The min keeps the scan inside the buffered bytes.
    const std::size_t end = PlainRunEnd(std::min(buffer_.size(), pos_ + (limit - piece.size())));
    piece.append(buffer_, pos_, end - pos_);
    pos_ = end;
    const int c = Peek(0);
    if (c == kFailed) return kReadFailed;
    if (c == kEnd || c == kCtrlZ) return kLineEnded;  // the Ctrl-Z stays for AtEnd
    if (c == kCR || c == kLF) {
      ++pos_;
      // Peek may refill here, so a CR that ends one chunk still pairs with an LF that starts the
      // next.
      if (c == kCR && Peek(0) == kLF) ++pos_;
      // A read that fails while looking for the LF after a CR fails the
      // next call instead: this line has ended either way.
      error_ = kOk;
      return kLineEnded;
    }
    // Otherwise the run stopped only at the buffer's end and Peek has refilled it, so the scan
    // goes on.
    if (piece.size() == limit) return kLineGoesOn;
  }
}

std::uint16_t TextFile::ReadLine(std::string& line) {
  line.clear();
  std::string piece;
  for (;;) {
    // The line grows piece by piece, so a line of any length is read whole.
    const Piece got = ReadPiece(piece, kChunk);
    line += piece;
    if (got == kReadFailed) return error_;
    if (got == kLineEnded) return kOk;
  }
}

bool TextFile::SkipLine() {
  std::string piece;
  for (;;) {
    const Piece got = ReadPiece(piece, kChunk);
    if (got == kReadFailed) return false;
    if (got == kLineEnded) return true;
  }
}

bool TextFile::AtEnd() {
  error_ = kOk;
  const int c = Peek(0);
  // The Ctrl-Z is only peeked and never taken, so every later call also answers true.
  return c == kEnd || c == kFailed || c == kCtrlZ;
}

}  // namespace pc::dos
