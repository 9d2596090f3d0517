/*
 * Improves a tour by taking a city out of a doubly linked ring and putting it back elsewhere,
 * trying reconnections among near neighbours. The scans only read the ring and return the cheapest
 * move, which the apply methods then relink. Scans place cities by rank, so numerote_tourne must
 * have run since the last change of links. plain_geni fills the ring and lists from a tour,
 * route_copy repeats the removal and insertion steps, and the result is read back. Cities count
 * from 1 on the ring and from 0 in the tour.
 */
#include "tests/reference/genius/plain_tourvex.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "tests/reference/genius/plain_position_tests.h"

namespace {

constexpr int near_slots = 3;
constexpr int fourth = near_slots + 1;
constexpr int max_listed = 14;

// The offer of city a to list L, w(c) the cost of c for that list, as
// the lists are defined: strict comparisons, the listed city stays on ties.
template <typename Cost>
void offer(proxnoeud& L, int a, Cost w) {
  // maxdist is the dearest cost in slots 1 to 3 and leplusloin its slot. With costs 5, 9, 7 an
  // offer of 6 replaces the 9, which moves to the fourth slot if that is empty or dearer; the
  // rescan then finds 7 in slot 3.
  if (L.maxdist > w(a)) {
    const int r = L.leplusloin;
    const int v = L.nn[r];
    L.nn[r] = a;
    // maxdist still holds the cost of the city just pushed out, so this test has to come before
    // the refresh below.
    if (L.nn[fourth] == -1 || w(L.nn[fourth]) > L.maxdist) L.nn[fourth] = v;
    float best = 0.0f;
    int slot = 1;
    for (int j = 1; j <= near_slots; j++) {
      // An empty slot counts as the farthest, so slots 1 to 3 fill before any listed city is
      // displaced.
      if (L.nn[j] == -1) {
        slot = j;
        best = search_sentinel;
        break;
      }
      if (w(L.nn[j]) > best) {
        slot = j;
        best = w(L.nn[j]);
      }
    }
    L.leplusloin = slot;
    L.maxdist = best;
  } else if (L.nn[fourth] == -1 || w(L.nn[fourth]) > w(a)) {
    // The fourth slot keeps the cheapest city that missed the first three.
    L.nn[fourth] = a;
  }
}

// The running best of a scan: every candidate walked, taken when strictly
// below the best.
struct plain_best {
  // Because only a strictly lower cost is taken, the first of several equal moves wins and the
  // order of the scan loops is part of the result. start holds the exchanged links; the walks add
  // what reversing two stretches costs.
  coord* g;
  const FloatMatrix& d;
  float value = search_sentinel;
  bool improves(float start, int s1, int e1, int s2, int e2) {
    const float v = plain_walked(start, s1, e1, s2, e2, g, d);
    if (!(value > v)) return false;
    value = v;
    return true;
  }
};

}  // namespace

// Goes backward from each s to its e and swaps every link's cost for that of the opposite
// direction: a link of 4 one way and 6 the other adds 2. A walk with s equal to e adds nothing.
// The running value is carried through in float, so adding a separately summed total could round
// differently.
float plain_walked(float v, int s1, int e1, int s2, int e2, coord* g, const FloatMatrix& d) {
  for (const auto& [s, e] : {std::pair<int, int>{s1, e1}, std::pair<int, int>{s2, e2}}) {
    int som1 = s;
    while (som1 != e) {
      const int som2 = prec(som1, g);
      v = (v - d[som2][som1]) + d[som1][som2];
      som1 = som2;
    }
  }
  return v;
}

// Drops any earlier ring, and the raw pointers set here aim into the vectors, so they hold only
// until the next reserve.
void plain_tourvex::reserve(int n) {
  slots = table_slots(n);
  const std::size_t s = static_cast<std::size_t>(slots);
  elements_.assign(s, tourneelem{});
  flags_.assign(s + 1, 0);  // a guard slot before city 0
  seen_.assign(s, 0);
  lists_from_.assign(s, proxnoeud{});
  lists_to_.assign(s, proxnoeud{});
  t = tourne{};
  // Index -1, the mark of an empty list slot, therefore lands on the guard and reads 0.
  t.noeudinterne = flags_.data() + 1;
  p1 = lists_from_.data();
  p2 = lists_to_.data();
}

