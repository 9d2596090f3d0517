// Unstringing: x leaves the tour and the gap is closed by the cheapest of
// four reconnections, each reversing two stretches. Types 1 and 2 join the
// predecessor of x to a city near it (first scan), types 3 and 4 its
// successor (second scan).
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/ring_view.h"
#include "genius/tourvex.h"
#include "genius/walk_pruning.h"

void Tourvex::oterx(int x, int /*k1*/, coord* g, const FloatMatrix& d) {
  // x never holds rank 1 during the search: the entry moves to the
  // lowest-numbered other city first (tracked ranks are cyclic, so only
  // the entry moves).
  if (t.ptr == g[x].ptrtourne) {
    for (int c = 1; c < slots; c++)
      if (c != x && t.noeudinterne[c] != 0) {
        t.ptr = g[c].ptrtourne;
        break;
      }
  }
  // Outside route_copy, the ring is tracked for this one move, and then
  // numbered.
  const bool alone = state_ == ring_state::numbered;
  if (alone) begin_tracking(g, d);
  apply_removal(best_removal(x, g, d), g, d);
  if (alone) {
    keep_step(g);
    end_tracking();
    numerote_tourne();
  }
}

namespace {

// What one removal scan reads, the same for every candidate: the ring as
// the view gives it, the lists and costs, x and the cities either side of
// it, and the running best with the winning record.
template <class View>
struct removal_scan {
  const View& ring;
  const proxnoeud* p1;
  const proxnoeud* p2;
  const FloatMatrix& d;
  int x, xk1;
  int ni, ni2;          // the cities before and after x
  long long xi, xi2;    // and their ranks
  candidate_search& best;
  removal_move& win;
};

// First scan, one pair (nj, nl): ni is joined to nj. Forward from ni, nj
// before nl gives type 1; otherwise type 2 for each nk of suivnj's list
// from nl (included) to nj (excluded).
template <class View>
[[gnu::always_inline]] inline void try_first_scan_pair(removal_scan<View>& s, int nj, int suivnj,
                                                       long long xj, int nl) {
  const View& ring = s.ring;
  const FloatMatrix& d = s.d;
  const int x = s.x, ni = s.ni, ni2 = s.ni2;
  const int suivnl = ring.next(nl);
  const int precnl = ring.prev(nl);
  const long long xl = ring.rank(nl);
  // Forward from ni, nj comes before nl: nl strictly inside nj .. ni.
  if (ring.open(xj, s.xi, xl)) {
    float nouvdelta = d[ni2][nl] + d[ni][nj] + d[suivnj][suivnl] - d[ni][x] - d[x][ni2] -
                      d[nj][suivnj] - d[nl][suivnl];
    if (s.best.improves(nouvdelta, nj, ni2, nl, suivnj)) {
      s.win = removal_move{.type = 1, .x = x, .i = ni, .i2 = ni2, .j = nj, .l = nl, .sj = suivnj, .sl = suivnl};
    }
    return;
  }
  for (int k = 1; k <= s.xk1; k++) {
    const int nk = s.p2[suivnj].nn[k];
    const long long xk = ring.rank(nk);
    const int suivnk = ring.next(nk);
    // nk from nl (included) to nj (excluded).
    const bool inside = ring.before_end(xl, xj, xk);
    float nouvdelta = d[suivnk][precnl] + d[ni][nj] + d[ni2][nl] + d[nk][suivnj] - d[ni][x] -
                      d[x][ni2] - d[precnl][nl] - d[nk][suivnk] - d[nj][suivnj];
    // Both tests as one branch: few candidates pass both, so it is well
    // predicted, where the position test alone is not.
    if (!inside | s.best.screened_out(nouvdelta)) continue;
    if (s.best.improves_screened(nouvdelta, nj, suivnk, precnl, ni2)) {
      s.win = removal_move{.type = 2, .x = x, .i = ni, .i2 = ni2, .j = nj, .k = nk, .l = nl, .sj = suivnj, .sk = suivnk, .pl = precnl};
    }
  }
}

// First scan: ni is joined to nj, types 1 and 2. The successor of x is
// always tried as nj in one extra pass, and the city after it as nl.
template <class View>
[[gnu::always_inline]] inline void first_scan(removal_scan<View>& s) {
  const View& ring = s.ring;
  const int x = s.x, ni = s.ni, ni2 = s.ni2;
  int vu_ni2 = ni2 == x ? 1 : 0;
  for (int j = 1; j <= s.xk1 || vu_ni2 == 0; j++) {
    int nj;
    if (j <= s.xk1) {
      nj = s.p1[ni].nn[j];
    } else {
      nj = ni2;
      vu_ni2 = 1;
    }
    if (nj == x) continue;
    const int suivnj = ring.next(nj);
    const long long xj = ring.rank(nj);
    const int ni3 = ring.next(ni2);
    int vu_ni3 = (ni3 == ni || ni3 == nj || ni3 == x) ? 1 : 0;
    for (int l = 1; l <= s.xk1 || vu_ni3 == 0; l++) {
      int nl;
      if (l <= s.xk1) {
        nl = s.p1[ni2].nn[l];
      } else {
        nl = ni3;
        vu_ni3 = 1;
      }
      if (nl == ni || nl == nj || nl == x) continue;
      try_first_scan_pair(s, nj, suivnj, xj, nl);
    }
  }
}

// Second scan, one pair (nj, nl): nj is joined to the successor of x.
// Forward from ni2, nl before nj gives type 3; otherwise type 4 for each nk
// of precnj's list after nj (excluded) up to nl (included).
template <class View>
[[gnu::always_inline]] inline void try_second_scan_pair(removal_scan<View>& s, int nj, int precnj,
                                                        long long xj, int nl) {
  const View& ring = s.ring;
  const FloatMatrix& d = s.d;
  const int x = s.x, ni = s.ni, ni2 = s.ni2;
  const int suivnl = ring.next(nl);
  const int precnl = ring.prev(nl);
  const long long xl = ring.rank(nl);
  if (nl == ni2 || nl == nj || nl == x) return;
  // Forward from ni2, nl comes before nj: nl strictly inside ni2 .. nj.
  if (ring.open(s.xi2, xj, xl)) {
    float nouvdelta = d[nl][ni] + d[nj][ni2] + d[precnl][precnj] - d[ni][x] - d[x][ni2] -
                      d[precnj][nj] - d[precnl][nl];
    if (s.best.improves(nouvdelta, ni, nj, precnj, nl)) {
      s.win = removal_move{.type = 3, .x = x, .i = ni, .i2 = ni2, .j = nj, .l = nl, .pj = precnj, .pl = precnl};
    }
    return;
  }
  for (int k = 1; k <= s.xk1; k++) {
    const int nk = s.p1[precnj].nn[k];
    const int precnk = ring.prev(nk);
    const long long xk = ring.rank(nk);
    // nk after nj (excluded) up to nl (included).
    const bool inside = ring.after(xj, xl, xk);
    float nouvdelta = d[suivnl][precnk] + d[nj][ni2] + d[nl][ni] + d[precnj][nk] - d[ni][x] -
                      d[x][ni2] - d[nl][suivnl] - d[precnk][nk] - d[precnj][nj];
    if (!inside | s.best.screened_out(nouvdelta)) continue;
    if (s.best.improves_screened(nouvdelta, ni, suivnl, precnk, nj)) {
      s.win = removal_move{.type = 4, .x = x, .i = ni, .i2 = ni2, .j = nj, .k = nk, .l = nl, .sl = suivnl, .pj = precnj, .pk = precnk};
    }
  }
}

// Second scan: nj is joined to the successor of x, types 3 and 4.
template <class View>
[[gnu::always_inline]] inline void second_scan(removal_scan<View>& s) {
  for (int j = 1; j <= s.xk1; j++) {
    const int nj = s.p2[s.ni2].nn[j];
    if (nj == s.x) continue;
    const int precnj = s.ring.prev(nj);
    const long long xj = s.ring.rank(nj);
    for (int l = 1; l <= s.xk1; l++) try_second_scan_pair(s, nj, precnj, xj, s.p2[s.ni].nn[l]);
  }
}

}  // namespace

