// GENI insertion: x goes between two cities ni and nj near it, not
// necessarily adjacent, and the tour is reconnected by reversing two
// stretches. Types 1 and 2 reconnect through the successors of ni and nj,
// types 3 and 4 through their predecessors. Each type below: the edges it
// removes and adds, the tour before and after (a .. b the stretch from a to
// b, forward), its value before the walks, its record with the two walks,
// and its relinking; then the scan, which tries the types in the designed
// order.
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/candidates.h"
#include "genius/tourvex.h"

namespace {

constexpr int max_listed = 14;
constexpr int max_rounds = 2 * max_listed + 2;  // rounds 1..2 yk1 + 1

}  // namespace

void Tourvex::ajoutx(int x, int k1, coord* g, const FloatMatrix& d) {
  // Outside route_copy, the ring is tracked for this one move.
  const bool alone = !ring_.tracking();
  if (alone) ring_.begin(g, d);
  apply_insertion(best_insertion(x, k1, g, d), g);
  if (alone) {
    ring_.keep();
    ring_.end();
  }
}

namespace {

// What one insertion scan reads, the same for every candidate: the ring as
// the view gives it, the flags, lists and costs, x and the list lengths,
// and the running best with the winning record.
template <direction D>
struct insertion_scan {
  ring_view<D> ring;
  const int* on;  // on[-1] is a guard 0: an empty list slot is off the ring
  const proxnoeud* p1;
  const proxnoeud* p2;
  const FloatMatrix& d;
  int x, xk1, yk1;
  candidate_search<D>& best;
  insertion_move& win;
};

// One ni of x's list, and what every candidate through it shares. The
// successor family's rounds name the same cities for every nj: rounds
// 1..yk1 the list of suivni, round yk1 + 1 the city two places after ni
// unless the list held it. Each with its rank, and whether it is a city on
// the ring (a slot off the ring reads ni's rank, which no position test
// admits). The two cuts are terms of every sum (the sums still add them at
// their places, left to right).
struct around_i {
  int ni, suivni, precni;
  long long xi, xsuivni;
  float cut_ni_suivni, cut_precni_ni;
  int successor_city[max_rounds];
  long long successor_rank[max_rounds];
  bool successor_on[max_rounds];
};

// One nj with its neighbours, ranks and shared terms.
struct around_j {
  int nj, suivnj, precnj;
  long long xj, xprecnj;
  float x_between;  // the first addition of every sum
  float cut_nj_suivnj, cut_precnj_nj;
};

// x joins the ring between a and b, which follow one another: linked in,
// and ranked between them. Every relinking starts so, then reverses
// stretches in place (tracked_ring::reverse), which keeps the ranks rising
// along the ring.
void join(tracked_ring& ring, int x, int a, int b) {
  ring.link(a, x);
  ring.link(x, b);
  ring.rank_between(a, b);
}

// ---- Type 1: through the successors, ni, nj, nl ----
// Removes (ni, suivni), (nj, suivnj), (nl, suivnl);
// adds (ni, x), (x, nj), (suivni, nl), (suivnj, suivnl).
//   ni, suivni .. nj, suivnj .. nl, suivnl .. precni
//   becomes ni, x, (suivni .. nj) reversed, (suivnj .. nl) reversed, suivnl .. precni
[[gnu::always_inline]] inline float value_1(const FloatMatrix& d, const around_i& a, const around_j& b, int nl,
                                            int suivnl) {
  return b.x_between + d[a.suivni][nl] + d[b.suivnj][suivnl] - a.cut_ni_suivni - b.cut_nj_suivnj - d[nl][suivnl];
}
[[gnu::always_inline]] inline insertion_move move_1(int x, const around_i& a, const around_j& b, int nl,
                                                    int suivnl) {
  return insertion_move{.type = insertion_type::successors, .x = x, .i = a.ni, .j = b.nj, .l = nl, .si = a.suivni,
                        .sj = b.suivnj, .sl = suivnl, .walks = {{b.nj, a.suivni}, {nl, b.suivnj}}};
}
void relink_1(tracked_ring& ring, const insertion_move& m) {
  join(ring, m.x, m.i, m.si);
  ring.reverse(m.si, m.j);
  ring.reverse(m.sj, m.l);
}

// ---- Type 2: through the successors, ni, nj, nl, nk ----
// Removes (ni, suivni), (precnk, nk), (nj, suivnj), (precnl, nl);
// adds (ni, x), (x, nj), (nk, suivnj), (precnl, precnk), (suivni, nl).
//   ni, suivni .. precnk, nk .. nj, suivnj .. precnl, nl .. precni
//   becomes ni, x, (nk .. nj) reversed, suivnj .. precnl, (suivni .. precnk) reversed, nl .. precni
[[gnu::always_inline]] inline float value_2(const FloatMatrix& d, const around_i& a, const around_j& b, int nl,
                                            int precnl, int nk, int precnk) {
  return b.x_between + d[nk][b.suivnj] + d[precnl][precnk] + d[a.suivni][nl] - a.cut_ni_suivni - b.cut_nj_suivnj -
         d[precnl][nl] - d[precnk][nk];
}
[[gnu::always_inline]] inline insertion_move move_2(int x, const around_i& a, const around_j& b, int nl, int precnl,
                                                    int nk, int precnk) {
  return insertion_move{.type = insertion_type::successors_via_k, .x = x, .i = a.ni, .j = b.nj, .k = nk, .l = nl,
                        .si = a.suivni, .sj = b.suivnj, .pk = precnk, .pl = precnl,
                        .walks = {{b.nj, nk}, {precnk, a.suivni}}};
}
// ni, x, A, B, C, nl .. with A = si .. pk, B = k .. j, C = sj .. pl:
// (A B C) reversed is C^r B^r A^r; (C^r B^r) reversed is B C; then B^r.
void relink_2(tracked_ring& ring, const insertion_move& m) {
  join(ring, m.x, m.i, m.si);
  ring.reverse(m.si, m.pl);
  ring.reverse(m.pl, m.k);
  ring.reverse(m.k, m.j);
}

// ---- Type 3: through the predecessors, ni, nj, nl ----
// Removes (precni, ni), (precnj, nj), (precnl, nl);
// adds (ni, x), (x, nj), (nl, precnj), (precnl, precni).
//   ni .. precnj, nj .. precnl, nl .. precni
//   becomes x, nj .. precnl, (nl .. precni) reversed, (ni .. precnj) reversed
[[gnu::always_inline]] inline float value_3(const FloatMatrix& d, const around_i& a, const around_j& b, int nl,
                                            int precnl) {
  return b.x_between + d[nl][b.precnj] + d[precnl][a.precni] - a.cut_precni_ni - b.cut_precnj_nj - d[precnl][nl];
}
[[gnu::always_inline]] inline insertion_move move_3(int x, const around_i& a, const around_j& b, int nl,
                                                    int precnl) {
  return insertion_move{.type = insertion_type::predecessors, .x = x, .i = a.ni, .j = b.nj, .l = nl, .pi = a.precni,
                        .pj = b.precnj, .pl = precnl, .walks = {{b.precnj, a.ni}, {a.precni, nl}}};
}
// A, x, B, C with A = i .. pj, B = j .. pl, C = l .. pi: A^r, then C^r.
void relink_3(tracked_ring& ring, const insertion_move& m) {
  join(ring, m.x, m.pj, m.j);
  ring.reverse(m.i, m.pj);
  ring.reverse(m.l, m.pi);
}

// ---- Type 4: through the predecessors, ni, nj, nl, nk ----
// Removes (precni, ni), (nk, suivnk), (precnj, nj), (nl, suivnl);
// adds (ni, x), (x, nj), (precni, nk), (suivnk, suivnl), (nl, precnj).
//   ni .. nk, suivnk .. precnj, nj .. nl, suivnl .. precni
//   becomes x, nj .. nl, (suivnk .. precnj) reversed, suivnl .. precni, (ni .. nk) reversed
[[gnu::always_inline]] inline float value_4(const FloatMatrix& d, const around_i& a, const around_j& b, int nl,
                                            int suivnl, int nk, int suivnk) {
  return b.x_between + d[a.precni][nk] + d[suivnk][suivnl] + d[nl][b.precnj] - a.cut_precni_ni - b.cut_precnj_nj -
         d[nl][suivnl] - d[nk][suivnk];
}
[[gnu::always_inline]] inline insertion_move move_4(int x, const around_i& a, const around_j& b, int nl, int suivnl,
                                                    int nk, int suivnk) {
  return insertion_move{.type = insertion_type::predecessors_via_k, .x = x, .i = a.ni, .j = b.nj, .k = nk, .l = nl,
                        .sk = suivnk, .sl = suivnl, .pi = a.precni, .pj = b.precnj,
                        .walks = {{nk, a.ni}, {b.precnj, suivnk}}};
}
// x, C, D, A, B with A = i .. k, B = sk .. pj, C = j .. l, D = sl .. pi:
// (D A B) reversed is B^r A^r D^r; (A^r D^r) reversed is D A; then A^r.
void relink_4(tracked_ring& ring, const insertion_move& m) {
  join(ring, m.x, m.pj, m.j);
  ring.reverse(m.sl, m.pj);
  ring.reverse(m.k, m.sl);
  ring.reverse(m.i, m.k);
}

// ---- The scan ----

template <direction D>
[[gnu::always_inline]] inline void read_around_i(const insertion_scan<D>& s, int ni, around_i& a) {
  const ring_view<D>& ring = s.ring;
  a.ni = ni;
  a.suivni = ring.next(ni);
  a.precni = ring.prev(ni);
  a.xi = ring.rank(ni);
  a.xsuivni = ring.rank(a.suivni);
  const int suivsuivni = ring.next(a.suivni);  // the city two places after ni
  bool listed_suivsuivni = false;
  for (int l = 1; l <= s.yk1; l++) {
    const int nl = s.p1[a.suivni].nn[l];
    listed_suivsuivni |= nl == suivsuivni;
    a.successor_city[l] = nl;
    a.successor_on[l] = s.on[nl] != 0;
  }
  a.successor_city[s.yk1 + 1] = suivsuivni;
  a.successor_on[s.yk1 + 1] = !listed_suivsuivni && s.on[suivsuivni] != 0;
  for (int l = 1; l <= s.yk1 + 1; l++)
    a.successor_rank[l] = ring.rank(a.successor_on[l] ? a.successor_city[l] : ni);
  a.cut_ni_suivni = s.d[ni][a.suivni];
  a.cut_precni_ni = s.d[a.precni][ni];
}

// The rounds whose nl is on the ring and strictly inside the forward
// stretch from nj to ni, in round order: rounds 1..yk1 + 1 the successor
// family, then the predecessor family. Listed without a branch (that test
// is a coin toss); returns how many.
template <direction D>
[[gnu::always_inline]] inline int admit_rounds(const insertion_scan<D>& s, const around_i& a, const around_j& b,
                                               int* admitted_round, int* admitted_city) {
  int admitted = 0;
  auto admit = [&](int l, int nl, long long xl, bool on_ring) {
    const bool inside = open_between(b.xj, a.xi, xl);
    admitted_round[admitted] = l;
    admitted_city[admitted] = nl;
    admitted += on_ring & inside;
  };
  for (int l = 1; l <= s.yk1 + 1; l++) admit(l, a.successor_city[l], a.successor_rank[l], a.successor_on[l]);
  for (int l = s.yk1 + 2; l <= 2 * s.yk1 + 1; l++) {
    const int nl = s.p2[b.precnj].nn[l - s.yk1 - 1];
    const bool on_ring = s.on[nl] != 0;
    admit(l, nl, s.ring.rank(on_ring ? nl : a.ni), on_ring);
  }
  return admitted;
}

// The three-point candidate of one admitted round: type 1 (successor
// family) or type 3 (predecessor family).
template <direction D>
[[gnu::always_inline]] inline void try_three_points(insertion_scan<D>& s, const around_i& a, const around_j& b,
                                                    int nl, int precnl, int suivnl, bool successor_family) {
  if (successor_family) {
    const float start = value_1(s.d, a, b, nl, suivnl);
    if (s.best.screened_out(start)) return;
    const insertion_move m = move_1(s.x, a, b, nl, suivnl);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
  } else {
    const float start = value_3(s.d, a, b, nl, precnl);
    if (s.best.screened_out(start)) return;
    const insertion_move m = move_3(s.x, a, b, nl, precnl);
    if (s.best.improves_screened(start, m.walks)) s.win = m;
  }
}

// The four-point candidates of one admitted round, one per nk of the list
// read: type 2 (successor family) or type 4. The position test and the
// early rejection are taken together, as one branch: few candidates pass
// both, so it is well predicted, where the position test alone is a coin
// toss.
template <direction D>
[[gnu::always_inline]] inline void try_four_points(insertion_scan<D>& s, const around_i& a, const around_j& b,
                                                   int nl, int precnl, int suivnl, bool successor_family) {
  const ring_view<D>& ring = s.ring;
  for (int k = 1; k <= s.yk1; k++) {
    const int nk = successor_family ? s.p2[b.suivnj].nn[k] : s.p1[a.precni].nn[k];
    if (s.on[nk] == 0) continue;
    const long long xk = ring.rank(nk);
    if (successor_family) {
      // nk after suivni (excluded) up to nj (included).
      const bool inside = after_up_to(a.xsuivni, b.xj, xk);
      const int precnk = ring.prev(nk);
      const float start = value_2(s.d, a, b, nl, precnl, nk, precnk);
      if (!inside | s.best.screened_out(start)) continue;
      const insertion_move m = move_2(s.x, a, b, nl, precnl, nk, precnk);
      if (s.best.improves_screened(start, m.walks)) s.win = m;
    } else {
      // nk from ni (included) up to precnj (excluded).
      const bool inside = from_before(a.xi, b.xprecnj, xk);
      const int suivnk = ring.next(nk);
      const float start = value_4(s.d, a, b, nl, suivnl, nk, suivnk);
      if (!inside | s.best.screened_out(start)) continue;
      const insertion_move m = move_4(s.x, a, b, nl, suivnl, nk, suivnk);
      if (s.best.improves_screened(start, m.walks)) s.win = m;
    }
  }
}

// Every candidate through ni and nj: the admitted rounds, each with its
// three-point candidate and, unless a middle stretch would be empty, its
// four-point ones.
template <direction D>
[[gnu::always_inline]] inline void try_pair(insertion_scan<D>& s, const around_i& a, int nj) {
  const ring_view<D>& ring = s.ring;
  const FloatMatrix& d = s.d;
  around_j b;
  b.nj = nj;
  b.xj = ring.rank(nj);
  if (b.xj == a.xi) return;
  b.suivnj = ring.next(nj);
  b.precnj = ring.prev(nj);
  b.xprecnj = ring.rank(b.precnj);
  b.x_between = d[s.x][nj] + d[a.ni][s.x];
  b.cut_nj_suivnj = d[nj][b.suivnj];
  b.cut_precnj_nj = d[b.precnj][nj];
  int admitted_round[max_rounds], admitted_city[max_rounds];
  const int admitted = admit_rounds(s, a, b, admitted_round, admitted_city);
  for (int r = 0; r < admitted; r++) {
    const int l = admitted_round[r];
    const int nl = admitted_city[r];
    const bool successor_family = l <= s.yk1 + 1;
    const int precnl = ring.prev(nl);
    const int suivnl = ring.next(nl);
    try_three_points(s, a, b, nl, precnl, suivnl, successor_family);
    if (nj == a.suivni) continue;
    if (successor_family ? nl == b.suivnj : nl == a.precni) continue;
    try_four_points(s, a, b, nl, precnl, suivnl, successor_family);
  }
}

}  // namespace

