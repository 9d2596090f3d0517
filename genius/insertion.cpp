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

template <class View>
insertion_move Tourvex::scan_insertion(const View& ring, int x, int k1, coord* g,
                                       const FloatMatrix& d) {
  const int* const on = t.noeudinterne;  // on[-1] is a guard 0: an empty list slot is off the ring
  // No list holds more than its 14 slots.
  const int listed = k1 < max_listed ? k1 : max_listed;
  const int xk1 = t.nbredenoeuds < listed ? t.nbredenoeuds : listed;
  const int yk1 = t.nbredenoeuds - 1 < listed ? t.nbredenoeuds - 1 : listed;
  candidate_search best(search_reach(), g, reversed_);
  insertion_move win;

  for (int i = 1; i <= xk1; i++) {
    const int ni = p2[x].nn[i];
    if (on[ni] == 0) continue;
    const int suivni = ring.next(ni);
    const int precni = ring.prev(ni);
    const long long xi = ring.rank(ni);
    const long long xsuivni = ring.rank(suivni);
    const int suivsuivni = ring.next(suivni);  // the city two places after ni
    // The successor family's rounds name the same cities for every nj:
    // rounds 1..yk1 the list of suivni, round yk1 + 1 the city two places
    // after ni unless the list held it. Each with its rank, and whether
    // it is a city on the ring (a slot off the ring reads ni's rank,
    // which no position test admits).
    int successor_city[max_rounds];
    long long successor_rank[max_rounds];
    bool successor_on[max_rounds];
    bool listed_suivsuivni = false;
    for (int l = 1; l <= yk1; l++) {
      const int nl = p1[suivni].nn[l];
      listed_suivsuivni |= nl == suivsuivni;
      successor_city[l] = nl;
      successor_on[l] = on[nl] != 0;
    }
    successor_city[yk1 + 1] = suivsuivni;
    successor_on[yk1 + 1] = !listed_suivsuivni && on[suivsuivni] != 0;
    for (int l = 1; l <= yk1 + 1; l++)
      successor_rank[l] = ring.rank(successor_on[l] ? successor_city[l] : ni);
    // Terms shared by every candidate of this ni (the sums below still add
    // them at their places, left to right).
    const float cut_ni_suivni = d[ni][suivni];
    const float cut_precni_ni = d[precni][ni];

    // The successor of ni is always tried as nj once: from the list when it
    // is there, otherwise in one extra round.
    int voisinx_vu = 0;
    for (int j = 1; j <= xk1 || voisinx_vu == 0; j++) {
      int nj;
      if (j <= xk1) {
        nj = p1[x].nn[j];
        if (nj == suivni) voisinx_vu = 1;
      } else {
        voisinx_vu = 1;
        nj = suivni;
      }
      if (on[nj] == 0) continue;
      const long long xj = ring.rank(nj);
      if (xj == xi) continue;
      const int suivnj = ring.next(nj);
      const int precnj = ring.prev(nj);
      const long long xprecnj = ring.rank(precnj);
      const float x_between = d[x][nj] + d[ni][x];  // the first addition of every sum
      const float cut_nj_suivnj = d[nj][suivnj];
      const float cut_precnj_nj = d[precnj][nj];
      // Rounds 1..yk1+1: the successor family; then the predecessor
      // family. First the rounds whose nl is on the ring and strictly
      // inside the forward stretch from nj to ni are listed, in round
      // order, without a branch (that test is a coin toss); then only
      // those are searched.
      int admitted_round[max_rounds], admitted_city[max_rounds];
      int admitted = 0;
      auto admit = [&](int l, int nl, long long xl, bool on_ring) {
        const bool inside = ring.open(xj, xi, xl);
        admitted_round[admitted] = l;
        admitted_city[admitted] = nl;
        admitted += on_ring & inside;
      };
      for (int l = 1; l <= yk1 + 1; l++)
        admit(l, successor_city[l], successor_rank[l], successor_on[l]);
      for (int l = yk1 + 2; l <= 2 * yk1 + 1; l++) {
        const int nl = p2[precnj].nn[l - yk1 - 1];
        const bool on_ring = on[nl] != 0;
        admit(l, nl, ring.rank(on_ring ? nl : ni), on_ring);
      }

      for (int a = 0; a < admitted; a++) {
        const int l = admitted_round[a];
        const int nl = admitted_city[a];
        const bool successor_family = l <= yk1 + 1;
        const int precnl = ring.prev(nl);
        const int suivnl = ring.next(nl);

        if (successor_family) {
          float nouvdelta = x_between + d[suivni][nl] + d[suivnj][suivnl] - cut_ni_suivni -
                            cut_nj_suivnj - d[nl][suivnl];
          if (best.improves(nouvdelta, nj, suivni, nl, suivnj)) {
            win = insertion_move{.type = 1, .x = x, .i = ni, .j = nj, .l = nl, .si = suivni, .sj = suivnj, .sl = suivnl};
          }
        } else {
          float nouvdelta = x_between + d[nl][precnj] + d[precnl][precni] - cut_precni_ni -
                            cut_precnj_nj - d[precnl][nl];
          if (best.improves(nouvdelta, precnj, ni, precni, nl)) {
            win = insertion_move{.type = 3, .x = x, .i = ni, .j = nj, .l = nl, .pi = precni, .pj = precnj, .pl = precnl};
          }
        }

        if (nj == suivni) continue;
        if (successor_family ? nl == suivnj : nl == precni) continue;
        // In the four-point rounds the position test and the early
        // rejection are taken together, as one branch: few candidates
        // pass both, so it is well predicted, where the position test
        // alone is a coin toss.
        for (int k = 1; k <= yk1; k++) {
          const int nk = successor_family ? p2[suivnj].nn[k] : p1[precni].nn[k];
          if (on[nk] == 0) continue;
          const long long xk = ring.rank(nk);
          if (successor_family) {
            // nk after suivni (excluded) up to nj (included).
            const bool inside = ring.after(xsuivni, xj, xk);
            const int precnk = ring.prev(nk);
            float nouvdelta = x_between + d[nk][suivnj] + d[precnl][precnk] + d[suivni][nl] -
                              cut_ni_suivni - cut_nj_suivnj - d[precnl][nl] - d[precnk][nk];
            if (!inside | best.screened_out(nouvdelta)) continue;
            if (best.improves_screened(nouvdelta, nj, nk, precnk, suivni)) {
              win = insertion_move{.type = 2, .x = x, .i = ni, .j = nj, .k = nk, .l = nl, .si = suivni, .sj = suivnj, .pk = precnk, .pl = precnl};
            }
          } else {
            // nk from ni (included) up to precnj (excluded).
            const bool inside = ring.before_end(xi, xprecnj, xk);
            const int suivnk = ring.next(nk);
            float nouvdelta = x_between + d[precni][nk] + d[suivnk][suivnl] + d[nl][precnj] -
                              cut_precni_ni - cut_precnj_nj - d[nl][suivnl] - d[nk][suivnk];
            if (!inside | best.screened_out(nouvdelta)) continue;
            if (best.improves_screened(nouvdelta, nk, ni, precnj, suivnk)) {
              win = insertion_move{.type = 4, .x = x, .i = ni, .j = nj, .k = nk, .l = nl, .sk = suivnk, .sl = suivnl, .pi = precni, .pj = precnj};
            }
          }
        }
      }
    }
  }

  win.delta = best.settle();  // walks the ring as searched, before relinking
  win.x = x;
  if (win.type == 0 && t.ptr != nullptr) {
    // The plain insertion goes after the first listed city on the ring,
    // else after the entry.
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
      break;
  }

  // No candidate: a ring of fewer than three cities, or no listed city on
  // it. Plain insertion after m.i; an empty ring becomes x alone.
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