// The two scans in turn, then the winning record: its value walked on the
// ring as searched, or the plain removal when no candidate passed.
template <class View>
removal_move Tourvex::scan_removal(const View& ring, int x, coord* g, const FloatMatrix& d) {
  const int n = t.nbredenoeuds;
  const int xk1 = n - 1 < removal_neighbourhood ? n - 1 : removal_neighbourhood;
  candidate_search best(search_reach(), g, reversed_);
  removal_move win;
  const int ni = ring.prev(x);
  const int ni2 = ring.next(ring.next(ni));
  removal_scan<View> s{ring, p1, p2, d, x, xk1, ni, ni2, ring.rank(ni), ring.rank(ni2), best, win};
  first_scan(s);
  second_scan(s);
  win.delta = best.settle();
  win.x = x;
  if (win.type == 0) {
    win.i = ni;
    win.i2 = ni2;
  }
  return win;
}

removal_move Tourvex::best_removal(int x, coord* g, const FloatMatrix& d) {
  if (reversed_) return scan_removal(reversed_tracked_view{{}, place_}, x, g, d);
  return scan_removal(tracked_view{{}, place_}, x, g, d);
}

// Forward from i, before and after (x removed; A^r is stretch A reversed):
//   1: i, x, A = i2 .. j, B = sj .. l, sl ..        becomes i, A^r, B^r, sl ..
//   2: i, x, A = i2 .. pl, B = l .. k, C = sk .. j, sj ..  becomes i, C^r, A^r, B, sj ..
//   3: i, x, A = i2 .. pl, B = l .. pj, C = j .. i  becomes A, B^r, C^r
//   4: i, x, A = i2 .. pj, B = j .. pk, C = k .. l, D = sl .. i  becomes A, C, D^r, B^r
// Each is relinked as reversals of stretches in place on the closed ring,
// each over its shorter side, which keep the ranks rising along the ring
// (apply_removal_in_place, ring_orientation.cpp).
void Tourvex::apply_removal(const removal_move& m, coord* g, const FloatMatrix& d) {
  const int x = m.x;
  release_element(g[x].ptrtourne);
  t.nbredenoeuds--;
  t.noeudinterne[x] = 0;
  last_typeretrait = m.type;
  deltaout = m.delta;

  if (m.type >= 1 && m.type <= 4) {
    apply_removal_in_place(m, g);
    return;
  }
  // No candidate on a tour of three cities or fewer: the plain removal.
  if (m.i == x) {
    deltaout = 0.0f;
    t.ptr = nullptr;
  } else {
    deltaout = d[m.i][m.i2] - d[m.i][x] - d[x][m.i2];
    link(m.i, m.i2, g);
    rank_between(m.i, m.i2, g);
  }
}
