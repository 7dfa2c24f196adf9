/*
 * Reads the terminal's terminfo entry into TermCaps. CheckTermType loads the entry for standard
 * output and, when it can address the cursor, keeps it in `checked`; LoadCaps for the same name
 * and fd takes that entry over instead of reading the database again, and otherwise drops it and
 * calls setupterm. Strings are stored without padding, and parameterised ones become ParamCap,
 * which learns a plain prefix-number-suffix form from tiparm's output so it can be expanded
 * without the interpreter. LoadCaps deletes the entry once everything is copied out.
 */
#include "pc/terminal/terminfo.h"

#include <term.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace pc::terminal {
namespace {

// tigetstr gives nullptr for an absent capability and (char*)-1 for a name that is not a string
// capability; both count as missing.
bool Present(const char* value) { return value != nullptr && value != reinterpret_cast<char*>(-1); }

// Padding ($<5>, $<2*/>) only matters to terminals slower than any this runs
// on; the strings are sent without it.
std::string WithoutPadding(const char* value) {
  std::string out;
  if (!Present(value)) return out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while (*q != '\0' && *q != '>' && (('0' <= *q && *q <= '9') || *q == '.' || *q == '*' || *q == '/')) ++q;
      if (*q == '>') {
        // The loop's ++p then steps past the '>'.
        p = q;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

std::string Str(const char* name) { return WithoutPadding(tigetstr(name)); }
bool Flag(const char* name) { return tigetflag(name) > 0; }

void AppendNumber(std::string& out, int n) {
  char digits[16];
  // Sixteen characters hold any int, so the conversion's error is not looked at.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

// The entry the check loaded, kept for LoadCaps, so that a program's start
// reads the terminfo database once.
struct CheckedEntry {
  TERMINAL* entry = nullptr;
  std::string term;
  int fd = -1;
};
CheckedEntry checked;

std::string TermName(const char* term) {
  if (term != nullptr) return term;
  const char* env = std::getenv("TERM");
  return env != nullptr ? env : "";
}

// The keys the programs use, by the names of their strings in terminfo. The
// extended names carry a modifier (2 Shift, 3 Alt, 5 Ctrl, ...): a modified
// key does what the plain one does, except Ctrl+Del, a key of its own.
std::vector<TermKey> EntryKeys() {
  using namespace key;
  struct Named {
    const char* name;
    std::uint16_t key;
  };
  static constexpr Named kStandard[] = {
      {"kcuu1", kUp}, {"kcud1", kDown}, {"kcub1", kLeft}, {"kcuf1", kRight}, {"khome", kHome},
      {"kend", kEnd}, {"kpp", kPgUp},   {"knp", kPgDn},   {"kich1", kIns},   {"kdch1", kDel},
      {"kbs", kBackspace}, {"kf1", kF1}, {"kf2", kF2},  {"kf3", kF3},      {"kf4", kF4},
      {"kf5", kF5},   {"kf6", kF6},     {"kf7", kF7},     {"kf8", kF8},      {"kf9", kF9},
      {"kf10", kF10}, {"kf11", kF11},   {"kf12", kF12},
      // Shifted forms that have standard names.
      {"kDC", kDel},  {"kIC", kIns},    {"kHOM", kHome},  {"kEND", kEnd},    {"kLFT", kLeft},
      {"kRIT", kRight}, {"kNXT", kPgDn}, {"kPRV", kPgUp}, {"kri", kUp},      {"kind", kDown},
  };
  static constexpr Named kExtended[] = {
      {"kUP", kUp},     {"kDN", kDown}, {"kLFT", kLeft}, {"kRIT", kRight}, {"kHOM", kHome},
      {"kEND", kEnd},   {"kPRV", kPgUp}, {"kNXT", kPgDn}, {"kIC", kIns},    {"kDC", kDel},
  };
  std::vector<TermKey> keys;
  auto add = [&keys](const std::string& name, std::uint16_t key) {
    std::string bytes = WithoutPadding(tigetstr(name.c_str()));
    // Single characters (Backspace's ^H or ^?) decode as themselves.
    if (bytes.size() > 1 && bytes[0] == '\x1b') keys.push_back(TermKey{std::move(bytes), key});
  };
  for (const Named& named : kStandard) add(named.name, named.key);
  for (const Named& named : kExtended) {
    // Each extended name is tried with the suffixes 2 to 8, for example "kUP5"; names the entry
    // lacks are dropped by add.
    for (char modifier = '2'; modifier <= '8'; ++modifier) {
      const std::string name = std::string(named.name) + modifier;
      add(name, name == "kDC5" ? kCtrlDel : named.key);
    }
  }
  return keys;
}

void ForgetCheckedEntry() {
  if (checked.entry == nullptr) return;
  // The entry is made current before it is deleted, and the entry current before is put back
  // unless it was this one.
  TERMINAL* previous = set_curterm(checked.entry);
  del_curterm(checked.entry);
  if (previous != checked.entry) set_curterm(previous);
  checked = CheckedEntry{};
}

}  // namespace

TermCheck CheckTermType(const char* term) {
  ForgetCheckedEntry();
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return TermCheck::kUnknown;
  bool can_address = Present(tigetstr("cup"));
  if (!can_address) {
    // An entry that cannot address the cursor is freed at once and not kept for LoadCaps.
    del_curterm(cur_term);
    return TermCheck::kCannotAddress;
  }
  checked = CheckedEntry{cur_term, TermName(term), STDOUT_FILENO};
  return TermCheck::kUsable;
}

ParamCap::ParamCap(std::string pattern, int params) : pattern_(std::move(pattern)), params_(params) {
  if (pattern_.empty()) return;
  // Try the forms prefix N suffix and prefix N middle M suffix, with each
  // number counted from 0 or from 1, against what the interpreter makes of
  // a few samples.
  static constexpr std::pair<int, int> kSamples[] = {{37, 12}, {0, 0}, {5, 9}, {123, 76}, {9, 100}};
  std::string expected[std::size(kSamples)];
  // The reference outputs come from the terminfo interpreter itself, so the learned form must
  // agree with it exactly.
  for (std::size_t k = 0; k < std::size(kSamples); ++k) Expand(expected[k], kSamples[k].first, kSamples[k].second);
  for (int o1 : {0, 1}) {
    for (int o2 : {0, 1}) {
      // A one-parameter string has only the first offset to try.
      if (params_ == 1 && o2 == 1) continue;
      // Example: "\E[%i%p1%d;%p2%dH" with 37 and 12 gives "\E[38;13H"; offsets 1 and 1 find "38"
      // and "13", leaving prefix "\E[", middle ";" and suffix "H".
      const std::string& probe = expected[0];
      std::string n1 = std::to_string(kSamples[0].first + o1), n2 = std::to_string(kSamples[0].second + o2);
      std::size_t at1 = probe.find(n1);
      if (at1 == std::string::npos) continue;
      prefix_ = probe.substr(0, at1);
      std::string rest = probe.substr(at1 + n1.size());
      if (params_ == 2) {
        std::size_t at2 = rest.find(n2);
        if (at2 == std::string::npos) continue;
        middle_ = rest.substr(0, at2);
        suffix_ = rest.substr(at2 + n2.size());
      } else {
        suffix_ = rest;
      }
      offset1_ = o1;
      offset2_ = o2;
      fixed_length_ = prefix_.size() + middle_.size() + suffix_.size();
      simple_ = true;
      bool all = true;
      for (std::size_t k = 0; k < std::size(kSamples) && all; ++k) {
        std::string made;
        Append(made, kSamples[k].first, kSamples[k].second);
        // A number found at the wrong place, such as inside the prefix, produces a different
        // string for some sample and is rejected here.
        all = made == expected[k];
      }
      if (all) return;
      // If no offsets fit every sample, simple_ stays false and Append runs tiparm on each call.
      simple_ = false;
    }
  }
}

void ParamCap::Expand(std::string& out, int a, int b) const {
  // A one-parameter string is passed only `a`; `b` is ignored.
  char* made = params_ == 2 ? tiparm(pattern_.c_str(), a, b) : tiparm(pattern_.c_str(), a);
  if (made != nullptr) out += made;
}

void ParamCap::Append(std::string& out, int a, int b) const {
  if (!simple_) {
    Expand(out, a, b);
    return;
  }
  out += prefix_;
  AppendNumber(out, a + offset1_);
  if (params_ == 2) {
    out += middle_;
    AppendNumber(out, b + offset2_);
  }
  out += suffix_;
}

std::size_t ParamCap::ExpandedLength(int a, int b) const {
  std::string made;
  // The length is measured by building the string, so it matches Append in both the simple and the
  // interpreted case.
  Append(made, a, b);
  return made.size();
}

bool LoadCaps(const char* term, int fd, TermCaps& caps) {
  // The kept entry is reused only for the same resolved terminal name and the same fd; clearing
  // `checked` hands it to LoadCaps, which deletes it at the end.
  if (checked.entry != nullptr && checked.term == TermName(term) && checked.fd == fd) {
    set_curterm(checked.entry);
    checked = CheckedEntry{};
  } else {
    ForgetCheckedEntry();
    int error = 0;
    if (setupterm(term, fd, &error) != 0) return false;
  }
  caps = TermCaps{};
  // tigetnum returns a negative value when the number is absent or not numeric, so only positive
  // values replace the defaults.
  if (tigetnum("cols") > 0) caps.width = tigetnum("cols");
  if (tigetnum("lines") > 0) caps.height = tigetnum("lines");
  caps.colours = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
  caps.bce = Flag("bce");
  caps.am = Flag("am");
  caps.xenl = Flag("xenl");
  caps.msgr = Flag("msgr");

  caps.clear = Str("clear");
  caps.el = Str("el");
  caps.sgr0 = Str("sgr0");
  caps.op = Str("op");
  caps.bold = Str("bold");
  caps.smul = Str("smul");
  caps.blink = Str("blink");
  caps.rev = Str("rev");
  caps.smacs = Str("smacs");
  caps.rmacs = Str("rmacs");
  caps.enacs = Str("enacs");
  caps.acsc = Str("acsc");
  caps.civis = Str("civis");
  caps.cnorm = Str("cnorm");
  // The cursor shape strings are set only when both Ss and Se exist, so a shape that is set can
  // always be undone.
  if (std::string ss = Str("Ss"), se = Str("Se"); !ss.empty() && !se.empty()) {
    caps.underline_cursor = WithoutPadding(tiparm(ss.c_str(), 3));
    caps.normal_cursor_shape = se;
  }
  caps.smcup = Str("smcup");
  caps.rmcup = Str("rmcup");
  caps.rmkx = Str("rmkx");
  caps.smam = Str("smam");
  caps.rmam = Str("rmam");
  caps.bel = Str("bel");
  caps.cr = Str("cr");
  caps.cud1 = Str("cud1");
  caps.cuu1 = Str("cuu1");
  caps.cuf1 = Str("cuf1");
  caps.cub1 = Str("cub1");
  caps.home = Str("home");
  caps.ind = Str("ind");
  caps.ri = Str("ri");
  caps.ich1 = Str("ich1");
  caps.smir = Str("smir");
  caps.rmir = Str("rmir");
  caps.kmous = Str("kmous");
  caps.smkx = Str("smkx");
  caps.keys = EntryKeys();
  caps.paste_on = Str("BE");
  caps.paste_off = Str("BD");
  caps.paste_start = Str("PS");
  caps.paste_end = Str("PE");

  caps.cup = ParamCap(Str("cup"), 2);
  caps.hpa = ParamCap(Str("hpa"), 1);
  caps.vpa = ParamCap(Str("vpa"), 1);
  caps.cuf = ParamCap(Str("cuf"), 1);
  caps.cub = ParamCap(Str("cub"), 1);
  caps.cud = ParamCap(Str("cud"), 1);
  caps.cuu = ParamCap(Str("cuu"), 1);
  caps.ech = ParamCap(Str("ech"), 1);
  caps.csr = ParamCap(Str("csr"), 2);
  caps.indn = ParamCap(Str("indn"), 1);
  caps.rin = ParamCap(Str("rin"), 1);
  caps.ich = ParamCap(Str("ich"), 1);

  std::string setaf = Str("setaf"), setab = Str("setab");
  if (!setaf.empty() && !setab.empty()) {
    // Colour strings are made for at most the first 16 colours; without both setaf and setab no
    // colours are used.
    for (int colour = 0; colour < 16 && colour < caps.colours; ++colour) {
      caps.setaf[colour] = WithoutPadding(tiparm(setaf.c_str(), colour));
      caps.setab[colour] = WithoutPadding(tiparm(setab.c_str(), colour));
    }
  } else {
    caps.colours = 0;
  }
  // Everything needed is copied into `caps`, so the entry is freed here.
  del_curterm(cur_term);
  return true;
}

std::vector<TermKey> LoadTermKeys(const char* term) {
  TermCaps caps;
  // An empty list means the entry could not be loaded.
  if (!LoadCaps(term, STDOUT_FILENO, caps)) return {};
  return caps.keys;
}

}  // namespace pc::terminal
