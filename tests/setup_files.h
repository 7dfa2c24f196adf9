// Small helpers for the tests of qlsetup: QL3.DAT fixtures and what a run
// left in the current directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setup/settings.h"

namespace setup_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Image(const setup::SetupRecord& record) {
  const setup::RecordBytes bytes = setup::EncodeRecord(record);
  return Bytes(bytes.begin(), bytes.end());
}

inline std::uint16_t Word(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

template <std::size_t N>
void Fill(pc::CountedString<N>& s, std::uint8_t length, std::string_view chars, std::uint8_t tail) {
  auto& raw = s.Raw();
  raw.fill(tail);
  raw[0] = length;
  for (std::size_t i = 0; i < chars.size() && i < N; ++i) raw[1 + i] = static_cast<std::uint8_t>(chars[i]);
}

// A file as someone else may have left it: every byte the setup utility
// does not manage holds something, a string's length byte is beyond its
// capacity, and the pattern word has a high byte.
inline setup::SetupRecord OddRecord() {
  setup::SetupRecord r;
  Fill(r.FileTitle, 5, "Other", 0xEE);
  Fill(r.SchemeTitle, 3, "Odd", 0xDD);
  r.FileMark1 = 1;
  r.FileMark2 = 2;
  r.FileMark3 = 3;
  for (int i = 0; i < setup::kColorSlotCount; ++i) r.ColorSlots[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 40);
  r.SpareByte = 0xA5;
  Fill(r.DataPath, 6, "C:\\QL\\", 0x11);
  Fill(r.AuxText1, 40, "abcdefghijklmnopqrstuvwxyz0123456789", 0x22);  // 36 characters offered, 35 fit
  Fill(r.AuxText2, 2, "zz", 0x33);
  r.EmsSupport = 1;
  r.BackgroundPattern = 261;  // 0105h
  return r;
}

// What a save makes of OddRecord: the saved kind's titles and markers over
// the file's own bytes, the strings at most 35 long, the pattern's high byte
// gone; everything else exactly as it was.
inline Bytes OddRecordSaved() {
  setup::SetupRecord r = OddRecord();
  r.FileTitle.Assign(" Quorlan Version 3.0 Data File ");
  r.SchemeTitle.Assign(" Custom Color Program File ");
  r.FileMark1 = 9;
  r.FileMark2 = 10;
  r.FileMark3 = 90;
  r.AuxText1.Raw()[0] = 35;
  r.BackgroundPattern = 5;
  return Image(r);
}

}  // namespace setup_test
