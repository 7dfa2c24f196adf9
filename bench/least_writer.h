// The least bytes a careful writer needs for a change of screen, as a real
// byte string built from the terminal's own terminfo entry and checked by
// replaying it into the terminal model.
//
// The writer keeps its own picture of the terminal (from its own bytes, not
// the program's) and, for each wanted screen, tries writing the changed
// cells as they stand, clearing the screen in any background the screen
// has, and scrolling every region by every shift that brings some row where
// it is wanted (the region set where it is not). For each it writes the
// changed cells row by row with the cheapest cursor move from where the
// cursor is (an address, a row or column address, relative moves, carriage
// return and line feed, or the unchanged cells on the way written again), a
// rendition change only where the cell needs one (a blank needs only its
// background), runs of blanks erased (ech, el) and runs of one character
// repeated (rep) where that is shorter. The shortest string is sent to the
// model, which must then show what is wanted.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/vt_screen.h"

// The few terminfo routines used, declared here so that <term.h>'s macros
// (lines, columns, ...) stay out of the bench.
extern "C" {
int setupterm(const char* term, int fd, int* err);
char* tigetstr(const char* name);
int tigetflag(const char* name);
char* tiparm(const char* format, ...);
}

namespace bench {

using vt_model::VtCell;
using vt_model::VtScreen;

struct LeastCaps {
  std::string cup, home, hpa, vpa, cuf, cuf1, cub, cub1, cud, cud1, cuu, cuu1, cr, ech, el, clear, csr, indn, ind,
      rin, ri, rep, sgr0;
  std::string fg[16], bg[16];  // SGR parameters
  std::string bold, smul, blink, rev;
  bool bce = false;

  bool Load(const char* term) {
    int err = 0;
    if (setupterm(term, -1, &err) != 0) return false;
    const auto get = [](const char* name) {
      const char* s = tigetstr(name);
      return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : std::string(s);
    };
    for (auto [name, field] : std::initializer_list<std::pair<const char*, std::string*>>{
             {"cup", &cup}, {"home", &home}, {"hpa", &hpa}, {"vpa", &vpa}, {"cuf", &cuf}, {"cuf1", &cuf1},
             {"cub", &cub}, {"cub1", &cub1}, {"cud", &cud}, {"cud1", &cud1}, {"cuu", &cuu}, {"cuu1", &cuu1},
             {"cr", &cr}, {"ech", &ech}, {"el", &el}, {"clear", &clear}, {"csr", &csr}, {"indn", &indn},
             {"ind", &ind}, {"rin", &rin}, {"ri", &ri}, {"rep", &rep}, {"sgr0", &sgr0}})
      *field = get(name);
    const auto sgr = [](const std::string& cap) {
      // The parameters of ESC [ params m, or nothing.
      if (cap.size() < 4 || cap.compare(0, 2, "\x1b[") != 0 || cap.back() != 'm') return std::string();
      return cap.substr(2, cap.size() - 3);
    };
    const std::string setaf = get("setaf"), setab = get("setab");
    for (int k = 0; k < 16; ++k) {
      if (!setaf.empty()) fg[k] = sgr(tiparm(setaf.c_str(), k));
      if (!setab.empty()) bg[k] = sgr(tiparm(setab.c_str(), k));
    }
    bold = sgr(get("bold"));
    smul = sgr(get("smul"));
    blink = sgr(get("blink"));
    rev = sgr(get("rev"));
    bce = tigetflag("bce") > 0;
    return !cup.empty();
  }
};

// What a cell looks like: a blank shows only its background (reverse and
// underline taken into account); colours and renditions otherwise.
inline VtCell LookOf(VtCell cell) {
  if (cell.flags & 8) {
    std::swap(cell.fg, cell.bg);
    if (cell.bg == -1) cell.bg = -2;  // the default foreground as a background
    if (cell.fg == -1) cell.fg = -2;
    cell.flags &= static_cast<std::uint8_t>(~8);
  }
  if (cell.ch == U' ' && !(cell.flags & 2)) {
    cell.fg = -1;
    cell.flags = 0;
  }
  return cell;
}

class LeastWriter {
 public:
  LeastWriter(const LeastCaps& caps, int rows, int columns)
      : caps_(caps), rows_(rows), columns_(columns), model_(rows, columns) {
    model_.SetBackColourErase(caps.bce);
    state_.cells.assign(static_cast<std::size_t>(rows * columns), VtCell{});
    state_.known.assign(static_cast<std::size_t>(rows * columns), false);
  }

