// Unstringing: x leaves the tour and the gap is closed by the cheapest of
// four reconnections, each reversing two stretches. Types 1 and 2 join the
// predecessor of x to a city near it (first scan), types 3 and 4 its
// successor (second scan). Each type below: the edges it removes and adds,
// the tour before and after (a .. b the stretch from a to b, forward), its
// value before the walks, its record with the two walks, and its
// relinking; then the scans, which try the types in the designed order.
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/candidates.h"
#include "genius/tourvex.h"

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
  const bool alone = !ring_.tracking();
  if (alone) ring_.begin(g, d);
  apply_removal(best_removal(x, g, d), g);
  if (alone) {
    ring_.keep();
    ring_.end();
    numerote_tourne();
  }
}

namespace {

// What one removal scan reads, the same for every candidate: the ring as
// the view gives it, the lists and costs, x and the cities either side of
// it, and the running best with the winning record.
template <direction D>
struct removal_scan {
  ring_view<D> ring;
  const proxnoeud* p1;
  const proxnoeud* p2;
  const FloatMatrix& d;
  int x, xk1;
  int ni, ni2;          // the cities before and after x
  long long xi, xi2;    // and their ranks
  candidate_search<D>& best;
  removal_move& win;
};

// Every relinking starts from x's neighbours joined (x has left), then
// reverses stretches in place (tracked_ring::reverse), which keeps the
// ranks rising along the ring.

// ---- Type 1: ni joined to nj, which comes before nl ----
// Removes (ni, x), (x, ni2), (nj, suivnj), (nl, suivnl);
// adds (ni, nj), (ni2, nl), (suivnj, suivnl).
//   ni, x, ni2 .. nj, suivnj .. nl, suivnl .. ni
//   becomes ni, (ni2 .. nj) reversed, (suivnj .. nl) reversed, suivnl .. ni
template <direction D>
[[gnu::always_inline]] inline float value_1(const removal_scan<D>& s, int nj, int suivnj, int nl, int suivnl) {
  const FloatMatrix& d = s.d;
  return d[s.ni2][nl] + d[s.ni][nj] + d[suivnj][suivnl] - d[s.ni][s.x] - d[s.x][s.ni2] - d[nj][suivnj] -
         d[nl][suivnl];
}
template <direction D>
[[gnu::always_inline]] inline removal_move move_1(const removal_scan<D>& s, int nj, int suivnj, int nl, int suivnl) {
  return removal_move{.type = removal_type::joins_before, .x = s.x, .i = s.ni, .i2 = s.ni2, .j = nj, .l = nl,
                      .sj = suivnj, .sl = suivnl, .walks = {{nj, s.ni2}, {nl, suivnj}}};
}
void relink_1(tracked_ring& ring, const removal_move& m) {
  ring.reverse(m.i2, m.j);
  ring.reverse(m.sj, m.l);
}

// ---- Type 2: ni joined to nj, nl before it, nk from nl up to nj ----
// Removes (ni, x), (x, ni2), (precnl, nl), (nk, suivnk), (nj, suivnj);
// adds (ni, nj), (suivnk, precnl), (ni2, nl), (nk, suivnj).
//   ni, x, ni2 .. precnl, nl .. nk, suivnk .. nj, suivnj .. ni
//   becomes ni, (suivnk .. nj) reversed, (ni2 .. precnl) reversed, nl .. nk, suivnj .. ni
template <direction D>
[[gnu::always_inline]] inline float value_2(const removal_scan<D>& s, int nj, int suivnj, int nl, int precnl, int nk,
                                            int suivnk) {
  const FloatMatrix& d = s.d;
  return d[suivnk][precnl] + d[s.ni][nj] + d[s.ni2][nl] + d[nk][suivnj] - d[s.ni][s.x] - d[s.x][s.ni2] -
         d[precnl][nl] - d[nk][suivnk] - d[nj][suivnj];
}
template <direction D>
[[gnu::always_inline]] inline removal_move move_2(const removal_scan<D>& s, int nj, int suivnj, int nl, int precnl,
                                                  int nk, int suivnk) {
  return removal_move{.type = removal_type::joins_before_via_k, .x = s.x, .i = s.ni, .i2 = s.ni2, .j = nj, .k = nk,
                      .l = nl, .sj = suivnj, .sk = suivnk, .pl = precnl, .walks = {{nj, suivnk}, {precnl, s.ni2}}};
}
// ni, A, B, C, sj .. with A = i2 .. pl, B = l .. k, C = sk .. j:
// (A B C) reversed is C^r B^r A^r; (B^r A^r) reversed is A B; then A^r.
void relink_2(tracked_ring& ring, const removal_move& m) {
  ring.reverse(m.i2, m.j);
  ring.reverse(m.k, m.i2);
  ring.reverse(m.i2, m.pl);
}

// ---- Type 3: nj joined to ni2, nl between them ----
// Removes (ni, x), (x, ni2), (precnj, nj), (precnl, nl);
// adds (nl, ni), (nj, ni2), (precnl, precnj).
//   x, ni2 .. precnl, nl .. precnj, nj .. ni
//   becomes ni2 .. precnl, (nl .. precnj) reversed, (nj .. ni) reversed
template <direction D>
[[gnu::always_inline]] inline float value_3(const removal_scan<D>& s, int nj, int precnj, int nl, int precnl) {
  const FloatMatrix& d = s.d;
  return d[nl][s.ni] + d[nj][s.ni2] + d[precnl][precnj] - d[s.ni][s.x] - d[s.x][s.ni2] - d[precnj][nj] -
         d[precnl][nl];
}
template <direction D>
[[gnu::always_inline]] inline removal_move move_3(const removal_scan<D>& s, int nj, int precnj, int nl, int precnl) {
  return removal_move{.type = removal_type::joins_after, .x = s.x, .i = s.ni, .i2 = s.ni2, .j = nj, .l = nl,
                      .pj = precnj, .pl = precnl, .walks = {{s.ni, nj}, {precnj, nl}}};
}
void relink_3(tracked_ring& ring, const removal_move& m) {
  ring.reverse(m.l, m.pj);
  ring.reverse(m.j, m.i);
}

// ---- Type 4: nj joined to ni2, nk after nj up to nl ----
// Removes (ni, x), (x, ni2), (nl, suivnl), (precnk, nk), (precnj, nj);
// adds (suivnl, precnk), (nj, ni2), (nl, ni), (precnj, nk).
//   x, ni2 .. precnj, nj .. precnk, nk .. nl, suivnl .. ni
//   becomes ni2 .. precnj, nk .. nl, (suivnl .. ni) reversed, (nj .. precnk) reversed
template <direction D>
[[gnu::always_inline]] inline float value_4(const removal_scan<D>& s, int nj, int precnj, int nl, int suivnl, int nk,
                                            int precnk) {
  const FloatMatrix& d = s.d;
  return d[suivnl][precnk] + d[nj][s.ni2] + d[nl][s.ni] + d[precnj][nk] - d[s.ni][s.x] - d[s.x][s.ni2] -
         d[nl][suivnl] - d[precnk][nk] - d[precnj][nj];
}
template <direction D>
[[gnu::always_inline]] inline removal_move move_4(const removal_scan<D>& s, int nj, int precnj, int nl, int suivnl,
                                                  int nk, int precnk) {
  return removal_move{.type = removal_type::joins_after_via_k, .x = s.x, .i = s.ni, .i2 = s.ni2, .j = nj, .k = nk,
                      .l = nl, .sl = suivnl, .pj = precnj, .pk = precnk, .walks = {{s.ni, suivnl}, {precnk, nj}}};
}
// A, B, C, D with A = i2 .. pj, B = j .. pk, C = k .. l, D = sl .. i:
// (B C D) reversed is D^r C^r B^r; (D^r C^r) reversed is C D; then D^r.
void relink_4(tracked_ring& ring, const removal_move& m) {
  ring.reverse(m.j, m.i);
  ring.reverse(m.i, m.k);
  ring.reverse(m.sl, m.i);
}

// ---- The scans ----

// First scan, one pair (nj, nl): ni is joined to nj. Forward from ni, nj
// before nl gives type 1; otherwise type 2 for each nk of suivnj's list
// from nl (included) to nj (excluded).
template <direction D>
[[gnu::always_inline]] inline void try_first_scan_pair(removal_scan<D>& s, int nj, int suivnj, long long xj, int nl) {
  const ring_view<D>& ring = s.ring;
  const int suivnl = ring.next(nl);
  const int precnl = ring.prev(nl);
  const long long xl = ring.rank(nl);
  // Forward from ni, nj comes before nl: nl strictly inside nj .. ni.
  if (open_between(xj, s.xi, xl)) {
    const float start = value_1(s, nj, suivnj, nl, suivnl);
    if (s.best.screened_out(start)) return;
    const removal_move m = move_1(s, nj, suivnj, nl, suivnl);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
    return;
  }
  for (int k = 1; k <= s.xk1; k++) {
    const int nk = s.p2[suivnj].nn[k];
    const long long xk = ring.rank(nk);
    const int suivnk = ring.next(nk);
    // nk from nl (included) to nj (excluded).
    const bool inside = from_before(xl, xj, xk);
    const float start = value_2(s, nj, suivnj, nl, precnl, nk, suivnk);
    // Both tests as one branch: few candidates pass both, so it is well
    // predicted, where the position test alone is not.
    if (!inside | s.best.screened_out(start)) continue;
    const removal_move m = move_2(s, nj, suivnj, nl, precnl, nk, suivnk);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
  }
}

// First scan: ni is joined to nj, types 1 and 2. The successor of x is
// always tried as nj in one extra pass, and the city after it as nl.
template <direction D>
[[gnu::always_inline]] inline void first_scan(removal_scan<D>& s) {
  const ring_view<D>& ring = s.ring;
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
template <direction D>
[[gnu::always_inline]] inline void try_second_scan_pair(removal_scan<D>& s, int nj, int precnj, long long xj, int nl) {
  const ring_view<D>& ring = s.ring;
  const int suivnl = ring.next(nl);
  const int precnl = ring.prev(nl);
  const long long xl = ring.rank(nl);
  if (nl == s.ni2 || nl == nj || nl == s.x) return;
  // Forward from ni2, nl comes before nj: nl strictly inside ni2 .. nj.
  if (open_between(s.xi2, xj, xl)) {
    const float start = value_3(s, nj, precnj, nl, precnl);
    if (s.best.screened_out(start)) return;
    const removal_move m = move_3(s, nj, precnj, nl, precnl);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
    return;
  }
  for (int k = 1; k <= s.xk1; k++) {
    const int nk = s.p1[precnj].nn[k];
    const int precnk = ring.prev(nk);
    const long long xk = ring.rank(nk);
    // nk after nj (excluded) up to nl (included).
    const bool inside = after_up_to(xj, xl, xk);
    const float start = value_4(s, nj, precnj, nl, suivnl, nk, precnk);
    if (!inside | s.best.screened_out(start)) continue;
    const removal_move m = move_4(s, nj, precnj, nl, suivnl, nk, precnk);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
  }
}

// Second scan: nj is joined to the successor of x, types 3 and 4.
template <direction D>
[[gnu::always_inline]] inline void second_scan(removal_scan<D>& s) {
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
// ring as searched, or the plain removal when no candidate passed (x's
// neighbours joined; x alone leaves an empty ring).
template <direction D>
removal_move Tourvex::scan_removal(int x, coord* g, const FloatMatrix& d) {
  const ring_view<D> ring = ring_.view<D>();
  const int n = t.nbredenoeuds;
  const int xk1 = n - 1 < removal_neighbourhood ? n - 1 : removal_neighbourhood;
  candidate_search<D> best(reach_of(ring_.totals()), g);
  removal_move win;
  const int ni = ring.prev(x);
  const int ni2 = ring.next(ring.next(ni));
  removal_scan<D> s{ring, p1, p2, d, x, xk1, ni, ni2, ring.rank(ni), ring.rank(ni2), best, win};
  first_scan(s);
  second_scan(s);
  win.delta = best.settle();
  win.x = x;
  if (win.type == removal_type::plain) {
    win.i = ni;
    win.i2 = ni2;
    win.delta = ni == x ? 0.0f : d[ni][ni2] - d[ni][x] - d[x][ni2];
  }
  return win;
}

removal_move Tourvex::best_removal(int x, coord* g, const FloatMatrix& d) {
  if (ring_.links_reversed()) return scan_removal<direction::against_links>(x, g, d);
  return scan_removal<direction::with_links>(x, g, d);
}

void Tourvex::apply_removal(const removal_move& m, coord* g) {
  note(m);
  const int x = m.x;
  pool_.give_back(g[x].ptrtourne);
  t.nbredenoeuds--;
  t.noeudinterne[x] = 0;
  if (m.i == x) {  // x was the only city
    t.ptr = nullptr;
    return;
  }
  ring_.link(m.i, m.i2);
  switch (m.type) {
    case removal_type::joins_before: relink_1(ring_, m); return;
    case removal_type::joins_before_via_k: relink_2(ring_, m); return;
    case removal_type::joins_after: relink_3(ring_, m); return;
    case removal_type::joins_after_via_k: relink_4(ring_, m); return;
    case removal_type::plain: return;
  }
}
