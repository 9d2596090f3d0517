// GENI insertion: x goes between two cities ni and nj near it, not
// necessarily adjacent, and the tour is reconnected by reversing two
// stretches. Types 1 and 2 reconnect through the successors of ni and nj,
// types 3 and 4 through their predecessors.
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/ring_view.h"
#include "genius/tourvex.h"
#include "genius/walk_pruning.h"

namespace {

constexpr int max_listed = 14;
constexpr int max_rounds = 2 * max_listed + 2;  // rounds 1..2 yk1 + 1

}  // namespace

void Tourvex::ajoutx(int x, int k1, coord* g, const FloatMatrix& d) {
  // Outside route_copy, the ring is tracked for this one move.
  const bool alone = state_ == ring_state::numbered;
  if (alone) begin_tracking(g, d);
  apply_insertion(best_insertion(x, k1, g, d), g, d);
  if (alone) {
    keep_step(g);
    end_tracking();
  }
}

namespace {

// What one insertion scan reads, the same for every candidate: the ring as
// the view gives it, the flags, lists and costs, x and the list lengths,
// and the running best with the winning record.
template <class View>
struct insertion_scan {
  const View& ring;
  const int* on;  // on[-1] is a guard 0: an empty list slot is off the ring
  const proxnoeud* p1;
  const proxnoeud* p2;
  const FloatMatrix& d;
  int x, xk1, yk1;
  candidate_search& best;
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

template <class View>
[[gnu::always_inline]] inline void read_around_i(const insertion_scan<View>& s, int ni, around_i& a) {
  const View& ring = s.ring;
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

// One nj with its neighbours, ranks and shared terms.
struct around_j {
  int nj, suivnj, precnj;
  long long xj, xprecnj;
  float x_between;  // the first addition of every sum
  float cut_nj_suivnj, cut_precnj_nj;
};

// The rounds whose nl is on the ring and strictly inside the forward
// stretch from nj to ni, in round order: rounds 1..yk1 + 1 the successor
// family, then the predecessor family. Listed without a branch (that test
// is a coin toss); returns how many.
template <class View>
[[gnu::always_inline]] inline int admit_rounds(const insertion_scan<View>& s, const around_i& a,
                                               const around_j& b, int* admitted_round,
                                               int* admitted_city) {
  int admitted = 0;
  auto admit = [&](int l, int nl, long long xl, bool on_ring) {
    const bool inside = s.ring.open(b.xj, a.xi, xl);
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
template <class View>
[[gnu::always_inline]] inline void try_three_points(insertion_scan<View>& s, const around_i& a,
                                                    const around_j& b, int nl, int precnl, int suivnl,
                                                    bool successor_family) {
  const FloatMatrix& d = s.d;
  if (successor_family) {
    float nouvdelta = b.x_between + d[a.suivni][nl] + d[b.suivnj][suivnl] - a.cut_ni_suivni -
                      b.cut_nj_suivnj - d[nl][suivnl];
    if (s.best.improves(nouvdelta, b.nj, a.suivni, nl, b.suivnj)) {
      s.win = insertion_move{.type = 1, .x = s.x, .i = a.ni, .j = b.nj, .l = nl, .si = a.suivni, .sj = b.suivnj, .sl = suivnl};
    }
  } else {
    float nouvdelta = b.x_between + d[nl][b.precnj] + d[precnl][a.precni] - a.cut_precni_ni -
                      b.cut_precnj_nj - d[precnl][nl];
    if (s.best.improves(nouvdelta, b.precnj, a.ni, a.precni, nl)) {
      s.win = insertion_move{.type = 3, .x = s.x, .i = a.ni, .j = b.nj, .l = nl, .pi = a.precni, .pj = b.precnj, .pl = precnl};
    }
  }
}

// The four-point candidates of one admitted round, one per nk of the list
// read: type 2 (successor family) or type 4. The position test and the
// early rejection are taken together, as one branch: few candidates pass
// both, so it is well predicted, where the position test alone is a coin
// toss.
template <class View>
[[gnu::always_inline]] inline void try_four_points(insertion_scan<View>& s, const around_i& a,
                                                   const around_j& b, int nl, int precnl, int suivnl,
                                                   bool successor_family) {
  const View& ring = s.ring;
  const FloatMatrix& d = s.d;
  for (int k = 1; k <= s.yk1; k++) {
    const int nk = successor_family ? s.p2[b.suivnj].nn[k] : s.p1[a.precni].nn[k];
    if (s.on[nk] == 0) continue;
    const long long xk = ring.rank(nk);
    if (successor_family) {
      // nk after suivni (excluded) up to nj (included).
      const bool inside = ring.after(a.xsuivni, b.xj, xk);
      const int precnk = ring.prev(nk);
      float nouvdelta = b.x_between + d[nk][b.suivnj] + d[precnl][precnk] + d[a.suivni][nl] -
                        a.cut_ni_suivni - b.cut_nj_suivnj - d[precnl][nl] - d[precnk][nk];
      if (!inside | s.best.screened_out(nouvdelta)) continue;
      if (s.best.improves_screened(nouvdelta, b.nj, nk, precnk, a.suivni)) {
        s.win = insertion_move{.type = 2, .x = s.x, .i = a.ni, .j = b.nj, .k = nk, .l = nl, .si = a.suivni, .sj = b.suivnj, .pk = precnk, .pl = precnl};
      }
    } else {
      // nk from ni (included) up to precnj (excluded).
      const bool inside = ring.before_end(a.xi, b.xprecnj, xk);
      const int suivnk = ring.next(nk);
      float nouvdelta = b.x_between + d[a.precni][nk] + d[suivnk][suivnl] + d[nl][b.precnj] -
                        a.cut_precni_ni - b.cut_precnj_nj - d[nl][suivnl] - d[nk][suivnk];
      if (!inside | s.best.screened_out(nouvdelta)) continue;
      if (s.best.improves_screened(nouvdelta, nk, a.ni, b.precnj, suivnk)) {
        s.win = insertion_move{.type = 4, .x = s.x, .i = a.ni, .j = b.nj, .k = nk, .l = nl, .sk = suivnk, .sl = suivnl, .pi = a.precni, .pj = b.precnj};
      }
    }
  }
}

// Every candidate through ni and nj: the admitted rounds, each with its
// three-point candidate and, unless a middle stretch would be empty, its
// four-point ones.
template <class View>
[[gnu::always_inline]] inline void try_pair(insertion_scan<View>& s, const around_i& a, int nj) {
  const View& ring = s.ring;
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
// city on the ring, else after the entry.
template <class View>
insertion_move Tourvex::scan_insertion(const View& ring, int x, int k1, coord* g,
                                       const FloatMatrix& d) {
  const int* const on = t.noeudinterne;
  // No list holds more than its 14 slots.
  const int listed = k1 < max_listed ? k1 : max_listed;
  const int xk1 = t.nbredenoeuds < listed ? t.nbredenoeuds : listed;
  const int yk1 = t.nbredenoeuds - 1 < listed ? t.nbredenoeuds - 1 : listed;
  candidate_search best(search_reach(), g, reversed_);
  insertion_move win;
  insertion_scan<View> s{ring, on, p1, p2, d, x, xk1, yk1, best, win};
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
  if (win.type == 0 && t.ptr != nullptr) {
    win.i = t.ptr->noeud;
    for (int i = 1; i <= xk1; i++)
      if (on[p2[x].nn[i]] != 0) {
        win.i = p2[x].nn[i];
        break;
      }
  }
  return win;
}

insertion_move Tourvex::best_insertion(int x, int k1, coord* g, const FloatMatrix& d) {
  if (reversed_) return scan_insertion(reversed_tracked_view{{}, place_}, x, k1, g, d);
  return scan_insertion(tracked_view{{}, place_}, x, k1, g, d);
}

// The scanned moves carry their value; the plain insertion is costed on
// the ring it joins, and joining an empty ring costs nothing.
float Tourvex::insertion_deltain(const insertion_move& m, coord* g, const FloatMatrix& d) const {
  if (m.type != 0) return m.delta;
  if (t.ptr == nullptr) return 0.0f;
  const int suivni = next_city(m.i, g);
  return d[m.i][m.x] + d[m.x][suivni] - d[m.i][suivni];
}

// Forward from ni, as the tests order them (a .. b: the stretch from a to
// b; test A puts nl strictly inside nj .. ni, S puts nk inside
// suivni .. nj after suivni, P puts it inside ni .. precnj before precnj;
// the four-point rounds skip nj = suivni and the nl that would empty a
// middle stretch):
//   1: ni, suivni .. nj, suivnj .. nl, suivnl .. precni
//      becomes ni, x, (suivni .. nj) reversed, (suivnj .. nl) reversed, suivnl .. precni
//   2: ni, suivni .. precnk, nk .. nj, suivnj .. precnl, nl .. precni
//      becomes ni, x, (nk .. nj) reversed, suivnj .. precnl, (suivni .. precnk) reversed,
//      nl .. precni
//   3: ni .. precnj, nj .. precnl, nl .. precni
//      becomes x, nj .. precnl, (nl .. precni) reversed, (ni .. precnj) reversed
//   4: ni .. nk, suivnk .. precnj, nj .. nl, suivnl .. precni
//      becomes x, nj .. nl, (suivnk .. precnj) reversed, suivnl .. precni, (ni .. nk) reversed
// Types 1 and 3 leave every stretch at its place, reversed or not: the
// reversed ones take their own ranks back to front and x alone is ranked,
// between i and j. Types 2 and 4 shift stretches past others: after
// relinking, the ranks are made to increase again over the part that
// changed, between the two cities named last in each case below.
void Tourvex::apply_insertion(const insertion_move& m, coord* g, const FloatMatrix& d) {
  const int x = m.x;
  deltain = insertion_deltain(m, g, d);  // read before x joins the ring
  tourneelem* const px = create_element();
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
  last_typeajout = m.type;

  switch (m.type) {
    case 1:
      link(m.i, x, g);
      link(x, m.j, g);
      reverse(m.j, m.si, g, true);
      link(m.si, m.l, g);
      reverse(m.l, m.sj, g, true);
      link(m.sj, m.sl, g);
      rank_between(m.i, m.j, g);  // x alone
      return;
    case 2:
      link(m.i, x, g);
      link(x, m.j, g);
      reverse(m.j, m.k, g);
      link(m.k, m.sj, g);
      link(m.pl, m.pk, g);
      reverse(m.pk, m.si, g);
      link(m.si, m.l, g);
      // Kept: l .. i, or sj .. pl.
      keep_longer_stretch(m.sj, m.pl, m.l, m.i, g);
      return;
    case 3:
      link(m.pl, m.pi, g);
      reverse(m.pi, m.l, g, true);
      link(m.l, m.pj, g);
      reverse(m.pj, m.i, g, true);
      link(m.i, x, g);
      link(x, m.j, g);
      rank_between(m.i, m.j, g);  // x alone
      return;
    case 4:
      link(m.l, m.pj, g);
      reverse(m.pj, m.sk, g);
      link(m.sk, m.sl, g);
      link(m.pi, m.k, g);
      reverse(m.k, m.i, g);
      link(m.i, x, g);
      link(x, m.j, g);
      // Kept: sl .. pi, or j .. l.
      keep_longer_stretch(m.j, m.l, m.sl, m.pi, g);
      return;
    default:
      insert_plain(m, px, g);
      return;
  }
}

// No candidate: a ring of fewer than three cities, or no listed city on
// it. Plain insertion after m.i; an empty ring becomes x alone.
void Tourvex::insert_plain(const insertion_move& m, tourneelem* px, coord* g) {
  const int x = m.x;
  if (t.ptr == nullptr) {
    px->prochain = px;
    px->precedent = px;
    t.ptr = px;
    place_[x].rank = 0;
    return;
  }
  const int ni = m.i;
  const int suivni = next_city(ni, g);
  link(ni, x, g);
  link(x, suivni, g);
  rank_between(ni, suivni, g);
}
