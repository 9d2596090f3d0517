// A local-search state over its own city table and float matrix, outside
// the program's globals, for the ring and move tests: the product's
// (LocalTables) or its plain twin's (PlainTables, tests/reference/genius).
#pragma once

#include <vector>

#include "genius/nodral.h"
#include "genius/tourvex.h"
#include "tests/reference/genius/plain_tourvex.h"

template <class LocalSearch>
struct basic_local_tables {
  int n;
  std::vector<coord> g;
  std::vector<float> cells;
  FloatMatrix d;
  LocalSearch tv;

  explicit basic_local_tables(int cities, const tourvex_options& options = {})
      : n(cities), g(table_slots(cities)), cells(g.size() * g.size(), 0.0f), tv(options) {
    d.cells = cells.data();
    d.stride = static_cast<int>(g.size());
    tv.reserve(n);
  }
  ~basic_local_tables() { tv.release(); }
  basic_local_tables(const basic_local_tables&) = delete;
  basic_local_tables& operator=(const basic_local_tables&) = delete;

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

  // The cities forward from the entry, along the links.
  std::vector<int> from_entry() const {
    std::vector<int> out;
    const tourneelem* e = tv.t.ptr;
    do {
      out.push_back(e->noeud);
      e = e->prochain;
    } while (e != tv.t.ptr && out.size() <= g.size());
    return out;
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

using LocalTables = basic_local_tables<Tourvex>;
using PlainTables = basic_local_tables<plain_tourvex>;
