// Unstringing: x leaves the tour and the gap is closed by the cheapest of
// four reconnections, each reversing two stretches. Types 1 and 2 join the
// predecessor of x to a city near it (first scan), types 3 and 4 its
// successor (second scan).
//
// Every cost below is a float sum taken strictly left to right, and every
// reversed stretch is re-costed edge by edge in two rounded steps: the last
// bits decide ties between candidates, and results must be reproducible bit
// for bit. Do not reorder or merge these operations.
#include "genius/tourvex.h"

namespace {

struct removal {
  int x, i, j, k, l;
  int sj, sk, sl;
  int pj, pk, pl;
  int i2;
  int typeretrait;
};

}  // namespace

void Tourvex::oterx(int x, int /*k1*/, coord* g, FloatMatrix d) {
  const int n = t.nbredenoeuds;
  const int xk1 = n - 1 < removal_neighbourhood ? n - 1 : removal_neighbourhood;
  search_best best;
  removal oper{};

  // x never holds rank 1 during the search: the entry moves to the
  // lowest-numbered other city first.
  if (t.ptr == g[x].ptrtourne) {
    for (int c = 1; c < slots; c++)
      if (c != x && t.noeudinterne[c] != 0) {
        t.ptr = g[c].ptrtourne;
        renumber_after_move(g, d);
        break;
      }
  }

  prepare_walk_bounds(g, d);
  arm(best);
  const int ni = prec(x, g);
  const int xi = ordre(ni, g);
  const int ni2 = suiv(suiv(ni, g), g);
  const int xi2 = ordre(ni2, g);

  // First scan: ni is joined to nj, types 1 and 2. The successor of x is
  // always tried as nj in one extra pass, and the city after it as nl.
  int vu_ni2 = ni2 == x ? 1 : 0;
  for (int j = 1; j <= xk1 || vu_ni2 == 0; j++) {
    int nj;
    if (j <= xk1) {
      nj = p1[ni].nn[j];
    } else {
      nj = ni2;
      vu_ni2 = 1;
    }
    if (nj == x) continue;
    const int suivnj = suiv(nj, g);
    const int xj = ordre(nj, g);
    const int ni3 = suiv(ni2, g);
    int vu_ni3 = (ni3 == ni || ni3 == nj || ni3 == x) ? 1 : 0;
    for (int l = 1; l <= xk1 || vu_ni3 == 0; l++) {
      int nl;
      if (l <= xk1) {
        nl = p1[ni2].nn[l];
      } else {
        nl = ni3;
        vu_ni3 = 1;
      }
      if (nl == ni || nl == nj || nl == x) continue;
      const int suivnl = suiv(nl, g);
      const int precnl = prec(nl, g);
      const int xl = ordre(nl, g);
      // Forward from ni, nj comes before nl.
      if ((xj > xi && (xl > xj || xl < xi)) || (xj < xi && xl > xj && xl < xi)) {
        float nouvdelta = d[ni2][nl] + d[ni][nj] + d[suivnj][suivnl] - d[ni][x] - d[x][ni2] -
                          d[nj][suivnj] - d[nl][suivnl];
        if (improves(best, nouvdelta, nj, ni2, nl, suivnj, g, d)) {
          oper.typeretrait = 1;
          oper.i = ni;
          oper.x = x;
          oper.j = nj;
          oper.i2 = ni2;
          oper.sj = suivnj;
          oper.sl = suivnl;
          oper.l = nl;
        }
      } else {
        for (int k = 1; k <= xk1; k++) {
          const int nk = p2[suivnj].nn[k];
          const int xk = ordre(nk, g);
          const int suivnk = suiv(nk, g);
          // nk from nl (included) to nj (excluded).
          const bool inside = in_stretch_before(xl, xj, xk);
          float nouvdelta = d[suivnk][precnl] + d[ni][nj] + d[ni2][nl] + d[nk][suivnj] -
                            d[ni][x] - d[x][ni2] - d[precnl][nl] - d[nk][suivnk] -
                            d[nj][suivnj];
          // Both tests as one branch: few candidates pass both, so it is
          // well predicted, where the position test alone is not.
          if (!inside | screened_out(best, nouvdelta)) continue;
          if (improves_screened(best, nouvdelta, nj, suivnk, precnl, ni2, g, d)) {
            oper.typeretrait = 2;
            oper.i = ni;
            oper.k = nk;
            oper.j = nj;
            oper.sj = suivnj;
            oper.sk = suivnk;
            oper.pl = precnl;
            oper.i2 = ni2;
            oper.l = nl;
            oper.x = x;
          }
        }
      }
    }
  }

  // Second scan: nj is joined to the successor of x, types 3 and 4.
  for (int j = 1; j <= xk1; j++) {
    const int nj = p2[ni2].nn[j];
    if (nj == x) continue;
    const int precnj = prec(nj, g);
    const int xj = ordre(nj, g);
    for (int l = 1; l <= xk1; l++) {
      const int nl = p2[ni].nn[l];
      const int suivnl = suiv(nl, g);
      const int precnl = prec(nl, g);
      const int xl = ordre(nl, g);
      if (nl == ni2 || nl == nj || nl == x) continue;
      // Forward from ni2, nl comes before nj.
      if ((xi2 > xj && (xl > xi2 || xl < xj)) || (xi2 < xj && xl > xi2 && xl < xj)) {
        float nouvdelta = d[nl][ni] + d[nj][ni2] + d[precnl][precnj] - d[ni][x] - d[x][ni2] -
                          d[precnj][nj] - d[precnl][nl];
        if (improves(best, nouvdelta, ni, nj, precnj, nl, g, d)) {
          oper.typeretrait = 3;
          oper.i2 = ni2;
          oper.j = nj;
          oper.i = ni;
          oper.l = nl;
          oper.pj = precnj;
          oper.pl = precnl;
          oper.x = x;
        }
      } else {
        for (int k = 1; k <= xk1; k++) {
          const int nk = p1[precnj].nn[k];
          const int precnk = prec(nk, g);
          const int xk = ordre(nk, g);
          // nk after nj (excluded) up to nl (included).
          const bool inside = in_stretch_after(xj, xl, xk);
          float nouvdelta = d[suivnl][precnk] + d[nj][ni2] + d[nl][ni] + d[precnj][nk] -
                            d[ni][x] - d[x][ni2] - d[nl][suivnl] - d[precnk][nk] -
                            d[precnj][nj];
          if (!inside | screened_out(best, nouvdelta)) continue;
          if (improves_screened(best, nouvdelta, ni, suivnl, precnk, nj, g, d)) {
            oper.typeretrait = 4;
            oper.i2 = ni2;
            oper.j = nj;
            oper.pk = precnk;
            oper.sl = suivnl;
            oper.i = ni;
            oper.l = nl;
            oper.k = nk;
            oper.pj = precnj;
            oper.x = x;
          }
        }
      }
    }
  }

  const float delta = settled(best, g, d);  // walks the ring as searched, before relinking
  release_element(g[x].ptrtourne);
  t.nbredenoeuds--;
  t.noeudinterne[x] = 0;
  last_typeretrait = oper.typeretrait;

  switch (oper.typeretrait) {
    case 1:
      deltaout = delta;
      chemin(oper.i, oper.j, g);
      inverse(oper.j, oper.i2, g);
      chemin(oper.i2, oper.l, g);
      inverse(oper.l, oper.sj, g);
      chemin(oper.sj, oper.sl, g);
      break;
    case 2:
      deltaout = delta;
      chemin(oper.i, oper.j, g);
      inverse(oper.j, oper.sk, g);
      chemin(oper.sk, oper.pl, g);
      inverse(oper.pl, oper.i2, g);
      chemin(oper.i2, oper.l, g);
      chemin(oper.k, oper.sj, g);
      break;
    case 3:
      deltaout = delta;
      inverse(oper.i, oper.j, g);
      chemin(oper.j, oper.i2, g);
      chemin(oper.pl, oper.pj, g);
      inverse(oper.pj, oper.l, g);
      chemin(oper.l, oper.i, g);
      break;
    case 4:
      deltaout = delta;
      chemin(oper.pj, oper.k, g);
      chemin(oper.l, oper.i, g);
      inverse(oper.i, oper.sl, g);
      chemin(oper.sl, oper.pk, g);
      inverse(oper.pk, oper.j, g);
      chemin(oper.j, oper.i2, g);
      break;
    default:
      // No candidate on a tour of three cities or fewer: the plain removal.
      if (ni == x) {
        deltaout = 0.0f;
        t.ptr = nullptr;
      } else {
        deltaout = d[ni][ni2] - d[ni][x] - d[x][ni2];
        chemin(ni, ni2, g);
      }
      break;
  }
  renumber_after_move(g, d);
}