// Each city has one fixed element, wiped on every use, so a city still on the ring must not be
// passed.
tourneelem* plain_tourvex::element_of(int c) {
  tourneelem* const e = &elements_[static_cast<std::size_t>(c)];
  *e = tourneelem{};
  e->noeud = c;
  return e;
}

void plain_tourvex::initialize() { std::memset(t.noeudinterne, 0, static_cast<std::size_t>(slots) * sizeof(int)); }

void plain_tourvex::initnneighbour(int n) {
  for (int i = 1; i <= n; i++)
    for (proxnoeud* L : {&p1[i], &p2[i]}) {
      for (int s = 1; s <= fourth; s++) L->nn[s] = -1;
      L->leplusloin = 1;
      // With the sentinel as the cost to beat, the first offer below it goes into slot 1.
      L->maxdist = search_sentinel;
    }
}

// p1[i] ranks cities by the cost of going from i to them, p2[i] by the cost of coming from them to
// i; the two differ when the matrix is not symmetric. aj counts from 0.
void plain_tourvex::ajoutenoeudprox(int aj, int n, const FloatMatrix& d) {
  const int a = aj + 1;
  for (int i = 1; i <= n; i++) {
    if (i == a) continue;
    offer(p1[i], a, [&d, i](int c) { return d[i][c]; });
    offer(p2[i], a, [&d, i](int c) { return d[c][i]; });
  }
}

void plain_tourvex::petittourne(int city, coord* g) {
  const int c = city + 1;
  t.noeudinterne[c] = 1;
  t.nbredenoeuds = 1;
  tourneelem* const e = element_of(c);
  e->prochain = e->precedent = e;
  t.ptr = e;
  g[c].ptrtourne = e;
}

// Links the city just before the entry, which is the end of the ring: entry A, then B, then C
// reads A, B, C. No rank is set until numerote_tourne runs.
void plain_tourvex::ajoute_a_tourne(int ind, coord* g) {
  const int c = ind + 1;
  tourneelem* const last = t.ptr->precedent;
  t.noeudinterne[c] = 1;
  t.nbredenoeuds++;
  tourneelem* const e = element_of(c);
  e->precedent = last;
  e->prochain = t.ptr;
  t.ptr->precedent = e;
  last->prochain = e;
  g[c].ptrtourne = e;
}

// The loop is capped so that links which never return to the entry still end. A sound ring of 5
// breaks out with i at 5, which must match the count, and the cities met must match the flags; a
// mismatch is counted and returned as false. An empty ring passes with i at 0.
bool plain_tourvex::numerote_tourne() {
  std::fill(seen_.begin(), seen_.end(), 0);
  int i = 0;
  if (t.ptr != nullptr) {
    tourneelem* e = t.ptr;
    for (i = 1; i <= slots - 1; i++) {
      e->rang = i;
      seen_[static_cast<std::size_t>(e->noeud)] = 1;
      e = e->prochain;
      if (e == t.ptr) break;
    }
  }
  if (t.nbredenoeuds == i &&
      std::memcmp(seen_.data(), t.noeudinterne, static_cast<std::size_t>(slots) * sizeof(int)) == 0)
    return true;
  failed_ring_checks++;
  return false;
}

float plain_tourvex::calculcoutt(const FloatMatrix& d) {
  float c = 0.0f;
  const tourneelem* e = t.ptr;
  do {
    c = d[e->noeud][e->prochain->noeud] + c;
    e = e->prochain;
  } while (e != t.ptr);
  return c;
}

// The entry must survive the removal, so when it is x it moves to the lowest-numbered other city,
// and the ranks are redone because they start from the entry. A lone city finds no other and is
// left to apply_removal.
void plain_tourvex::oterx(int x, int, coord* g, const FloatMatrix& d) {
  if (t.ptr == g[x].ptrtourne) {
    for (int c = 1; c < slots; c++)
      if (c != x && t.noeudinterne[c] != 0) {
        t.ptr = g[c].ptrtourne;
        numerote_tourne();
        break;
      }
  }
  apply_removal(scan_removal(x, g, d), g, d);
}

void plain_tourvex::ajoutx(int x, int k1, coord* g, const FloatMatrix& d) {
  apply_insertion(scan_insertion(x, k1, g, d), g, d);
}

