// Counted strings: a length byte followed by up to N characters.
//
// Every text of the two programs, on screen and in QL3.DAT, has this form.
// Assigning a longer text keeps its first N characters. The bytes after the
// length are kept as they are (a string read from a file carries whatever the
// file holds there), so Raw() gives the full N+1 byte image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1..255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  CountedString() { bytes_.fill(0); }
  CountedString(std::string_view text) : CountedString() { Assign(text); }  // NOLINT: implicit by design
  CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT
  template <std::size_t M>
  CountedString(const CountedString<M>& other) : CountedString(other.View()) {}  // NOLINT

  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  CountedString& operator=(const char* text) { return *this = std::string_view(text); }
  template <std::size_t M>
  CountedString& operator=(const CountedString<M>& other) {
    Assign(other.View());
    return *this;
  }

  // The truncating assignment: only the first N characters are kept; the
  // bytes after the new length stay as they were.
  void Assign(std::string_view text) {
    std::size_t n = text.size() < N ? text.size() : N;
    if (n > 0) std::memmove(bytes_.data() + 1, text.data(), n);  // the text may be this string's own
    bytes_[0] = static_cast<std::uint8_t>(n);
  }

  std::size_t Length() const { return bytes_[0]; }
  bool Empty() const { return bytes_[0] == 0; }
  // The value; a length byte above N (possible only in a raw image read from
  // a file) yields the first N characters.
  std::string_view View() const {
    std::size_t n = bytes_[0] <= N ? bytes_[0] : N;
    return {reinterpret_cast<const char*>(bytes_.data() + 1), n};
  }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  // Character k, counted from 1 as the length byte is character 0.
  char operator[](std::size_t k) const { return static_cast<char>(bytes_[k]); }

  // The whole N+1 byte image, length byte first.
  const std::array<std::uint8_t, N + 1>& Raw() const { return bytes_; }
  std::array<std::uint8_t, N + 1>& Raw() { return bytes_; }

  template <std::size_t M>
  bool operator==(const CountedString<M>& other) const { return View() == other.View(); }
  bool operator==(std::string_view text) const { return View() == text; }

 private:
  std::array<std::uint8_t, N + 1> bytes_;
};

using String255 = CountedString<255>;

}  // namespace pc
