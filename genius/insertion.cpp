// GENI insertion: x goes between two cities ni and nj near it, not
// necessarily adjacent, and the tour is reconnected by reversing two
// stretches. Types 1 and 2 reconnect through the successors of ni and nj,
// types 3 and 4 through their predecessors.
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/tourvex.h"

namespace {

struct insertion {
  int x, i, j, k, l;
  int si, sj, sk, sl;
  int pi, pj, pk, pl;
  int typeajout;
};

// The ring read through its elements.
struct linked_ring {
  coord* g;
  int rank(int c) const { return ordre(c, g); }
  int next(int c) const { return suiv(c, g); }
  int before(int c) const { return prec(c, g); }
};

// A ring read through its positions and the cities at each position, with a
// guard position at each end.
struct positions_ring {
  const int* position;
  const int* city;
  int rank(int c) const { return position[c]; }
  int next(int c) const { return city[position[c] + 1]; }
  int before(int c) const { return city[position[c] - 1]; }
};

constexpr int max_listed = 14;
constexpr int max_rounds = 2 * max_listed + 2;  // rounds 1..2 yk1 + 1

}  // namespace

void Tourvex::ajoutx(int x, int k1, coord* g, FloatMatrix d) {
  const int* const on = t.noeudinterne;  // on[-1] is a guard 0: an empty list slot is off the ring
  // No list holds more than its 14 slots.
  const int listed = k1 < max_listed ? k1 : max_listed;
  const int xk1 = t.nbredenoeuds < listed ? t.nbredenoeuds : listed;
  const int yk1 = t.nbredenoeuds - 1 < listed ? t.nbredenoeuds - 1 : listed;
  search_best best;
  insertion oper{};
  // Inside route_copy, right after a removal whose renumbering found the ring
  // consistent, with every city's element on it and every back link right
  // (the walk sums were made). On such a ring with current ranks the
  // position tests admit only candidates whose stretches lie in the order
  // the relinking below assumes, so every relinking, like the plain
  // fallback, leaves one consistent ring with x added: route_copy's check
  // of it could only succeed, and it skips it.
  const bool checked_ring = walk_ready_ && removal_checked_ && fused(g, d);
  insertion_checked_ = false;
  prepare_walk_bounds(g, d);
  arm(best);

  // The scan reads the ring through `ring`: its elements, or, on a ring
  // just numbered with its walk sums, the positions and cities by position
  // those sums hold, which name the same ranks and neighbours.
  auto scan = [&](const auto& ring) {
    for (int i = 1; i <= xk1; i++) {
      const int ni = p2[x].nn[i];
      if (on[ni] == 0) continue;
      const int suivni = ring.next(ni);
      const int precni = ring.before(ni);
      const int xi = ring.rank(ni);
      const int xsuivni = ring.rank(suivni);
      const int suivsuivni = ring.next(suivni);  // the city two places after ni
      // The successor family's rounds name the same cities for every nj:
      // rounds 1..yk1 the list of suivni, round yk1 + 1 the city two places
      // after ni unless the list held it. Each with its rank, and whether
      // it is a city on the ring (a slot off the ring reads ni's rank,
      // which no position test admits).
      int successor_city[max_rounds], successor_rank[max_rounds];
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
        const int xj = ring.rank(nj);
        if (xj == xi) continue;
        const int suivnj = ring.next(nj);
        const int precnj = ring.before(nj);
        const int xprecnj = ring.rank(precnj);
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
        auto admit = [&](int l, int nl, int xl, bool on_ring) {
          const bool inside = in_open_stretch(xj, xi, xl);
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
          const int precnl = ring.before(nl);
          const int suivnl = ring.next(nl);

          if (successor_family) {
            float nouvdelta = x_between + d[suivni][nl] + d[suivnj][suivnl] - cut_ni_suivni -
                              cut_nj_suivnj - d[nl][suivnl];
            if (improves(best, nouvdelta, nj, suivni, nl, suivnj, g, d)) {
              oper.typeajout = 1;
              oper.i = ni;
              oper.x = x;
              oper.j = nj;
              oper.si = suivni;
              oper.l = nl;
              oper.sj = suivnj;
              oper.sl = suivnl;
            }
          } else {
            float nouvdelta = x_between + d[nl][precnj] + d[precnl][precni] - cut_precni_ni -
                              cut_precnj_nj - d[precnl][nl];
            if (improves(best, nouvdelta, precnj, ni, precni, nl, g, d)) {
              oper.typeajout = 3;
              oper.i = ni;
              oper.x = x;
              oper.j = nj;
              oper.l = nl;
              oper.pi = precni;
              oper.pj = precnj;
              oper.pl = precnl;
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
            const int xk = ring.rank(nk);
            if (successor_family) {
              // nk after suivni (excluded) up to nj (included).
              const bool inside = in_stretch_after(xsuivni, xj, xk);
              const int precnk = ring.before(nk);
              float nouvdelta = x_between + d[nk][suivnj] + d[precnl][precnk] + d[suivni][nl] -
                                cut_ni_suivni - cut_nj_suivnj - d[precnl][nl] - d[precnk][nk];
              if (!inside | screened_out(best, nouvdelta)) continue;
              if (improves_screened(best, nouvdelta, nj, nk, precnk, suivni, g, d)) {
                oper.typeajout = 2;
                oper.i = ni;
                oper.x = x;
                oper.j = nj;
                oper.k = nk;
                oper.sj = suivnj;
                oper.pk = precnk;
                oper.pl = precnl;
                oper.si = suivni;
                oper.l = nl;
              }
            } else {
              // nk from ni (included) up to precnj (excluded).
              const bool inside = in_stretch_before(xi, xprecnj, xk);
              const int suivnk = ring.next(nk);
              float nouvdelta = x_between + d[precni][nk] + d[suivnk][suivnl] + d[nl][precnj] -
                                cut_precni_ni - cut_precnj_nj - d[nl][suivnl] - d[nk][suivnk];
              if (!inside | screened_out(best, nouvdelta)) continue;
              if (improves_screened(best, nouvdelta, nk, ni, precnj, suivnk, g, d)) {
                oper.typeajout = 4;
                oper.i = ni;
                oper.x = x;
                oper.j = nj;
                oper.k = nk;
                oper.pj = precnj;
                oper.sk = suivnk;
                oper.sl = suivnl;
                oper.pi = precni;
                oper.l = nl;
              }
            }
          }
        }
      }
    }
  };
  const walk_sums& numbered = sums_[0];
  if (checked_ring && walk_set_ == 0 && numbered.size != 0)
    scan(positions_ring{numbered.position, numbered.city});
  else
    scan(linked_ring{g});

  const float delta = settled(best, g, d);  // walks the ring as searched, before relinking
  tourneelem* const px = create_element();
  g[x].ptrtourne = px;
  px->noeud = x;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
  last_typeajout = oper.typeajout;
  insertion_checked_ = checked_ring;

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
  switch (oper.typeajout) {
    case 1:
      deltain = delta;
      chemin(oper.i, x, g);
      chemin(x, oper.j, g);
      inverse(oper.j, oper.si, g);
      chemin(oper.si, oper.l, g);
      inverse(oper.l, oper.sj, g);
      chemin(oper.sj, oper.sl, g);
      return;
    case 2:
      deltain = delta;
      chemin(oper.i, x, g);
      chemin(x, oper.j, g);
      inverse(oper.j, oper.k, g);
      chemin(oper.k, oper.sj, g);
      chemin(oper.pl, oper.pk, g);
      inverse(oper.pk, oper.si, g);
      chemin(oper.si, oper.l, g);
      return;
    case 3:
      deltain = delta;
      chemin(oper.pl, oper.pi, g);
      inverse(oper.pi, oper.l, g);
      chemin(oper.l, oper.pj, g);
      inverse(oper.pj, oper.i, g);
      chemin(oper.i, x, g);
      chemin(x, oper.j, g);
      return;
    case 4:
      deltain = delta;
      chemin(oper.l, oper.pj, g);
      inverse(oper.pj, oper.sk, g);
      chemin(oper.sk, oper.sl, g);
      chemin(oper.pi, oper.k, g);
      inverse(oper.k, oper.i, g);
      chemin(oper.i, x, g);
      chemin(x, oper.j, g);
      return;
    default:
      break;
  }

  // No candidate: a ring of fewer than three cities, or no listed city on
  // it. Plain insertion after the first listed city on the ring, else after
  // the entry; an empty ring becomes x alone.
  if (t.ptr == nullptr) {
    px->prochain = px;
    px->precedent = px;
    t.ptr = px;
    deltain = 0.0f;
    return;
  }
  int ni = t.ptr->noeud;
  for (int i = 1; i <= xk1; i++)
    if (on[p2[x].nn[i]] != 0) {
      ni = p2[x].nn[i];
      break;
    }
  const int suivni = suiv(ni, g);
  deltain = d[ni][x] + d[x][suivni] - d[ni][suivni];
  chemin(ni, x, g);
  chemin(x, suivni, g);
}