removal_move plain_tourvex::scan_removal(int x, coord* g, const FloatMatrix& d) const {
  const int n = t.nbredenoeuds;
  // A ring of 4 has only 3 other cities, so at most 3 list slots are read. Listed cities are not
  // checked here: all but x must be on the ring.
  const int xk1 = n - 1 < removal_neighbourhood ? n - 1 : removal_neighbourhood;
  plain_best best{g, d};
  removal_move win;
  const int ni = prec(x, g);
  const int ni2 = suiv(x, g);
  const long long xi = ordre(ni, g), xi2 = ordre(ni2, g);
  // First scan: ni joined to nj (types 1 and 2); x's successor is tried as
  // nj in one extra pass, the city after it as nl.
  int vu_ni2 = ni2 == x ? 1 : 0;
  // With xk1 at 3, passes 1 to 3 read the list and pass 4 takes the successor. If it was listed
  // too, the repeat changes nothing, as an equal cost does not win.
  for (int j = 1; j <= xk1 || vu_ni2 == 0; j++) {
    int nj = ni2;
    if (j <= xk1) nj = p1[ni].nn[j];
    else vu_ni2 = 1;
    if (nj == x) continue;
    const int suivnj = suiv(nj, g);
    const long long xj = ordre(nj, g);
    const int ni3 = suiv(ni2, g);
    int vu_ni3 = (ni3 == ni || ni3 == nj || ni3 == x) ? 1 : 0;
    for (int l = 1; l <= xk1 || vu_ni3 == 0; l++) {
      int nl = ni3;
      if (l <= xk1) nl = p1[ni2].nn[l];
      else vu_ni3 = 1;
      if (nl == ni || nl == nj || nl == x) continue;
      const int suivnl = suiv(nl, g), precnl = prec(nl, g);
      const long long xl = ordre(nl, g);
      // nl lies between nj and ni. On ring 1 to 8 with x = 2, nj = 5 and nl = 7, the result is 1 5
      // 4 3 7 6 8: 3..5 and 6..7 are reversed.
      if (in_open_stretch(xj, xi, xl)) {
        const float v = d[ni2][nl] + d[ni][nj] + d[suivnj][suivnl] - d[ni][x] - d[x][ni2] -
                        d[nj][suivnj] - d[nl][suivnl];
        if (best.improves(v, nj, ni2, nl, suivnj))
          win = removal_move{.type = removal_type::joins_before, .x = x, .i = ni, .i2 = ni2, .j = nj, .l = nl, .sj = suivnj, .sl = suivnl, .walks = {{nj, ni2}, {nl, suivnj}}};
        continue;
      }
      // Here nl lies between x's successor and nj, and nk between nl and nj. On ring 1 to 8 with x
      // = 2, nj = 7, nl = 5 and nk = 5, the result is 1 7 6 4 3 5 8.
      for (int k = 1; k <= xk1; k++) {
        const int nk = p2[suivnj].nn[k];
        const int suivnk = suiv(nk, g);
        if (!in_stretch_before(xl, xj, ordre(nk, g))) continue;
        const float v = d[suivnk][precnl] + d[ni][nj] + d[ni2][nl] + d[nk][suivnj] - d[ni][x] -
                        d[x][ni2] - d[precnl][nl] - d[nk][suivnk] - d[nj][suivnj];
        if (best.improves(v, nj, suivnk, precnl, ni2))
          win = removal_move{.type = removal_type::joins_before_via_k, .x = x, .i = ni, .i2 = ni2, .j = nj, .k = nk, .l = nl, .sj = suivnj, .sk = suivnk, .pl = precnl, .walks = {{nj, suivnk}, {precnl, ni2}}};
      }
    }
  }
  // Second scan: nj joined to x's successor (types 3 and 4).
  for (int j = 1; j <= xk1; j++) {
    const int nj = p2[ni2].nn[j];
    if (nj == x) continue;
    const int precnj = prec(nj, g);
    const long long xj = ordre(nj, g);
    for (int l = 1; l <= xk1; l++) {
      const int nl = p2[ni].nn[l];
      if (nl == ni2 || nl == nj || nl == x) continue;
      const int suivnl = suiv(nl, g), precnl = prec(nl, g);
      const long long xl = ordre(nl, g);
      // nl lies between x's successor and nj. On ring 1 to 8 with x = 2, nj = 7 and nl = 5, the
      // result is 3 4 6 5 1 8 7: 5..6 and 7..1 are reversed.
      if (in_open_stretch(xi2, xj, xl)) {
        const float v = d[nl][ni] + d[nj][ni2] + d[precnl][precnj] - d[ni][x] - d[x][ni2] -
                        d[precnj][nj] - d[precnl][nl];
        if (best.improves(v, ni, nj, precnj, nl))
          win = removal_move{.type = removal_type::joins_after, .x = x, .i = ni, .i2 = ni2, .j = nj, .l = nl, .pj = precnj, .pl = precnl, .walks = {{ni, nj}, {precnj, nl}}};
        continue;
      }
      // Now nl lies past nj, and nk after nj up to nl. On ring 1 to 8 with x = 2, nj = 5, nl = 7
      // and nk = 7, the result is 3 4 7 1 8 6 5.
      for (int k = 1; k <= xk1; k++) {
        const int nk = p1[precnj].nn[k];
        const int precnk = prec(nk, g);
        if (!in_stretch_after(xj, xl, ordre(nk, g))) continue;
        const float v = d[suivnl][precnk] + d[nj][ni2] + d[nl][ni] + d[precnj][nk] - d[ni][x] -
                        d[x][ni2] - d[nl][suivnl] - d[precnk][nk] - d[precnj][nj];
        if (best.improves(v, ni, suivnl, precnk, nj))
          win = removal_move{.type = removal_type::joins_after_via_k, .x = x, .i = ni, .i2 = ni2, .j = nj, .k = nk, .l = nl, .sl = suivnl, .pj = precnj, .pk = precnk, .walks = {{ni, suivnl}, {precnk, nj}}};
      }
    }
  }
  win.delta = best.value;
  win.x = x;
  // No reconnection was found, so delta is still the sentinel; apply_removal works out the real
  // change for this type.
  if (win.type == removal_type::plain) {
    win.i = ni;
    win.i2 = ni2;
  }
  return win;
}

