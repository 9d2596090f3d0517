// A local-search state over its own city table and float matrix, outside
// the program's globals, for the ring and move tests.
#pragma once

#include <vector>

#include "genius/nodral.h"
#include "genius/tourvex.h"

struct LocalTables {
  int n;
  std::vector<coord> g;
  std::vector<float> cells;
  FloatMatrix d;
  Tourvex tv;

  explicit LocalTables(int cities)
      : n(cities), g(table_slots(cities)), cells(g.size() * g.size(), 0.0f) {
    d.cells = cells.data();
    d.stride = static_cast<int>(g.size());
    tv.reserve(n);
  }
  ~LocalTables() { tv.release(); }
  LocalTables(const LocalTables&) = delete;
  LocalTables& operator=(const LocalTables&) = delete;

  // The ring of these 1-based cities in this order, numbered. With lists,
  // the flags are cleared first and the neighbourhood lists built as the
  // colony bridge builds them; without, the lists stay as they were.
  // Whether the numbering found one consistent ring.
  bool build(const std::vector<int>& tour, bool lists = true) {
    if (lists) {
      tv.initialize();
      tv.initnneighbour(n);
    }
    tv.petittourne(tour[0] - 1, g.data());
    if (lists) tv.ajoutenoeudprox(tour[0] - 1, n, d);
    for (std::size_t k = 1; k < tour.size(); k++) {
      tv.ajoute_a_tourne(tour[k] - 1, g.data());
      if (lists) tv.ajoutenoeudprox(tour[k] - 1, n, d);
    }
    return tv.numerote_tourne();
  }

  // The cities forward from city 1, along the ring as the moves name it.
  std::vector<int> from_city_1() const {
    std::vector<int> out;
    int c = 1;
    do {
      out.push_back(c);
      c = tv.next_city(c, g.data());
    } while (c != 1 && out.size() <= g.size());
    return out;
  }
};
