// The winning moves of the scans, one record each: the scan fills a whole
// record for each candidate it takes, and the relinking reads nothing else.
// Each record carries its value (the cost change, written to deltaout or
// deltain when the move is made) and the two walks that valued it. The
// cities are named as in the scans: i, j, k, l the chosen cities, s and p
// the successor and the predecessor of the city after them.
#pragma once

#include "genius/ring.h"

// The removal types, numbered as in typeretrait. The first scan joins ni,
// the city before x, to nj; the second joins nj to ni2, the city after x.
enum class removal_type : int {
  plain = 0,               // no candidate (three cities or fewer): ni joined to ni2
  joins_before = 1,        // ni to nj, with nl
  joins_before_via_k = 2,  // ni to nj, with nl and nk
  joins_after = 3,         // nj to ni2, with nl
  joins_after_via_k = 4,   // nj to ni2, with nl and nk
};

// The insertion types, numbered as in typeajout. x goes between ni and nj;
// types 1 and 2 reconnect through the successors of ni and nj, 3 and 4
// through their predecessors.
enum class insertion_type : int {
  plain = 0,               // no candidate: x after a listed city (rings of fewer than three)
  successors = 1,          // ni, nj, nl
  successors_via_k = 2,    // ni, nj, nl, nk
  predecessors = 3,        // ni, nj, nl
  predecessors_via_k = 4,  // ni, nj, nl, nk
};

// The type's number in the design (typeretrait, typeajout).
inline int type_number(removal_type t) { return static_cast<int>(t); }
inline int type_number(insertion_type t) { return static_cast<int>(t); }

// Unstringing of x: i the city before x, i2 the city after it.
struct removal_move {
  removal_type type = removal_type::plain;
  float delta = 0.0f;  // cost change
  int x = 0, i = 0, i2 = 0, j = 0, k = 0, l = 0;
  int sj = 0, sk = 0, sl = 0;
  int pj = 0, pk = 0, pl = 0;
  walk_pair walks;  // the two walks of the value
};

// GENI insertion of x between i and j.
struct insertion_move {
  insertion_type type = insertion_type::plain;
  float delta = 0.0f;  // cost change
  int x = 0, i = 0, j = 0, k = 0, l = 0;
  int si = 0, sj = 0, sk = 0, sl = 0;
  int pi = 0, pj = 0, pk = 0, pl = 0;
  walk_pair walks;  // the two walks of the value
};