insertion_move plain_tourvex::scan_insertion(int x, int k1, coord* g, const FloatMatrix& d) const {
  const int listed = k1 < max_listed ? k1 : max_listed;
  const int xk1 = t.nbredenoeuds < listed ? t.nbredenoeuds : listed;
  // A city on the ring has one neighbour fewer to offer than x, which is off it.
  const int yk1 = t.nbredenoeuds - 1 < listed ? t.nbredenoeuds - 1 : listed;
  plain_best best{g, d};
  insertion_move win;
  for (int i = 1; i <= xk1; i++) {
    const int ni = p2[x].nn[i];
    // Lists cover every city, including ones not on the ring now, so each entry is checked before
    // its links are read.
    if (!on_ring(ni)) continue;
    const int suivni = suiv(ni, g), precni = prec(ni, g);
    const long long xi = ordre(ni, g), xsuivni = ordre(suivni, g);
    const int suivsuivni = suiv(suivni, g);
    bool listed_suivsuivni = false;
    for (int l = 1; l <= yk1; l++) listed_suivsuivni |= p1[suivni].nn[l] == suivsuivni;
    // nj runs over x's list, then ni's successor once if the list lacked it.
    int voisinx_vu = 0;
    for (int j = 1; j <= xk1 || voisinx_vu == 0; j++) {
      int nj = suivni;
      if (j <= xk1) {
        nj = p1[x].nn[j];
        if (nj == suivni) voisinx_vu = 1;
      } else {
        voisinx_vu = 1;
      }
      if (!on_ring(nj)) continue;
      const long long xj = ordre(nj, g);
      if (xj == xi) continue;
      const int suivnj = suiv(nj, g), precnj = prec(nj, g);
      const long long xprecnj = ordre(precnj, g);
      // Rounds 1..yk1: suivni's list; yk1 + 1: the city two after ni unless
      // listed; then precnj's list (the predecessor family).
      for (int l = 1; l <= 2 * yk1 + 1; l++) {
        // With yk1 at 3, rounds 1 to 3 read suivni's list, round 4 takes the city two after ni,
        // and rounds 5 to 7 read slots 1 to 3 of precnj's list.
        const bool successor_family = l <= yk1 + 1;
        int nl;
        if (l <= yk1) {
          nl = p1[suivni].nn[l];
        } else if (l == yk1 + 1) {
          if (listed_suivsuivni) continue;
          nl = suivsuivni;
        } else {
          nl = p2[precnj].nn[l - yk1 - 1];
        }
        if (!on_ring(nl) || !in_open_stretch(xj, xi, ordre(nl, g))) continue;
        const int precnl = prec(nl, g), suivnl = suiv(nl, g);
        if (successor_family) {
          // On ring 1 to 7 with x = 9, ni = 1, nj = 3 and nl = 5, the result is 1 9 3 2 5 4 6 7.
          const float v = d[x][nj] + d[ni][x] + d[suivni][nl] + d[suivnj][suivnl] - d[ni][suivni] -
                          d[nj][suivnj] - d[nl][suivnl];
          if (best.improves(v, nj, suivni, nl, suivnj))
            win = insertion_move{.type = insertion_type::successors, .x = x, .i = ni, .j = nj, .l = nl, .si = suivni, .sj = suivnj, .sl = suivnl, .walks = {{nj, suivni}, {nl, suivnj}}};
        } else {
          // On ring 1 to 7 with x = 9, ni = 6, nj = 2 and nl = 4, the result is 2 3 5 4 1 7 6 9.
          const float v = d[x][nj] + d[ni][x] + d[nl][precnj] + d[precnl][precni] - d[precni][ni] -
                          d[precnj][nj] - d[precnl][nl];
          if (best.improves(v, precnj, ni, precni, nl))
            win = insertion_move{.type = insertion_type::predecessors, .x = x, .i = ni, .j = nj, .l = nl, .pi = precni, .pj = precnj, .pl = precnl, .walks = {{precnj, ni}, {precni, nl}}};
        }
        // With nj right after ni, the stretch nk must come from is empty in both families.
        if (nj == suivni) continue;
        // Otherwise two of the links to be cut would be one and the same, and its cost would be
        // taken off twice.
        if (successor_family ? nl == suivnj : nl == precni) continue;
        for (int k = 1; k <= yk1; k++) {
          const int nk = successor_family ? p2[suivnj].nn[k] : p1[precni].nn[k];
          if (!on_ring(nk)) continue;
          const long long xk = ordre(nk, g);
          if (successor_family) {
            // nk lies after suivni, up to nj. On ring 1 to 7 with x = 9, ni = 1, nj = 4, nl = 6
            // and nk = 3, the result is 1 9 4 3 5 2 6 7.
            if (!in_stretch_after(xsuivni, xj, xk)) continue;
            const int precnk = prec(nk, g);
            const float v = d[x][nj] + d[ni][x] + d[nk][suivnj] + d[precnl][precnk] + d[suivni][nl] -
                            d[ni][suivni] - d[nj][suivnj] - d[precnl][nl] - d[precnk][nk];
            if (best.improves(v, nj, nk, precnk, suivni))
              win = insertion_move{.type = insertion_type::successors_via_k, .x = x, .i = ni, .j = nj, .k = nk, .l = nl, .si = suivni, .sj = suivnj, .pk = precnk, .pl = precnl, .walks = {{nj, nk}, {precnk, suivni}}};
          } else {
            // nk lies from ni up to, but not at, precnj. On ring 1 to 7 with x = 9, ni = 4, nj =
            // 1, nl = 2 and nk = 5, the result is 1 2 7 6 3 5 4 9.
            if (!in_stretch_before(xi, xprecnj, xk)) continue;
            const int suivnk = suiv(nk, g);
            const float v = d[x][nj] + d[ni][x] + d[precni][nk] + d[suivnk][suivnl] + d[nl][precnj] -
                            d[precni][ni] - d[precnj][nj] - d[nl][suivnl] - d[nk][suivnk];
            if (best.improves(v, nk, ni, precnj, suivnk))
              win = insertion_move{.type = insertion_type::predecessors_via_k, .x = x, .i = ni, .j = nj, .k = nk, .l = nl, .sk = suivnk, .sl = suivnl, .pi = precni, .pj = precnj, .walks = {{nk, ni}, {precnj, suivnk}}};
          }
        }
      }
    }
  }
  win.delta = best.value;
  win.x = x;
  // With no reconnection, x goes after the first ring city in its incoming list, or after the
  // entry if none is listed. On an empty ring no place is set.
  if (win.type == insertion_type::plain && t.ptr != nullptr) {
    win.i = t.ptr->noeud;
    for (int i = 1; i <= xk1; i++)
      if (on_ring(p2[x].nn[i])) {
        win.i = p2[x].nn[i];
        break;
      }
  }
  return win;
}

