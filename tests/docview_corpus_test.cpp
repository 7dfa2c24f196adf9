// The viewer's choice of character set on documents no one here wrote: the
// text files of this machine's installed packages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docview/viewer.h"
#include "pc/headless.h"
#include "pc/runtime.h"
#include "pc/utf8.h"

namespace {

using docview::DocCharset;

// 4 << 20 is 4 MiB; larger files are skipped.
constexpr std::uintmax_t kLargest = 4 << 20;

// Whether the bytes are well-formed UTF-8.
bool WellFormedUtf8(std::string_view bytes) {
  // Walks one character at a time; any length of zero or less from DecodeUtf8 fails the whole
  // text, and empty text passes.
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const int length = pc::DecodeUtf8(bytes, code_point);
    if (length <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return true;
}

bool Letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Plainly ISO 8859-1: every high byte a letter from C0h on, alone between
// ASCII bytes and beside an ASCII letter, as in "Fran\xE7ois".
bool PlainlyLatin1(std::string_view bytes) {
  // A high byte must be C0h or more, have ASCII on both sides, with 0 standing in past either end,
  // and touch a letter; text with no high byte at all returns false.
  bool any = false;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const auto c = static_cast<unsigned char>(bytes[k]);
    if (c < 0x80) continue;
    const auto before = k > 0 ? static_cast<unsigned char>(bytes[k - 1]) : 0;
    const auto after = k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[k + 1]) : 0;
    if (c < 0xC0 || before >= 0x80 || after >= 0x80 || !(Letter(before) || Letter(after))) return false;
    any = true;
  }
  return any;
}

// Carries Survey's verdict out of RunProgram, which takes a plain function.
DocCharset g_charset = DocCharset::kPc;

void Survey() {
  // The mark is released after reading, so each document's allocations are freed before the next.
  const pc::HeapMark mark = pc::MarkHeap();
  docview::ReadNamedDoc(mark);
  g_charset = docview::DocShownCharset;
  pc::ReleaseHeap(mark);
}

DocCharset ReadAs(const std::string& path) {
  docview::DocFileName = path;
  pc::HeadlessBackend backend;
  // The viewer must finish each document with exit code 0.
  EXPECT_EQ(pc::RunProgram(backend, Survey), 0) << path;
  docview::DocFileName.clear();
  return g_charset;
}

TEST(DocCorpus, InstalledDocumentsAreReadInTheirOwnSet) {
  int utf8_files = 0, latin1_files = 0;
  std::vector<std::string> misread;
  for (const char* root : {"/usr/share/doc", "/usr/share/common-licenses"}) {
    std::error_code error;
    // The error_code form ends the walk on a missing root or unreadable entry instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_symlink() || !it->is_regular_file() || it->file_size() > kLargest) continue;
      const std::string path = it->path().string();
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find('\0') != std::string::npos) continue;  // not text
      // ASCII-only files are skipped: they hold nothing that tells one set from another.
      if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        continue;
      }
      // Since every file left has a high byte, well-formed UTF-8 here means a multibyte character;
      // files that fit neither test are not counted.
      if (WellFormedUtf8(bytes)) {
        ++utf8_files;
        if (ReadAs(path) != DocCharset::kUtf8) misread.push_back(path);
      } else if (PlainlyLatin1(bytes)) {
        ++latin1_files;
        const DocCharset charset = ReadAs(path);
        // Windows-1252 agrees with ISO 8859-1 from A0h up, and PlainlyLatin1 admits only C0h and
        // above, so either verdict reads the file right.
        if (charset != DocCharset::kLatin1 && charset != DocCharset::kWindows1252) misread.push_back(path);
      }
    }
  }
  std::string list;
  for (const std::string& path : misread) list += path + "\n";
  EXPECT_TRUE(misread.empty()) << misread.size() << " of " << utf8_files << " UTF-8 and " << latin1_files
                               << " ISO 8859-1 documents read in another set:\n"
                               << list;
  // The counts are recorded so a run is seen to have checked some files even when nothing is
  // misread.
  RecordProperty("utf8_files", utf8_files);
  RecordProperty("latin1_files", latin1_files);
}

}  // namespace