  // Feeds the model bytes that are not part of any picture (the program's
  // modes); what the screen shows afterwards is taken as unknown.
  void Prelude(const std::string& bytes) { model_.Feed(bytes); }

  // The least bytes that make the terminal show what `want` shows; false in
  // `ok` when the replay does not show it.
  std::string Update(const VtScreen& want, bool& ok) {
    std::vector<VtCell> target(state_.cells.size());
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) target[Index(r, c)] = LookOf(want.At(r, c));

    std::string best;
    State best_state;
    bool have = false;
    const auto keep = [&](const std::string& s, const State& st) {
      if (!have || s.size() < best.size()) {
        best = s;
        best_state = st;
        have = true;
      }
    };
    // Where the region is not known, setting it to the whole screen first
    // lets the cursor move relatively.
    std::vector<std::pair<State, std::string>> starts = {{state_, ""}};
    if (state_.top < 0 && !caps_.csr.empty()) {
      State s = state_;
      std::string out = Param(caps_.csr, 0, rows_ - 1);
      s.top = 0;
      s.bottom = rows_ - 1;
      s.row = s.col = -1;
      starts.emplace_back(s, out);
    }
    for (const auto& [start, prefix] : starts) {
      {
        State s = start;
        std::string out = prefix;
        WriteRows(s, target, out);
        keep(out, s);
      }
      // Clearing in each background the screen has.
      if (caps_.clear.empty()) continue;
      std::vector<int> backgrounds;
      for (const VtCell& t : target)
        if (t.ch == U' ' && t.fg == -1 && t.flags == 0 && t.bg >= -1 &&
            std::find(backgrounds.begin(), backgrounds.end(), t.bg) == backgrounds.end())
          backgrounds.push_back(t.bg);
      for (int bg : backgrounds) {
        if (bg != -1 && !caps_.bce) continue;
        State s = start;
        std::string out = prefix;
        VtCell pen = s.pen_known ? s.pen : VtCell{};
        pen.bg = bg;
        pen.flags = 0;
        SetPen(s, pen, out);
        out += caps_.clear;
        Erase(s, 0, rows_ * columns_);
        s.row = s.col = 0;
        WriteRows(s, target, out);
        keep(out, s);
      }
    }
    // Scrolls: every region and shift that brings a row where it is wanted.
    for (int shift = -(rows_ - 1); shift <= rows_ - 1; ++shift) {
      if (shift == 0) continue;
      bool any = false;
      for (int r = 0; r < rows_ && !any; ++r) {
        const int from = r + shift;
        any = from >= 0 && from < rows_ && RowKnownAs(state_, from, target, r) && !RowKnownAs(state_, r, target, r);
      }
      if (!any) continue;
      const int n = std::abs(shift);
      for (int top = 0; top < rows_; ++top)
        for (int bottom = top + n; bottom < rows_; ++bottom) TryScroll(top, bottom, shift, target, keep);
    }
    model_.Feed(best);
    state_ = best_state;
    ok = true;
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) ok = ok && LookOf(model_.At(r, c)) == target[Index(r, c)];
    // Its own picture is the model's from now on.
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) {
        state_.cells[Index(r, c)] = LookOf(model_.At(r, c));
        state_.known[Index(r, c)] = true;
      }
    return best;
  }

 private:
  struct State {
    std::vector<VtCell> cells;  // looks
    std::vector<bool> known;
    int row = -1, col = -1;  // -1: unknown
    VtCell pen;
    bool pen_known = false;
    int top = -1, bottom = -1;  // the region; -1: unknown
  };

  std::size_t Index(int r, int c) const { return static_cast<std::size_t>(r * columns_ + c); }

  bool Shows(const State& s, int r, int c, const VtCell& t) const {
    return s.known[Index(r, c)] && s.cells[Index(r, c)] == t;
  }
  bool RowKnownAs(const State& s, int r, const std::vector<VtCell>& target, int tr) const {
    for (int c = 0; c < columns_; ++c)
      if (!Shows(s, r, c, target[Index(tr, c)])) return false;
    return true;
  }

  static std::string Param(const std::string& cap, int a, int b = 0) {
    return cap.empty() ? std::string() : std::string(tiparm(cap.c_str(), a, b));
  }

  void Erase(State& s, std::size_t from, std::size_t to) const {
    VtCell blank;
    blank.bg = s.pen.bg;
    for (std::size_t k = from; k < to; ++k) {
      s.cells[k] = LookOf(blank);
      s.known[k] = true;
    }
  }

  // The SGR that turns the pen into `want`, the shorter of changing what
  // differs and resetting first.
  void SetPen(State& s, const VtCell& want, std::string& out) const {
    if (s.pen_known && s.pen.fg == want.fg && s.pen.bg == want.bg && s.pen.flags == want.flags) return;
    const auto params = [&](const VtCell& from, bool reset) {
      std::string p = reset ? "0" : "";
      const auto add = [&](const std::string& x) {
        if (!p.empty()) p += ';';
        p += x;
      };
      const std::uint8_t flags = reset ? want.flags : static_cast<std::uint8_t>(want.flags & ~from.flags);
      if (flags & 1) add(caps_.bold);
      if (flags & 2) add(caps_.smul);
      if (flags & 4) add(caps_.blink);
      if (flags & 8) add(caps_.rev);
      if (want.fg != (reset ? -1 : from.fg)) add(want.fg < 0 ? "39" : caps_.fg[want.fg]);
      if (want.bg != (reset ? -1 : from.bg)) add(want.bg < 0 ? "49" : caps_.bg[want.bg]);
      return "\x1b[" + p + "m";
    };
    std::string best = params(s.pen, true);
    if (s.pen_known && (s.pen.flags & ~want.flags) == 0) {
      const std::string change = params(s.pen, false);
      if (change.size() < best.size()) best = change;
    }
    out += best;
    s.pen = want;
    s.pen.ch = U' ';
    s.pen_known = true;
  }

  // The pen for writing `t`: for a blank, the current one with the
  // background changed where it must be.
  VtCell PenFor(const State& s, const VtCell& t) const {
    if (t.ch == U' ' && t.fg == -1 && t.flags == 0 && t.bg >= -1) {
      if (s.pen_known && LookOf(Written(s.pen, U' ')) == t) return s.pen;
      VtCell pen = s.pen_known ? s.pen : VtCell{};
      pen.bg = t.bg;
      pen.flags &= static_cast<std::uint8_t>(~(2 | 8));
      return pen;
    }
    // Back from a look to a pen: reverse is never needed, a swapped
    // default becomes plain default.
    VtCell pen = t;
    if (pen.fg == -2 || pen.bg == -2) {
      pen.flags |= 8;
      std::swap(pen.fg, pen.bg);
      if (pen.fg == -2) pen.fg = -1;
      if (pen.bg == -2) pen.bg = -1;
    }
    return pen;
  }
  static VtCell Written(VtCell pen, char32_t ch) {
    pen.ch = ch;
    return pen;
  }
  bool PenFits(const State& s, const VtCell& t) const {
    return s.pen_known && LookOf(Written(s.pen, t.ch)) == t;
  }

  // Whether relative vertical moves between the rows stay clear of the
  // region's margins.
  bool RowsSafe(const State& s, int from, int to) const {
    if (s.top < 0) return false;
    const int lo = std::min(from, to), hi = std::max(from, to);
    return (lo >= s.top && hi <= s.bottom) || hi < s.top || lo > s.bottom;
  }

  static void Shorter(std::string& best, bool& have, const std::string& candidate) {
    if (!have || candidate.size() < best.size()) {
      best = candidate;
      have = true;
    }
  }
  std::string Counted(const std::string& many, const std::string& one, int n) const {
    std::string a = many.empty() ? std::string() : Param(many, n), b;
    if (!one.empty())
      for (int k = 0; k < n; ++k) b += one;
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a.size() <= b.size() ? a : b;
  }

  // The cheapest way to move the cursor to (r, c).
  std::string MoveString(const State& s, const std::vector<VtCell>& target, int r, int c) const {
    std::string best = Param(caps_.cup, r, c);
    bool have = true;
    if (r == 0 && c == 0 && !caps_.home.empty()) Shorter(best, have, caps_.home);
    if (s.row < 0) return best;
    // Vertical part.
    std::vector<std::string> verticals;
    if (r == s.row) {
      verticals.emplace_back();
    } else {
      if (!caps_.vpa.empty()) verticals.push_back(Param(caps_.vpa, r));
      if (RowsSafe(s, s.row, r)) {
        const std::string rel = r > s.row ? Counted(caps_.cud, caps_.cud1, r - s.row)
                                          : Counted(caps_.cuu, caps_.cuu1, s.row - r);
        if (!rel.empty()) verticals.push_back(rel);
      }
    }
    if (verticals.empty()) return best;
    std::string vertical = verticals[0];
    for (const std::string& v : verticals)
      if (v.size() < vertical.size()) vertical = v;
    // Horizontal part.
    std::string horizontal;
    bool hh = false;
    if (s.col == c) {
      Shorter(horizontal, hh, "");
    } else {
      if (!caps_.hpa.empty()) Shorter(horizontal, hh, Param(caps_.hpa, c));
      if (!caps_.cr.empty()) Shorter(horizontal, hh, caps_.cr + (c > 0 ? Counted(caps_.cuf, caps_.cuf1, c) : ""));
      if (s.col >= 0 && c > s.col) {
        Shorter(horizontal, hh, Counted(caps_.cuf, caps_.cuf1, c - s.col));
        // The cells on the way written again, where they show as wanted
        // and the pen draws them so.
        std::string through;
        bool fits = true;
        for (int k = s.col; k < c && fits; ++k) {
          const VtCell& t = target[Index(r, k)];
          fits = Shows(s, r, k, t) && PenFits(s, t) && t.ch < 0x10000;
          if (fits) pc::AppendUtf8(t.ch, through);
        }
        if (fits) Shorter(horizontal, hh, through);
      }
      if (s.col >= 0 && c < s.col) Shorter(horizontal, hh, Counted(caps_.cub, caps_.cub1, s.col - c));
    }
    if (hh) Shorter(best, have, vertical + horizontal);
    return best;
  }

  void MoveTo(State& s, const std::vector<VtCell>& target, int r, int c, std::string& out) const {
    if (s.row == r && s.col == c) return;
    out += MoveString(s, target, r, c);
    s.row = r;
    s.col = c;
  }

  void Put(State& s, int r, int c, const VtCell& t, std::string& out) const {
    pc::AppendUtf8(t.ch, out);
    s.cells[Index(r, c)] = t;
    s.known[Index(r, c)] = true;
    // Past the last column the cursor waits to wrap: its column is unknown.
    if (c + 1 >= columns_) {
      s.col = -1;
      s.row = -1;
    } else {
      s.col = c + 1;
    }
  }

  // Writes every row that differs from the target.
  void WriteRows(State& s, const std::vector<VtCell>& target, std::string& out) const {
    for (int r = 0; r < rows_; ++r) {
      int c = 0;
      while (c < columns_) {
        const VtCell& t = target[Index(r, c)];
        if (Shows(s, r, c, t)) {
          ++c;
          continue;
        }
        const bool blank = t.ch == U' ' && t.fg == -1 && t.flags == 0 && t.bg >= -1 && (caps_.bce || t.bg == -1);
        // The run of cells alike from here, and the last of them that needs changing.
        int run = 1;
        while (c + run < columns_ && target[Index(r, c + run)] == t) ++run;
        int need = run;
        while (need > 0 && Shows(s, r, c + need - 1, t)) --need;
        // The next cell after the run that needs a change.
        int next = c + run;
        while (next < columns_ && Shows(s, r, next, target[Index(r, next)])) ++next;
        const bool to_end = next >= columns_;

        std::string best;
        State best_state;
        bool have = false;
        const auto option = [&](auto&& write) {
          State st = s;
          std::string o;
          write(st, o);
          // Weighed with the move to the next change, if any.
          std::size_t weight = o.size();
          if (!to_end) weight += MoveString(st, target, r, next).size();
          if (!have || weight < best.size() + (to_end ? 0 : MoveString(best_state, target, r, next).size())) {
            best = o;
            best_state = st;
            have = true;
          }
        };
        // Written cell by cell, or the first and the rest repeated.
        option([&](State& st, std::string& o) {
          MoveTo(st, target, r, c, o);
          SetPen(st, PenFor(st, t), o);
          for (int k = 0; k < need; ++k) Put(st, r, c + k, t, o);
        });
        if (need > 2 && !caps_.rep.empty() && t.ch < 0x80 && c + need < columns_) {
          option([&](State& st, std::string& o) {
            MoveTo(st, target, r, c, o);
            SetPen(st, PenFor(st, t), o);
            o += Param(caps_.rep, static_cast<int>(t.ch), need);
            for (int k = 0; k < need; ++k) {
              st.cells[Index(r, c + k)] = t;
              st.known[Index(r, c + k)] = true;
            }
            st.col = c + need;
          });
        }
        if (blank && !caps_.ech.empty()) {
          option([&](State& st, std::string& o) {
            MoveTo(st, target, r, c, o);
            VtCell pen = st.pen_known ? st.pen : VtCell{};
            pen.bg = t.bg;
            SetPen(st, pen, o);
            o += Param(caps_.ech, need);
            Erase(st, Index(r, c), Index(r, c + need));
          });
        }
        if (blank && !caps_.el.empty() && c + run >= columns_) {
          option([&](State& st, std::string& o) {
            MoveTo(st, target, r, c, o);
            VtCell pen = st.pen_known ? st.pen : VtCell{};
            pen.bg = t.bg;
            SetPen(st, pen, o);
            o += caps_.el;
            Erase(st, Index(r, c), Index(r, columns_));
          });
        }
        out += best;
        s = best_state;
        c += std::max(need, 1);
      }
    }
  }

  template <typename Keep>
  void TryScroll(int top, int bottom, int shift, const std::vector<VtCell>& target, Keep& keep) const {
    const int n = std::abs(shift);
    // Only where the region gains at least one row.
    bool gains = false;
    for (int r = top; r <= bottom && !gains; ++r) {
      const int from = r + shift;
      gains = from >= top && from <= bottom && RowKnownAs(state_, from, target, r) &&
              !RowKnownAs(state_, r, target, r);
    }
    if (!gains) return;
    const std::string command = shift > 0 ? Counted(caps_.indn, caps_.ind, n) : Counted(caps_.rin, caps_.ri, n);
    if (command.empty() || caps_.csr.empty()) return;
    // The rows that come free, in each background the screen has there.
    std::vector<int> fills = {state_.pen_known ? state_.pen.bg : -1};
    const int free_first = shift > 0 ? bottom - n + 1 : top, free_last = shift > 0 ? bottom : top + n - 1;
    for (int r = free_first; r <= free_last; ++r)
      for (int c : {0, columns_ - 1}) {
        const VtCell& t = target[Index(r, c)];
        if (caps_.bce && t.ch == U' ' && t.fg == -1 && t.flags == 0 && t.bg >= -1 &&
            std::find(fills.begin(), fills.end(), t.bg) == fills.end())
          fills.push_back(t.bg);
      }
    for (int fill : fills) {
      if (fill != -1 && !caps_.bce) continue;
      State s = state_;
      std::string out;
      if (s.top != top || s.bottom != bottom) {
        out += Param(caps_.csr, top, bottom);
        s.top = top;
        s.bottom = bottom;
        s.row = s.col = -1;
      }
      const int at = shift > 0 ? bottom : top;
      MoveTo(s, target, at, s.row == at && s.col >= 0 ? s.col : 0, out);
      VtCell pen = s.pen_known ? s.pen : VtCell{};
      pen.bg = fill;
      SetPen(s, pen, out);
      out += command;
      // The model of the scroll.
      std::vector<VtCell> cells = s.cells;
      std::vector<bool> known = s.known;
      for (int r = top; r <= bottom; ++r) {
        const int from = r + shift;
        for (int c = 0; c < columns_; ++c) {
          if (from >= top && from <= bottom) {
            s.cells[Index(r, c)] = cells[Index(from, c)];
            s.known[Index(r, c)] = known[Index(from, c)];
          }
        }
        if (from < top || from > bottom) Erase(s, Index(r, 0), Index(r, columns_));
      }
      WriteRows(s, target, out);
      keep(out, s);
    }
  }

  const LeastCaps& caps_;
  int rows_, columns_;
  VtScreen model_;
  State state_;
};

}  // namespace bench
