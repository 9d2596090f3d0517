// The winning moves of the scans, one record each: the scan fills a whole
// record for each candidate it takes, and apply_removal / apply_insertion
// relink the ring from it. type 0 is the plain fallback move.
#pragma once

// Unstringing of x (the removal). The names are the cities of the scan:
// i the predecessor of x, i2 its successor, s and p the successor and the
// predecessor of the city after them.
struct removal_move {
  int type = 0;       // 1..4, or 0: the plain removal
  float delta = 0.0f; // cost change
  int x = 0, i = 0, i2 = 0, j = 0, k = 0, l = 0;
  int sj = 0, sk = 0, sl = 0;
  int pj = 0, pk = 0, pl = 0;
};

// GENI insertion of x between i and j.
struct insertion_move {
  int type = 0;       // 1..4, or 0: the plain insertion after `i`
  float delta = 0.0f; // cost change
  int x = 0, i = 0, j = 0, k = 0, l = 0;
  int si = 0, sj = 0, sk = 0, sl = 0;
  int pi = 0, pj = 0, pk = 0, pl = 0;
};