// The stretches of each type as removal.cpp names them, relinked in ring
// order with chemin and inverse.
void plain_tourvex::apply_removal(const removal_move& m, coord* g, const FloatMatrix& d) {
  const int x = m.x;
  // Count and flag change first because the numbering at the end checks the new ring against them.
  t.nbredenoeuds--;
  t.noeudinterne[x] = 0;
  last_typeretrait = type_number(m.type);
  deltaout = m.delta;
  switch (m.type) {
    case removal_type::joins_before:
      chemin(m.i, m.j, g);
      inverse(m.j, m.i2, g);
      chemin(m.i2, m.l, g);
      inverse(m.l, m.sj, g);
      chemin(m.sj, m.sl, g);
      break;
    case removal_type::joins_before_via_k:
      chemin(m.i, m.j, g);
      inverse(m.j, m.sk, g);
      chemin(m.sk, m.pl, g);
      inverse(m.pl, m.i2, g);
      chemin(m.i2, m.l, g);
      // The stretch from l to k keeps its direction and inner links, so only its two ends are
      // joined.
      chemin(m.k, m.sj, g);
      break;
    case removal_type::joins_after:
      inverse(m.i, m.j, g);
      chemin(m.j, m.i2, g);
      chemin(m.pl, m.pj, g);
      inverse(m.pj, m.l, g);
      chemin(m.l, m.i, g);
      break;
    case removal_type::joins_after_via_k:
      chemin(m.pj, m.k, g);
      chemin(m.l, m.i, g);
      inverse(m.i, m.sl, g);
      chemin(m.sl, m.pk, g);
      inverse(m.pk, m.j, g);
      chemin(m.j, m.i2, g);
      break;
    default:
      // x was alone, so the ring becomes empty. Otherwise its neighbours are joined: a direct link
      // of 5 replacing 4 and 3 gives -2.
      if (m.i == x) {
        deltaout = 0.0f;
        t.ptr = nullptr;
      } else {
        deltaout = d[m.i][m.i2] - d[m.i][x] - d[x][m.i2];
        chemin(m.i, m.i2, g);
      }
      break;
  }
  numerote_tourne();
}

