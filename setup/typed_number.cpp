/*
 * Converts the texts typed into the number forms to byte values and back. It also runs a form of
 * two-character fields through setupkit::EditField, steering by the shared FieldIndex and
 * FieldsDone.
 */
#include "setup/typed_number.h"

#include <string>

#include "setupkit/line_input.h"

namespace setup {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::uint8_t TypedNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only the low bits are kept, so the sum may wrap freely.
  unsigned value = 0;
  std::size_t digits = 0;
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size() && HexDigit(text[i]) >= 0; ++i, ++digits) value = value * 16 + HexDigit(text[i]);
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) value = value * 10 + (text[i] - '0');
  }
  // No digits after the sign or "$", or anything trailing such as "12x" or "1 ", gives 0.
  if (digits == 0 || i != text.size()) return 0;
  // Negation is done in unsigned arithmetic: "-1" gives 0xFFFFFFFF, whose low byte is 255.
  if (negative) value = 0u - value;
  return static_cast<std::uint8_t>(value & 0xFF);
}

pc::CountedString<2> NumberText(int value) { return pc::CountedString<2>(std::to_string(value)); }

void EditNumberFields(std::span<const NumberField> fields, int foreground, int background,
                      std::span<pc::CountedString<2>> texts) {
  const int count = static_cast<int>(fields.size());
  setupkit::FieldIndex = 1;
  do {
    const int k = setupkit::FieldIndex;
    // FieldIndex reaches 0 after Up on the first field; it is set back to 1, so that field is
    // edited again.
    if (k == 0) {
      setupkit::FieldIndex = 1;
    } else if (k >= 1 && k <= count) {
      const NumberField& field = fields[static_cast<std::size_t>(k - 1)];
      pc::CountedString<2>& text = texts[static_cast<std::size_t>(k - 1)];
      text = setupkit::EditField(field.Column, field.Row, field.Width, foreground, background, text);
    } else {
      // FieldIndex past the last field, after Enter or Down there, ends the form.
      setupkit::FieldsDone = true;
    }
  } while (!setupkit::FieldsDone);
}

}  // namespace setup