// For each ni of x's list on the ring, each nj of x's list; the successor
// of ni is always tried as nj once: from the list when it is there,
// otherwise in one extra round. Then the winning record: its value walked
// on the ring as searched, or the plain insertion after the first listed
// city on the ring, else after the entry, valued on the ring it joins
// (joining an empty ring costs nothing).
template <direction D>
insertion_move Tourvex::scan_insertion(int x, int k1, coord* g, const FloatMatrix& d) {
  const ring_view<D> ring = ring_.view<D>();
  const int* const on = t.noeudinterne;
  // No list holds more than its 14 slots.
  const int listed = k1 < max_listed ? k1 : max_listed;
  const int xk1 = t.nbredenoeuds < listed ? t.nbredenoeuds : listed;
  const int yk1 = t.nbredenoeuds - 1 < listed ? t.nbredenoeuds - 1 : listed;
  candidate_search<D> best(reach_of(ring_.totals()), g);
  insertion_move win;
  insertion_scan<D> s{ring, on, p1, p2, d, x, xk1, yk1, best, win};
  around_i a;
  for (int i = 1; i <= xk1; i++) {
    const int ni = p2[x].nn[i];
    if (on[ni] == 0) continue;
    read_around_i(s, ni, a);
    int voisinx_vu = 0;
    for (int j = 1; j <= xk1 || voisinx_vu == 0; j++) {
      int nj;
      if (j <= xk1) {
        nj = p1[x].nn[j];
        if (nj == a.suivni) voisinx_vu = 1;
      } else {
        voisinx_vu = 1;
        nj = a.suivni;
      }
      if (on[nj] == 0) continue;
      try_pair(s, a, nj);
    }
  }
  win.delta = best.settle();
  win.x = x;
  if (win.type == insertion_type::plain) {
    win.delta = 0.0f;
    if (t.ptr != nullptr) {
      win.i = t.ptr->noeud;
      for (int i = 1; i <= xk1; i++)
        if (on[p2[x].nn[i]] != 0) {
          win.i = p2[x].nn[i];
          break;
        }
      const int suivni = ring.next(win.i);
      win.delta = d[win.i][x] + d[x][suivni] - d[win.i][suivni];
    }
  }
  return win;
}

insertion_move Tourvex::best_insertion(int x, int k1, coord* g, const FloatMatrix& d) {
  if (ring_.links_reversed()) return scan_insertion<direction::against_links>(x, k1, g, d);
  return scan_insertion<direction::with_links>(x, k1, g, d);
}

// x's element is taken from the pool; an empty ring becomes x alone.
void Tourvex::apply_insertion(const insertion_move& m, coord* g) {
  note(m);
  const int x = m.x;
  tourneelem* const px = pool_.take();
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
  if (t.ptr == nullptr) {
    t.ptr = px;
    ring_.start_with(x);
    return;
  }
  switch (m.type) {
    case insertion_type::successors: relink_1(ring_, m); return;
    case insertion_type::successors_via_k: relink_2(ring_, m); return;
    case insertion_type::predecessors: relink_3(ring_, m); return;
    case insertion_type::predecessors_via_k: relink_4(ring_, m); return;
    case insertion_type::plain:  // no candidate: a ring of fewer than three cities, or no listed city on it
      join(ring_, x, m.i, next_on_ring(m.i, g, ring_.links_reversed()));
      return;
  }
}