// The stretches of each type as insertion.cpp names them.
void plain_tourvex::apply_insertion(const insertion_move& m, coord* g, const FloatMatrix& d) {
  const int x = m.x;
  // The change in cost is settled before any relinking, since the plain case reads the successor
  // that x is about to displace.
  if (m.type != insertion_type::plain) {
    deltain = m.delta;
  } else if (t.ptr == nullptr) {
    deltain = 0.0f;
  } else {
    const int suivni = suiv(m.i, g);
    deltain = d[m.i][x] + d[x][suivni] - d[m.i][suivni];
  }
  tourneelem* const px = element_of(x);
  g[x].ptrtourne = px;
  t.nbredenoeuds++;
  t.noeudinterne[x] = 1;
  last_typeajout = type_number(m.type);
  switch (m.type) {
    case insertion_type::successors:
      chemin(m.i, x, g);
      chemin(x, m.j, g);
      inverse(m.j, m.si, g);
      chemin(m.si, m.l, g);
      inverse(m.l, m.sj, g);
      chemin(m.sj, m.sl, g);
      // Unlike a removal, an insertion leaves the ranks stale; the caller renumbers.
      return;
    case insertion_type::successors_via_k:
      chemin(m.i, x, g);
      chemin(x, m.j, g);
      inverse(m.j, m.k, g);
      chemin(m.k, m.sj, g);
      chemin(m.pl, m.pk, g);
      inverse(m.pk, m.si, g);
      chemin(m.si, m.l, g);
      return;
    case insertion_type::predecessors:
      chemin(m.pl, m.pi, g);
      inverse(m.pi, m.l, g);
      chemin(m.l, m.pj, g);
      inverse(m.pj, m.i, g);
      chemin(m.i, x, g);
      chemin(x, m.j, g);
      return;
    case insertion_type::predecessors_via_k:
      chemin(m.l, m.pj, g);
      inverse(m.pj, m.sk, g);
      chemin(m.sk, m.sl, g);
      chemin(m.pi, m.k, g);
      inverse(m.k, m.i, g);
      chemin(m.i, x, g);
      chemin(x, m.j, g);
      return;
    default:
      break;
  }
  if (t.ptr == nullptr) {
    px->prochain = px->precedent = px;
    t.ptr = px;
    return;
  }
  // Read before the first chemin, which replaces this very link.
  const int suivni = suiv(m.i, g);
  chemin(m.i, x, g);
  chemin(x, suivni, g);
}

