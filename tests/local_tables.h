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
};