// Every step starts from the best tour: the snapshot of its links is laid
// back over the elements after each step, and taken again after a step
// that is kept.
void plain_tourvex::route_copy(int n, coord* g, const FloatMatrix& d, double tour) {
  if (!numerote_tourne()) return;
  t.ptr = g[1].ptrtourne;
  numerote_tourne();
  std::vector<int> next(static_cast<std::size_t>(slots)), before(static_cast<std::size_t>(slots));
  std::vector<int> flags(static_cast<std::size_t>(slots));
  int count = 0;
  auto snapshot = [&] {
    // Each of the n cities must be on the ring, as its neighbours are read through its element.
    for (int c = 1; c <= n; c++) {
      next[c] = suiv(c, g);
      before[c] = prec(c, g);
    }
    std::memcpy(flags.data(), t.noeudinterne, flags.size() * sizeof(int));
    count = t.nbredenoeuds;
  };
  auto restore = [&] {
    std::memcpy(t.noeudinterne, flags.data(), flags.size() * sizeof(int));
    for (int c = 1; c <= n; c++) {
      // Elements stay at fixed places per city, so saved city numbers are enough to rebuild the
      // links.
      tourneelem* const e = g[c].ptrtourne;
      e->noeud = c;
      e->prochain = g[next[c]].ptrtourne;
      e->precedent = g[before[c]].ptrtourne;
    }
    t.nbredenoeuds = count;
    t.ptr = g[1].ptrtourne;
    numerote_tourne();
  };
  snapshot();
  float exc = static_cast<float>(tour);
  int x = 1, cpt = 0;
  long steps = 0;
  const long bound = options.step_bound(n);
  do {
    oterx(x, removal_neighbourhood, g, d);
    ajoutx(x, removal_neighbourhood + 1, g, d);
    numerote_tourne();
    if (0 > deltain + deltaout) {
      const float coutt = (deltain + deltaout) + exc;
      // The total is a float, so a gain too small to change it is not kept: at 100000000 a gain of
      // 1 rounds away.
      if (exc > coutt) {
        exc = coutt;
        cpt = 0;
        snapshot();
      }
    }
    // The next city follows the kept tour, not the trial one, and the snapshot may have just been
    // renewed.
    x = next[x];
    // A kept step counts as the first of the new run: with n at 5, four further steps without gain
    // end the loop.
    cpt++;
    steps++;
    restore();
    // Caps the steps when gains keep resetting cpt, and counts that it happened. The best tour is
    // already restored here.
    if (steps == bound) {
      route_copy_bound_hits++;
      break;
    }
  } while (cpt != n);
  route_copy_steps_last = steps;
}

// Cities enter the lists in tour order, which settles ties between equal costs. A tour that
// repeats a city fails the numbering and is left as it came. On success the reading starts at city
// 1, so tour[0] becomes 0; tour_length is not updated.
void plain_geni(ant* a, int n, plain_tourvex& tv, coord* g, const FloatMatrix& d) {
  int* const tour = a->tour;
  if (tv.slots < table_slots(n)) tv.reserve(n);
  tv.initialize();
  tv.initnneighbour(n);
  tv.petittourne(tour[0], g);
  tv.ajoutenoeudprox(tour[0], n, d);
  for (int i = 1; i <= n - 1; i++) {
    tv.ajoute_a_tourne(tour[i], g);
    tv.ajoutenoeudprox(tour[i], n, d);
  }
  if (!tv.numerote_tourne()) return;
  tv.route_copy(n, g, d, static_cast<double>(a->tour_length));
  const tourneelem* e = tv.t.ptr;
  for (int i = 0; i <= n - 1; i++) {
    tour[i] = e->noeud - 1;
    e = e->prochain;
  }
  tour[n] = tour[0];
}
